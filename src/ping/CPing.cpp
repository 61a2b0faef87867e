/*
 * Watches one host: finds its address once, sends echo requests and tells the callback when the
 * host starts or stops answering. Init must succeed before a poll, since it opens the socket
 * library and the ICMP handle. A poll copies its input into a PollPlan, runs the static network
 * methods on that copy and brings a PollResult back to ApplyPollResult, which alone changes the
 * object's poll state. Errors in the network part travel inside the result and are raised there.
 */
#include "ping/CPing.h"

#include "ping/EchoTries.h"
#include "ping/InetAddress.h"
#include "ping/modWinSock.h"
#include "platform/Platform.h"
#include "platform/Utf.h"

namespace tw {

namespace {
constexpr char16_t kWinsockSentence[] = u"Не удаётся проинициализировать Windows Socket Library!";
constexpr char16_t kIcmpSentence[] = u"Не удаётся открыть порт для отправки ICMP сообщений.";
}  // namespace

CPing::~CPing() {
    mvarCallback.reset();
    mvarIcmpHandle.reset();
    if (mvarWinsockStarted) {
        try {
            SocketsCleanup();
        } catch (...) {
            // A destructor cannot pass the failure on; the debug line was the only report.
        }
    }
}

// The address and limits are stored only once everything is open, so false leaves them as they
// were. After either reported failure Init can be called again.
bool CPing::Init(const std::u16string& Address, int32_t Timeout, int32_t Tries) {
    // A second Init on a ready object changes nothing.
    if (Address.empty() || Timeout <= 0 || Tries <= 0 || mvarWinsockStarted) {
        return false;
    }
    if (!SocketsInitialize()) {
        ShowInitError(kWinsockSentence, Address);
        return false;
    }
    // Set before the handle is opened, so that if opening throws, the destructor still closes the
    // socket library.
    mvarWinsockStarted = true;
    mvarIcmpHandle = RequirePort(Platform().Icmp).IcmpCreateFile();
    if (!mvarIcmpHandle) {
        ShowInitError(kIcmpSentence, Address);
        SocketsCleanup();
        // The library has just been closed by hand; with the flag left on, the destructor would
        // close it a second time.
        mvarWinsockStarted = false;
        return false;
    }
    mvarAddress = Address;
    mvarTimeout = Timeout;
    mvarTries = Tries;
    return true;
}

void CPing::ShowInitError(const std::u16string& sentence, const std::u16string& address) const {
    RequirePort(Platform().MessageBox)
        .Show(sentence + u"\r\n\r\nАдрес: " + address + u".", MessageIcon::Error);
}

void CPing::Ping() {
    ApplyPollResult(ExecutePoll(MakePollPlan()));
}

// Each plan gets a new Abandoned flag from its default value, so abandoning one poll does not stop
// the next.
PollPlan CPing::MakePollPlan() const {
    return PollPlan{mvarAddress,        mvarIP,        mvarIP6, mvarTimeout, mvarTries,
                    Platform().Sockets, mvarIcmpHandle};
}

void AbandonPoll(const PollPlan& plan) {
    // The flag must be set before the wait is cancelled: the poll that wakes up then finds it and
    // sends no further request.
    plan.Abandoned->store(true);
    if (plan.Icmp) {
        plan.Icmp->CancelWait();
    }
}

PollResult CPing::ResolvePoll(const PollPlan& plan) {
    PollResult result;
    try {
        // A known address skips the lookup, and the poll goes straight on with ResolutionRan
        // false.
        if (plan.IP == 0 && !plan.IP6) {
            result.ResolutionRan = true;
            const ResolvedHost host = ResolveHost(RequirePort(plan.Sockets), plan.Address);
            result.IPStr = host.Text;
            if (result.IPStr.empty()) {
                return result;
            }
            if (const Ipv6Address* v6 = std::get_if<Ipv6Address>(&host.Address)) {
                result.IP6 = *v6;
            } else {
                const uint32_t ip = InetAddr(Utf16ToUtf8(result.IPStr));
                if (ip == kInaddrNone) {
                    // A rejected lookup is not an exception: Completed stays false and the address
                    // stays 0, so the next poll looks the name up again.
                    return result;
                }
                result.IP = ip;
            }
        }
        result.Completed = true;
    } catch (...) {
        result.Failure = std::current_exception();
    }
    return result;
}

PollResult CPing::ExecutePoll(const PollPlan& plan) {
    PollResult result = ResolvePoll(plan);
    if (!result.Completed || result.Failure) {
        return result;
    }
    try {
        IIcmpHandle& icmp = RequirePort(plan.Icmp);
        // The result holds an address only if the lookup ran in this poll; otherwise the one in
        // the plan counts.
        const std::optional<Ipv6Address> ip6 = result.ResolutionRan ? result.IP6 : plan.IP6;
        const uint32_t ip = result.ResolutionRan ? result.IP : plan.IP;
        const uint32_t timeout = static_cast<uint32_t>(plan.Timeout);
        EchoTries tries(plan.Tries, plan.Abandoned);
        while (tries.Next()) {
            tries.Record(ip6 ? icmp.SendEcho6(*ip6, EchoRequestData(), timeout)
                             : icmp.SendEcho(ip, EchoRequestData(), timeout));
        }
        tries.Fill(result);
    } catch (...) {
        result.Failure = std::current_exception();
    }
    return result;
}

void CPing::ApplyPollResult(const PollResult& result) {
    // Raised before any field changes, so a failed poll leaves the last known state as it was.
    if (result.Failure) {
        std::rethrow_exception(result.Failure);
    }
    if (result.ResolutionRan) {
        mvarIPStr = result.IPStr;
        mvarIP = result.IP;
        mvarIP6 = result.IP6;
        if (!result.Completed) {
            mvarIconIndex = kIconUnresolved;
            return;
        }
    }
    // Stored before the callback runs, so a handler that reads the object sees the new values.
    mvarIconIndex = result.IconIndex;
    mvarRoundTripTime = result.RoundTripTime;
    mvarTriesUsed = result.TriesUsed;
    mvarErrorCode = result.ErrorCode;

    if (mvarCallback) {
        // Hold the receiver for the call even if the handler replaces the callback.
        std::shared_ptr<IPingEvents> receiver = mvarCallback;
        // Only a change between silent and answering is reported. The first result finds
        // kIconUnresolved and reports nothing; silent, silent, answering gives one
        // ComputerGoesOnline, at the third.
        if (mvarIconIndex == kIconAnswering && LastIconIndex == kIconSilent) {
            receiver->ComputerGoesOnline(*this);
        } else if (mvarIconIndex == kIconSilent && LastIconIndex == kIconAnswering) {
            receiver->ComputerGoesOffline(*this);
        }
    }
    // Comes after the calls, which need the previous state. If a handler throws, the old state
    // remains and the next equal result reports the change again.
    LastIconIndex = mvarIconIndex;
}

// "server" resolved to "::1" gives "server [::1]"; before it is resolved, just "server".
std::u16string CPing::GetFormattedAddress() const {
    // An IPv6 literal written in brackets is the literal, as without them.
    if (mvarIPStr == mvarAddress || (mvarIP6 && u"[" + mvarIPStr + u"]" == mvarAddress)) {
        return mvarIPStr;
    }
    if (mvarIPStr.empty()) {
        return mvarAddress;
    }
    return mvarAddress + u" [" + mvarIPStr + u"]";
}

}  // namespace tw
