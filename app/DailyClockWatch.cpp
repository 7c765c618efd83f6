#include "app/DailyClockWatch.h"

#include "platform/Text.h"

namespace velomaris {

namespace {

// "HH-MM" of the local time. Runs every 10 ms, so it builds the five bytes by hand.
void FormatClockText(const TDateTimeParts& now, char (&text)[5]) {
    text[0] = static_cast<char>('0' + now.hour / 10 % 10);
    text[1] = static_cast<char>('0' + now.hour % 10);
    text[2] = '-';
    text[3] = static_cast<char>('0' + now.minute / 10 % 10);
    text[4] = static_cast<char>('0' + now.minute % 10);
}

}  // namespace

std::int64_t NextDailyRunUtcMs(const Clock& clock, std::string_view timingtime) {
    if (timingtime.size() != 5 || timingtime[2] != '-' || !IsAsciiDigit(timingtime[0]) ||
        !IsAsciiDigit(timingtime[1]) || !IsAsciiDigit(timingtime[3]) ||
        !IsAsciiDigit(timingtime[4])) {
        return 0;
    }
    const int hour = (timingtime[0] - '0') * 10 + (timingtime[1] - '0');
    const int minute = (timingtime[3] - '0') * 10 + (timingtime[4] - '0');
    if (hour > 23 || minute > 59) {
        return 0;
    }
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
    char clock[5];
    FormatClockText(now, clock);
    if (std::string_view(clock, sizeof clock) != timingtime) {
        return false;
    }
    TDateTimeParts minuteStart = now;
    minuteStart.second = 0;
    minuteStart.millisecond = 0;
    const std::int64_t minute = FromUtcParts(minuteStart) / 60000;
    if (minute == lastRunMinute_) {
        return false;
    }
    lastRunMinute_ = minute;
    return true;
}

}  // namespace velomaris
