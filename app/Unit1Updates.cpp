// The differential update (every difftime milliseconds: open the site, wait for a successful
// check, fetch, and upload only a changed page) and the timed update (every day when the local
// clock reads timingtime, "HH-MM": the same without the comparison). Both run the one
// conversion chain; after each run, whether it worked or not, the next one is armed.
#include "app/Unit1.h"
#include "platform/Log.h"
#include "platform/ui/Application.h"

namespace velomaris {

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
    if (timedCycle_.Active() && clockWatch_.Due(Application().GetClock().LocalNow(), timingtime)) {
        timedCycle_.Open();
    }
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
        Schedule(NextDifferentialRunUtcMs());
    }
}

void TForm1::ArmNextTimedRun() {
    if (Edit6.Text() == "1") {
        Timer3.SetEnabled(true);
        LogEvent("timed update: next run at " + timingtime);
        Schedule(NextTimedRunUtcMs());
    }
}

std::int64_t TForm1::NextDifferentialRunUtcMs() const {
    return Application().GetClock().UtcNowMs() + difftime;
}

std::int64_t TForm1::NextTimedRunUtcMs() const {
    return NextDailyRunUtcMs(Application().GetClock(), timingtime);
}

void TForm1::Schedule(std::int64_t nextRunUtcMs) {
    TPublishEvent event;
    event.kind = TPublishEventKind::Scheduled;
    event.utcMs = Application().GetClock().UtcNowMs();
    event.nextRunUtcMs = nextRunUtcMs;
    Events.Emit(event);
}

}  // namespace velomaris
