#pragma once

#include <memory>

struct xcb_connection_t;

namespace tw::qt {

// Whether a display can be opened. Qt aborts the process when it cannot connect to one,
// so the program asks first and falls back to standard error. The probe's connection is
// held until the object ends: an X server whose last client leaves resets itself, and
// Qt's own connection would then wait for the reset.
class DisplayProbe {
public:
    DisplayProbe();
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    bool CanOpenDisplay() const { return canOpen_; }

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    bool canOpen_ = false;
};

}  // namespace tw::qt
