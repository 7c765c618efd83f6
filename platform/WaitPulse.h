// How a long blocking wait lets a windowed program stay alive on screen. A program whose
// handlers block on one thread (a login, an upload) installs a pulse on that thread; every
// blocking wait that lasts longer than kWaitPulseMs calls it about every kWaitPulseMs until it
// ends. The pulse may repaint windows but must not run any handler of the program: it only
// keeps the screen up to date while the handler waits. Without a pulse nothing changes.
#pragma once

#include <functional>

namespace velomaris {

inline constexpr int kWaitPulseMs = 50;

// The calling thread's pulse; an empty function removes it.
void SetWaitPulse(std::function<void()> pulse);
bool HasWaitPulse();
// A wait calls this when it has waited another kWaitPulseMs; nothing without a pulse, and
// nothing from inside the pulse itself. What the pulse raises reaches the wait's caller.
void CallWaitPulse();

// Sets the thread's pulse while it lives (an empty one: none), then puts the previous back.
class TWaitPulseScope {
public:
    explicit TWaitPulseScope(std::function<void()> pulse);
    ~TWaitPulseScope();
    TWaitPulseScope(const TWaitPulseScope&) = delete;
    TWaitPulseScope& operator=(const TWaitPulseScope&) = delete;

private:
    std::function<void()> saved_;
};

}  // namespace velomaris
