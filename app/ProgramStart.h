// The start-up both programs share: termination signals, the backend, the application with its
// title and nine windows, the program's own preparations, then the message loop.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiBackend.h"

namespace velomaris {

struct TProgramStart {
    // The name error messages start with ("velomaris-headless: ...").
    const char* programName = "velomaris";
    // Makes the backend; runs after the signals are blocked, so threads it starts leave them
    // to the program.
    std::function<std::unique_ptr<TUiBackend>(Clock& clock)> makeBackend;
    // Runs after the windows exist and before the main window is shown.
    std::function<void(TApplication& app, TUiBackend& backend)> prepare;
    // Runs once the loop has ended, while the application and its windows still exist.
    std::function<void(TApplication& app)> loopEnded;
    // The exit status once the loop has ended; without it, 0.
    std::function<int()> exitStatus;
    // The exit status when start-up fails.
    int failureStatus = 1;
    // Whether a program that finds another one running with its settings file also says so in
    // a message box (the desktop program); stderr and the log always hear of it.
    bool boxWhenAlreadyRunning = false;
};

// What a second program on the same settings file says: "another Velomaris (PID n) is already
// running with this settings file" (n "unknown" when the holder wrote no id).
std::string AlreadyRunningMessage(pid_t holder);

// Runs the program to its end and returns its exit status: exitStatus() (or 0) when the loop
// ended (tray exit, SIGINT, SIGTERM), failureStatus when start-up failed (the message is
// written to stderr). Only one program runs per settings file: the first takes the lock
// velomaris.lock beside it; a second one writes AlreadyRunningMessage to stderr and the log,
// shows it in a box when asked to, and returns kExitAlreadyRunning (3) without starting.
int RunProgram(const TProgramStart& start);

}  // namespace velomaris
