/*
 * Picks the application that opens a MIME type, using mimeapps.list files and the .desktop files
 * in the applications folders. DefaultHandler indexes the installed files by id, parses the lists
 * in order of importance, then tries default ids, added ids and last the types that installed
 * entries declare, returning the first usable one. Lists only name ids, so a candidate must still
 * pass Installed::Find, which reads its file and may turn it down. Nothing is kept between calls:
 * each one scans the folders and reads the lists again. FindProgram searches PATH and also decides
 * whether an entry's TryExec is present.
 */
#include "platform/posix/MimeApps.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "platform/posix/XdgDirs.h"

namespace tw::posix {

namespace {

// The three groups of one mimeapps.list, each mapping a MIME type to ids in file order. They share
// one type so that FirstListed can take Defaults or Added through a member pointer.
struct AssociationList {
    std::map<std::string, std::vector<std::string>> Defaults;
    std::map<std::string, std::vector<std::string>> Added;
    std::map<std::string, std::vector<std::string>> Removed;
};

// Blanks are dropped wherever they stand and empty items vanish: "a.desktop; b.desktop;;" gives
// a.desktop and b.desktop. The last id needs no closing semicolon.
std::vector<std::string> SplitIds(const std::string& value) {
    std::vector<std::string> ids;
    std::string id;
    for (char c : value) {
        if (c == ';') {
            if (!id.empty()) {
                ids.push_back(id);
            }
            id.clear();
        } else if (c != ' ' && c != '\t' && c != '\r') {
            id += c;
        }
    }
    if (!id.empty()) {
        ids.push_back(id);
    }
    return ids;
}

AssociationList ParseAssociations(const std::string& text) {
    AssociationList list;
    // Null before the first group header and inside an unknown group; key lines are skipped while
    // it is null.
    std::map<std::string, std::vector<std::string>>* group = nullptr;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            group = line == "[Default Applications]"   ? &list.Defaults
                    : line == "[Added Associations]"   ? &list.Added
                    : line == "[Removed Associations]" ? &list.Removed
                                                       : nullptr;
            continue;
        }
        const size_t eq = line.find('=');
        if (group == nullptr || eq == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        // A key that occurs again in the same group adds its ids after the earlier ones.
        auto& ids = (*group)[key];
        for (std::string& id : SplitIds(line.substr(eq + 1))) {
            ids.push_back(std::move(id));
        }
    }
    return list;
}

// Every mimeapps.list, most important first.
std::vector<AssociationList> AssociationLists() {
    std::vector<std::string> dirs = XdgConfigDirs();
    for (const std::string& data : XdgDataDirs()) {
        dirs.push_back(data + "/applications");
    }
    const std::vector<std::string> desktops = XdgCurrentDesktops();
    std::vector<AssociationList> lists;
    // The folder outranks the file name: a plain mimeapps.list in an earlier folder comes before a
    // desktop's own list in a later one.
    for (const std::string& dir : dirs) {
        std::vector<std::string> names;
        for (const std::string& desktop : desktops) {
            names.push_back(desktop + "-mimeapps.list");
        }
        names.push_back("mimeapps.list");
        for (const std::string& name : names) {
            std::string text;
            if (ReadTextFile(dir + "/" + name, text)) {
                lists.push_back(ParseAssociations(text));
            }
        }
    }
    return lists;
}

// Desktop file ids: the path below an applications folder with '/' turned into '-'.
void ScanApplications(const std::string& dir, const std::string& prefix, int depth,
                      std::map<std::string, std::string>& files, std::vector<std::string>& order) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(d);
    // readdir promises no order; sorting keeps the last-resort choice in DefaultHandler from
    // depending on it.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string full = dir + "/" + name;
        struct stat st {};
        if (::stat(full.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // At most four levels below the applications folder are scanned. stat follows links,
            // so this limit also ends a loop of linked folders.
            if (depth < 4) {
                ScanApplications(full, prefix + name + "-", depth + 1, files, order);
            }
        } else if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) {
            // For kde/viewer.desktop the prefix is "kde-" and the id kde-viewer.desktop.
            const std::string id = prefix + name;
            // The first file found for an id wins, so an earlier data folder hides the same id in
            // later ones, even when its own entry turns out to be unusable.
            if (files.emplace(id, full).second) {
                order.push_back(id);
            }
        }
    }
}

