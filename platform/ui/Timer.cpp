/*
 * Implements a timer's arming and its minute wait. Enabling, an interval change and each tick call
 * Arm, which sets the next due time from the queue's clock. A clock-watch tick may move that due
 * time to the next local minute, keeping the interval's own time so that EndMinuteWait can put it
 * back. The queue counts the waits under way, so each wait that starts is ended once, the
 * destructor included.
 */
#include "platform/ui/Timer.h"

#include <algorithm>

#include "platform/ui/ApplicationServices.h"
#include "platform/ui/Form.h"
#include "platform/ui/TimerQueue.h"

namespace velomaris {

TTimer::TTimer(TForm& owner, std::string name, std::int64_t intervalMs)
    : TComponent(&owner, std::move(name)),
      queue_(owner.Services().Timers()),
      interval_(intervalMs) {
    id_ = queue_.Add(*this);
}

TTimer::TTimer(TApplicationServices& app, std::string name, std::int64_t intervalMs)
    : TComponent(nullptr, std::move(name)), queue_(app.Timers()), interval_(intervalMs) {
    id_ = queue_.Add(*this);
}

TTimer::~TTimer() {
    if (waitingForMinute_) {
        queue_.MinuteWaitEnded();
    }
    queue_.Remove(id_);
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        // The period goes on as it was; only a wait for the next minute ends.
        if (enabled_) {
            EndMinuteWait();
        }
        return;
    }
    EndMinuteWait();
    enabled_ = enabled;
    if (enabled_) {
        Arm();
    } else {
        due_.reset();
    }
}

void TTimer::SetInterval(std::int64_t intervalMs) {
    if (intervalMs == interval_) {
        return;
    }
    interval_ = intervalMs;
    if (enabled_) {
        Arm();
    }
}

void TTimer::SetMinuteWatch(bool watch) {
    minuteWatch_ = watch;
    if (!watch) {
        EndMinuteWait();
    }
}

void TTimer::Arm() {
    EndMinuteWait();
    if (interval_ > 0) {
        due_ = queue_.GetClock().Now() + interval_;
    } else {
        due_.reset();
    }
}

void TTimer::EndMinuteWait() {
    if (!waitingForMinute_) {
        return;
    }
    waitingForMinute_ = false;
    queue_.MinuteWaitEnded();
    if (due_) {
        due_ = intervalDue_;
    }
}

void TTimer::Tick() {
    Arm();
    const std::optional<Clock::TimePoint> armed = due_;
    if (OnTimer) {
        auto handler = OnTimer;
        handler();
    }
    // Nothing the watch looks at changes before the next minute unless another handler runs:
    // sleep until then. A handler that re-armed or stopped the timer keeps what it chose.
    if (minuteWatch_ && enabled_ && due_ && due_ == armed) {
        const Clock& clock = queue_.GetClock();
        const TDateTimeParts local = clock.LocalNow();
        // Example: at 12:34:56.250 local time this gives 56250 ms into the minute and a wait of
        // 3750 ms; a leap second 60 counts as 59.
        const std::int64_t intoMinute = std::min(local.second, 59) * 1000LL + local.millisecond;
        const Clock::TimePoint minute = clock.Now() + (60000 - intoMinute);
        // The wait is taken only when the minute comes after the interval's due time, so an
        // interval that ends sooner is kept.
        if (minute > *due_) {
            intervalDue_ = *due_;
            due_ = minute;
            waitingForMinute_ = true;
            queue_.MinuteWaitStarted();
        }
    }
}

}  // namespace velomaris
