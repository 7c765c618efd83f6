// When the timed update runs: in the local minute that timingtime ("HH-MM") names, once.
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
    bool Due(const TDateTimeParts& now, std::string_view timingtime);
    // A start by the user may run at once, also within the minute of an earlier run.
    void Forget() { lastRunMinute_ = std::numeric_limits<std::int64_t>::min(); }

private:
    // The local minute (minutes since 1970 in local time) of the last run.
    std::int64_t lastRunMinute_ = std::numeric_limits<std::int64_t>::min();
};

}  // namespace velomaris
