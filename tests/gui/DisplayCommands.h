// The test's display as the X tools see it: commands run on it, the window manager (openbox)
// started on it, and what the tools print about windows.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/GuiWait.h"
#include "tests/support/ChildProcess.h"

namespace velomaris {

// A command run on the test's display; what it printed.
inline std::string DisplayCommand(std::vector<std::string> command) {
    using namespace std::chrono_literals;
    ChildProcess::Options options;
    options.program = command.front();
    options.arguments.assign(command.begin() + 1, command.end());
    options.stdoutTo = ChildProcess::Sink::Pipe;
    ChildProcess child(options);
    child.Stop(0, 30s);
    return child.Output();
}

// The last window id of an xprop line "NAME(WINDOW): window id # 0x..., 0x...".
inline unsigned long LastWindowId(const std::string& xprop) {
    const size_t at = xprop.rfind("0x");
    return at == std::string::npos ? 0 : std::stoul(xprop.substr(at), nullptr, 16);
}

// The window ids xdotool printed, one decimal number a line.
inline std::vector<unsigned long> WindowIds(const std::string& xdotool) {
    std::vector<unsigned long> ids;
    size_t at = 0;
    while ((at = xdotool.find_first_of("0123456789", at)) != std::string::npos) {
        size_t end = 0;
        ids.push_back(std::stoul(xdotool.substr(at), &end));
        at += end;
    }
    return ids;
}

// Starts openbox on the display (home: where it looks for its settings) and returns once it
// has taken the display, which it shows by naming itself on the root window; false when it
// did not within a minute.
inline bool StartWindowManager(std::unique_ptr<ChildProcess>& openbox, const std::string& home) {
    ChildProcess::Options wm;
    wm.program = "/usr/bin/openbox";
    wm.arguments = {"--sm-disable"};
    wm.environment = {"HOME=" + home};
    openbox = std::make_unique<ChildProcess>(wm);
    return WaitUntil(
        [] {
            return LastWindowId(DisplayCommand(
                       {"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})) != 0;
        },
        60000);
}

}  // namespace velomaris
