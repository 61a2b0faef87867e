/*
 * Turns failures into error records and back. Both RaiseError overloads throw a RuntimeError that
 * carries a record, and CurrentErrorRecord, called from a catch block, recovers that record or
 * makes one for a foreign exception. Standard descriptions fill in where none is given.
 */
#include "platform/ErrorRecord.h"

#include <new>
#include <stdexcept>

#include "platform/Utf.h"

namespace tw {

std::u16string StandardErrorDescription(int32_t number) {
    switch (number) {
        case kErrInvalidCall: return u"Invalid procedure call or argument";
        case kErrOverflow: return u"Overflow";
        case kErrOutOfMemory: return u"Out of memory";
        case kErrSubscriptOutOfRange: return u"Subscript out of range";
        case kErrTypeMismatch: return u"Type mismatch";
        case kErrFileNotFound: return u"File not found";
        case kErrFileAlreadyOpen: return u"File already open";
        case kErrDeviceIo: return u"Device I/O error";
        case kErrDiskFull: return u"Disk full";
        case kErrTooManyFiles: return u"Too many files";
        case kErrPermissionDenied: return u"Permission denied";
        case kErrPathFileAccess: return u"Path/File access error";
        case kErrPathNotFound: return u"Path not found";
        case kErrInvalidPropertyValue: return u"Invalid property value";
        default: return u"Application-defined or object-defined error";
    }
}

RuntimeError::RuntimeError(ErrorRecord record)
    : record_(std::move(record)),
      what_(Utf16ToUtf8(record_.Source) + ": " + std::to_string(record_.Number) + " " +
            Utf16ToUtf8(record_.Description)) {}

void RaiseError(int32_t number, std::u16string source, std::u16string description) {
    if (description.empty()) {
        description = StandardErrorDescription(number);
    }
    throw RuntimeError(ErrorRecord{number, std::move(description), std::move(source), {}, 0});
}

void RaiseError(const ErrorRecord& record) {
    throw RuntimeError(record);
}

ErrorRecord CurrentErrorRecord() {
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type. With
        // none being handled, this ends the program through std::terminate.
        throw;
    } catch (const RuntimeError& e) {
        return e.Record();
    } catch (const std::bad_alloc&) {
        return {kErrOutOfMemory, StandardErrorDescription(kErrOutOfMemory), u"", u"", 0};
    } catch (const std::exception& e) {
        return {kErrInvalidCall, Utf8ToUtf16(e.what()), u"", u"", 0};
    } catch (...) {
        // Something thrown that is no std::exception leaves nothing to read, so the record is
        // empty with Number 0.
        return {};
    }
}

}  // namespace tw
