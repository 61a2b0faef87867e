#include "platform/win32/Win32LoginStart.h"

#include <string>

#include "platform/SupportLibrary.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char16_t kRunKeyName[] = u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::u16string Failure(LONG status) {
    return std::u16string(kRunKeyName) + u": " + TsSystemStatusText(-static_cast<int32_t>(status));
}

}  // namespace

std::u16string Win32LoginStart::ProgramPath() const {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (n == 0) {
            return {};
        }
        if (n < size) {
            buffer.resize(n);
            return FromWide(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<LoginEntry> Win32LoginStart::Entries() const {
    std::vector<LoginEntry> entries;
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS) {
        return entries;
    }
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return entries;
    }
    for (DWORD i = 0; i < count; ++i) {
        std::wstring name(longestName + 1, L'\0');
        std::wstring data(longestData / sizeof(wchar_t) + 1, L'\0');
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        if (RegEnumValueW(key.Get(), i, name.data(), &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &dataBytes) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            continue;
        }
        name.resize(nameLength);
        data.resize(dataBytes / sizeof(wchar_t));
        // Stored with or without its terminating null.
        while (!data.empty() && data.back() == L'\0') {
            data.pop_back();
        }
        entries.push_back({FromWide(name), FromWide(data)});
    }
    return entries;
}

std::u16string Win32LoginStart::Write(const std::u16string& name, const std::u16string& commandLine,
                                      const std::u16string& /*title*/) {
    RegistryKey key;
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  key.Out(), nullptr);
    if (status != ERROR_SUCCESS) {
        return Failure(status);
    }
    const std::wstring data = Wide(commandLine);
    status = RegSetValueExW(key.Get(), Wide(name).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    return status == ERROR_SUCCESS ? std::u16string() : Failure(status);
}

std::u16string Win32LoginStart::Remove(const std::u16string& name) {
    RegistryKey key;
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key.Out());
    if (status == ERROR_FILE_NOT_FOUND) {
        return {};
    }
    if (status != ERROR_SUCCESS) {
        return Failure(status);
    }
    status = RegDeleteValueW(key.Get(), Wide(name).c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? std::u16string()
                                                                     : Failure(status);
}

}  // namespace tw::win32
