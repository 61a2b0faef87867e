#include "platform/posix/PosixSockets.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include "platform/Utf.h"

namespace tw::posix {

namespace {
constexpr int kWsaVerNotSupported = 10092;
constexpr int kWsaNotInitialised = 10093;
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

std::optional<uint32_t> PosixSocketLibrary::GetHostByName(const std::u16string& name) {
    // The Linux code page is UTF-8; the resolver sees the text up to its first NUL.
    const std::string host = Utf16ToUtf8(name).c_str();
    if (host.empty()) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
            return reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        }
    }
    return std::nullopt;
}

}  // namespace tw::posix
