#include "startup/modSettings.h"

#include <optional>

#include "platform/Platform.h"
#include "platform/SupportLibrary.h"
#include "platform/TextServices.h"
#include "startup/Global.h"
#include "startup/Limits.h"
#include "startup/NumberConversion.h"

namespace tw {

std::u16string gAddress;
int32_t gInterval = 0;
bool gNoOnline = false;
bool gNoOffline = false;
bool gNoOnlineLog = false;
bool gNoOfflineLog = false;
bool gStats = false;
int32_t gSlow = 0;
int32_t gLoss = 0;
bool gNoSlow = false;
bool gNoSlowLog = false;
bool gHistory = false;
std::vector<std::u16string> gArguments;
bool gStartAtLoginAsked = false;

namespace {

constexpr char16_t kSource[] = u"modSettings";
ParseOutcome gOutcome = ParseOutcome::NotRun;

struct NumericOption {
    const char16_t* Key;
    int32_t Min;
    int32_t Max;
    const char16_t* Message;
};

constexpr NumericOption kTimeout{u"/TIMEOUT", MIN_TIMEOUT, MAX_TIMEOUT, u"Таймаут задан неверно."};
constexpr NumericOption kInterval{u"/INTERVAL", MIN_INTERVAL, MAX_INTERVAL,
                                  u"Интервал опросов задан неверно."};
constexpr NumericOption kTries{u"/TRIES", MIN_TRIES, MAX_TRIES,
                               u"Количество попыток задано неверно."};
constexpr NumericOption kSlow{u"/SLOW", MIN_SLOW, MAX_SLOW, u"Порог задержки задан неверно."};
constexpr NumericOption kLoss{u"/LOSS", MIN_LOSS, MAX_LOSS, u"Порог потерь задан неверно."};

const NumericOption* FindNumericOption(const std::u16string& key) {
    for (const NumericOption* option : {&kTimeout, &kInterval, &kTries, &kSlow, &kLoss}) {
        if (key == option->Key) {
            return option;
        }
    }
    return nullptr;
}

bool IsAddressKey(const std::u16string& key) {
    return key == u"/ADDRESS" || key == u"/ADDR" || key == u"/IP" || key == u"/DNS";
}

constexpr char16_t kAskKey[] = u"/ASK";
constexpr char16_t kNoAddress[] = u"Пингуемый адрес не задан.";

std::u16string Trimmed(const std::u16string& text) {
    std::u16string result;
    RaiseOnFailure(tsTrimEx(text, result), kSource);
    return result;
}

// The value after a numeric key, or nothing when it is missing, no number, or out of
// range. Every error while reading it counts as an invalid value.
std::optional<int32_t> ReadNumericValue(const CommandLineArgs& args, int32_t i,
                                        const NumericOption& option) {
    try {
        std::optional<int32_t> number = TextToLong(args.Item(i + 1));
        if (!number || *number < option.Min || *number > option.Max) {
            return std::nullopt;
        }
        return number;
    } catch (...) {
        return std::nullopt;
    }
}

bool RejectNumericValue(const NumericOption& option) {
    try {
        ShowUsage(option.Message);
    } catch (...) {
        // Still caught while an invalid value is reported; start-up ends all the same.
    }
    gOutcome = ParseOutcome::CommandLineError;
    return false;
}

bool Fail(ParseOutcome outcome, const std::u16string& message) {
    gOutcome = outcome;
    ShowUsage(message);
    return false;
}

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
        const std::u16string address = Trimmed(answer->Address);
        if (!address.empty()) {
            gAddress = address;
            gStartAtLoginAsked = answer->StartAtLogin;
            return true;
        }
        RequirePort(Platform().MessageBox)
            .Show(u"Ошибка парсинга командной строки. " + std::u16string(kNoAddress),
                  MessageIcon::Warning);
        shown = *answer;
    }
}

}  // namespace

