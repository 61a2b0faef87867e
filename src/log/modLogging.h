#pragma once

namespace tw {

// Points gLog at the per-user log folder and the file named after the watched address,
// and writes the start line.
void InitLogging();

// Opens the log folder in the desktop's file manager; a failure is shown in a box.
void OpenLogsFolder();

}  // namespace tw
