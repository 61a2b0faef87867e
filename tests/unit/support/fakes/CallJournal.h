#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

// What the tray fakes were asked, in order, in one list shared between them.
using CallJournal = std::vector<std::u16string>;

}  // namespace tw::test
