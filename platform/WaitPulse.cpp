#include "platform/WaitPulse.h"

#include <utility>

namespace velomaris {

namespace {

thread_local std::function<void()> threadPulse;
// A pulse is never called from inside itself (a pulse that waits on something).
thread_local bool inPulse = false;

}  // namespace

void SetWaitPulse(std::function<void()> pulse) {
    threadPulse = std::move(pulse);
}

bool HasWaitPulse() {
    return static_cast<bool>(threadPulse);
}

void CallWaitPulse() {
    if (!threadPulse || inPulse) {
        return;
    }
    struct Inside {
        Inside() { inPulse = true; }
        ~Inside() { inPulse = false; }
    } inside;
    // A copy: the pulse may replace itself.
    auto pulse = threadPulse;
    pulse();
}

TWaitPulseScope::TWaitPulseScope(std::function<void()> pulse) : saved_(std::move(threadPulse)) {
    threadPulse = std::move(pulse);
}

TWaitPulseScope::~TWaitPulseScope() {
    threadPulse = std::move(saved_);
}

}  // namespace velomaris
