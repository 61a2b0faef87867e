#pragma once
// The program's own resources, found by name and type as the .rc stores them.

#include <cstdint>
#include <span>
#include <string>

namespace tw::win32 {

// Resources of the Russian program are stored under language 1049.
inline constexpr uint16_t kResourceLanguage = 0x0419;

struct ResourceBytes {
    bool Found = false;
    std::span<const unsigned char> Bytes;  // live as long as the module
    uint32_t CodePage = 0;                 // ANSI code page of the resource's language
};

// A resource of the running module, by name and type: under kResourceLanguage first,
// else in whatever language the system picks (then with the system's ANSI code page).
ResourceBytes FindResourceBytes(const std::u16string& name, const std::u16string& type);

}  // namespace tw::win32
