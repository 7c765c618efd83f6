// One of the main window's three conversion chains: open the site, wait for the site check,
// fetch (and compare), store, upload, report. The single-page conversion, the differential and
// the timed update run the same chain; they differ only in when they run, whether they
// compare with the stored page, whether failed steps are tried again, and how a run ends.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "app/MainSettings.h"
#include "app/MainWindowParts.h"
#include "platform/Clock.h"
#include "publish/PublishEvents.h"

namespace velomaris {

class TResultForm;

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
        // The log line when the next run is armed; unset: none.
        std::function<std::string()> rearmText{};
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

    TConversionCycle(TMainWindowParts& parts, const TMainSettings& settings, TSteps steps);
    // The main window's three chains: "开始转换" (result window TForm7), the differential update
    // (TForm5) and the timed update (TForm8).
    static TConversionCycle Single(TMainWindowParts& parts, const TMainSettings& settings);
    static TConversionCycle Differential(TMainWindowParts& parts, const TMainSettings& settings);
    static TConversionCycle Timed(TMainWindowParts& parts, const TMainSettings& settings);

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
    // One poll of the single conversion's wait for the site check (Timer6): the site is not
    // opened again; after four polls (more while a page still loads within checkwait) the
    // conversion gives up.
    void PollCheck();
    // The start-up login's delay (Timer8, Timer9) is over: the mode's switch is pressed.
    void StartAfterLogin(TTimer& delay);
    // The steps behind the hidden buttons.
    void Convert();
    void Upload();

    // The site was just opened for a run: the wait for its check counts from here.
    void SiteOpened();
    // For a poll that has not seen the success text: whether the page is still loading
    // (logged with the time since the site was opened).
    bool StillLoading();
    // At the poll where the wait would give up: whether it goes on instead, because the page
    // is still loading and the next poll, pollMs later, still falls within checkwait.
    bool WaitLonger(bool loading, std::int64_t pollMs);
    // Whether the wait has gone on past its usual end since the site was opened.
    bool WaitingLonger() const { return waitingLonger_; }

private:
    // The next period, or the timed run of the next day, is armed while the mode is on: a run
    // that gave up does not stop the updater. Nothing for a chain without a period.
    void Rearm();
    // Tells the listeners when the next check or run is due (0: none).
    void Schedule(std::int64_t nextRunUtcMs);
    // The run gives up: the next one is armed, the failure reported, the run ended.
    void GiveUp(bool resetRetries, bool plainDialog, const char* text, const std::string& cause);
    void Emit(TPublishEventKind kind, const std::string& cause = {});
    void ShowResultWindow();

    // Whether a failure was caused by the end of the program: it is never tried again.
    bool EndingFailure(const std::exception& failure) const;
    std::int64_t SecondsSinceOpened() const;

    TMainWindowParts& parts_;
    const TMainSettings& settings_;
    TSteps steps_;
    Clock::TimePoint opened_ = 0;
    bool waitingLonger_ = false;
};

}  // namespace velomaris
