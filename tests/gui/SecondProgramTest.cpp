// A second desktop program started on the settings file of one already running, as real
// processes under a real window manager (openbox): it says so in a message box in front with
// the focus, which the test reads as a screen reader does (the accessibility bus, AT-SPI) and
// closes with the Enter key as a user does; the second program then ends with status 3, the
// first one goes on untouched, and nothing of either is left once the test ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/gui/DisplayCommands.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XWindows.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The processes of the group that still run: its leader aside (which the test reaps itself),
// and those that ended but were not reaped yet.
std::vector<pid_t> RunningInGroup(pid_t group) {
    std::vector<pid_t> running;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // "pid (comm) state ppid pgrp ...": comm may hold spaces and brackets, so the fields
        // are counted from the last ')'.
        const std::string stat = FileText("/proc/" + name + "/stat");
        const size_t close = stat.rfind(')');
        if (pid == group || close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        pid_t processGroup = 0;
        fields >> state >> parent >> processGroup;
        if (processGroup == group && state != 'Z' && state != 'X') {
            running.push_back(pid);
        }
    }
    return running;
}

std::string Listed(const std::vector<pid_t>& pids) {
    std::string list;
    for (pid_t pid : pids) {
        list += " " + std::to_string(pid);
    }
    return list;
}

// The (role, name) pairs of the accessibility tree accessible_texts.py printed.
std::vector<std::pair<std::string, std::string>> Elements(const std::string& tree) {
    std::vector<std::pair<std::string, std::string>> elements;
    std::istringstream lines(tree);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(' ');
        const size_t tab = line.find('\t');
        if (start != std::string::npos && tab != std::string::npos && tab > start) {
            elements.emplace_back(line.substr(start, tab - start), line.substr(tab + 1));
        }
    }
    return elements;
}

