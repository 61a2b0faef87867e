#pragma once
// The program's entry and its top-level error handling.

#include "platform/ErrorRecord.h"

namespace tw {

// The first procedure of the program: registers the application, gives the main window
// its icon, reads the command line and, when that succeeds, starts the monitor.
void Main();

// Exit statuses of the process.
enum ExitStatus : int {
    kExitOk = 0,            // ran and ended normally, or showed the usage on request
    kExitEngineFailed = 1,  // the ping engine could not start
    kExitCommandLineError = 2,
    kExitUncaughtError = 3,  // an error no procedure caught
};

// Main() under the top-level handler: an error that nothing caught is shown to the user
// with its number and description. Returns the exit status start-up calls for;
// `started` tells whether the monitor now runs (the caller then enters the event loop).
int RunMain(bool& started);

// What every entry does after its event loop, before it removes the platform: the form
// goes, then the ping object (it closes its handles through the platform, also when the
// start failed before the form could release it), then the log gets its last attempt at
// the text it still holds.
void EndProgram();

// The top-level handler's report of an uncaught error, and the text that report shows.
void ReportUncaughtError(const ErrorRecord& record);
std::u16string UncaughtErrorText(const ErrorRecord& record);

}  // namespace tw
