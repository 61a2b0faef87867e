#pragma once
// A fixture for the tray form: the log writing each line at once into the test's folder,
// the settings set, and a ping object on fakes. Polls run when the test says so.

#include <string>
#include <vector>

#include "log/LogTest.h"
#include "platform/IcmpEcho.h"
#include "support/ExpectedTexts.h"

namespace tw::test {

inline constexpr char16_t kHostIp[] = u"10.203.1.2";
// The same address as the tooltip and the log show it.
inline constexpr char kHostShown[] = "10.203.1.2";
// The fake clock's time of day, as an outage line shows it while the clock stands still.
inline constexpr char kClockShown[] = "09:05:02";

class TrayTest : public LogTest {
protected:
    TrayTest();

    // gAddress and gPing for `address`, then the form loaded; its first poll is away.
    void Start(const std::u16string& address = kHostIp, int32_t tries = 1);
    // The poll that is away comes back.
    void FinishPoll();
    // One tick of the poll timer whose echo attempts get `replies`, and its result.
    void Poll(std::vector<EchoReply> replies);
    // The first poll of Start, answered with `replies`.
    void FinishFirstPoll(std::vector<EchoReply> replies);
    // A poll that starts, waits through a sleep and comes back after it: dropped.
    void PollAcrossASleep();

    // The log's lines without their time stamps.
    std::vector<std::string> LogLines() const;
    // The journal of tray calls from `from` on, UTF-8.
    std::vector<std::string> Journal(size_t from = 0) const;

    static EchoReply Answer(int32_t rttMs) { return {kIpSuccess, rttMs, rttMs * 1000000LL}; }
    static EchoReply Silence() { return {kIpReqTimedOut, 0, 0}; }
};

}  // namespace tw::test
