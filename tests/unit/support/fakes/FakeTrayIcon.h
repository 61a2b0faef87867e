/*
 * Stands in for the tray icon: it stores the latest tip, icon and visibility, collects the
 * balloons shown and writes the calls to a shared journal in order. A test sets FailShow or
 * FailBalloon to make the matching call raise an error ahead of the lines that record it, and
 * reads the public fields afterwards.
 */
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/Utf.h"
#include "support/fakes/CallJournal.h"
#include "support/fakes/FakeWindowing.h"

namespace tw::test {

class FakeTrayIcon final : public ITrayIcon {
public:
    explicit FakeTrayIcon(std::shared_ptr<CallJournal> journal) : Journal(std::move(journal)) {}
    void TipText(const std::u16string& text) override {
        Tip = text;
        Journal->push_back(u"TipText " + text);
    }
    void TrayIcon(const PictureRef& picture) override {
        // A picture loaded through FakeWindowing is a NamedPicture and gives its name; another
        // kind, or a null pointer, is recorded as "?".
        const auto* named = dynamic_cast<const NamedPicture*>(picture.get());
        Icon = named != nullptr ? named->Name : u"?";
        Journal->push_back(u"TrayIcon " + Icon);
    }
    void IconVisible(bool visible) override {
        // Only showing can be made to fail; hiding goes through even with FailShow set.
        if (FailShow && visible) {
            RaiseError(kErrInvalidCall, u"FakeTrayIcon", u"No notification area");
        }
        Visible = visible;
        Journal->push_back(visible ? u"IconVisible on" : u"IconVisible off");
    }
    void ShowBalloon(const std::u16string& text, const std::u16string& title,
                     int32_t iconKind) override {
        if (FailBalloon) {
            RaiseError(kErrInvalidCall, u"FakeTrayIcon", u"No notification service");
        }
        Balloons.push_back({text, title, iconKind});
        Journal->push_back(u"ShowBalloon " + title);
    }
    bool ShowsTooltips() const override { return Tooltips; }

    struct Balloon {
        std::u16string Text;
        std::u16string Title;
        int32_t IconKind;
        bool operator==(const Balloon&) const = default;
        // GoogleTest finds this by argument-dependent lookup, so a failed comparison prints the
        // texts as UTF-8 instead of raw bytes.
        friend void PrintTo(const Balloon& balloon, std::ostream* out) {
            *out << "{" << Utf16ToUtf8(balloon.Text) << " | " << Utf16ToUtf8(balloon.Title) << " | "
                 << balloon.IconKind << "}";
        }
    };
    std::shared_ptr<CallJournal> Journal;
    std::u16string Tip;
    std::u16string Icon;
    bool Visible = false;
    bool FailShow = false;
    bool FailBalloon = false;
    bool Tooltips = true;  // what ShowsTooltips answers
    std::vector<Balloon> Balloons;
};

}  // namespace tw::test
