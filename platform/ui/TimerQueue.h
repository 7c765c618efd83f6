// The timers of one message loop: the register a timer enters while it lives, and the clock
// it counts on. The application owns the queue and runs the ticks that are due; a timer knows
// only the queue it is registered with, so Timer.h sits below Application.h.
#pragma once

#include <cstdint>
#include <map>

#include "platform/Clock.h"

namespace velomaris {

class TTimer;

class TTimerQueue {
public:
    explicit TTimerQueue(Clock& clock) : clock_(clock) {}
    TTimerQueue(const TTimerQueue&) = delete;
    TTimerQueue& operator=(const TTimerQueue&) = delete;

    Clock& GetClock() const { return clock_; }

    // The loop's id sequence. Timers and delayed calls share it, so equal due times run in the
    // order they were created.
    std::uint64_t NextId() { return nextId_++; }

    // Enters a timer for its lifetime; returns its id.
    std::uint64_t Add(TTimer& timer) {
        const std::uint64_t id = NextId();
        timers_.emplace(id, &timer);
        return id;
    }
    void Remove(std::uint64_t id) { timers_.erase(id); }
    // The registered timers by id, that is in creation order.
    const std::map<std::uint64_t, TTimer*>& Timers() const { return timers_; }

    // A clock watch (TTimer::SetMinuteWatch) began or ended a wait for the next minute.
    void MinuteWaitStarted() { ++minuteWaits_; }
    void MinuteWaitEnded() { --minuteWaits_; }
    // Clock watches waiting for the next minute now.
    int MinuteWaits() const { return minuteWaits_; }

private:
    Clock& clock_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, TTimer*> timers_;
    int minuteWaits_ = 0;
};

}  // namespace velomaris
