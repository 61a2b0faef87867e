#pragma once
// What the command line sets: one value with its defaults, the limits of its numbers, and
// the keys that set each field. Start-up parses it once; the form and the log are given
// what they read when they load, and nothing changes it afterwards.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

// The limits of the numeric options; the usage text shows the same constants.
inline constexpr int32_t MIN_TIMEOUT = 1;
inline constexpr int32_t MAX_TIMEOUT = 86400000;
inline constexpr int32_t DEF_TIMEOUT = 10000;
inline constexpr int32_t MIN_INTERVAL = 1000;
inline constexpr int32_t MAX_INTERVAL = 65535;
inline constexpr int32_t DEF_INTERVAL = 30000;
inline constexpr int32_t MIN_TRIES = 1;
inline constexpr int32_t MAX_TRIES = 999999;
inline constexpr int32_t DEF_TRIES = 1;
// The thresholds of a degraded link; without them the link is never degraded.
inline constexpr int32_t MIN_SLOW = 1;
inline constexpr int32_t MAX_SLOW = 86400000;
inline constexpr int32_t MIN_LOSS = 1;
inline constexpr int32_t MAX_LOSS = 100;

struct Settings {
    // The host, trimmed; empty until an address key or the question gives one.
    std::u16string Address;
    // Milliseconds; they reach the ping object's Init only.
    int32_t Timeout = DEF_TIMEOUT;
    int32_t Interval = DEF_INTERVAL;
    int32_t Tries = DEF_TRIES;
    bool NoOnline = false;
    bool NoOffline = false;
    bool NoOnlineLog = false;
    bool NoOfflineLog = false;
    // The tooltip's loss line.
    bool Stats = false;
    // The thresholds of a degraded link, milliseconds and percent; 0 when not given.
    int32_t Slow = 0;
    int32_t Loss = 0;
    bool NoSlow = false;
    bool NoSlowLog = false;
    // Every finished poll goes to the history file beside the log; the menu offers the graph.
    bool History = false;
    // The host is asked for in a dialog, which may also ask to start at login.
    bool Ask = false;
    bool StartAtLoginAsked = false;
    // The arguments the program runs with, after its name: the command line's, or what the
    // question for a host made of it.
    std::vector<std::u16string> Arguments;
};

// A key of the command line and the field it sets. Keys compare without regard to case.
// A text key takes the next argument, trimmed; a number key the next argument, an integer
// within [Min, Max], else Message is the user's warning; a flag sets its field to true and
// no key clears one.
struct SettingKey {
    using Field = std::variant<std::u16string Settings::*, int32_t Settings::*, bool Settings::*>;
    std::u16string_view Key;  // upper case, as compared
    std::span<const std::u16string_view> Aliases;
    int32_t Min = 0;
    int32_t Max = 0;
    const char16_t* Message = nullptr;
    Field Target;

    bool TakesValue() const { return !std::holds_alternative<bool Settings::*>(Target); }
};

// Every key the command line knows.
std::span<const SettingKey> SettingKeys();
// The key `upperKey` (already upper case) names, by its name or an alias; nullptr for none.
const SettingKey* FindSettingKey(std::u16string_view upperKey);

// The address `arguments` (those after the program's name) give, read as the command line
// is parsed: the last address key's value, trimmed; empty when none.
std::u16string AddressOf(const std::vector<std::u16string>& arguments);

}  // namespace tw
