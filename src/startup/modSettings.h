#pragma once
// The command line: the settings globals, their parsing, and the usage message.

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

extern std::u16string gAddress;
extern int32_t gInterval;
extern bool gNoOnline;
extern bool gNoOffline;
extern bool gNoOnlineLog;
extern bool gNoOfflineLog;
// The link's quality: the tooltip's loss line, and the thresholds of a degraded link in
// milliseconds and percent (0 when not given).
extern bool gStats;
extern int32_t gSlow;
extern int32_t gLoss;
extern bool gNoSlow;
extern bool gNoSlowLog;
// Every finished poll goes to the history file beside the log; the menu offers the graph.
extern bool gHistory;
// The arguments the program runs with, after its name: the command line's, or what the
// question for a host made of it.
extern std::vector<std::u16string> gArguments;
// The question for a host asked to start at login as well.
extern bool gStartAtLoginAsked;

// The address `arguments` (those after the program's name) give, read as
// ParseCommandLine reads it: the last address key's value, trimmed; empty when none.
std::u16string AddressOf(const std::vector<std::u16string>& arguments);

// Reads the options into the settings, creates gPing and starts it. false when the
// program must end; the user has been told why.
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
