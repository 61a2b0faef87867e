/*
 * Gives a test its own scratch folder on disk for as long as the object lives, and reads files
 * back as raw bytes.
 */
#include "TempFolder.h"

#include <filesystem>
#include <string>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32::test {

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    // The process id keeps parallel test programs apart, the counter the folders of one program:
    // the second folder of process 1234 ends in 1234-2.
    const std::wstring name =
        L"tw-журнал-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    path_ = FromWide(std::wstring(base) + name);
    CreateDirectoryW(Wide(path_).c_str(), nullptr);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal in its argument rather than throwing from a
    // destructor.
    std::filesystem::remove_all(std::filesystem::path(Wide(path_)), ignored);
}

std::vector<unsigned char> ReadAll(const std::u16string& path) {
    UniqueFile file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<unsigned char> bytes;
    if (!file) {
        return bytes;
    }
    unsigned char chunk[4096];
    DWORD got = 0;
    // A successful read of zero bytes is the end of the file.
    while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) != 0 && got > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

}  // namespace tw::win32::test
