/*
 * Converts the text before taking the lock, then writes and flushes under it, so concurrent texts
 * do not mix.
 */
#include "platform/StandardError.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Utf.h"

namespace tw {

void WriteToStandardError(std::u16string_view text) {
    const std::string out = Utf16ToUtf8(text);
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tw
