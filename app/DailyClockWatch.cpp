#include "app/DailyClockWatch.h"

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
