/*
 * Splits an argument text into items, derives the application's folder and name from its
 * executable path, and composes the About text. ApplicationFromExecutable fills the record that
 * AboutText later prints, with title and version numbers taken from the build's constants.
 */
#include "platform/AppServices.h"

#include "platform/AppInfo.h"
#include "platform/Utf.h"

namespace tw {

int32_t ArgumentList::Count() const {
    return static_cast<int32_t>(items_.size());
}

std::u16string ArgumentList::Item(int32_t index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    return items_[static_cast<size_t>(index)];
}

void ArgumentList::SetCommandLine(const std::u16string& text, bool /*flag*/) {
    items_.clear();
    std::u16string current;
    bool inItem = false;
    bool quoted = false;
    for (char16_t c : text) {
        if (c == u'"') {
            // Quotes are dropped and only switch grouping, even inside a word: a"b c"d is the one
            // item ab cd. Setting inItem lets "" produce an empty argument.
            quoted = !quoted;
            inItem = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inItem) {
                items_.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // item.
                current.clear();
                inItem = false;
            }
        } else {
            current.push_back(c);
            inItem = true;
        }
    }
    // Stores the last item, which no blank ends; an unclosed quote also runs to here.
    if (inItem) {
        items_.push_back(std::move(current));
    }
}

ApplicationInfo ApplicationFromExecutable(const std::u16string& exePath,
                                          std::u16string_view separators) {
    ApplicationInfo app;
    const size_t slash = exePath.find_last_of(separators);
    // A path without a separator gives ".", and one whose only separator comes first keeps it, so
    // "/app" gives "/".
    app.Path = slash == std::u16string::npos ? u"." : exePath.substr(0, slash == 0 ? 1 : slash);
    const std::u16string file = slash == std::u16string::npos ? exePath : exePath.substr(slash + 1);
    const size_t dot = file.rfind(u'.');
    // Only the last extension goes: "a.b.exe" becomes "a.b", while a name whose only dot leads,
    // such as ".app", stays whole.
    app.ExeName = dot == std::u16string::npos || dot == 0 ? file : file.substr(0, dot);
    app.Title = kAppTitle;
    app.Major = kVersionMajor;
    app.Minor = kVersionMinor;
    app.Revision = kVersionRevision;
    return app;
}

std::u16string AboutText(const ApplicationInfo& app, const std::u16string& description,
                         const std::u16string& dedication) {
    // The build number comes straight from its constant because ApplicationInfo has no field for
    // it.
    std::u16string text = app.Title + u"\r\nВерсия " + DecimalText(app.Major) + u"." +
                          DecimalText(app.Minor) + u"." + DecimalText(kVersionBuild) + u"." +
                          DecimalText(app.Revision);
    for (const std::u16string* part : {&description, &dedication}) {
        if (!part->empty()) {
            text += u"\r\n\r\n" + *part;
        }
    }
    return text;
}

}  // namespace tw
