#include "platform/posix/ZoneFollower.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace tw::posix {

namespace {

struct ZoneFile {
    std::string Tz;  // TZ as it was, "" when unset
    bool Set = false;
    bool Found = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    off_t Size = 0;

    bool operator==(const ZoneFile& other) const {
        return Tz == other.Tz && Set == other.Set && Found == other.Found &&
               Device == other.Device && Inode == other.Inode &&
               Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec && Size == other.Size;
    }
};

// The file the C library takes the zone from: TZ's file (a leading ':' dropped, a relative
// name under TZDIR or the zone folder), /etc/localtime without TZ. A TZ that is a rule
// ("EST5EDT") names no file and never changes while the program runs.
std::string ZonePath(const char* tz) {
    if (tz == nullptr) {
        return "/etc/localtime";
    }
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    if (name.empty() || name[0] == '/') {
        return name;
    }
    const char* dir = std::getenv("TZDIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : "/usr/share/zoneinfo") + "/" + name;
}

ZoneFile LookAtZone() {
    ZoneFile zone;
    const char* tz = std::getenv("TZ");
    zone.Set = tz != nullptr;
    zone.Tz = tz != nullptr ? tz : "";
    const std::string path = ZonePath(tz);
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        zone.Found = true;
        zone.Device = st.st_dev;
        zone.Inode = st.st_ino;
        zone.Modified = st.st_mtim;
        zone.Size = st.st_size;
    }
    return zone;
}

}  // namespace

void FollowZoneChanges() {
    static std::mutex lock;
    static std::optional<ZoneFile> seen;
    const std::lock_guard<std::mutex> guard(lock);
    ZoneFile now = LookAtZone();
    if (seen && *seen == now) {
        return;
    }
    const bool first = !seen;
    seen = std::move(now);
    if (!first && seen->Set) {
        // With TZ unchanged, tzset() keeps what it read: it re-reads a file only when TZ
        // names another. A rule in between and TZ's own value back make it read the file
        // anew. setenv only swaps the entry's pointer; a reader elsewhere sees one value or
        // the other, both valid.
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        ::setenv("TZ", seen->Tz.c_str(), 1);
    }
    // Without TZ, tzset() compares /etc/localtime with what it read and reads it again.
    ::tzset();
}

}  // namespace tw::posix
