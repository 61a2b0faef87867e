// The support library's Windows forms of its file, folder, environment and diagnostic
// functions.

#include "platform/SupportLibrary.h"

#include <string>

#include "platform/StandardError.h"
#include "platform/SupportPaths.h"
#include "platform/Utf.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Paths.h"

namespace tw {

namespace {

// A system error becomes its negative, so 5 (access denied) is -5. Error 0 would give 0, which
// callers such as MakeDirectories use for success, so a failure without a code gets
// kTsInvalidArgument instead.
TsStatus SystemStatus(DWORD error) {
    return error == 0 ? kTsInvalidArgument : -static_cast<TsStatus>(error);
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// The system's own text for an error, in English where the system has it, so the text
// does not change with the user's language.
std::u16string SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
    // into `buffer`, hence the cast and the size of 0. The text must be released with LocalFree.
    DWORD n = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0) {
        // Language 0 lets the system choose by its own search order when it has no English text.
        n = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                           nullptr);
    }
    std::u16string text = n != 0 ? win32::FromWide(std::wstring_view(buffer, n)) : u"";
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // System messages usually end in a line break, which would split the line they are put into.
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) {
        text.pop_back();
    }
    // A code without any text still gets a readable line: 12345 gives "System error 12345".
    return text.empty() ? u"System error " + Utf8ToUtf16(std::to_string(error)) : text;
}

bool Attributes(const std::u16string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return GetFileAttributesExW(win32::Wide(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

int32_t win32::LastErrorStatus() {
    // Call this right after the function that failed, since another system call may overwrite the
    // thread's last error.
    return SystemStatus(GetLastError());
}

std::u16string TsSystemStatusText(TsStatus status) {
    // Undoes SystemStatus: -5 looks up error 5. Zero, positive statuses and those at or below
    // -65536 are not negated 16-bit error codes and give an empty text.
    return status < 0 && status > -65536 ? SystemErrorText(static_cast<DWORD>(-status)) : u"";
}

TsStatus tsRegisterAppPath(int32_t& result) {
    // MAX_PATH is only the first guess. The loop doubles it, 260 to 520 and so on, until the whole
    // path fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (n == 0) {
            // On failure the same status goes out both ways, in `result` and as the return value.
            result = win32::LastErrorStatus();
            return result;
        }
        // A path that fits returns its length without the terminator, which is less than `size`. A
        // count equal to `size` means that it was cut.
        if (n < size) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);  // the path was cut short: try a larger buffer
    }
    KeepAppExecutablePath(win32::FromWide(buffer));
    result = 0;
    return kTsOk;
}

TsStatus tsIsInIDE(bool& result) {
    result = false;  // the compiled program never runs under the development environment
    return kTsOk;
}

TsStatus tsIsHostWin9x(bool& result) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (GetVersionExW(&info) == 0) {
        // `result` is not written when the version cannot be read, so look at the status first.
        return win32::LastErrorStatus();
    }
    result = info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    return kTsOk;
}

TsStatus tsBuildFileName(const std::u16string& folder, const std::u16string& name,
                         std::u16string& result) {
    result = JoinFileName(folder, name, {u'\\', u"\\/"});
    return kTsOk;
}

bool FileSystemReservesDeviceNames() {
    return true;
}

std::u16string win32::AppDataFolder() {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        return {};
    }
    std::u16string folder = FromWide(buffer);
    // Trailing separators are dropped so that names can be joined on, but three characters are
    // kept: "C:\" without its separator would mean the current folder of drive C.
    while (folder.size() > 3 && IsSeparator(folder.back())) {
        folder.pop_back();
    }
    return folder;
}

TsStatus tsGetSpecialFolder(int32_t id, std::u16string& result) {
    // The application data folder is the only one known here; another id is refused and `result`
    // stays as it was.
    if (id != kCsidlAppData) {
        return kTsUnknownFolder;
    }
    std::u16string folder = win32::AppDataFolder();
    if (folder.empty()) {
        return kTsUnknownFolder;
    }
    result = std::move(folder);
    return kTsOk;
}

TsStatus tsIsDirectoryExist(const std::u16string& path, bool& result) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A path whose attributes cannot be read, for whatever reason, counts as not existing, and the
    // status is still kTsOk.
    result = Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return kTsOk;
}

TsStatus tsIsFileExist(const std::u16string& path, bool& result) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Whatever exists and is not a directory counts as a file, so for one path this and
    // tsIsDirectoryExist are not both true.
    result = Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return kTsOk;
}

