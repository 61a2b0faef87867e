#pragma once
// Modal message boxes: OK button, one icon, the application title as caption.

#include <cstdint>
#include <string>

namespace tw {

enum class MessageIcon : int32_t { Error = 16, Warning = 48, Information = 64 };

inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdRetry = 4;

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // Shows the box and returns when it is closed, with the answer (kIdOk).
    virtual int32_t Show(const std::u16string& text, MessageIcon icon) = 0;
};

}  // namespace tw
