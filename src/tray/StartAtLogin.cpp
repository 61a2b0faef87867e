/*
 * Links the watched address to the list of programs started at login. The program's path and its
 * arguments are kept as one list, which supplies both the command line to write and the path to
 * look for. Entries are recognised by what their command line runs, not by their name.
 */
#include "tray/StartAtLogin.h"

#include <utility>

#include "tray/LoginCommand.h"

namespace tw {

// The store is held by reference and must outlive this object. The path goes in first, so
// argv_.front() exists for the other methods.
StartAtLogin::StartAtLogin(ILoginStart& store, std::vector<std::u16string> arguments,
                           std::u16string address)
    : store_(store), address_(std::move(address)) {
    argv_.push_back(store_.ProgramPath());
    argv_.insert(argv_.end(), arguments.begin(), arguments.end());
}

bool StartAtLogin::Registered() const {
    const CommandSyntax syntax = store_.Syntax();
    for (const LoginEntry& entry : store_.Entries()) {
        if (StartsProgramFor(syntax, SplitCommandLine(syntax, entry.CommandLine), argv_.front(),
                             address_)) {
            return true;
        }
    }
    return false;
}

std::u16string StartAtLogin::Set(bool on) {
    const CommandSyntax syntax = store_.Syntax();
    if (on) {
        const std::u16string why = store_.Write(LoginEntryName(syntax, address_), CommandLine(),
                                                u"Tarnwell watch: " + address_);
        return why.empty() ? why : u"Не удаётся включить запуск при входе в систему.\r\n" + why;
    }
    // Goes on after a match, since several entries may start the program for this address. The
    // first failure ends the loop, and entries removed before it stay removed.
    for (const LoginEntry& entry : store_.Entries()) {
        if (!StartsProgramFor(syntax, SplitCommandLine(syntax, entry.CommandLine), argv_.front(),
                              address_)) {
            continue;
        }
        const std::u16string why = store_.Remove(entry.Name);
        if (!why.empty()) {
            return u"Не удаётся отключить запуск при входе в систему.\r\n" + why;
        }
    }
    return {};
}

std::u16string StartAtLogin::CommandLine() const {
    return JoinCommandLine(store_.Syntax(), argv_);
}

}  // namespace tw
