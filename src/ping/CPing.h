#pragma once
// The ping object: watches one host with ICMP echo and reports reachability changes.
//
// A poll is split so that the network never blocks the UI thread: MakePollPlan() and
// ApplyPollResult() run on the owner's thread; ExecutePoll() does the name lookup and the
// echo attempts and may run on any thread, and StartPoll() does the same without
// blocking the UI thread. Ping() is plan, ExecutePoll and apply in a row.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ping/IPingEvents.h"
#include "platform/IcmpEcho.h"
#include "platform/Sockets.h"

namespace tw {

// The echo request data, 22 bytes without a terminating zero.
inline constexpr char kEchoRequestData[] = "Konnichi-wa ~desu! ^_^";
inline constexpr size_t kEchoRequestSize = sizeof kEchoRequestData - 1;

inline std::span<const uint8_t> EchoRequestData() {
    return {reinterpret_cast<const uint8_t*>(kEchoRequestData), kEchoRequestSize};
}

// Reachability state, also the index of the tray form's state icon.
enum IconState : int32_t { kIconUnresolved = 0, kIconSilent = 1, kIconAnswering = 2 };

// What one poll needs, copied out of the object so the network part shares nothing
// with it.
struct PollPlan {
    std::u16string Address;
    uint32_t IP = 0;
    std::optional<Ipv6Address> IP6;
    int32_t Timeout = 0;
    int32_t Tries = 0;
    std::shared_ptr<ISocketLibrary> Sockets;
    std::shared_ptr<IIcmpHandle> Icmp;
    // Set by AbandonPoll; the poll's copies share it.
    std::shared_ptr<std::atomic<bool>> Abandoned = std::make_shared<std::atomic<bool>>(false);
};

// From the owner's thread, for a poll whose result will not be used: it sends no further
// echo request, and its wait for an answer ends now where the platform allows.
void AbandonPoll(const PollPlan& plan);

// The plain outcome of the network part of a poll.
struct PollResult {
    bool ResolutionRan = false;      // the address was unresolved at the start
    std::u16string IPStr;            // the resolver's answer, when ResolutionRan
    uint32_t IP = 0;                 // the resolved address, 0 when it was rejected
    std::optional<Ipv6Address> IP6;  // the resolved address, when it is an IPv6 one
    bool Completed = false;          // the echo attempts were reached
    int32_t IconIndex = kIconUnresolved;
    int32_t RoundTripTime = 0;
    int32_t TriesUsed = 0;
    int32_t ErrorCode = 0;
    std::exception_ptr Failure;  // raised again by ApplyPollResult
};

class CPing {
public:
    CPing() = default;
    ~CPing();
    CPing(const CPing&) = delete;
    CPing& operator=(const CPing&) = delete;

    bool Init(const std::u16string& Address, int32_t Timeout, int32_t Tries);
    void Ping();

    PollPlan MakePollPlan() const;
    // The name lookup of a poll, when its address is not resolved yet (may block).
    static PollResult ResolvePoll(const PollPlan& plan);
    // The whole network part in one call, on any thread.
    static PollResult ExecutePoll(const PollPlan& plan);
    // From the UI thread: the network part without blocking it. Where the ICMP handle
    // waits on the event loop, only a name lookup goes to a worker and the attempts run
    // on the UI thread; otherwise ExecutePoll runs on a worker. `done` gets the result on
    // the UI thread, unless the program ends or the handle is released first.
    static void StartPoll(PollPlan plan, std::function<void(const PollResult&)> done);
    void ApplyPollResult(const PollResult& result);

    int32_t IP() const { return static_cast<int32_t>(mvarIP); }
    std::u16string IPStr() const { return mvarIPStr; }
    std::u16string Address() const { return mvarAddress; }
    int32_t Timeout() const { return mvarTimeout; }
    int32_t Tries() const { return mvarTries; }
    std::u16string GetFormattedAddress() const;
    int32_t IconIndex() const { return mvarIconIndex; }
    int32_t RoundTripTime() const { return mvarRoundTripTime; }
    int32_t TriesUsed() const { return mvarTriesUsed; }
    int32_t ErrorCode() const { return mvarErrorCode; }
    std::shared_ptr<IPingEvents> Callback() const { return mvarCallback; }
    void Callback(std::shared_ptr<IPingEvents> vNewValue) { mvarCallback = std::move(vNewValue); }

private:
    void ShowInitError(const std::u16string& sentence, const std::u16string& address) const;

    bool mvarWinsockStarted = false;
    uint32_t mvarIP = 0;
    // The host's address when it is an IPv6 one (mvarIP stays 0); resolved once, as mvarIP.
    std::optional<Ipv6Address> mvarIP6;
    std::u16string mvarIPStr;
    std::u16string mvarAddress;
    int32_t mvarTimeout = 10000;
    int32_t mvarTries = 1;
    // Shared with a poll that may still run on a worker when the object ends.
    std::shared_ptr<IIcmpHandle> mvarIcmpHandle;
    int32_t mvarIconIndex = kIconUnresolved;
    int32_t mvarRoundTripTime = 0;
    int32_t mvarTriesUsed = 0;
    int32_t mvarErrorCode = 0;
    std::shared_ptr<IPingEvents> mvarCallback;
    int32_t LastIconIndex = kIconUnresolved;
};

}  // namespace tw
