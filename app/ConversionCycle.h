// One of the main window's three conversion chains: open the site, wait for the site check,
// fetch (and compare), store, upload, report. The single-page conversion, the differential and
// the timed update run the same chain; they differ only in when they run, whether they
// compare with the stored page, whether failed steps are tried again, and how a run ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "publish/PublishEvents.h"

namespace velomaris {

class TButton;
class TEdit;
class TForm1;
class TResultForm;
class TTimer;

class TConversionCycle {
public:
    struct TSteps {
        const char* name = "";       // for the log ("differential update")
        const char* mode = "";       // for the events ("differential")
        TEdit* flag = nullptr;       // the mode flag; none: always on
        TTimer* period = nullptr;    // starts a run (Timer2, Timer3); none: started by hand
        TTimer* check = nullptr;     // waits for the site check (Timer4, Timer7)
        TButton* convert = nullptr;  // fetch (and compare) and store
        TButton* upload = nullptr;   // upload and report
        bool compare = false;        // upload only a changed page
        bool retries = false;        // failed fetches and uploads are tried again
        std::function<TResultForm&()> window{};
        // Arms the next run (after every run, whatever its outcome); unset: none.
        std::function<void()> rearm{};
        // After the run, once it is reported; unset: nothing.
        std::function<void(bool uploaded)> ended{};

        // A mode's switch (Button6, Button7) with its two captions, and the other mode's switch
        // and flag, which starting this mode turns off; none for the single conversion.
        TButton* toggle = nullptr;
        const char* running = "";
        const char* stopped = "";
        TButton* otherToggle = nullptr;
        TEdit* otherFlag = nullptr;
        // When the mode runs, for the log ("every 60000 ms").
        std::function<std::string()> schedule{};
        // When the next run is due (UTC milliseconds), for the events.
        std::function<std::int64_t()> nextRun{};
        // Called when the user starts the mode, before its timer is armed; unset: nothing.
        std::function<void()> started{};
    };

    TConversionCycle(TForm1& form, TSteps steps);
    // The main window's three chains: "开始转换" (result window TForm7), the differential update
    // (TForm5) and the timed update (TForm8).
    static TConversionCycle Single(TForm1& form);
    static TConversionCycle Differential(TForm1& form);
    static TConversionCycle Timed(TForm1& form);

    // Whether the chain acts: its mode flag is "1" (or it has none).
    bool Active() const;
    // The mode's switch: starts the mode (the other one stops, the bar's buttons wait, the first
    // run comes one period later), or stops it. Stopping leaves the timers running: their
    // handlers do nothing while the flag is off.
    void Toggle();
    // The period is over: open the site and start waiting for the check.
    void Open();
    // One tick of the wait for the site check.
    void CheckTick();
    // The steps behind the hidden buttons.
    void Convert();
    void Upload();

private:
    // The run gives up: the next one is armed, the failure reported, the run ended.
    void GiveUp(bool resetRetries, bool plainDialog, const char* text, const std::string& cause);
    void Emit(TPublishEventKind kind, const std::string& cause = {});
    void ShowResultWindow();

    TForm1& form_;
    TSteps steps_;
};

}  // namespace velomaris
