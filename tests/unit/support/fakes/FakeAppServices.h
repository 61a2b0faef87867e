/*
 * Answers the core's questions about its command line and its own identity from fields a test can
 * set, and keeps what each request for the about window carried, so a test can check it without a
 * window.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

class FakeAppServices final : public IAppServices {
public:
    CommandLineArgs& Arguments() override { return Args; }
    std::u16string ArgumentText() const override { return Text; }
    ApplicationInfo Application() const override { return App; }
    void ShowAbout(WindowHandle owner, const ApplicationInfo& app,
                   const std::u16string& description, const PictureRef& picture,
                   const std::u16string& dedication) override {
        Abouts.push_back({owner, app, description, picture, dedication});
    }

    // Sets the arguments and the argument text the way the Linux entry joins them.
    void SetArguments(std::vector<std::u16string> items) {
        // Starts from empty text, so a second call replaces the first. Items a, b and c give "a b
        // c", with no quoting, so an item holding a space looks like two.
        Text.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            Text += (i ? u" " : u"") + items[i];
        }
        // Comes last, because the move gives the items away and the loop above still reads them.
        Args = ArgumentList(std::move(items));
    }

    ArgumentList Args;
    std::u16string Text;
    ApplicationInfo App{u"/opt/tw", u"tarnwell-watch", u"Talvek - Tarnwell watch", 1, 5, 38};
    struct About {
        WindowHandle Owner;
        ApplicationInfo App;
        std::u16string Description;
        PictureRef Picture;
        std::u16string Dedication;
    };
    std::vector<About> Abouts;
};

}  // namespace tw::test
