#pragma once

namespace tw {

class CPing;

// Receiver of the ping object's reachability changes. The bodies do nothing; the tray
// form overrides them.
class IPingEvents {
public:
    virtual ~IPingEvents() = default;
    virtual void ComputerGoesOnline(CPing& Caller);
    virtual void ComputerGoesOffline(CPing& Caller);
};

}  // namespace tw
