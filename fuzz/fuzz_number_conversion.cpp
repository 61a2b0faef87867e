// Arbitrary UTF-16 text through the number conversion and the dotted-address parser;
// what they accept must print back to an equivalent value.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ping/InetAddress.h"
#include "startup/NumberConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    if (auto value = tw::TextToLong(text)) {
        const std::string digits = std::to_string(*value);
        if (tw::TextToLong(std::u16string(digits.begin(), digits.end())) != value) {
            __builtin_trap();
        }
    }
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    const uint32_t address = tw::InetAddr(narrow);
    if (address != tw::kInaddrNone && tw::InetAddr(tw::InetNtoa(address)) != address) {
        __builtin_trap();
    }
    return 0;
}
