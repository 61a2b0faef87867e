#include "platform/TooltipText.h"

#include <algorithm>

namespace tw {

namespace {

constexpr char16_t kEllipsis = u'…';

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// The first `units` units of `text`, one fewer when the last would be half a pair.
std::u16string_view Head(std::u16string_view text, size_t units) {
    units = std::min(units, text.size());
    if (units > 0 && IsHighSurrogate(text[units - 1])) {
        --units;
    }
    return text.substr(0, units);
}

// `text` shortened to at most `room` units, ending with the ellipsis (room >= 1).
std::u16string Shorten(std::u16string_view text, size_t room) {
    std::u16string result(Head(text, room - 1));
    result.push_back(kEllipsis);
    return result;
}

std::u16string ShortenAddress(std::u16string_view address, size_t room) {
    const size_t open = address.rfind(u" [");
    if (!address.empty() && address.back() == u']' && open != std::u16string_view::npos) {
        const std::u16string_view bracketed = address.substr(open);
        if (bracketed.size() + 1 <= room) {
            return Shorten(address.substr(0, open), room - bracketed.size()) +
                   std::u16string(bracketed);
        }
    }
    return Shorten(address, room);
}

}  // namespace

std::u16string FitTooltip(std::u16string_view text, size_t limit) {
    if (text.size() <= limit) {
        return std::u16string(text);
    }
    if (limit == 0) {
        return {};
    }
    // The status lines (one, or two with the loss line) stay whole while they fit.
    size_t lineBreak = text.find(u"\r\n");
    if (lineBreak != std::u16string_view::npos && text.size() - lineBreak + 1 > limit) {
        lineBreak = text.rfind(u"\r\n");
    }
    if (lineBreak == std::u16string_view::npos) {
        return Shorten(text, limit);
    }
    const std::u16string_view status = text.substr(lineBreak);  // with its line break
    if (status.size() + 1 > limit) {
        return Shorten(text, limit);
    }
    return ShortenAddress(text.substr(0, lineBreak), limit - status.size()) +
           std::u16string(status);
}

std::u16string FitBalloonText(std::u16string_view text, size_t limit) {
    if (text.size() <= limit) {
        return std::u16string(text);
    }
    size_t end = text.find(u"\r\n");
    if (end == std::u16string_view::npos || end > limit) {
        return std::u16string(Head(text, limit));
    }
    for (size_t next = text.find(u"\r\n", end + 2);
         next != std::u16string_view::npos && next <= limit; next = text.find(u"\r\n", next + 2)) {
        end = next;
    }
    return std::u16string(text.substr(0, end));
}

}  // namespace tw
