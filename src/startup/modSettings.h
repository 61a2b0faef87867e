#pragma once
// The command line: the settings it gives, their parsing, and the usage message.

#include <string>

#include "tray/Settings.h"

namespace tw {

// The settings of this run: written by ParseCommandLine only, before the tray form exists.
extern Settings gSettings;
// The names start-up and its callers read them by.
inline std::u16string& gAddress = gSettings.Address;
inline int32_t& gInterval = gSettings.Interval;
inline bool& gNoOnline = gSettings.NoOnline;
inline bool& gNoOffline = gSettings.NoOffline;
inline bool& gNoOnlineLog = gSettings.NoOnlineLog;
inline bool& gNoOfflineLog = gSettings.NoOfflineLog;

// Reads the options into gSettings, creates gPing and starts it. false when the program
// must end; the user has been told why.
bool ParseCommandLine();

// Shows `Message` (when not empty) as a warning, then the usage text.
void ShowUsage(std::u16string Message);

// How the last ParseCommandLine ended; the process's exit status follows from it.
enum class ParseOutcome {
    NotRun,
    Started,
    UsageRequested,
    QuestionCancelled,
    CommandLineError,
    EngineFailed
};
ParseOutcome LastParseOutcome();

// Puts the settings back to their values at program start (for tests).
void ResetSettings();

}  // namespace tw
