#pragma once

#include <QIcon>

#include "platform/Windowing.h"

namespace tw::qt {

// A picture of the Qt layer: an icon with the images of one resource.
struct QtPicture final : Picture {
    explicit QtPicture(QIcon icon) : Icon(std::move(icon)) {}
    QIcon Icon;
};

// The icon of a resource ("A_MAIN", "LIGHT_YELLOW", ...) with every size of it compiled
// into the program, so a panel or a scaled screen picks a sharp one; a null icon when
// there is no such resource.
QIcon ResourceIcon(const std::u16string& name);

}  // namespace tw::qt