std::u16string AddressOf(const std::vector<std::u16string>& arguments) {
    std::u16string address;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string key = UpperCase(arguments[i]);
        const bool takesValue = IsAddressKey(key) || FindNumericOption(key) != nullptr;
        if (IsAddressKey(key)) {
            address = i + 1 < arguments.size() ? Trimmed(arguments[i + 1]) : std::u16string();
        }
        if (takesValue) {
            ++i;
        }
    }
    return address;
}

ParseOutcome LastParseOutcome() {
    return gOutcome;
}

void ResetSettings() {
    gAddress.clear();
    gInterval = 0;
    gNoOnline = gNoOffline = gNoOnlineLog = gNoOfflineLog = false;
    gStats = gNoSlow = gNoSlowLog = gHistory = false;
    gSlow = gLoss = 0;
    gArguments.clear();
    gStartAtLoginAsked = false;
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

    const std::u16string text = Trimmed(services.ArgumentText());
    if (text.empty() || text == u"/?") {
        return Fail(ParseOutcome::UsageRequested, u"");
    }

    CommandLineArgs& args = services.Arguments();
    const int32_t count = args.Count();
    int32_t timeout = 0;
    int32_t tries = 0;
    bool ask = false;
    // The arguments a question for the host replaces: /Ask and every address key with its
    // value.
    std::vector<bool> replaced(static_cast<size_t>(count) + 1, false);
    for (int32_t i = 0; i <= count - 1; ++i) {
        const std::u16string key = UpperCase(args.Item(i));
        if (key == kAskKey && Platform().HostQuestion) {
            ask = true;
            replaced[static_cast<size_t>(i)] = true;
        } else if (IsAddressKey(key)) {
            replaced[static_cast<size_t>(i)] = replaced[static_cast<size_t>(i) + 1] = true;
            gAddress = args.Item(i + 1);
            gAddress = Trimmed(gAddress);
            ++i;
        } else if (const NumericOption* option = FindNumericOption(key)) {
            std::optional<int32_t> value = ReadNumericValue(args, i, *option);
            if (!value) {
                return RejectNumericValue(*option);
            }
            int32_t& setting = option == &kTimeout    ? timeout
                               : option == &kInterval ? gInterval
                               : option == &kTries    ? tries
                               : option == &kSlow     ? gSlow
                                                      : gLoss;
            setting = *value;
            ++i;
        } else if (key == u"/NOONLINE") {
            gNoOnline = true;
        } else if (key == u"/NOOFFLINE") {
            gNoOffline = true;
        } else if (key == u"/NOONLINELOG") {
            gNoOnlineLog = true;
        } else if (key == u"/NOOFFLINELOG") {
            gNoOfflineLog = true;
        } else if (key == u"/STATS") {
            gStats = true;
        } else if (key == u"/NOSLOW") {
            gNoSlow = true;
        } else if (key == u"/NOSLOWLOG") {
            gNoSlowLog = true;
        } else if (key == u"/HISTORY") {
            gHistory = true;
        } else {
            return Fail(ParseOutcome::CommandLineError,
                        u"Ключ \"" + args.Item(i) + u"\" не поддерживается.");
        }
    }

    // 0 lies outside every range, so 0 here means the option was not given.
    if (timeout == 0) {
        timeout = DEF_TIMEOUT;
    }
    if (gInterval == 0) {
        gInterval = DEF_INTERVAL;
    }
    if (tries == 0) {
        tries = DEF_TRIES;
    }
    gArguments.clear();
    if (ask) {
        if (!AskForHost()) {
            gOutcome = ParseOutcome::QuestionCancelled;
            return false;
        }
        // Runs as if started with the host on the command line.
        gArguments = {u"/Address", gAddress};
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!ask || !replaced[static_cast<size_t>(i)]) {
            gArguments.push_back(args.Item(i));
        }
    }
    if (gAddress.empty()) {
        return Fail(ParseOutcome::CommandLineError, kNoAddress);
    }

    gPing = std::make_shared<CPing>();
    const bool started = gPing->Init(gAddress, timeout, tries);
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
