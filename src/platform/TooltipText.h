#pragma once
// Tooltips and balloon texts for a notification area that holds only so many UTF-16 units
// (Windows: 127 and 255).

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// `text` when it fits in `limit` units. Otherwise the lines after the first (the status,
// and the loss line under it) stay whole, or the last line alone when they do not fit
// together, and what stands before them (the address) is shortened and marked with "…"; of a
// "name [address]" the bracketed address is kept while there is room for it. No cut falls
// between the two halves of a surrogate pair. A status that alone does not fit is cut
// like the rest.
std::u16string FitTooltip(std::u16string_view text, size_t limit);

// A balloon's text in `limit` units: whole lines (CR LF between them) from the first, so a
// line that does not fit is left out rather than cut; a first line alone too long is cut,
// never between the halves of a surrogate pair.
std::u16string FitBalloonText(std::u16string_view text, size_t limit);

}  // namespace tw
