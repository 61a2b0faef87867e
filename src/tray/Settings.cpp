/*
 * Holds the table of command line keys and the lookups over it. Each row ties an upper-case key to
 * a pointer to a member of Settings, and the type of that pointer also says whether the key takes
 * a value. AddressOf walks an argument list by the same table, so it steps over the values of
 * other keys.
 */
#include "tray/Settings.h"

#include <array>

#include "platform/SupportLibrary.h"
#include "platform/TextServices.h"

namespace tw {

namespace {

constexpr char16_t kSource[] = u"modSettings";

// The address row keeps only a span over this array, so the array must live as long as the table.
constexpr std::array<std::u16string_view, 3> kAddressAliases{u"/ADDR", u"/IP", u"/DNS"};

// This and the next two helpers fix which alternative of Field a row holds; limits and message
// stay 0 and null where the kind has none.
constexpr SettingKey Text(std::u16string_view key, std::span<const std::u16string_view> aliases,
                          std::u16string Settings::*field) {
    return {key, aliases, 0, 0, nullptr, field};
}

constexpr SettingKey Number(std::u16string_view key, int32_t min, int32_t max,
                            const char16_t* message, int32_t Settings::*field) {
    return {key, {}, min, max, message, field};
}

constexpr SettingKey Flag(std::u16string_view key, bool Settings::*field) {
    return {key, {}, 0, 0, nullptr, field};
}

const std::array kKeys{
    Text(u"/ADDRESS", kAddressAliases, &Settings::Address),
    Number(u"/TIMEOUT", MIN_TIMEOUT, MAX_TIMEOUT, u"Таймаут задан неверно.", &Settings::Timeout),
    Number(u"/INTERVAL", MIN_INTERVAL, MAX_INTERVAL, u"Интервал опросов задан неверно.",
           &Settings::Interval),
    Number(u"/TRIES", MIN_TRIES, MAX_TRIES, u"Количество попыток задано неверно.",
           &Settings::Tries),
    Flag(u"/NOONLINE", &Settings::NoOnline),
    Flag(u"/NOOFFLINE", &Settings::NoOffline),
    Flag(u"/NOONLINELOG", &Settings::NoOnlineLog),
    Flag(u"/NOOFFLINELOG", &Settings::NoOfflineLog),
    Flag(u"/STATS", &Settings::Stats),
    Number(u"/SLOW", MIN_SLOW, MAX_SLOW, u"Порог задержки задан неверно.", &Settings::Slow),
    Number(u"/LOSS", MIN_LOSS, MAX_LOSS, u"Порог потерь задан неверно.", &Settings::Loss),
    Flag(u"/NOSLOW", &Settings::NoSlow),
    Flag(u"/NOSLOWLOG", &Settings::NoSlowLog),
    Flag(u"/HISTORY", &Settings::History),
    Flag(u"/ASK", &Settings::Ask),
};

}  // namespace

std::span<const SettingKey> SettingKeys() {
    return kKeys;
}

// The comparison is exact, so a caller must convert the key to upper case first; "/ip" itself
// finds nothing.
const SettingKey* FindSettingKey(std::u16string_view upperKey) {
    for (const SettingKey& key : kKeys) {
        if (key.Key == upperKey) {
            return &key;
        }
        for (std::u16string_view alias : key.Aliases) {
            if (alias == upperKey) {
                return &key;
            }
        }
    }
    return nullptr;
}

std::u16string AddressOf(const std::vector<std::u16string>& arguments) {
    std::u16string address;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const SettingKey* key = FindSettingKey(UpperCase(arguments[i]));
        if (key == nullptr || !key->TakesValue()) {
            continue;
        }
        if (key->Target == SettingKey::Field(&Settings::Address)) {
            // Cleared before the value is looked for, so a last address key with nothing after it
            // gives an empty address, not the one an earlier key set.
            address.clear();
            if (i + 1 < arguments.size()) {
                RaiseOnFailure(tsTrimEx(arguments[i + 1], address), kSource);
            }
        }
        // Steps over the value even when it looks like a key: in "/TIMEOUT /IP host" the "/IP" is
        // the time-out's value, and the address stays empty.
        ++i;
    }
    return address;
}

}  // namespace tw
