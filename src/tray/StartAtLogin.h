#pragma once
// The menu's start-at-login item: whether the user's login starts this program for the
// watched address, and registering or removing that with the running command line.

#include <string>
#include <vector>

#include "platform/LoginStart.h"

namespace tw {

class StartAtLogin {
public:
    // `arguments` are those the program runs with, after its name.
    StartAtLogin(ILoginStart& store, std::vector<std::u16string> arguments, std::u16string address);

    // Whether an entry of the list, one made by hand included, starts this program for
    // the address.
    bool Registered() const;
    // Registers the running command line (true) or removes every entry that starts the
    // program for the address (false). Returns the box's text when that failed, or empty.
    std::u16string Set(bool on);
    // The command line the entry runs, in the list's own syntax.
    std::u16string CommandLine() const;

private:
    ILoginStart& store_;
    std::vector<std::u16string> argv_;
    std::u16string address_;
};

}  // namespace tw
