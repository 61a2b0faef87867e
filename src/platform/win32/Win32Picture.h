#pragma once
// Icons of the program's resources as pictures: loaded at each size asked for (the tray
// asks again when the monitor's DPI changes) and destroyed with the last reference.

#include <map>
#include <string>

#include "platform/Windowing.h"
#include "platform/win32/UniqueHandle.h"

namespace tw::win32 {

class IconPicture final : public Picture {
public:
    explicit IconPicture(std::u16string name) : name_(std::move(name)) {}
    // The icon at `size` pixels, kept while the picture lives; null when there is none.
    HICON At(int size) const;

private:
    std::u16string name_;
    mutable std::map<int, UniqueIcon> sizes_;
};

// The icon of a picture from IWindowing::LoadIconSmall at `size` pixels, else null.
inline HICON IconOf(const PictureRef& picture, int size) {
    const auto* icon = dynamic_cast<const IconPicture*>(picture.get());
    return icon != nullptr ? icon->At(size) : nullptr;
}

// An icon group of the program's resources at the given size, scaled down from a larger
// frame where it has no frame of that size; null when there is none.
UniqueIcon LoadResourceIcon(const std::u16string& name, int size);

}  // namespace tw::win32
