// A timer of the message loop: its handler runs on the loop thread, between other events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/ui/Component.h"

namespace velomaris {

class TApplication;
class TApplicationServices;
class TTimerQueue;

// The rules the workflows rely on: created disabled; an interval of 0 (or less) never fires;
// enabling an enabled timer does not restart its period; a different interval while enabled
// restarts the period, the same interval changes nothing; a tick that comes late fires once
// (missed periods are not queued) and the next period counts from that tick.
class TTimer : public TComponent {
public:
    static constexpr std::int64_t kDefaultInterval = 1000;

    TTimer(TForm& owner, std::string name, std::int64_t intervalMs = kDefaultInterval);
    // A timer that belongs to no form (engines, tests); app is the TApplication.
    TTimer(TApplicationServices& app, std::string name, std::int64_t intervalMs = kDefaultInterval);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    std::int64_t Interval() const { return interval_; }
    void SetInterval(std::int64_t intervalMs);

    std::function<void()> OnTimer;

    // A clock watch: a timer whose handler acts only on the local time's hour and minute (and
    // on what other handlers set). After each tick the next one waits for the next minute of
    // the local clock instead of the interval, as long as nothing else runs: any other
    // handler the loop delivers (a click, a posted event, another timer's tick) and enabling
    // the timer again bring the interval back, since they may have changed what the watch
    // looks at. Enabled, Interval and the handler stay as they are.
    void SetMinuteWatch(bool watch);
    bool MinuteWatch() const { return minuteWatch_; }
    // Whether the timer waits for the next minute now, past its interval.
    bool WaitingForMinute() const { return waitingForMinute_; }

    // When the next tick is due; empty while the timer cannot fire.
    std::optional<Clock::TimePoint> DueTime() const { return due_; }

private:
    friend class TApplication;
    void Arm();
    // Called by the loop when the tick is due: re-arms, then runs the handler.
    void Tick();
    // Back to the interval from a wait for the next minute.
    void EndMinuteWait();

    TTimerQueue& queue_;
    bool enabled_ = false;
    std::int64_t interval_;
    std::optional<Clock::TimePoint> due_;
    std::uint64_t id_ = 0;
    bool minuteWatch_ = false;
    bool waitingForMinute_ = false;
    // When the interval alone would have the next tick.
    Clock::TimePoint intervalDue_ = 0;
};

}  // namespace velomaris
