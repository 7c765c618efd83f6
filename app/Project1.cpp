// velomaris-headless: the whole program without windows. Every message box and dialog is
// written to stderr (UTF-8) and closed at once, and so is every result window; the page
// browser loads pages with the headless engine. SIGINT and SIGTERM end it cleanly. Its command
// line (app/CommandLine.h) can choose another settings file, ask for a single conversion or
// for the state (--status). Under systemd (Type=notify) it reports ready, a status line after
// each event, the watchdog's keep-alive from its loop, and its stop.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ProgramStart.h"
#include "app/SettingsFileCheck.h"
#include "app/Unit1.h"
#include "browser/HeadlessBrowserEngine.h"
#include "platform/DataDirectory.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ServiceNotify.h"
#include "platform/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Timer.h"
#include "publish/PublishState.h"
#include "publish/PublishStatus.h"
#include "settings/ProfileFile.h"
#include "windows/ResultForm.h"

namespace velomaris {
namespace {

// A result window is printed as it appears, like a dialog captioned with the window's caption
// (its lines, the two addresses, the time), and closed right after, as a user would: its next
// showing is then a new one, with the time of that conversion.
void PrintResultWindows(TApplication& app, std::ostream& out) {
    for (const auto& form : app.Forms()) {
        auto* window = dynamic_cast<TResultForm*>(form.get());
        if (window == nullptr) {
            continue;
        }
        window->OnShow = [&app, &out, window, shown = window->OnShow] {
            if (shown) {
                shown();
            }
            TMessageBoxRecord record;
            record.kind = TMessageKind::mkPlainDialog;
            record.title = window->Caption();
            record.text = window->sLabel1.Caption() + "\r" + window->sLabel3.Caption() + "\r" +
                          window->sLabel2.Caption() + "\r" + window->sLabel4.Caption() + "\r" +
                          window->sLabel5.Caption();
            out << DescribeMessage(record) << std::endl;
            app.Post([window] { window->Hide(); });
        };
    }
}

// --status: the state file beside the settings file in words (or JSON). Needs nothing a
// running program holds, so it answers beside one.
int PrintStatus(const THeadlessCommand& command) {
    const std::string settings = SettingsFilePath();
    if (!FileExists(settings)) {
        std::cerr << "velomaris-headless: no settings file " << DisplayPath(settings) << std::endl;
        return kExitUsage;
    }
    RealClock clock;
    TPublishState state;
    try {
        state = ReadPublishState(DataDirectory() + kStateFileName);
    } catch (const Exception& e) {
        std::cerr << "velomaris-headless: " << GbkToUtf8(e.Message()) << std::endl;
        return kExitFailed;
    }
    const std::string shown = DisplayPath(settings);
    std::cout << (command.json ? StatusJson(state, shown, clock)
                               : DescribeStatus(state, shown, clock));
    std::cout.flush();
    return StatusExitCode(state);
}

// What the service manager hears: READY=1 once the start-up is done, STATUS= after each event,
// WATCHDOG=1 from the loop at half the watchdog interval, STOPPING=1 when the loop ends. All
// of it is nothing without NOTIFY_SOCKET.
class TServiceReport {
public:
    void Attach(TApplication& app, TForm1& form) {
        form_ = &form;
        // The state the status line starts from is the one the program starts with.
        TPublishState initial;
        try {
            initial = ReadPublishState(DataDirectory() + kStateFileName);
        } catch (const Exception&) {
            // The state file listener logs it; the line starts afresh.
        }
        status_ = std::make_unique<TStatusLine>(
            app.GetClock(), initial,
            [](const std::string& line) { NotifyServiceManager("STATUS=" + line); });
        form.Events.Subscribe(*status_);
        // Posted now, run once the main window's first showing (the start-up) is done.
        app.Post([this, &app] {
            NotifyServiceManager("READY=1\nSTATUS=" + StatusLine(status_->State(), app.GetClock()));
        });
        if (const std::uint64_t usec = ServiceWatchdogUsec(); usec != 0) {
            // A timer of the loop: a loop that is stuck sends nothing.
            watchdog_ = std::make_unique<TTimer>(
                app, "Watchdog", std::max<std::int64_t>(1, static_cast<std::int64_t>(usec / 2000)));
            watchdog_->OnTimer = [] { NotifyServiceManager("WATCHDOG=1"); };
            watchdog_->SetEnabled(true);
        }
    }
    void Stopping() {
        NotifyServiceManager("STOPPING=1");
        watchdog_.reset();
        if (form_ != nullptr && status_) {
            form_->Events.Unsubscribe(*status_);
        }
    }

private:
    TForm1* form_ = nullptr;
    std::unique_ptr<TStatusLine> status_;
    std::unique_ptr<TTimer> watchdog_;
};

}  // namespace
}  // namespace velomaris

int main(int argc, char** argv) {
    using namespace velomaris;
    const THeadlessCommand command =
        ParseHeadlessCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto status = ActOnProgramCommand("velomaris-headless", command, HeadlessUsage())) {
        return *status;
    }
    try {
        if (command.status) {
            return PrintStatus(command);
        }
        if (command.once && !FileExists(SettingsFilePath())) {
            std::cerr << "velomaris-headless: no settings file " << DisplayPath(SettingsFilePath())
                      << std::endl;
            return kExitUsage;
        }
        if (command.once && SettingsFileIsUtf8Only()) {
            std::cerr << "velomaris-headless: " << GbkToUtf8(Utf8SettingsMessage()) << std::endl;
            return kExitUsage;
        }
        // A single conversion that is interrupted has not uploaded anything.
        int exitStatus = command.once ? kExitFailed : kExitOk;
        TServiceReport service;
        TProgramStart start;
        start.programName = "velomaris-headless";
        start.failureStatus = kExitFailed;
        start.makeBackend = [](Clock& clock) {
            auto backend = std::make_unique<THeadlessBackend>(clock);
            backend->SetMessagePolicy(PrintingMessagePolicy(std::cerr));
            return backend;
        };
        start.prepare = [&command, &exitStatus, &service](TApplication& app, TUiBackend&) {
            ProgramLog().EchoTo(&std::cerr);
            // The page browser loads pages for the site check. The side browser keeps its
            // blank engine: its page is only ever looked at in a window, which this program has
            // none of, and loading it would reach out to the internet at every start (tests
            // included).
            auto& form = app.Form<TForm1>();
            form.WebBrowser1.UseEngine(std::make_unique<THeadlessBrowserEngine>());
            PrintResultWindows(app, std::cerr);
            service.Attach(app, form);
            if (command.once) {
                form.SkipStartupModes = true;
                form.OnSingleConversionEnd = [&app, &exitStatus](bool uploaded) {
                    exitStatus = uploaded ? kExitOk : kExitFailed;
                    app.Terminate();
                };
                // Runs once the start-up sequence of the first showing is done.
                app.Post([&form] { form.LogInAndConvertOnce(); });
            }
        };
        start.loopEnded = [&service](TApplication&) { service.Stopping(); };
        start.exitStatus = [&exitStatus] { return exitStatus; };
        return RunProgram(start);
    } catch (const Exception& e) {
        std::cerr << "velomaris-headless: " << GbkToUtf8(e.Message()) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "velomaris-headless: " << e.what() << std::endl;
    }
    return kExitFailed;
}
