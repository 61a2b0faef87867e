/*
 * Keeps the user's login entries as .desktop files in the autostart folder under ConfigHome.
 * Entries lists those that would start something, Write creates or replaces one and Remove deletes
 * one. GLib's key file functions do the parsing and writing, so Remove works without them.
 * Failures while listing give an empty or shorter list, while Write and Remove return an error
 * text, empty on success.
 */
#include "platform/posix/PosixLoginStart.h"

#include <dirent.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "platform/Utf.h"
#include "platform/posix/GLibKeyFile.h"
#include "platform/posix/PosixPaths.h"

namespace tw::posix {

namespace {

constexpr char kGroup[] = "Desktop Entry";
constexpr char kSuffix[] = ".desktop";

// Empty when ConfigHome is empty, which callers must test: adding the suffix regardless would name
// /autostart at the root.
std::string AutostartFolder() {
    const std::string config = ConfigHome();
    return config.empty() ? config : config + "/autostart";
}

std::u16string ErrnoText(int error) {
    // In the C locale, so the text does not depend on the user's settings.
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    // Copied into a string before freelocale, since the text may belong to the locale.
    std::string text = c != locale_t{} ? strerror_l(error, c) : "System error";
    if (c != locale_t{}) {
        freelocale(c);
    }
    return Utf8ToUtf16(text);
}

std::u16string ErrorText(const std::string& path, const std::u16string& why) {
    return Utf8ToUtf16KeepingBadBytes(path) + u": " + why;
}

// A name the list itself could hold: no folder in it, and no hidden file.
bool PlainName(const std::string& name) {
    // The rule on the leading dot also shuts out "." and "..", so a name joined to the folder
    // stays directly inside it.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos;
}

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::u16string PosixLoginStart::ProgramPath() const {
    char buf[PATH_MAX];
    // readlink adds no NUL, so the length comes from n; a failure gives -1 and an empty path.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n <= 0 ? std::u16string()
                  : Utf8ToUtf16KeepingBadBytes(std::string_view(buf, static_cast<size_t>(n)));
}

std::vector<LoginEntry> PosixLoginStart::Entries() const {
    std::vector<LoginEntry> entries;
    const KeyFileFunctions* glib = GLibKeyFiles();
    const std::string folder = AutostartFolder();
    if (glib == nullptr || folder.empty()) {
        return entries;
    }
    std::unique_ptr<DIR, DirClose> dir(opendir(folder.c_str()));
    if (!dir) {
        return entries;
    }
    while (const dirent* item = readdir(dir.get())) {
        const std::string name = item->d_name;
        // sizeof counts the closing NUL: 9 - 1 = 8. A name must be longer than that, so a.desktop
        // (9) passes and the bare suffix does not.
        const size_t suffix = sizeof kSuffix - 1;
        if (!PlainName(name) || name.size() <= suffix ||
            name.compare(name.size() - suffix, suffix, kSuffix) != 0) {
            continue;
        }
        KeyFilePtr file(glib->New());
        if (!glib->LoadFromFile(file.get(), (folder + "/" + name).c_str(), G_KEY_FILE_NONE,
                                nullptr)) {
            continue;
        }
        // A hidden entry is one the user deleted: it starts nothing.
        KeyFileStringPtr hidden(glib->GetString(file.get(), kGroup, "Hidden", nullptr));
        KeyFileStringPtr exec(glib->GetString(file.get(), kGroup, "Exec", nullptr));
        if (!exec || (hidden && std::string_view(hidden.get()) == "true")) {
            continue;
        }
        // GetString has undone the key file's escapes but not the Exec quoting, so this is the
        // same form of command line that Write takes.
        entries.push_back({Utf8ToUtf16KeepingBadBytes(name), Utf8ToUtf16(exec.get())});
    }
    return entries;
}

std::u16string PosixLoginStart::Write(const std::u16string& name, const std::u16string& commandLine,
                                      const std::u16string& title) {
    const KeyFileFunctions* glib = GLibKeyFiles();
    const std::string folder = AutostartFolder();
    if (folder.empty()) {
        return u"Не найден домашний каталог.";
    }
    if (glib == nullptr) {
        return u"Не удаётся загрузить библиотеку GLib.";
    }
    const std::string fileName = Utf16ToUtf8(name);
    if (!PlainName(fileName)) {
        return ErrorText(fileName, ErrnoText(EINVAL));
    }
    // A failure comes back as a negated errno: -13 is turned into 13 for the text.
    if (const int made = MakeDirectories(folder); made != 0) {
        return ErrorText(folder, ErrnoText(-made));
    }
    // Starts empty rather than from the file on disk, so keys of an earlier entry, such as
    // Hidden=true, do not survive.
    KeyFilePtr file(glib->New());
    auto set = [&](const char* key, const std::string& value) {
        glib->SetString(file.get(), kGroup, key, value.c_str());
    };
    set("Type", "Application");
    set("Version", "1.4");
    set("Name", Utf16ToUtf8(title));
    set("Comment", "Watches at login whether the host answers");
    // Stored as Comment[ru]; readers in other languages fall back to the plain Comment.
    glib->SetLocaleString(file.get(), kGroup, "Comment", "ru",
                          "При входе в систему следит, отвечает ли узел");
    // GLib escapes what a key file must (backslashes, line breaks); the quoting of the
    // arguments is the Exec key's own.
    set("Exec", Utf16ToUtf8(commandLine));
    set("Icon", "tarnwell-watch");
    set("Terminal", "false");
    set("NoDisplay", "true");
    set("X-GNOME-Autostart-enabled", "true");
    const std::string path = folder + "/" + fileName;
    GError* raw = nullptr;
    // Written to a new file and renamed over the entry: a reader never sees half of it.
    if (!glib->SaveToFile(file.get(), path.c_str(), &raw)) {
        KeyFileErrorPtr error(raw);
        return Utf8ToUtf16(error ? error->message : "");
    }
    return {};
}

std::u16string PosixLoginStart::Remove(const std::u16string& name) {
    const std::string folder = AutostartFolder();
    const std::string fileName = Utf16ToUtf8(name);
    // Checked before unlink, so a name such as ../x.desktop never reaches a file outside the
    // folder.
    if (folder.empty() || !PlainName(fileName)) {
        return ErrorText(fileName, ErrnoText(EINVAL));
    }
    const std::string path = folder + "/" + fileName;
    // A missing file counts as removed, so removing twice succeeds.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        return ErrorText(path, ErrnoText(errno));
    }
    return {};
}

}  // namespace tw::posix
