// CPing::StartPoll: the poll's network part without blocking the UI thread.

#include <optional>

#include "ping/CPing.h"
#include "ping/EchoTries.h"
#include "platform/Platform.h"

namespace tw {

namespace {

// The echo attempts of one poll on the UI loop, each started when the previous one is
// done. It holds the handle weakly: when the ping object ends, the handle drops the
// pending attempt's completion and with it this poll.
class AsyncEchoes final : public std::enable_shared_from_this<AsyncEchoes> {
public:
    AsyncEchoes(const PollPlan& plan, std::weak_ptr<IIcmpHandle> icmp, PollResult resolved,
                std::function<void(const PollResult&)> done)
        : icmp_(std::move(icmp)),
          ip_(resolved.ResolutionRan ? resolved.IP : plan.IP),
          ip6_(resolved.ResolutionRan ? resolved.IP6 : plan.IP6),
          timeout_(static_cast<uint32_t>(plan.Timeout)),
          tries_(plan.Tries, plan.Abandoned),
          result_(std::move(resolved)),
          done_(std::move(done)) {}

    void Next() {
        std::shared_ptr<IIcmpHandle> icmp = icmp_.lock();
        if (!icmp) {
            return;
        }
        if (!tries_.Next()) {
            tries_.Fill(result_);
            done_(result_);
            return;
        }
        try {
            auto recorded = [self = shared_from_this()](const EchoReply& reply) {
                self->tries_.Record(reply);
                self->Next();
            };
            if (ip6_) {
                icmp->StartEcho6(*ip6_, EchoRequestData(), timeout_, std::move(recorded));
            } else {
                icmp->StartEcho(ip_, EchoRequestData(), timeout_, std::move(recorded));
            }
        } catch (...) {
            result_.Failure = std::current_exception();
            done_(result_);
        }
    }

private:
    std::weak_ptr<IIcmpHandle> icmp_;
    uint32_t ip_;
    std::optional<Ipv6Address> ip6_;
    uint32_t timeout_;
    EchoTries tries_;
    PollResult result_;
    std::function<void(const PollResult&)> done_;
};

void StartEchoes(const PollPlan& plan, std::weak_ptr<IIcmpHandle> icmp, PollResult resolved,
                 std::function<void(const PollResult&)> done) {
    if (!resolved.Completed || resolved.Failure) {
        done(resolved);
        return;
    }
    std::make_shared<AsyncEchoes>(plan, std::move(icmp), std::move(resolved), std::move(done))
        ->Next();
}

}  // namespace

void CPing::StartPoll(PollPlan plan, std::function<void(const PollResult&)> done) {
    IBackgroundWork& worker = RequirePort(Platform().BackgroundWork);
    if (!plan.Icmp || !plan.Icmp->Asynchronous()) {
        auto result = std::make_shared<PollResult>();
        worker.Run([plan = std::move(plan), result] { *result = ExecutePoll(plan); },
                   [result, done = std::move(done)] { done(*result); });
        return;
    }
    std::weak_ptr<IIcmpHandle> icmp = plan.Icmp;
    // The handle belongs to the UI thread: what goes to a worker never holds it.
    plan.Icmp.reset();
    if (plan.IP != 0 || plan.IP6) {
        StartEchoes(plan, std::move(icmp), ResolvePoll(plan), std::move(done));
        return;
    }
    // A lookup can block for seconds; only it leaves the UI thread.
    auto result = std::make_shared<PollResult>();
    worker.Run([plan, result] { *result = ResolvePoll(plan); },
               [plan, icmp = std::move(icmp), result, done = std::move(done)] {
                   StartEchoes(plan, icmp, *result, done);
               });
}

}  // namespace tw
