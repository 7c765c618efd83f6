// When the timed update runs: in the local minute that timingtime ("HH-MM") names, once; and
// once, late, when the wall clock jumped past that minute (a suspend and resume, a clock
// correction) while the watch was looking.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/Clock.h"

namespace velomaris {

// When the next run is due (UTC milliseconds): the start of the next local minute that reads
// timingtime; 0 for a text that no clock ever reads.
std::int64_t NextDailyRunUtcMs(const Clock& clock, std::string_view timingtime);

class TDailyClockWatch {
public:
    // Whether a run is due: the local time, as "HH-MM", is the text byte for byte, and no run
    // has started in this minute yet (the watch is armed again right after a run, still
    // inside the minute). A due run is recorded.
    //
    // A look that finds the clock more than a minute ahead of the last look (the clock was
    // set forward, or the machine slept) makes up the latest matching minute it skipped, once:
    // the day's run is late, not lost. A clock set back never runs a minute whose run has
    // been made already.
    bool Due(const TDateTimeParts& now, std::string_view timingtime);
    // A start by the user may run at once, also within the minute of an earlier run; what
    // the watch saw before the start is forgotten, so no earlier minute is made up.
    void Forget() {
        lastRunMinute_ = kNever;
        lastSeenMinute_ = kNever;
    }

private:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
    // Local minutes (minutes since 1970 in local time) of the last run and the last look.
    std::int64_t lastRunMinute_ = kNever;
    std::int64_t lastSeenMinute_ = kNever;
};

}  // namespace velomaris
