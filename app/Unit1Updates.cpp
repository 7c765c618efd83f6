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
    if (timedCycle_.Active() && ClockWatch.Due(Application().GetClock().LocalNow(), timingtime)) {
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

}  // namespace velomaris