// Makes each missing folder from the root down and returns 0 or a status. For "C:\a\b" `pos`
// starts at 2, so the loop tries "C:\a", then "C:\a\b". The final look at the attributes decides
// whether the folder is there.
int32_t win32::MakeDirectories(const std::u16string& path) {
    if (path.empty()) {
        return SystemStatus(ERROR_PATH_NOT_FOUND);
    }
    // The root is never created: skip "C:\" or "\\server\share\".
    size_t pos = 0;
    if (path.size() >= 2 && path[1] == u':') {
        pos = 2;
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // The first search finds the end of the server name, the second the end of the share. For
        // "\\s\d\x" that gives 3 and then 5, so the first folder tried is "\\s\d\x". A path that
        // ends before either separator has nothing to create.
        pos = path.find_first_of(u"\\/", 2);
        pos = pos == std::u16string::npos ? path.size() : path.find_first_of(u"\\/", pos + 1);
    }
    while (pos != std::u16string::npos && pos < path.size()) {
        const size_t next = path.find_first_of(u"\\/", pos + 1);
        const std::u16string partial = path.substr(0, next);
        // A prefix that ends in a separator, from a doubled or trailing one, names no new folder
        // and is skipped.
        if (!partial.empty() && !IsSeparator(partial.back()) &&
            CreateDirectoryW(Wide(partial).c_str(), nullptr) == 0) {
            const DWORD error = GetLastError();
            // Folders on the way may exist already, or refuse creation although the ones below
            // them can be used. Neither stops the loop; if the folder is missing in the end, the
            // check after it notices.
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
                return SystemStatus(error);
            }
        }
        pos = next;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(path, data)) {
        return LastErrorStatus();
    }
    // The path may exist as a file, which CreateDirectoryW also reports as ERROR_ALREADY_EXISTS.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0
                                                                   : SystemStatus(ERROR_DIRECTORY);
}

TsStatus tsCreateComplexDirectory(const std::u16string& path, int32_t& result) {
    // The outcome goes to `result`, not to the status: a folder that cannot be made is
    // noticed by the first write into it.
    result = win32::MakeDirectories(path);
    return kTsOk;
}

TsStatus tsGetFileSizeEx(const std::u16string& path, double& result) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(path, data)) {
        return win32::LastErrorStatus();
    }
    // The system gives the size in two 32-bit halves: high 1 and low 0 make 4294967296. The high
    // half is widened before the shift, or its bits would be lost. A double holds sizes up to 2^53
    // bytes exactly.
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    result = static_cast<double>(size);
    return kTsOk;
}

TsStatus tsGetStringFromPointerA(const char* address, std::u16string& result) {
    // Null is refused before FromAnsi, whose string_view parameter would read through the pointer
    // to find the length. `address` must therefore point to a NUL-terminated string.
    if (address == nullptr) {
        return kTsInvalidArgument;
    }
    result = win32::FromAnsi(address);
    return kTsOk;
}

TsStatus tsGetNewGUID(std::u16string& result) {
    GUID guid{};
    const HRESULT hr = CoCreateGuid(&guid);
    if (FAILED(hr)) {
        // An HRESULT that wraps a system error is unwrapped first: 0x80070005 carries code 5 and
        // becomes -5.
        return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? SystemStatus(HRESULT_CODE(hr))
                                                      : kTsInvalidArgument;
    }
    // The text with its braces and hyphens takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, 40) == 0) {
        return kTsInvalidArgument;
    }
    result = win32::FromWide(text);
    return kTsOk;
}

TsStatus tsOutputDebugString(const std::u16string& text) {
    OutputDebugStringW(win32::Wide(text + u"\r\n").c_str());
    // Also on standard error, as on Linux, for a program started with one (a GUI program
    // started from Explorer has none, and the write goes nowhere).
    WriteToStandardError(text + u"\n");
    return kTsOk;
}

// Appends one entry to the error log under the application data folder, making the folder first.
// What goes wrong is told in `result`, where 0 means written; the status is kTsOk on every path.
TsStatus tsLogError(const std::u16string& text, int32_t& result) {
    const std::u16string appData = win32::AppDataFolder();
    if (appData.empty()) {
        result = kTsUnknownFolder;
        return kTsOk;
    }
    std::u16string folder;
    std::u16string file;
    tsBuildFileName(appData, kErrorLogFolder, folder);
    tsBuildFileName(folder, kErrorLogName, file);
    // CreateFileW makes a missing file but no missing folder, so the folder has to be there before
    // the file is opened.
    if (const int32_t made = win32::MakeDirectories(folder); made != 0) {
        result = made;
        return kTsOk;
    }
    const std::string entry = SupportErrorLogEntry(win32::Win32Clock().LocalNow(), text, "\r\n");
    // FILE_APPEND_DATA without FILE_WRITE_DATA puts each write at the end of the file, so earlier
    // entries stay. Others may read the log meanwhile, but a second attempt to open it for writing
    // fails until this handle is closed.
    win32::UniqueFile out(CreateFileW(win32::Wide(file).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) {
        result = win32::LastErrorStatus();
        return kTsOk;
    }
    DWORD written = 0;
    const BOOL ok =
        WriteFile(out.Get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
    result = ok != 0 && written == entry.size() ? 0 : win32::LastErrorStatus();
    return kTsOk;
}

}  // namespace tw
