#pragma once
// The support library: 30 functions for resources, files, folders, texts, dates,
// diagnostics and window housekeeping. Each returns a status code, negative on failure,
// and passes its result through its last argument. Callers turn a failure into their own
// error with RaiseOnFailure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Windowing.h"

namespace tw {

using TsStatus = int32_t;

inline constexpr TsStatus kTsOk = 0;
// Failures of the library's own; failures of the operating system are -errno on Linux
// and the negated system error code on Windows.
inline constexpr TsStatus kTsInvalidArgument = -20001;
inline constexpr TsStatus kTsResourceNotFound = -20002;
inline constexpr TsStatus kTsUnknownFolder = -20003;
inline constexpr TsStatus kTsNoWindowSystem = -20004;
inline constexpr TsStatus kTsWindowNotFound = -20005;

// A readable description of a failure status.
std::u16string TsStatusDescription(TsStatus status);

// The system's own text for a status that carries a system error number (each platform
// knows its range); empty for any other status.
std::u16string TsSystemStatusText(TsStatus status);

// Raises a negative status as an error of `source`; does nothing otherwise.
void RaiseOnFailure(TsStatus status, std::u16string_view source);

// Start-up and environment.
TsStatus tsRegisterAppPath(int32_t& result);
TsStatus tsIsInIDE(bool& result);
TsStatus tsIsHostWin9x(bool& result);

// Windows and pictures.
TsStatus tsGetThunderMainHandle(WindowHandle& result);
TsStatus tsSetWindowResIconAll(WindowHandle window, const std::u16string& iconName);
TsStatus tsFixUserControlsContainerWindow(int32_t& result);
TsStatus tsLoadResIconSmall(const std::u16string& iconName, PictureRef& result);
TsStatus tsUnloadForm(WindowHandle window);

// Resources.
TsStatus tsLoadResTextA(const std::u16string& name, const std::u16string& type,
                        std::u16string& result);
TsStatus tsLoadResTextW(const std::u16string& name, const std::u16string& type,
                        std::u16string& result);

// Files and folders. Paths use the platform's separator; tsBuildFileName also accepts a
// backslash inside its arguments as a separator.
TsStatus tsBuildFileName(const std::u16string& folder, const std::u16string& name,
                         std::u16string& result);
TsStatus tsGetSpecialFolder(int32_t id, std::u16string& result);
TsStatus tsIsDirectoryExist(const std::u16string& path, bool& result);
TsStatus tsIsFileExist(const std::u16string& path, bool& result);
TsStatus tsCreateComplexDirectory(const std::u16string& path, int32_t& result);
TsStatus tsGetFileSizeEx(const std::u16string& path, double& result);

// Text conversion.
// The UTF-8 form of `text`, one character per byte.
TsStatus tsUNICODEToUTF8(const std::u16string& text, std::u16string& result);
// One byte per character (each character must be below 256).
TsStatus tsStrConvB(const std::u16string& text, std::vector<uint8_t>& result);
TsStatus tsGetStringFromPointerA(const char* address, std::u16string& result);
TsStatus tsTrimEx(const std::u16string& text, std::u16string& result);
TsStatus tsTrimCRLF(const std::u16string& text, std::u16string& result);

// Texts of values.
TsStatus tsGetNewGUID(std::u16string& result);
TsStatus tsSystemTimeToStringTime2(const SystemTime& moment, std::u16string& result);
TsStatus tsSystemTimeToStringDate2(const SystemTime& moment, int32_t flags, std::u16string& result);
TsStatus tsFormatVersion(int16_t major, int16_t minor, int16_t revision, std::u16string& result);
TsStatus tsFormatLong(int32_t number, std::u16string& result);
TsStatus tsGetErrorNumber(int32_t number, std::u16string& result);

// Diagnostics.
TsStatus tsOutputDebugString(const std::u16string& text);
TsStatus tsDebugPrint(const std::u16string& text);
TsStatus tsLogError(const std::u16string& text, int32_t& result);

inline constexpr int32_t kCsidlAppData = 26;

}  // namespace tw
