/*
 * Turns the command line into gSettings and a started ping object. ParseCommandLine looks up each
 * key, stores its value through the member pointer the key carries, may ask the user for a host,
 * then rebuilds the argument list and starts gPing. Each of its returns leaves an outcome in
 * gOutcome for the exit status; rejected input goes through Fail or RejectNumericValue, which show
 * the usage.
 */
#include "startup/modSettings.h"

#include <optional>
#include <variant>
#include <vector>

#include "platform/Platform.h"
#include "platform/SupportLibrary.h"
#include "platform/TextServices.h"
#include "startup/Global.h"
#include "startup/NumberConversion.h"

namespace tw {

Settings gSettings;

namespace {

constexpr char16_t kSource[] = u"modSettings";
ParseOutcome gOutcome = ParseOutcome::NotRun;

constexpr char16_t kNoAddress[] = u"Пингуемый адрес не задан.";

std::u16string Trimmed(const std::u16string& text) {
    std::u16string result;
    RaiseOnFailure(tsTrimEx(text, result), kSource);
    return result;
}

// The value after a numeric key, or nothing when it is missing, no number, or out of
// range. Every error while reading it counts as an invalid value.
std::optional<int32_t> ReadNumericValue(const CommandLineArgs& args, int32_t i,
                                        const SettingKey& option) {
    try {
        std::optional<int32_t> number = TextToLong(args.Item(i + 1));
        // Both bounds are inclusive: a value equal to Min or Max is accepted.
        if (!number || *number < option.Min || *number > option.Max) {
            return std::nullopt;
        }
        return number;
    } catch (...) {
        return std::nullopt;
    }
}

// Unlike Fail, it swallows an error from showing the usage and sets the outcome afterwards, so a
// bad number ends as CommandLineError even when no message can be shown.
bool RejectNumericValue(const SettingKey& option) {
    try {
        ShowUsage(option.Message);
    } catch (...) {
        // Still caught while an invalid value is reported; start-up ends all the same.
    }
    gOutcome = ParseOutcome::CommandLineError;
    return false;
}

// The outcome is set before the usage is shown. An error from ShowUsage is let through, and
// RunMain then reports it as uncaught.
bool Fail(ParseOutcome outcome, const std::u16string& message) {
    gOutcome = outcome;
    ShowUsage(message);
    return false;
}

// The search resumes after the inserted text, so a replacement that contains the placeholder is
// not expanded again. `what` must not be empty: it would match at every position and the loop
// would not end.
void ReplaceAll(std::u16string& text, const std::u16string& what, const std::u16string& with) {
    for (size_t pos = text.find(what); pos != std::u16string::npos;
         pos = text.find(what, pos + with.size())) {
        text.replace(pos, what.size(), with);
    }
}

std::u16string FormatLong(int32_t value) {
    std::u16string text;
    RaiseOnFailure(tsFormatLong(value, text), kSource);
    return text;
}

// The dialog until it gives a host or is cancelled; an empty host gets the parser's own
// warning and the dialog again, as typed.
bool AskForHost() {
    HostAnswer shown{gAddress, false};
    for (;;) {
        std::optional<HostAnswer> answer = RequirePort(Platform().HostQuestion).Ask(shown);
        if (!answer) {
            return false;
        }
        // Blanks alone count as no host; only an accepted answer changes the settings.
        const std::u16string address = Trimmed(answer->Address);
        if (!address.empty()) {
            gAddress = address;
            gSettings.StartAtLoginAsked = answer->StartAtLogin;
            return true;
        }
        RequirePort(Platform().MessageBox)
            .Show(u"Ошибка парсинга командной строки. " + std::u16string(kNoAddress),
                  MessageIcon::Warning);
        shown = *answer;
    }
}

}  // namespace

ParseOutcome LastParseOutcome() {
    return gOutcome;
}

void ResetSettings() {
    // Assigned in place: gAddress and its companions are references into this object and stay
    // valid.
    gSettings = Settings{};
    gOutcome = ParseOutcome::NotRun;
}

bool ParseCommandLine() {
    gOutcome = ParseOutcome::NotRun;
    IAppServices& services = RequirePort(Platform().AppServices);
    bool inIde = false;
    RaiseOnFailure(tsIsInIDE(inIde), kSource);
    if (inIde) {
        services.Arguments().SetCommandLine(services.ArgumentText(), true);
    }

    // /? asks for the usage only when it is the whole command line; beside other arguments it goes
    // through the key look-up.
    const std::u16string text = Trimmed(services.ArgumentText());
    if (text.empty() || text == u"/?") {
        return Fail(ParseOutcome::UsageRequested, u"");
    }

    CommandLineArgs& args = services.Arguments();
    const int32_t count = args.Count();
    // The arguments a question for the host replaces: /Ask and every address key with its
    // value.
    std::vector<bool> replaced(static_cast<size_t>(count) + 1, false);
    // The branches step i past a value, so each turn starts on a key. The extra slot in `replaced`
    // lets a text key in last place mark the slot after it.
    for (int32_t i = 0; i <= count - 1; ++i) {
        const SettingKey* key = FindSettingKey(UpperCase(args.Item(i)));
        const bool ask = key != nullptr && key->Target == SettingKey::Field(&Settings::Ask);
        // Where the platform offers no host question, /Ask is refused like an unknown key.
        if (key == nullptr || (ask && !Platform().HostQuestion)) {
            return Fail(ParseOutcome::CommandLineError,
                        u"Ключ \"" + args.Item(i) + u"\" не поддерживается.");
        }
        if (const auto* flag = std::get_if<bool Settings::*>(&key->Target)) {
            gSettings.*(*flag) = true;
            replaced[static_cast<size_t>(i)] = ask;
        } else if (const auto* words = std::get_if<std::u16string Settings::*>(&key->Target)) {
            replaced[static_cast<size_t>(i)] = replaced[static_cast<size_t>(i) + 1] = true;
            gSettings.*(*words) = Trimmed(args.Item(i + 1));
            ++i;
        } else {
            // A numeric key leaves its slots unmarked, so it outlasts a host question together
            // with its value.
            std::optional<int32_t> value = ReadNumericValue(args, i, *key);
            if (!value) {
                return RejectNumericValue(*key);
            }
            gSettings.*std::get<int32_t Settings::*>(key->Target) = *value;
            ++i;
        }
    }

    std::vector<std::u16string>& arguments = gSettings.Arguments;
    arguments.clear();
    if (gSettings.Ask) {
        if (!AskForHost()) {
            gOutcome = ParseOutcome::QuestionCancelled;
            return false;
        }
        // Runs as if started with the host on the command line.
        arguments = {u"/Address", gAddress};
    }
    // `/Ask /Address a` answered with b marks all three arguments, so the list is just /Address
    // and b. Without /Ask every argument is copied as given.
    for (int32_t i = 0; i < count; ++i) {
        if (!gSettings.Ask || !replaced[static_cast<size_t>(i)]) {
            arguments.push_back(args.Item(i));
        }
    }
    // Only a run without /Ask can arrive here with no address, since AskForHost returns true only
    // for a non-empty one.
    if (gAddress.empty()) {
        return Fail(ParseOutcome::CommandLineError, kNoAddress);
    }

    // gPing stays set when Init fails; EndProgram releases it.
    gPing = std::make_shared<CPing>();
    const bool started = gPing->Init(gAddress, gSettings.Timeout, gSettings.Tries);
    gOutcome = started ? ParseOutcome::Started : ParseOutcome::EngineFailed;
    return started;
}

void ShowUsage(std::u16string Message) {
    IMessageBox& box = RequirePort(Platform().MessageBox);
    if (!Message.empty()) {
        box.Show(u"Ошибка парсинга командной строки. " + Message, MessageIcon::Warning);
    }
    std::u16string usage;
    RaiseOnFailure(tsLoadResTextW(u"TXT_USAGE", u"TEXT_DATABLOCK", usage), kSource);
    ReplaceAll(usage, u"%EXE_NAME%", RequirePort(Platform().AppServices).Application().ExeName);
    ReplaceAll(usage, u"%MIN_TIMEOUT%", FormatLong(MIN_TIMEOUT));
    ReplaceAll(usage, u"%MAX_TIMEOUT%", FormatLong(MAX_TIMEOUT));
    ReplaceAll(usage, u"%DEF_TIMEOUT%", FormatLong(DEF_TIMEOUT));
    ReplaceAll(usage, u"%MIN_INTERVAL%", FormatLong(MIN_INTERVAL));
    ReplaceAll(usage, u"%MAX_INTERVAL%", FormatLong(MAX_INTERVAL));
    ReplaceAll(usage, u"%DEF_INTERVAL%", FormatLong(DEF_INTERVAL));
    ReplaceAll(usage, u"%MIN_TRIES%", FormatLong(MIN_TRIES));
    ReplaceAll(usage, u"%MAX_TRIES%", FormatLong(MAX_TRIES));
    ReplaceAll(usage, u"%DEF_TRIES%", FormatLong(DEF_TRIES));
    box.Show(usage, MessageIcon::Information);
}

}  // namespace tw
