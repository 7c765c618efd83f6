#include "app/DailyClockWatch.h"

#include <string>

#include "platform/Log.h"
#include "platform/Text.h"

namespace velomaris {

namespace {

// "HH-MM" of the local time. Runs on every look of the clock watch (every 10 ms while other
// events come), so it builds the five bytes by hand.
void FormatClockText(const TDateTimeParts& now, char (&text)[5]) {
    text[0] = static_cast<char>('0' + now.hour / 10 % 10);
    text[1] = static_cast<char>('0' + now.hour % 10);
    text[2] = '-';
    text[3] = static_cast<char>('0' + now.minute / 10 % 10);
    text[4] = static_cast<char>('0' + now.minute % 10);
}

// The minute of the day (0..1439) a well-formed "HH-MM" names; -1 for any other text.
int MinuteOfDay(std::string_view timingtime) {
    if (timingtime.size() != 5 || timingtime[2] != '-' || !IsAsciiDigit(timingtime[0]) ||
        !IsAsciiDigit(timingtime[1]) || !IsAsciiDigit(timingtime[3]) ||
        !IsAsciiDigit(timingtime[4])) {
        return -1;
    }
    const int hour = (timingtime[0] - '0') * 10 + (timingtime[1] - '0');
    const int minute = (timingtime[3] - '0') * 10 + (timingtime[4] - '0');
    return hour > 23 || minute > 59 ? -1 : hour * 60 + minute;
}

}  // namespace

std::int64_t NextDailyRunUtcMs(const Clock& clock, std::string_view timingtime) {
    const int minuteOfDay = MinuteOfDay(timingtime);
    if (minuteOfDay < 0) {
        return 0;
    }
    const int hour = minuteOfDay / 60;
    const int minute = minuteOfDay % 60;
    const std::int64_t nowUtc = clock.UtcNowMs();
    const TDateTimeParts now = clock.LocalNow();
    TDateTimeParts due = now;
    due.hour = hour;
    due.minute = minute;
    due.second = 0;
    due.millisecond = 0;
    // Local times as if they were UTC: their difference is the wait.
    std::int64_t wait = FromUtcParts(due) - FromUtcParts(now);
    if (wait <= 0) {
        wait += 24LL * 60 * 60 * 1000;
    }
    return nowUtc + wait;
}

bool TDailyClockWatch::Due(const TDateTimeParts& now, std::string_view timingtime) {
    TDateTimeParts minuteStart = now;
    minuteStart.second = 0;
    minuteStart.millisecond = 0;
    const std::int64_t minute = FromUtcParts(minuteStart) / 60000;
    const std::int64_t previous = lastSeenMinute_;
    lastSeenMinute_ = minute;
    char clock[5];
    FormatClockText(now, clock);
    if (std::string_view(clock, sizeof clock) == timingtime) {
        if (minute == lastRunMinute_) {
            return false;
        }
        lastRunMinute_ = minute;
        return true;
    }
    const int target = MinuteOfDay(timingtime);
    if (previous == kNever || minute <= previous + 1 || target < 0) {
        return false;
    }
    // The latest minute before this one that read timingtime; made up when the clock jumped
    // over it since the last look.
    constexpr std::int64_t kDay = 24 * 60;
    const std::int64_t skipped = minute - (((minute - target) % kDay) + kDay) % kDay;
    if (skipped <= previous || skipped == lastRunMinute_) {
        return false;
    }
    lastRunMinute_ = skipped;
    char seen[5];
    FormatClockText(UtcParts(previous * 60000), seen);
    LogEvent("timed update: the clock moved from " + std::string(seen, sizeof seen) + " to " +
             std::string(clock, sizeof clock) + ", past " + std::string(timingtime) +
             "; running the update now");
    return true;
}

}  // namespace velomaris
