#pragma once

#include <QIcon>

#include "platform/Windowing.h"

namespace tw::qt {

// A picture of the Qt layer: an icon with the images of one resource.
struct QtPicture final : Picture {
    explicit QtPicture(QIcon icon) : Icon(std::move(icon)) {}
    QIcon Icon;
};

// The icon of a resource ("A_MAIN", "LIGHT_YELLOW", ...) from the images compiled into
// the program; a null icon when there is no such resource. With `smallOnly` only its
// 16x16 image.
QIcon ResourceIcon(const std::u16string& name, bool smallOnly);

}  // namespace tw::qt
