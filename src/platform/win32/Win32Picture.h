#pragma once
// An icon loaded from the program's resources; destroyed with the last reference.

#include "platform/Windowing.h"
#include "platform/win32/UniqueHandle.h"

namespace tw::win32 {

class IconPicture final : public Picture {
public:
    explicit IconPicture(UniqueIcon icon) : icon_(std::move(icon)) {}
    HICON Handle() const { return icon_.Get(); }

private:
    UniqueIcon icon_;
};

// The icon of a picture that came from IWindowing::LoadIconSmall, else null.
inline HICON IconOf(const PictureRef& picture) {
    const auto* icon = dynamic_cast<const IconPicture*>(picture.get());
    return icon != nullptr ? icon->Handle() : nullptr;
}

// An icon group of the program's resources at the given size; null when there is none.
UniqueIcon LoadResourceIcon(const std::u16string& name, int size);

}  // namespace tw::win32
