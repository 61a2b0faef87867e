#pragma once
// The tray-icon control: one icon in the notification area with its tooltip and
// balloons.

#include <cstdint>
#include <string>

#include "platform/Windowing.h"

namespace tw {

// Balloon icon kinds, the notification area's numbers.
enum BalloonIcon : int32_t { kBalloonNone = 0, kBalloonInfo = 1, kBalloonWarning = 2 };

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // The tooltip; CR LF separates its lines.
    virtual void TipText(const std::u16string& text) = 0;
    // The picture shown from now on; a picture from IWindowing::LoadIconSmall.
    virtual void TrayIcon(const PictureRef& picture) = 0;
    // true puts the icon into the notification area, false removes it. Raises an error
    // when there is no notification area to put it in.
    virtual void IconVisible(bool visible) = 0;
    // A balloon notification at the icon; `iconKind` is a BalloonIcon number.
    virtual void ShowBalloon(const std::u16string& text, const std::u16string& title,
                             int32_t iconKind) = 0;
};

}  // namespace tw
