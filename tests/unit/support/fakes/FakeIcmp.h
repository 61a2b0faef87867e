#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

struct SentEcho {
    uint32_t Address;                     // 0 for an IPv6 echo
    std::optional<Ipv6Address> Address6;  // set for an IPv6 echo
    std::vector<uint8_t> Data;
    uint32_t TimeoutMs;
};

// Answers each echo from a script; an empty script answers "timed out".
class FakeIcmp final : public IIcmpService {
public:
    class Handle final : public IIcmpHandle {
    public:
        explicit Handle(FakeIcmp& owner) : owner_(owner) {}
        ~Handle() override {
            ++owner_.Closed;
            // A handle that ends drops its pending attempt's completion.
            owner_.Completions.clear();
        }
        EchoReply SendEcho(uint32_t address, std::span<const uint8_t> data,
                           uint32_t timeoutMs) override {
            owner_.Sent.push_back({address, std::nullopt, {data.begin(), data.end()}, timeoutMs});
            return NextReply();
        }
        EchoReply SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                            uint32_t timeoutMs) override {
            owner_.Sent.push_back({0, address, {data.begin(), data.end()}, timeoutMs});
            return NextReply();
        }

    private:
        EchoReply NextReply() {
            if (owner_.Replies.empty()) {
                return {kIpReqTimedOut, 0, 0};
            }
            EchoReply reply = owner_.Replies.front();
            owner_.Replies.pop_front();
            return reply;
        }
        void CancelWait() override { ++owner_.CancelledWaits; }
        bool Asynchronous() const override { return owner_.Async; }
        // Decides the reply now and keeps it with `done` until the test completes it.
        void StartEcho(uint32_t address, std::span<const uint8_t> data, uint32_t timeoutMs,
                       std::function<void(const EchoReply&)> done) override {
            owner_.Completions.push_back({SendEcho(address, data, timeoutMs), std::move(done)});
        }
        void StartEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                        uint32_t timeoutMs, std::function<void(const EchoReply&)> done) override {
            owner_.Completions.push_back({SendEcho6(address, data, timeoutMs), std::move(done)});
        }

        FakeIcmp& owner_;
    };

    // Runs the oldest pending completion of StartEcho, as the event loop would.
    void Complete() {
        Completion next = std::move(Completions.front());
        Completions.pop_front();
        next.Done(next.Reply);
    }

    std::unique_ptr<IIcmpHandle> IcmpCreateFile() override {
        ++Created;
        if (FailCreate) {
            return nullptr;
        }
        return std::make_unique<Handle>(*this);
    }

    bool FailCreate = false;
    int Created = 0;
    int Closed = 0;
    int CancelledWaits = 0;
    bool Async = false;  // the handles wait on the event loop (StartEcho)
    struct Completion {
        EchoReply Reply;
        std::function<void(const EchoReply&)> Done;
    };
    std::deque<Completion> Completions;
    std::deque<EchoReply> Replies;
    std::vector<SentEcho> Sent;
};

}  // namespace tw::test
