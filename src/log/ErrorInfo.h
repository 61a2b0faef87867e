#pragma once
// Text forms the log uses in its reports.

#include <cstdint>
#include <string>

#include "platform/ErrorRecord.h"

namespace tw {

// The fields of an error record, one labelled line each, with no line break at either
// end; "Unknown run-time error." when the record holds nothing.
std::u16string FormatErrorInfo(const ErrorRecord& record);

// The text for a shell error code, as the reports of failed openings quote it.
std::u16string ShellErrorText(int32_t code);

}  // namespace tw
