#include "ping/InetAddress.h"

#include <cstring>

namespace tw {

namespace {

// One part of the address: decimal, 0x hexadecimal or 0 octal. false on a bad digit or
// a value beyond 32 bits.
bool ParsePart(const char*& p, uint64_t& value) {
    int base = 10;
    bool any = false;
    if (*p == '0') {
        ++p;
        base = 8;
        any = true;  // the leading 0 is a digit
        if (*p == 'x' || *p == 'X') {
            base = 16;
            any = false;
            ++p;
        }
    }
    value = 0;
    while (*p != '\0' && *p != '.') {
        int digit = -1;
        char c = *p;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0 || digit >= base) {
            return false;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFull) {
            return false;
        }
        any = true;
        ++p;
    }
    return any;
}

}  // namespace

uint32_t InetAddr(const std::string& text) {
    const char* p = text.c_str();
    uint64_t parts[4] = {};
    int count = 0;
    while (true) {
        if (count == 4 || !ParsePart(p, parts[count])) {
            return kInaddrNone;
        }
        ++count;
        if (*p == '\0') {
            break;
        }
        ++p;  // the dot
    }
    uint64_t host = 0;
    switch (count) {
        case 1: host = parts[0]; break;
        case 2:
            if (parts[0] > 0xFF || parts[1] > 0xFFFFFF)
                return kInaddrNone;
            host = parts[0] << 24 | parts[1];
            break;
        case 3:
            if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF)
                return kInaddrNone;
            host = parts[0] << 24 | parts[1] << 16 | parts[2];
            break;
        default:
            for (int i = 0; i < 4; ++i) {
                if (parts[i] > 0xFF)
                    return kInaddrNone;
            }
            host = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
            break;
    }
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(host >> 24), static_cast<unsigned char>(host >> 16),
        static_cast<unsigned char>(host >> 8), static_cast<unsigned char>(host)};
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

std::string InetNtoa(uint32_t address) {
    unsigned char bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

}  // namespace tw
