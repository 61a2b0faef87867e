/*
 * Reduces the two error values a failed extended call may leave to one code, preferring the
 * shell's own.
 */
#include "platform/Shell.h"

namespace tw {

namespace {

// Windows system error numbers that have a shell code of their own.
enum SystemError : uint32_t {
    kNoError = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kAccessDenied = 5,
    kNotEnoughMemory = 8,
    kOutOfMemory = 14,
    kSharingViolation = 32,
    kNoAssociation = 1155,
    kDdeFail = 1156,
    kDllNotFound = 1157,
};

}  // namespace

int32_t ShellFailureCode(int32_t instApp, uint32_t systemError) {
    // Zero, negative numbers and values above 32 are no shell error code, so these fall through to
    // the system error.
    if (instApp > 0 && instApp <= 32) {
        return instApp;
    }
    switch (systemError) {
        case kNoError:
        case kNoAssociation: return kSeErrNoAssoc;
        case kFileNotFound: return kSeErrFileNotFound;
        case kPathNotFound: return kSeErrPathNotFound;
        case kAccessDenied: return kSeErrAccessDenied;
        case kNotEnoughMemory:
        case kOutOfMemory: return kSeErrOutOfMemory;
        case kSharingViolation: return kSeErrShare;
        case kDdeFail: return kSeErrDdeFail;
        case kDllNotFound: return kSeErrDllNotFound;
        // Passed on unchanged, so the result can exceed 32: system error 50 stays 50. After a
        // failure the result must not be tested against 32 again.
        default: return static_cast<int32_t>(systemError);
    }
}

}  // namespace tw
