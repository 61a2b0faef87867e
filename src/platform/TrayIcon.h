#pragma once
// The tray-icon control: one icon in the notification area with its tooltip and
// balloons.

#include <cstdint>
#include <string>

#include "platform/Windowing.h"

namespace tw {

// How long IconVisible(true) waits for a notification area that is not there yet (a
// panel or Explorer may start after the program at login), and the error it then raises.
inline constexpr int32_t kNotificationAreaWaitMs = 30000;
inline constexpr char16_t kNoNotificationAreaText[] =
    u"Область уведомлений не найдена: значок программы негде показать. "
    u"Запустите панель с областью уведомлений и запустите программу снова.";

// Balloon icon kinds: the first three are the notification area's numbers; degraded is the
// program's own, for a host that answers slowly or with losses (the amber light), which a
// layer shows as near as it can (Windows: the warning icon). Any other number shows the
// balloon without an icon.
enum BalloonIcon : int32_t {
    kBalloonNone = 0,
    kBalloonInfo = 1,
    kBalloonWarning = 2,
    kBalloonDegraded = 4,
};

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // The tooltip; CR LF separates its lines. Kept while the icon is not shown, and shown
    // with it.
    virtual void TipText(const std::u16string& text) = 0;
    // The picture shown from now on; a picture from IWindowing::LoadIconSmall. Kept while
    // the icon is not shown, like the tooltip.
    virtual void TrayIcon(const PictureRef& picture) = 0;
    // true puts the icon into the notification area, false removes it. Where no
    // notification area runs, a layer either raises an error at once or waits a bounded
    // time without holding up the event loop: the icon then appears as soon as an area
    // does, and if none does, the error goes to the program's handling of uncaught errors.
    // Raises an error at once when there is no display at all.
    virtual void IconVisible(bool visible) = 0;
    // A balloon notification at the icon; `iconKind` is a BalloonIcon number. CR LF
    // separates the text's lines; where the area has room for fewer, the first ones are
    // kept whole. A balloon replaces the one the area still shows. Asked for
    // while the icon is not in the notification area (not shown yet, waiting for an area,
    // or removed), the balloon is dropped: no error, and nothing is shown later. Never
    // waits for the desktop to show it.
    virtual void ShowBalloon(const std::u16string& text, const std::u16string& title,
                             int32_t iconKind) = 0;
    // Whether the notification area shows the tooltip at the icon. Some hosts show only
    // the picture and the menu; the answer may change once the icon is in an area.
    virtual bool ShowsTooltips() const = 0;
};

}  // namespace tw
