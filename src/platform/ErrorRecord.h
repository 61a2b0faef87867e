#pragma once
// The error record every failure carries, and the exception that carries it.

#include <cstdint>
#include <exception>
#include <string>

namespace tw {

struct ErrorRecord {
    int32_t Number = 0;
    std::u16string Description;
    std::u16string Source;
    std::u16string HelpFile;
    int32_t HelpContext = 0;
};

// Standard run-time error numbers used by the program.
enum ErrorNumber : int32_t {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrSubscriptOutOfRange = 9,
    kErrTypeMismatch = 13,
    kErrFileNotFound = 53,
    kErrFileAlreadyOpen = 55,
    kErrDeviceIo = 57,
    kErrDiskFull = 61,
    kErrTooManyFiles = 67,
    kErrPermissionDenied = 70,
    kErrPathFileAccess = 75,
    kErrPathNotFound = 76,
    kErrInvalidPropertyValue = 380,
};

// The description an error number has when the raiser gives none of its own.
std::u16string StandardErrorDescription(int32_t number);

class RuntimeError : public std::exception {
public:
    explicit RuntimeError(ErrorRecord record);
    const ErrorRecord& Record() const noexcept { return record_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    ErrorRecord record_;
    std::string what_;
};

// Raises error `number`; an empty description takes the standard one.
[[noreturn]] void RaiseError(int32_t number, std::u16string source,
                             std::u16string description = {});

// Re-raises a captured record with all five fields unchanged.
[[noreturn]] void RaiseError(const ErrorRecord& record);

// The record of the exception being handled: a RuntimeError's own, or one made up for
// anything else thrown (out of memory, a standard library failure).
ErrorRecord CurrentErrorRecord();

}  // namespace tw