std::vector<std::string> NamesOf(const std::vector<std::pair<std::string, std::string>>& elements,
                                 const std::string& role) {
    std::vector<std::string> names;
    for (const auto& [elementRole, name] : elements) {
        if (elementRole == role) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(SecondProgramTest, SaysInABoxThatTheFirstRunsAndEndsWithStatus3WhenTheBoxIsClosed) {
    std::string settingsDirectory;
    std::vector<pid_t> groups;
    {
        TempDir dir;
        TempDir home;
        // The session's sockets (the session bus, the accessibility bus) and Qt's runtime files.
        TempDir runtime;
        settingsDirectory = dir.Directory();
        // A user who has not set anything up yet.
        dir.Write("setfile.ini", "");
        const std::string settingsFile = dir.File("setfile.ini");

        // A session bus of the test's own; the programs started on it offer their windows to
        // the accessibility bus it starts.
        ChildProcess::Options busOptions;
        busOptions.program = "/usr/bin/dbus-daemon";
        busOptions.arguments = {"--session", "--nofork",
                                "--address=unix:dir=" + runtime.Directory(), "--print-address=1"};
        busOptions.environment = {"HOME=" + home.Directory(),
                                  "XDG_RUNTIME_DIR=" + runtime.Directory()};
        busOptions.stdoutTo = ChildProcess::Sink::Pipe;
        // The bus starts the accessibility bus and its registry in its group: they end with it.
        busOptions.ownProcessGroup = true;
        ChildProcess bus(busOptions);
        groups.push_back(bus.Pid());
        ASSERT_TRUE(
            bus.WaitUntil([&] { return bus.Output().find('\n') != std::string::npos; }, 30s))
            << bus.Output();
        std::vector<std::string> session = busOptions.environment;
        session.push_back("DBUS_SESSION_BUS_ADDRESS=" +
                          bus.Output().substr(0, bus.Output().find('\n')));
        session.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        // The side page would reach out to the internet.
        session.push_back("VELOMARIS_SIDE_PAGE=off");

        ChildProcess::Options reader;
        reader.program = "/usr/bin/python3";
        reader.environment = session;
        reader.stdoutTo = ChildProcess::Sink::Pipe;
        reader.stderrTo = ChildProcess::Sink::Pipe;
        {
            ChildProcess::Options start = reader;
            start.arguments = {ACCESSIBLE_TEXTS_PATH, "--start"};
            ChildProcess accessibility(start);
            ASSERT_EQ(accessibility.Stop(0, 60s), 0) << accessibility.Output();
        }

        std::unique_ptr<ChildProcess> openbox;
        ASSERT_TRUE(StartWindowManager(openbox, home.Directory()));
        TXWindowWatch display;  // connected before the programs start

        ChildProcess::Options program;
        program.program = VELOMARIS_PATH;
        program.arguments = {"--config", settingsFile};
        program.directory = "/";
        program.environment = session;
        program.stdoutTo = ChildProcess::Sink::Pipe;
        program.stderrTo = ChildProcess::Sink::Pipe;
        // Its browser processes are in its group.
        program.ownProcessGroup = true;
        ChildProcess first(program);
        groups.push_back(first.Pid());
        ASSERT_TRUE(first.WaitUntil([&] { return display.Viewable("VelomarisV3.0"); }, 90s))
            << first.Output();
        const std::string message = "another Velomaris (PID " + std::to_string(first.Pid()) +
                                    ") is already running with this settings file";

        ChildProcess second(program);
        groups.push_back(second.Pid());
        ASSERT_TRUE(second.WaitUntil([&] { return display.Viewable("Velomaris"); }, 90s))
            << second.Output();

        // (a) The box: its title and text as a screen reader reads them.
        ChildProcess::Options read = reader;
        read.arguments = {ACCESSIBLE_TEXTS_PATH, std::to_string(second.Pid()), "alert", "60"};
        ChildProcess accessibleTexts(read);
        ASSERT_EQ(accessibleTexts.Stop(0, 90s), 0) << accessibleTexts.Output();
        const auto elements = Elements(accessibleTexts.Output());
        EXPECT_EQ(NamesOf(elements, "alert"), std::vector<std::string>{"Velomaris"})
            << accessibleTexts.Output();
        EXPECT_EQ(NamesOf(elements, "label"), std::vector<std::string>{message})
            << accessibleTexts.Output();
        EXPECT_EQ(NamesOf(elements, "push button").size(), 1u) << accessibleTexts.Output();

        // In front, with the focus, as the window manager reports it: the Enter key goes to
        // the box and not to the first program's window.
        const std::vector<unsigned long> boxes =
            WindowIds(DisplayCommand({"/usr/bin/xdotool", "search", "--onlyvisible", "--pid",
                                      std::to_string(second.Pid())}));
        ASSERT_EQ(boxes.size(), 1u);
        const unsigned long box = boxes.front();
        EXPECT_EQ(WindowIds(DisplayCommand({"/usr/bin/xdotool", "getactivewindow"})),
                  std::vector<unsigned long>{box})
            << "the focus is elsewhere";
        const std::string stacking =
            DisplayCommand({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
        EXPECT_EQ(LastWindowId(stacking), box) << "the box is not on top: " << stacking;
        EXPECT_TRUE(second.Running()) << "the program did not wait for the box to be closed";

        // (b) Enter closes the box; the program then ends by itself with status 3, having said
        // the same on stderr and in the log, and leaves no process of its own behind.
        DisplayCommand({"/usr/bin/xdotool", "key", "Return"});
        EXPECT_TRUE(second.WaitUntil([&] { return !second.Running(); }, 30s))
            << "still running after its box was closed";
        EXPECT_TRUE(WaitUntil([&] { return RunningInGroup(second.Pid()).empty(); }, 30000))
            << "left running:" << Listed(RunningInGroup(second.Pid()));
        EXPECT_EQ(second.Stop(0, 0ms), 3) << second.Output();
        EXPECT_NE(second.Output().find("velomaris: " + message + "\n"), std::string::npos)
            << second.Output();
        EXPECT_NE(FileText(dir.File("velomaris.log")).find(message + "\n"), std::string::npos)
            << FileText(dir.File("velomaris.log"));

        // (c) The first program goes on: its window is still shown and it still holds the lock.
        EXPECT_TRUE(first.Running());
        EXPECT_TRUE(display.Viewable("VelomarisV3.0"));
        EXPECT_EQ(FileText(dir.File("velomaris.lock")), std::to_string(first.Pid()) + "\n");

        // (d) A termination request ends it, its browser processes included, with status 0.
        ::kill(first.Pid(), SIGTERM);
        EXPECT_TRUE(first.WaitUntil([&] { return !first.Running(); }, 30s));
        EXPECT_TRUE(WaitUntil([&] { return RunningInGroup(first.Pid()).empty(); }, 30000))
            << "left running:" << Listed(RunningInGroup(first.Pid()));
        EXPECT_EQ(first.Stop(0, 0ms), 0) << first.Output();

        openbox->Stop(SIGTERM, 10s);
        bus.Stop(SIGTERM, 10s);
    }
    // Nothing is left: no process of any group the test started, and no file.
    for (pid_t group : groups) {
        EXPECT_EQ(RunningInGroup(group), std::vector<pid_t>{}) << "group " << group;
    }
    struct stat info {};
    EXPECT_NE(::stat(settingsDirectory.c_str(), &info), 0) << settingsDirectory;
}

}  // namespace
}  // namespace velomaris
