// The graph reads the history by the writer's rules, through the platform's files: no link,
// a regular file only, a folder of the user's own; what it may not read it names in the
// window, with the reason, and nothing waits.

#include <filesystem>
#include <fstream>

#include "support/CoreTest.h"
#include "tray/HistoryFiles.h"
#include "tray/HistoryGraph.h"
#include "tray/HistoryStream.h"

namespace tw::test {
namespace {

class HistoryReaderTest : public CoreTest {
protected:
    HistoryReaderTest() {
        std::filesystem::create_directories(folder);
        std::ofstream(newer, std::ios::binary) << HistoryText(Lines(kNoon - 5 * kMinuteMs, 3));
    }
    // `count` answered polls a minute apart from `from`.
    static std::vector<HistoryRow> Lines(int64_t from, int count) {
        std::vector<HistoryRow> samples;
        for (int i = 0; i < count; ++i) {
            samples.push_back({from + i * kMinuteMs, 180, true, 10 + i, 0, 1});
        }
        return samples;
    }
    std::u16string Newer16() const { return Utf8ToUtf16(newer); }

    std::string folder = stateHome + "/h";
    std::string newer = folder + "/host.v2.csv";
    std::string older = newer + ".1";
};

TEST_F(HistoryReaderTest, WhatStandsAtTheOlderFileIsReadOrRefusedWithItsReason) {
    const std::string target = folder + "/elsewhere.csv";
    std::ofstream(target, std::ios::binary) << HistoryText(Lines(kNoon - 20 * kMinuteMs, 3));
    struct Case {
        const char* Name;
        std::function<bool()> Place;  // false where the system cannot make it
        size_t Samples;
        const char16_t* Reason;  // nullptr when it is read
    };
    const Case cases[] = {
        {"a regular file",
         [&] {
             std::filesystem::copy_file(target, older);
             return true;
         },
         6, nullptr},
        {"a symbolic link to a history",
         [&] {
             std::error_code error;
             std::filesystem::create_symlink(target, older, error);
             return !error;
         },
         3, u"на месте файла стоит символическая ссылка"},
        {"a folder", [&] { return std::filesystem::create_directory(older); }, 3,
         u"это не обычный файл"},
        {"in a folder another user owns",
         [&] {
             std::filesystem::copy_file(target, older);
             fakes.Files->Refusals[Utf8ToUtf16(older)] = ReadRefusal::FolderNotOwn;
             return true;
         },
         3, u"каталог принадлежит другому пользователю или открыт другим для записи"},
        {"refused by the system",
         [&] {
             fakes.Files->Refusals[Utf8ToUtf16(older)] = ReadRefusal::Failed;
             return true;
         },
         3, u"ошибка 57 (Device I/O error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(older);
        fakes.Files->Refusals.clear();
        if (!c.Place()) {
            continue;
        }
        std::u16string unreadable;
        std::vector<HistoryRow> samples;
        StreamHistory(
            Newer16(), OpenHistoryFile, {kNoon - kHourMs, kNoon, 0},
            [&](const HistoryRow& sample) { samples.push_back(sample); }, {}, &unreadable);
        EXPECT_EQ(samples.size(), c.Samples);
        // The newer file's polls are there whatever stands beside it.
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.back().RoundTripMs, 12);
        if (c.Reason == nullptr) {
            EXPECT_EQ(unreadable, u"");
        } else {
            EXPECT_EQ(U8(unreadable), older + ": " + U8(c.Reason) + "\n");
        }
    }
    // Every opening went through the platform's files.
    EXPECT_FALSE(fakes.Files->OpenedForReading.empty());
}

TEST_F(HistoryReaderTest, TheWindowSaysWhichFileCannotBeReadAndWhy) {
    std::filesystem::create_directory(older);
    fakes.Files->Refusals[Newer16()] = ReadRefusal::NotRegular;
    HistoryGraph graph(
        Newer16(), OpenHistoryFile, {},
        [] {
            return GraphNow{kNoon, 180};
        },
        u"график");
    graph.Open(*fakes.Graph);
    const GraphScene scene = graph.Scene({640, 400});
    std::vector<std::string> texts;
    for (const GraphLabel& label : scene.Labels) {
        if (label.Text.starts_with(kHistoryUnreadable)) {
            texts.push_back(U8(label.Text));
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "История не читается: " + newer + ": это не обычный файл",
                         "История не читается: " + older + ": это не обычный файл"}));
    // Gone once the way is clear and the window opens again.
    graph.Close();
    std::filesystem::remove(older);
    fakes.Files->Refusals.clear();
    graph.Open(*fakes.Graph);
    for (const GraphLabel& label : graph.Scene({640, 400}).Labels) {
        EXPECT_FALSE(label.Text.starts_with(kHistoryUnreadable)) << U8(label.Text);
    }
    int32_t polls = 0;
    for (const GraphBucket& bucket : graph.Columns()->Buckets()) {
        polls += bucket.Polls;
    }
    EXPECT_EQ(polls, 3);
}

}  // namespace
}  // namespace tw::test
