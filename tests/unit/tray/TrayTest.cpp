/*
 * Drives the tray form on fakes and reads back its log and its tray calls. Start loads the form
 * with a first poll pending, which FinishFirstPoll answers; Poll ticks the timer for later ones.
 * Both set the echo replies before they finish the pending work.
 */
#include "tray/TrayTest.h"

#include "log/csLog.h"
#include "platform/Utf.h"
#include "startup/Global.h"
#include "startup/modSettings.h"
#include "tray/frmTray.h"

namespace tw::test {

TrayTest::TrayTest() {
    LogIn(folder).MaxBufferSize(1);
    gInterval = 5000;
    fakes.Sockets->Hosts[kHostIp] = Ipv4(10, 203, 1, 2);
}

void TrayTest::Start(const std::u16string& address, int32_t tries) {
    gAddress = address;
    gPing = std::make_shared<CPing>();
    // A failed assertion returns from Start alone: the form stays unloaded, yet the calling test
    // runs on.
    ASSERT_TRUE(gPing->Init(address, 1000, tries));
    LoadfrmTray(gPing, gSettings);
}

void TrayTest::FinishPoll() {
    ASSERT_FALSE(fakes.BackgroundWork->Pending.empty()) << "no poll is away";
    fakes.BackgroundWork->Finish();
}

void TrayTest::PollAcrossASleep() {
    fakes.Icmp->Replies = {Silence()};
    fakes.Timers->Tick();
    // Sleep and wake-up must both come before FinishPoll, while the poll is still pending.
    fakes.SystemEvents->Suspend();
    fakes.SystemEvents->Resume();
    FinishPoll();
}

void TrayTest::Poll(std::vector<EchoReply> replies) {
    fakes.Icmp->Replies.assign(replies.begin(), replies.end());
    fakes.Timers->Tick();
    FinishPoll();
}

void TrayTest::FinishFirstPoll(std::vector<EchoReply> replies) {
    fakes.Icmp->Replies.assign(replies.begin(), replies.end());
    FinishPoll();
}

std::vector<std::string> TrayTest::LogLines() const {
    std::string text = FileBytes(gLog().FileName());
    if (text.starts_with(kBom)) {
        text.erase(0, 3);
    }
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find("\r\n", begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(begin, end - begin);
        // A line with any other stamp keeps it.
        if (line.starts_with(kStamp)) {
            line.erase(0, kStamp.size());
        }
        lines.push_back(line);
        // Steps over CR LF: for "a\r\nb", begin goes 0, 3, 6 and the loop ends. A closing CR LF
        // adds no empty last line.
        begin = end + 2;
    }
    return lines;
}

std::vector<std::string> TrayTest::Journal(size_t from) const {
    std::vector<std::string> entries;
    // A start at or past the journal's size gives an empty list.
    for (size_t i = from; i < fakes.Journal->size(); ++i) {
        entries.push_back(Utf16ToUtf8((*fakes.Journal)[i]));
    }
    return entries;
}

}  // namespace tw::test
