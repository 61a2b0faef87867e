/*
 * Converts IPv4 text to a 32-bit value and back, and writes IPv6 addresses as text. Parsing walks
 * one cursor through the text: ParsePart reads a number and stops at a dot or the end, and
 * InetAddr packs what it collected according to how many parts there were. Both IPv4 directions
 * copy bytes with memcpy, so the value has the same memory layout whatever the machine's byte
 * order. The IPv6 formatter reuses the IPv4 one for the tail of a mapped address.
 */
#include "ping/InetAddress.h"

#include <cstdio>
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
            // The prefix alone is no number: "0x" fails for want of a digit, while a plain "0"
            // passes as octal zero.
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
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit arithmetic cannot wrap however long the text is.
        if (value > 0xFFFFFFFFull) {
            return false;
        }
        any = true;
        ++p;
    }
    // Still false for an empty part, which rejects "", "1..2" and "1.".
    return any;
}

}  // namespace

uint32_t InetAddr(const std::string& text) {
    const char* p = text.c_str();
    uint64_t parts[4] = {};
    int count = 0;
    while (true) {
        // The count is tested first, so a fifth part is refused before parts[4] could be touched.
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

std::string Inet6Ntop(const Ipv6Address& address) {
    uint16_t groups[8];
    for (int i = 0; i < 8; ++i) {
        groups[i] = static_cast<uint16_t>(address.Bytes[2 * i] << 8 | address.Bytes[2 * i + 1]);
    }
    // The longest run of zero groups, the first of equal ones; a single zero stays.
    int bestStart = -1;
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0) {
            ++j;
        }
        // Strictly greater keeps the first of equal runs: 2001:db8:0:0:1:0:0:1 becomes
        // 2001:db8::1:0:0:1.
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        // A nonzero group leaves j at i, so the step of one is what keeps the loop moving.
        i = j == i ? i + 1 : j;
    }
    const bool mapped = bestStart == 0 && bestLength == 5 && groups[5] == 0xFFFF;
    std::string text;
    const int hexGroups = mapped ? 6 : 8;
    for (int i = 0; i < hexGroups; ++i) {
        if (i == bestStart) {
            text += "::";
            // One less than the run, because the loop's own ++i takes the last step.
            i += bestLength - 1;
            continue;
        }
        // No separator at the start or straight after "::", which already ends in a colon.
        if (!text.empty() && text.back() != ':') {
            text += ':';
        }
        char group[5];
        std::snprintf(group, sizeof group, "%x", groups[i]);
        text += group;
    }
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on `":" + InetNtoa(v4)`.
    if (mapped) {
        uint32_t v4 = 0;
        std::memcpy(&v4, address.Bytes.data() + 12, sizeof v4);
        text += ':';
        text += InetNtoa(v4);
    }
    if (address.ScopeId != 0) {
        text += '%';
        text += std::to_string(address.ScopeId);
    }
    return text;
}

std::u16string WithoutIpv6Brackets(const std::u16string& host) {
    // Brackets come off only around text with a colon; "[]" and "[name]" pass through unchanged.
    if (host.size() > 2 && host.front() == u'[' && host.back() == u']') {
        std::u16string inner = host.substr(1, host.size() - 2);
        if (LooksLikeIpv6Literal(inner)) {
            return inner;
        }
    }
    return host;
}

bool LooksLikeIpv6Literal(const std::u16string& host) {
    return host.find(u':') != std::u16string::npos;
}

}  // namespace tw
