#pragma once
// The program's own resources, found by name and type as the .rc stores them.

#include <cstdint>
#include <span>
#include <string>

namespace tw::win32 {

// Resources of the Russian program are stored under language 1049.
inline constexpr uint16_t kResourceLanguage = 0x0419;

// The bytes of a resource of the running module; `found` tells whether it exists. The
// bytes live as long as the module.
std::span<const unsigned char> FindResourceBytes(const std::u16string& name,
                                                 const std::u16string& type, bool& found);

}  // namespace tw::win32
