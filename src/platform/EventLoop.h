#pragma once
// The UI thread's event loop, which keeps the program running while a form is loaded.

namespace tw {

class IEventLoop {
public:
    virtual ~IEventLoop() = default;
    // Ends the event loop once the current event is handled; the program then ends
    // normally.
    virtual void Quit() = 0;
};

}  // namespace tw
