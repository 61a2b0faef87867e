#pragma once
// Capabilities of the process. The program needs none (the echo helper holds the one a
// raw socket needs); the helper gives its capability up once its socket is open.

namespace tw::posix {

// Clears the effective, permitted, inheritable and ambient capability sets. False when
// some could not be cleared: the caller must not go on.
bool ClearCapabilities();

// No program this process runs from now on gains rights by its file (capabilities, set-id
// bits). For the helper only: the program must still be able to start the helper.
bool ForbidNewPrivileges();

// The process was started with more rights than its user has (file capabilities, set-user
// or set-group id): whatever the environment and the arguments say is the user's word, not
// the installer's.
bool SecureExecution();

}  // namespace tw::posix
