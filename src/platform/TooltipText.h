#pragma once
// Tooltips for a notification area that holds only so many UTF-16 units (Windows: 127).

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

}  // namespace tw
