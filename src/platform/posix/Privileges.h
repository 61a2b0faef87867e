#pragma once
// The program's only privilege is CAP_NET_RAW, given to the installed binary where
// unprivileged ICMP sockets are not admitted. It is needed for one thing, opening raw
// sockets, and that happens before anything that reads the environment for code to load;
// then every capability goes, so nothing loaded later runs with one.

namespace tw::posix {

// Opens the raw ICMP sockets the program may need (see ReserveRawIcmpSockets), then clears
// the effective, permitted, inheritable and ambient capability sets. False when the
// capabilities could not be dropped: the caller must not go on.
bool DropPrivilegesAfterIcmpSockets();

// The process was started with more rights than its user has (file capabilities, set-user
// or set-group id): whatever the environment and the arguments say is the user's word, not
// the installer's.
bool SecureExecution();

}  // namespace tw::posix
