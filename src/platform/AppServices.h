#pragma once
// The application-services object: the argument list, the application's own facts and
// the About box.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Windowing.h"

namespace tw {

// The program's arguments, as the platform split them.
class CommandLineArgs {
public:
    virtual ~CommandLineArgs() = default;
    virtual int32_t Count() const = 0;
    // Items 0..Count()-1 are the arguments after the program's name; any other index
    // gives empty text.
    virtual std::u16string Item(int32_t index) const = 0;
    // From now on Count and Item describe `argumentText`, split at blanks; double
    // quotes group blanks into one argument. `flag` is accepted and not otherwise used.
    virtual void SetCommandLine(const std::u16string& argumentText, bool flag) = 0;
};

// A plain list of arguments; the platforms fill it from what the process was given.
class ArgumentList final : public CommandLineArgs {
public:
    ArgumentList() = default;
    explicit ArgumentList(std::vector<std::u16string> items) : items_(std::move(items)) {}
    int32_t Count() const override;
    std::u16string Item(int32_t index) const override;
    void SetCommandLine(const std::u16string& argumentText, bool flag) override;

private:
    std::vector<std::u16string> items_;
};

struct ApplicationInfo {
    std::u16string Path;     // folder of the executable, no trailing separator
    std::u16string ExeName;  // executable's file name without folder and extension
    std::u16string Title;
    int16_t Major = 0;
    int16_t Minor = 0;
    int16_t Revision = 0;
};

class IAppServices {
public:
    virtual ~IAppServices() = default;
    virtual CommandLineArgs& Arguments() = 0;
    // The argument text: the command line without the program's own path.
    virtual std::u16string ArgumentText() const = 0;
    virtual ApplicationInfo Application() const = 0;
    // The program's About box, owned by `owner`: title and version from `app`, then
    // `description`, `picture` (may be empty) and `dedication`. Returns when it closes.
    virtual void ShowAbout(WindowHandle owner, const ApplicationInfo& app,
                           const std::u16string& description, const PictureRef& picture,
                           const std::u16string& dedication) = 0;
};

// The application's facts for the executable at `exePath`, whose folders are separated
// by any of `separators`: folder, name without extension, and this build's title and
// version.
ApplicationInfo ApplicationFromExecutable(const std::u16string& exePath,
                                          std::u16string_view separators);

// The About box's text, the same on every platform: title, version, description and
// dedication, in paragraphs separated by empty lines (CR LF line ends).
std::u16string AboutText(const ApplicationInfo& app, const std::u16string& description,
                         const std::u16string& dedication);

}  // namespace tw
