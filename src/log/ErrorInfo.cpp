/*
 * Builds report text from an error record or a shell error number. FormatErrorInfo adds one
 * labelled line for each field that is set, counting 0 and empty text as not set, then trims the
 * outer line breaks and falls back to a fixed sentence if nothing remains. Failures of the support
 * library calls go through RaiseOnFailure, so a caller has to expect an error from here too.
 */
#include "log/ErrorInfo.h"

#include "platform/SupportLibrary.h"
#include "platform/Utf.h"

namespace tw {

namespace {

constexpr char16_t kSource[] = u"csLog";
constexpr char16_t kCrLf[] = u"\r\n";

std::u16string NumberText(int32_t number) {
    std::u16string text;
    RaiseOnFailure(tsGetErrorNumber(number, text), kSource);
    return text;
}

// Only a CR LF pair becomes a space, and the extra step past the LF makes it one space: "a\r\nb"
// gives "a b". A lone CR or LF stays as it is.
std::u16string JoinLines(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += u' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::u16string FormatErrorInfo(const ErrorRecord& record) {
    std::u16string info;
    if (record.Number != 0) {
        info += u"Error number: " + NumberText(record.Number) + kCrLf;
    }
    if (!record.Description.empty()) {
        // The second line break sets the description off with a blank line; the trim below removes
        // it when no field follows.
        info += u"Description:  " + JoinLines(record.Description) + kCrLf + kCrLf;
    }
    if (!record.Source.empty()) {
        info += u"Source:       " + record.Source + kCrLf;
    }
    if (!record.HelpFile.empty()) {
        info += u"Help file:    " + record.HelpFile + kCrLf;
    }
    if (record.HelpContext != 0) {
        info += u"Help context: " + NumberText(record.HelpContext) + kCrLf;
    }
    std::u16string trimmed;
    RaiseOnFailure(tsTrimCRLF(info, trimmed), kSource);
    return trimmed.empty() ? u"Unknown run-time error." : trimmed;
}

std::u16string ShellErrorText(int32_t code) {
    switch (code) {
        case 2: return u"File not found";
        case 3: return u"Path not found";
        case 5: return u"Access denied";
        case 8: return u"Out of memory";
        case 26: return u"Cannot share open file";
        case 27: return u"File association information not complete";
        case 28: return u"DDE operation timed out";
        case 29: return u"DDE operation failed";
        case 30: return u"DDE operation busy";
        case 31: return u"File association not available";
        case 32: return u"Dynamic-link library not found";
        default: return u"Error code: " + DecimalText(code);
    }
}

}  // namespace tw
