#include "app/ProgramStart.h"

#include <iostream>
#include <mutex>

#include "app/CommandLine.h"
#include "app/Forms.h"
#include "app/MainWindowTexts.h"
#include "net/IdWait.h"
#include "platform/DataDirectory.h"
#include "platform/InstanceLock.h"
#include "platform/Log.h"
#include "platform/OsPath.h"
#include "platform/Text.h"
#include "platform/ui/TerminationSignals.h"

namespace velomaris {

namespace {

// The application a termination signal ends. A signal that comes before the application
// exists is kept and ends it as soon as it does.
class TerminationTarget {
public:
    void Signal() {
        std::lock_guard lock(mutex_);
        if (app_ != nullptr) {
            app_->Terminate();
        } else {
            pending_ = true;
        }
    }
    void Attach(TApplication& app) {
        std::lock_guard lock(mutex_);
        app_ = &app;
        if (pending_) {
            app.Terminate();
        }
    }
    void Detach() {
        std::lock_guard lock(mutex_);
        app_ = nullptr;
    }

private:
    std::mutex mutex_;
    TApplication* app_ = nullptr;
    bool pending_ = false;
};

// Writes the message into the settings file's log (which the running program keeps writing
// too: each line is appended on its own) and on stderr.
void ReportAlreadyRunning(const TProgramStart& start, const std::string& message) {
    std::cerr << start.programName << ": " << message << std::endl;
    TLog& log = ProgramLog();
    if (log.HasFile()) {
        log.Write(message);
        return;
    }
    log.OpenFile(OsPath(DataDirectory() + kLogFileName));
    log.Write(message);
    log.OpenFile(std::string());
}

}  // namespace

std::string AlreadyRunningMessage(pid_t holder) {
    return "another Velomaris (PID " + (holder > 0 ? std::to_string(holder) : "unknown") +
           ") is already running with this settings file";
}

int RunProgram(const TProgramStart& start) {
    TerminationTarget target;
    try {
        // Before any other thread starts, so every thread leaves the signals to this one.
        // The request also ends a network wait under way, so no state delays the end.
        TTerminationSignals signals([&target] {
            RequestTermination();
            target.Signal();
        });
        // Two programs on one settings file would upload every change twice at the same
        // moment and write the same page files. The lock is held for as long as the program runs.
        const TInstanceLock lock(DataDirectory() + kLockFileName);
        std::string alreadyRunning;
        if (!lock.Held()) {
            alreadyRunning = AlreadyRunningMessage(lock.HolderPid());
            ReportAlreadyRunning(start, alreadyRunning);
            if (!start.boxWhenAlreadyRunning) {
                return kExitAlreadyRunning;
            }
        }
        RealClock clock;
        std::unique_ptr<TUiBackend> backend = start.makeBackend(clock);
        TApplication app(*backend, clock);
        target.Attach(app);
        struct DetachOnExit {
            TerminationTarget& target;
            ~DetachOnExit() { target.Detach(); }
        } detach{target};
        app.SetTitle("Velomaris");
        if (!alreadyRunning.empty()) {
            app.MessageBox(alreadyRunning, "Velomaris", TMessageBoxIcon::mbError);
            return kExitAlreadyRunning;
        }
        CreateForms(app);
        if (start.prepare) {
            start.prepare(app, *backend);
        }
        app.Run();
        if (start.loopEnded) {
            start.loopEnded(app);
        }
        return start.exitStatus ? start.exitStatus() : 0;
    } catch (const Exception& e) {
        std::cerr << start.programName << ": " << GbkToUtf8(e.Message()) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << start.programName << ": " << e.what() << std::endl;
    }
    return start.failureStatus;
}

}  // namespace velomaris
