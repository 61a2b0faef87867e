#pragma once
// Rules of ITrayIcon that the interface states and every layer follows. Each layer's
// test supplies its icon and what it can see of the balloons that reached the desktop.

#include <gtest/gtest.h>

#include "platform/TrayIcon.h"
#include "support/ExpectedTexts.h"

namespace tw::contract {

class TrayIconUnderTest {
public:
    virtual ~TrayIconUnderTest() = default;
    virtual ITrayIcon& Icon() = 0;
    // After IconVisible(true): until the notification area shows the icon.
    virtual void WaitUntilShown() = 0;
    // The balloons that reached the desktop so far, or -1 where the layer cannot tell.
    virtual int BalloonsShown() = 0;
};

// A balloon asked for while the icon is not in the notification area (not yet shown, or
// removed) is dropped without an error; one asked for while it shows goes out.
inline void BalloonWithoutTheIconIsDroppedQuietly(TrayIconUnderTest& layer) {
    using namespace tw::test;
    const std::u16string text = U16(ExpectedBalloonText("10.203.1.2"));
    ITrayIcon& icon = layer.Icon();
    icon.TipText(U16(ExpectedTooltip("10.203.1.2", kUnknownStatus)));
    EXPECT_NO_THROW(icon.ShowBalloon(text, U16(kOfflineTitle), kBalloonWarning));
    icon.IconVisible(true);
    layer.WaitUntilShown();
    EXPECT_NO_THROW(icon.ShowBalloon(text, U16(kOnlineTitle), kBalloonInfo));
    icon.IconVisible(false);
    EXPECT_NO_THROW(icon.ShowBalloon(text, U16(kOfflineTitle), kBalloonWarning));
    const int shown = layer.BalloonsShown();
    if (shown >= 0) {
        EXPECT_EQ(shown, 1);
    }
}

}  // namespace tw::contract
