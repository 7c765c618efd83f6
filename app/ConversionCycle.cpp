#include "app/ConversionCycle.h"

#include <algorithm>

#include "app/WorkflowMessages.h"
#include "net/IdWait.h"
#include "net/NetworkLimits.h"
#include "platform/Log.h"
#include "platform/ui/Application.h"
#include "publish/PageAddresses.h"
#include "windows/Unit5.h"
#include "windows/Unit7.h"
#include "windows/Unit8.h"

namespace velomaris {

TConversionCycle::TConversionCycle(TMainWindowParts& parts, const TMainSettings& settings,
                                   TSteps steps)
    : parts_(parts), settings_(settings), steps_(std::move(steps)) {}

namespace {

// Why the page counts as changed, for the log: the first differing line and a little of both
// texts around the difference (the log masks the password, as in every line).
std::string DescribeDifference(const std::optional<TTextDifference>& difference) {
    if (!difference) {
        return {};
    }
    return " at line " + std::to_string(difference->line) + ": \"" + difference->before +
           difference->oldAfter + "\" became \"" + difference->before + difference->newAfter + "\"";
}

}  // namespace

TConversionCycle TConversionCycle::Single(TMainWindowParts& parts, const TMainSettings& settings) {
    return TConversionCycle(
        parts, settings,
        {.name = "single conversion",
         .mode = "single",
         .check = &parts.Timer6,
         .convert = &parts.Button13,
         .upload = &parts.Button14,
         .window = [&parts]() -> TResultForm& { return parts.App().Form<TForm7>(); },
         .ended =
             [&parts](bool uploaded) {
                 parts.EnableBarButtons(true);
                 parts.EndSingleConversion(uploaded);
             }});
}

TConversionCycle TConversionCycle::Differential(TMainWindowParts& parts,
                                                const TMainSettings& settings) {
    return TConversionCycle(
        parts, settings,
        {.name = "differential update",
         .mode = "differential",
         .flag = &parts.Edit5,
         .period = &parts.Timer2,
         .check = &parts.Timer4,
         .convert = &parts.Button10,
         .upload = &parts.Button12,
         .compare = true,
         .retries = true,
         .window = [&parts]() -> TResultForm& { return parts.App().Form<TForm5>(); },
         .toggle = &parts.Button6,
         .running = kDiffRunning,
         .stopped = kDiffStopped,
         .otherToggle = &parts.Button7,
         .otherFlag = &parts.Edit6,
         .schedule = [&settings] { return "every " + std::to_string(settings.difftime) + " ms"; },
         .nextRun = [&parts,
                     &settings] { return parts.App().GetClock().UtcNowMs() + settings.difftime; }});
}

TConversionCycle TConversionCycle::Timed(TMainWindowParts& parts, const TMainSettings& settings) {
    return TConversionCycle(
        parts, settings,
        {.name = "timed update",
         .mode = "timed",
         .flag = &parts.Edit6,
         .period = &parts.Timer3,
         .check = &parts.Timer7,
         .convert = &parts.Button16,
         .upload = &parts.Button17,
         .window = [&parts]() -> TResultForm& { return parts.App().Form<TForm8>(); },
         .rearmText = [&settings] { return "timed update: next run at " + settings.timingtime; },
         .toggle = &parts.Button7,
         .running = kTimedRunning,
         .stopped = kTimedStopped,
         .otherToggle = &parts.Button6,
         .otherFlag = &parts.Edit5,
         .schedule = [&settings] { return "daily at " + settings.timingtime; },
         .nextRun =
             [&parts, &settings] {
                 return NextDailyRunUtcMs(parts.App().GetClock(), settings.timingtime);
             },
         // A start by the user may run at once within the minute of an earlier run.
         .started = [&parts] { parts.ClockWatch.Forget(); }});
}

bool TConversionCycle::Active() const {
    return steps_.flag == nullptr || steps_.flag->Text() == "1";
}

void TConversionCycle::Toggle() {
    const bool start = steps_.toggle->Caption() != steps_.running;
    steps_.toggle->SetCaption(start ? steps_.running : steps_.stopped);
    if (start) {
        steps_.otherFlag->SetText("0");
    }
    steps_.flag->SetText(start ? "1" : "0");
    for (TButton* bar : {&parts_.Button1, steps_.otherToggle, &parts_.Button4}) {
        bar->SetEnabled(!start);
    }
    if (!start) {
        LogEvent(std::string(steps_.name) + " stopped");
        TPublishEvent off;
        off.kind = TPublishEventKind::ModeChanged;
        off.mode = "none";
        parts_.Events.Emit(off);
        Schedule(0);
        return;
    }
    if (steps_.started) {
        steps_.started();
    }
    steps_.period->SetEnabled(true);
    LogEvent(std::string(steps_.name) + " started, " + steps_.schedule());
    Emit(TPublishEventKind::ModeChanged);
    Schedule(steps_.nextRun());
}

void TConversionCycle::Open() {
    steps_.period->SetEnabled(false);
    LogEvent(std::string(steps_.name) + ": opening " + settings_.webmain);
    SiteOpened();
    // The check timer runs before the navigation starts, so a navigation the browser refuses
    // is retried and finally reported like a site that never opens, instead of ending the
    // run with nothing left running.
    steps_.check->SetEnabled(true);
    parts_.Button4.Click();
}

// Once the check has succeeded the timer stops and the conversion runs, on the retries this
// wait has left; only after it does the counter start again. Before that the site is re-opened
// while retries are left.
void TConversionCycle::CheckTick() {
    if (!Active()) {
        return;
    }
    TTimer& timer = *steps_.check;
    const std::string& webmain = settings_.webmain;
    if (parts_.Label7.Caption() == kSiteOpenSucceeded) {
        timer.SetEnabled(false);
        steps_.convert->Click();
        parts_.RetryCount = 0;
        return;
    }
    const bool loading = StillLoading();
    if (parts_.RetryCount < kRetryLimit) {
        ++parts_.RetryCount;
        const std::string retry = " (retry " + std::to_string(parts_.RetryCount) + ")";
        LogEvent("site check: " + webmain +
                 (loading ? " is still loading, letting it go on" + retry
                          : " not open yet, opening it again" + retry));
        parts_.Label7.SetVisible(true);
        // A page whose data is still arriving is let finish: opening it again would start it
        // over, and a page that needs longer than one poll would never open.
        parts_.WebBrowser1.Reopen(webmain);
        return;
    }
    if (WaitLonger(loading, timer.Interval())) {
        return;
    }
    timer.SetEnabled(false);
    const std::string cause = "site check: " + webmain + " did not open";
    LogEvent(cause + ", giving up this run");
    // The next run starts with the whole retry budget, and runs even while the box about
    // this one is still open.
    GiveUp(true, false, kConversionFailed, cause);
}

void TConversionCycle::PollCheck() {
    TTimer& timer = *steps_.check;
    timer.SetEnabled(false);
    std::int32_t& polls = parts_.SingleCheckCount;
    const bool succeeded = parts_.Label7.Caption() == kSiteOpenSucceeded;
    // Past the usual end (checkwait), a page that has finished loading is converted.
    if (polls > 3 && !(succeeded && waitingLonger_)) {
        if (WaitLonger(StillLoading(), timer.Interval())) {
            timer.SetEnabled(true);
            return;
        }
        const std::string cause =
            std::string(steps_.name) + ": " + settings_.webmain + " did not open";
        LogEvent(cause + ", giving up");
        polls = 0;
        GiveUp(false, false, kSiteGaveUp, cause);
        return;
    }
    if (succeeded) {
        steps_.convert->Click();
        polls = 0;
    } else {
        StillLoading();
        timer.SetEnabled(true);
    }
    ++polls;
}

void TConversionCycle::StartAfterLogin(TTimer& delay) {
    delay.SetEnabled(false);
    steps_.toggle->SetEnabled(true);
    steps_.toggle->Click();
}

void TConversionCycle::Emit(TPublishEventKind kind, const std::string& cause) {
    TPublishEvent event;
    event.kind = kind;
    event.utcMs = parts_.App().GetClock().UtcNowMs();
    event.mode = steps_.mode;
    event.ok = kind != TPublishEventKind::RunFailed;
    event.cause = cause;
    parts_.Events.Emit(event);
}

void TConversionCycle::Rearm() {
    if (steps_.period == nullptr || !Active()) {
        return;
    }
    steps_.period->SetEnabled(true);
    if (steps_.rearmText) {
        LogEvent(steps_.rearmText());
    }
    Schedule(steps_.nextRun());
}

void TConversionCycle::Schedule(std::int64_t nextRunUtcMs) {
    TPublishEvent event;
    event.kind = TPublishEventKind::Scheduled;
    event.utcMs = parts_.App().GetClock().UtcNowMs();
    event.nextRunUtcMs = nextRunUtcMs;
    parts_.Events.Emit(event);
}

void TConversionCycle::SiteOpened() {
    opened_ = parts_.App().GetClock().Now();
    waitingLonger_ = false;
}

std::int64_t TConversionCycle::SecondsSinceOpened() const {
    return (parts_.App().GetClock().Now() - opened_) / 1000;
}

bool TConversionCycle::StillLoading() {
    if (!parts_.WebBrowser1.StillReceiving()) {
        return false;
    }
    LogEvent("site check: " + settings_.webmain + " still loading after " +
             std::to_string(SecondsSinceOpened()) + " s");
    return true;
}

// checkwait: the seconds the check may wait for a page still loading, never more than a
// navigation may take; 0 or less keeps the usual timing.
bool TConversionCycle::WaitLonger(bool loading, std::int64_t pollMs) {
    const std::int64_t limitMs =
        std::min<std::int64_t>(settings_.checkwait, limits::kFetchDeadlineMs / 1000) * 1000;
    const std::int64_t nextPollMs = parts_.App().GetClock().Now() - opened_ + pollMs;
    if (!loading || settings_.checkwait <= 0 || nextPollMs > limitMs) {
        return false;
    }
    waitingLonger_ = true;
    LogEvent("site check: waiting for " + settings_.webmain + " up to " +
             std::to_string(limitMs / 1000) + " s (checkwait)");
    return true;
}

bool TConversionCycle::EndingFailure(const std::exception& failure) const {
    return dynamic_cast<const EIdTerminationRequested*>(&failure) != nullptr ||
           parts_.Failures.ProgramEnding();
}

void TConversionCycle::GiveUp(bool resetRetries, bool plainDialog, const char* text,
                              const std::string& cause) {
    if (resetRetries) {
        parts_.RetryCount = 0;
    }
    Emit(TPublishEventKind::RunFailed, cause.empty() ? std::string(text) : cause);
    Rearm();
    parts_.Failures.Show(
        plainDialog ? TFailureReport::TKind::PlainDialog : TFailureReport::TKind::ErrorBox, text);
    if (steps_.ended) {
        steps_.ended(false);
    }
}

void TConversionCycle::Convert() {
    if (!Active()) {
        return;
    }
    parts_.SyncPublisher(settings_);
    TPagePublisher& publisher = parts_.Publisher;
    publisher.SetEvents(&parts_.Events, steps_.mode);
    // Nothing is fetched or written under a name that could leave the directory. Retrying
    // cannot mend the name: the run gives up at once, and the next one runs with whatever
    // name the settings hold by then.
    if (!publisher.PageNamePublishable()) {
        GiveUp(steps_.retries, false, kPageNameRefused, publisher.LastFailure());
        return;
    }
    enum class TNext { Wait, Upload, Failed } next = TNext::Upload;
    bool ending = false;
    try {
        if (!steps_.compare) {
            publisher.FetchAndStore();
        } else {
            const TPagePublisher::TCompared compared = publisher.FetchAndCompare(kFirstRunText);
            if (compared.firstRun) {
                parts_.Memo4.SetText(kFirstRunText);
            }
            const std::string name = steps_.name;
            switch (compared.outcome) {
                case TPagePublisher::TComparison::Changed:
                    LogEvent(name + ": page changed" + DescribeDifference(compared.difference));
                    break;
                case TPagePublisher::TComparison::NotUploadedYet:
                    // The stored version never reached the server (its upload failed for
                    // good): send it now, although the page has not changed since.
                    LogEvent(name + ": page unchanged, the stored version is not uploaded yet");
                    break;
                case TPagePublisher::TComparison::Unchanged:
                    LogEvent(name + ": page unchanged");
                    Emit(TPublishEventKind::RunSucceeded);
                    Rearm();
                    next = TNext::Wait;
                    break;
            }
        }
    } catch (const std::exception& e) {
        // A failure the end of the program caused ends the chain at once: the failure report
        // says so in its one line.
        ending = EndingFailure(e);
        if (steps_.retries && !ending) {
            LogEvent(std::string(steps_.name) + ": fetch or store failed: " + DescribeFailure(e));
        }
        next = TNext::Failed;
    }

    if (next == TNext::Upload) {
        steps_.upload->Click();
    } else if (next == TNext::Failed) {
        if (steps_.retries && !ending && parts_.RetryCount < kRetryLimit) {
            ++parts_.RetryCount;
            LogEvent(std::string(steps_.name) + ": fetching again (retry " +
                     std::to_string(parts_.RetryCount) + ")");
            steps_.convert->Click();
        } else {
            GiveUp(steps_.retries, false, kConversionFailed, publisher.LastFailure());
        }
    }
}

// Handles every failure itself, so none reaches the fetch step that called it.
void TConversionCycle::Upload() {
    if (!Active()) {
        return;
    }
    parts_.SyncPublisher(settings_);
    try {
        parts_.Publisher.Upload();
        ShowResultWindow();
    } catch (const std::exception& e) {
        if (steps_.retries && !EndingFailure(e) && parts_.RetryCount < kRetryLimit) {
            ++parts_.RetryCount;
            LogEvent(std::string(steps_.name) + ": uploading again (retry " +
                     std::to_string(parts_.RetryCount) + ")");
            steps_.upload->Click();
            return;
        }
        // Given up for this run; the next one runs again. The page file keeps the new
        // version, and the next run whose upload works sends it.
        GiveUp(false, true, kUploadFailed, parts_.Publisher.LastFailure());
        return;
    }
    Emit(TPublishEventKind::RunSucceeded);
    Rearm();
    if (steps_.ended) {
        steps_.ended(true);
    }
}

void TConversionCycle::ShowResultWindow() {
    TResultForm& window = steps_.window();
    window.sLabel2.SetCaption(SiteAddressOf(settings_.webmain));
    window.sLabel4.SetCaption(window.sLabel2.Caption() + "/" + settings_.webfile + ".html");
    window.Show();
}

}  // namespace velomaris
