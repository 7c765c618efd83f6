// The differential update (every difftime milliseconds: open the site, wait for a successful
// check, fetch, and upload only a changed page) and the timed update (every day when the local
// clock reads timingtime, "HH-MM": the same without the comparison). Both run the one
// conversion chain; after each run, whether it worked or not, the next one is armed.
#include <string_view>

#include "app/Unit1.h"
#include "net/IdWait.h"
#include "platform/Log.h"
#include "platform/ui/Application.h"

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

void TForm1::Timer2Timer() {
    if (differentialCycle_.Active()) {
        differentialCycle_.Open();
    }
}

void TForm1::Timer4Timer() {
    differentialCycle_.CheckTick();
}

void TForm1::Button10Click() {
    differentialCycle_.Convert();
}

void TForm1::Button12Click() {
    differentialCycle_.Upload();
}

void TForm1::Timer3Timer() {
    if (!timedCycle_.Active()) {
        return;
    }
    const TDateTimeParts now = Application().GetClock().LocalNow();
    char clock[5];
    FormatClockText(now, clock);
    if (std::string_view(clock, sizeof clock) != timingtime) {
        return;
    }
    // The clock watch is armed again right after a run, still inside this minute.
    TDateTimeParts minuteStart = now;
    minuteStart.second = 0;
    minuteStart.millisecond = 0;
    const std::int64_t minute = FromUtcParts(minuteStart) / 60000;
    if (minute == lastTimedRunMinute_) {
        return;
    }
    lastTimedRunMinute_ = minute;
    timedCycle_.Open();
}

void TForm1::Timer7Timer() {
    timedCycle_.CheckTick();
}

void TForm1::Button16Click() {
    timedCycle_.Convert();
}

void TForm1::Button17Click() {
    timedCycle_.Upload();
}

void TForm1::ArmNextDifferentialCycle() {
    if (Edit5.Text() == "1") {
        Timer2.SetEnabled(true);
    }
}

void TForm1::ArmNextTimedRun() {
    if (Edit6.Text() == "1") {
        Timer3.SetEnabled(true);
        LogEvent("timed update: next run at " + timingtime);
    }
}

void TForm1::ReportFailure(TFailureKind kind, const std::string& text) {
    if (ProgramEnding()) {
        LogEvent("failure not shown, the program is ending: " + text);
        return;
    }
    if (failureBoxOpen_) {
        LogEvent("failure not shown, another failure box is open: " + text);
        return;
    }
    LogEvent("failure reported: " + text);
    failureBoxOpen_ = true;
    try {
        if (kind == TFailureKind::ErrorBox) {
            Application().MessageBox(text, kTitleNotice, TMessageBoxIcon::mbError);
        } else {
            Application().ShowMessage(text);
        }
    } catch (...) {
        failureBoxOpen_ = false;
        throw;
    }
    failureBoxOpen_ = false;
}

bool TForm1::ProgramEnding() const {
    return TerminationRequested() || Application().Terminated();
}

}  // namespace velomaris
