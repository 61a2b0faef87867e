/*
 * Write, Remove and Entries work on one map from name to command line, so a test can fill it
 * beforehand or inspect it afterwards. An empty string returned from Write or Remove means
 * success; other text is the failure the test set, and it repeats until the test clears it.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

// A start-at-login list in memory, in the syntax the test picks.
class FakeLoginStart final : public ILoginStart {
public:
    CommandSyntax Syntax() const override { return Kind; }
    std::u16string ProgramPath() const override { return Program; }
    std::vector<LoginEntry> Entries() const override {
        std::vector<LoginEntry> entries;
        for (const auto& [name, line] : Stored) {
            entries.push_back({name, line});
        }
        return entries;
    }
    std::u16string Write(const std::u16string& name, const std::u16string& commandLine,
                         const std::u16string& title) override {
        // A failing write returns before either map changes, so the earlier entry survives.
        if (!WriteFailure.empty()) {
            return WriteFailure;
        }
        Stored[name] = commandLine;
        Titles[name] = title;
        return {};
    }
    std::u16string Remove(const std::u16string& name) override {
        if (!RemoveFailure.empty()) {
            return RemoveFailure;
        }
        // Removing an unknown name also succeeds. The title stays in Titles.
        Stored.erase(name);
        return {};
    }

    CommandSyntax Kind = CommandSyntax::DesktopEntry;
    std::u16string Program = u"/opt/tw/tarnwell-watch";
    std::map<std::u16string, std::u16string> Stored;
    std::map<std::u16string, std::u16string> Titles;
    std::u16string WriteFailure;
    std::u16string RemoveFailure;
};

}  // namespace tw::test
