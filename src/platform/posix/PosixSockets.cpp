#include "platform/posix/PosixSockets.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <locale.h>
#include <cstring>
#include <memory>

#include "platform/Utf.h"

namespace tw::posix {

namespace {
constexpr int kWsaVerNotSupported = 10092;
constexpr int kWsaNotInitialised = 10093;

// The calling thread's locale with UTF-8 text, for as long as the object lives.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
        if (utf8_ != nullptr) {
            previous_ = uselocale(utf8_);
        }
    }
    ~ScopedUtf8Locale() {
        if (utf8_ != nullptr) {
            uselocale(previous_);
            freelocale(utf8_);
        }
    }
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = nullptr;
};
}  // namespace

int32_t PosixSocketLibrary::Startup(uint16_t version) {
    if ((version & 0xFF) == 0) {  // the low byte is the major version
        return kWsaVerNotSupported;
    }
    std::lock_guard guard(lock_);
    ++starts_;
    return 0;
}

int32_t PosixSocketLibrary::Cleanup() {
    std::lock_guard guard(lock_);
    if (starts_ == 0) {
        return kWsaNotInitialised;
    }
    --starts_;
    return 0;
}

std::optional<HostAddress> PosixSocketLibrary::ResolveName(const std::u16string& name) {
    // The Linux code page is UTF-8; the resolver sees the text up to its first NUL.
    const std::string host = Utf16ToUtf8(name).c_str();
    if (host.empty()) {
        return std::nullopt;
    }
    const bool literal6 = host.find(':') != std::string::npos;
    addrinfo hints{};
    hints.ai_family = literal6 ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_flags = literal6 ? AI_NUMERICHOST : AI_IDN;
    addrinfo* found = nullptr;
    int failed = 0;
    {
        // AI_IDN reads the name in the locale's character set: make that UTF-8 for this
        // thread, whatever locale the program runs in.
        const ScopedUtf8Locale utf8;
        failed = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    }
    if (failed != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
            return reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        }
    }
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET6 && a->ai_addr != nullptr) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            Ipv6Address address;
            std::memcpy(address.Bytes.data(), &in6->sin6_addr, address.Bytes.size());
            address.ScopeId = in6->sin6_scope_id;
            return address;
        }
    }
    return std::nullopt;
}

}  // namespace tw::posix
