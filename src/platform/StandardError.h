#pragma once
// Standard error as UTF-8, one whole write at a time: the debugger output, and the boxes
// of a program without a display, may come from several threads.

#include <string_view>

namespace tw {

void WriteToStandardError(std::u16string_view text);

}  // namespace tw
