#pragma once
// The C library reads the time zone once: a zone changed while the program runs (the
// system's /etc/localtime replaced, or the file TZ names) would leave every later local
// time at the offset read at the start until a restart.

namespace tw::posix {

// Makes the next localtime_r use the zone as it is now. One stat of the zone's file per
// call; the file is read again only when it changed. Safe from any thread.
void FollowZoneChanges();

}  // namespace tw::posix