bool Usable(const DesktopEntry& entry) {
    if (entry.Hidden || entry.Type != "Application" || entry.Exec.empty()) {
        return false;
    }
    return entry.TryExec.empty() || !FindProgram(entry.TryExec).empty();
}

class Installed {
public:
    // Only ids and paths are recorded here. Entries are parsed in Find, which can therefore still
    // fail for an id that Order() lists.
    Installed() {
        for (const std::string& data : XdgDataDirs()) {
            ScanApplications(data + "/applications", "", 0, files_, order_);
        }
    }
    std::optional<Handler> Find(const std::string& id) const {
        auto it = files_.find(id);
        if (it == files_.end()) {
            return std::nullopt;
        }
        std::string text;
        Handler handler{id, it->second, {}};
        // An unreadable, malformed or unusable entry looks the same as one that is not installed,
        // so callers simply go on to the next id.
        if (!ReadTextFile(it->second, text) || !ParseDesktopEntry(text, handler.Entry) ||
            !Usable(handler.Entry)) {
            return std::nullopt;
        }
        return handler;
    }
    const std::vector<std::string>& Order() const { return order_; }

private:
    std::map<std::string, std::string> files_;
    std::vector<std::string> order_;
};

using Associations = std::map<std::string, std::vector<std::string>>;

// The first installed handler that `group` names for the type, walking the lists from the
// most important; a handler that a more important list removed does not count.
std::optional<Handler> FirstListed(const std::vector<AssociationList>& lists,
                                   Associations AssociationList::*group,
                                   const std::string& mimeType, const Installed& installed) {
    std::set<std::string> removed;
    for (const AssociationList& list : lists) {
        const Associations& named = list.*group;
        if (auto it = named.find(mimeType); it != named.end()) {
            for (const std::string& id : it->second) {
                if (removed.count(id) == 0) {
                    if (auto handler = installed.Find(id)) {
                        return handler;
                    }
                }
            }
        }
        // Added only after this list's own ids were tried, so a removal acts on less important
        // lists alone: x.desktop removed by the second list still counts in the first and second,
        // but not in the third.
        if (auto it = list.Removed.find(mimeType); it != list.Removed.end()) {
            removed.insert(it->second.begin(), it->second.end());
        }
    }
    return std::nullopt;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    auto runnable = [](const std::string& path) {
        struct stat st {};
        // Folders usually carry the execute bit too, so access alone would accept one.
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        // "/usr/bin/vi" is checked as it stands, while "bin/vi" gives an empty result because it
        // depends on the current folder.
        return name[0] == '/' && runnable(name) ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    // The fallback serves only an unset PATH. One that is set but empty yields a single empty
    // entry, which is skipped, and nothing is found.
    const std::string list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(':', begin);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string dir = list.substr(begin, end - begin);
        begin = end + 1;
        // Only absolute folders: an empty or relative entry would make the current
        // folder decide which program runs.
        if (dir.empty() || dir[0] != '/') {
            continue;
        }
        const std::string candidate = dir + "/" + name;
        if (runnable(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::optional<Handler> DefaultHandler(const std::string& mimeType) {
    const Installed installed;
    const std::vector<AssociationList> lists = AssociationLists();
    if (auto handler = FirstListed(lists, &AssociationList::Defaults, mimeType, installed)) {
        return handler;
    }
    if (auto handler = FirstListed(lists, &AssociationList::Added, mimeType, installed)) {
        return handler;
    }
    // Installed entries have no rank among the lists, so here the removals of all lists count
    // together.
    std::set<std::string> removed;
    for (const AssociationList& list : lists) {
        if (auto it = list.Removed.find(mimeType); it != list.Removed.end()) {
            removed.insert(it->second.begin(), it->second.end());
        }
    }
    for (const std::string& id : installed.Order()) {
        if (removed.count(id) != 0) {
            continue;
        }
        // Reads and parses entry files one at a time until one declares exactly this type.
        if (auto handler = installed.Find(id)) {
            const auto& types = handler->Entry.MimeTypes;
            if (std::find(types.begin(), types.end(), mimeType) != types.end()) {
                return handler;
            }
        }
    }
    return std::nullopt;
}

}  // namespace tw::posix
