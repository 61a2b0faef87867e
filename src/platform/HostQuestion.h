#pragma once
// The small dialog of a start without a host: which host to watch, and whether to start
// so at every login.

#include <optional>
#include <string>

namespace tw {

struct HostAnswer {
    std::u16string Address;  // as typed, untrimmed
    bool StartAtLogin = false;
};

class IHostQuestion {
public:
    virtual ~IHostQuestion() = default;
    // Shows the dialog filled with `shown` and waits for it: the answer on OK, nothing on
    // Cancel, Escape or closing it.
    virtual std::optional<HostAnswer> Ask(const HostAnswer& shown) = 0;
};

}  // namespace tw
