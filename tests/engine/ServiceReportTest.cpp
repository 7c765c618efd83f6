// The real velomaris-headless as systemd runs it (Type=notify): a datagram socket of the test's
// own stands in for the service manager. READY comes once the start-up is done, a STATUS line
// follows the upload, WATCHDOG keeps coming while the program waits, STOPPING at the end. Then
// --status reads what the run left, with its exit statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/HeadlessProgramSite.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;

// The service manager's end of NOTIFY_SOCKET: a datagram socket bound to a path.
class NotifySocket {
public:
    explicit NotifySocket(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot bind " + path_);
        }
    }
    ~NotifySocket() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    // Every message that arrives within the limit, until done says enough.
    template <class Done>
    bool ReceiveUntil(Done done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            timeval timeout{static_cast<time_t>(left.count() / 1000000),
                            static_cast<suseconds_t>(left.count() % 1000000)};
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got > 0) {
                messages.emplace_back(buffer, static_cast<std::size_t>(got));
                arrived.push_back(std::chrono::steady_clock::now());
            }
        }
        return true;
    }
    std::size_t Count(const std::string& text, std::size_t from = 0) const {
        std::size_t count = 0;
        for (std::size_t i = from; i < messages.size(); ++i) {
            count += messages[i].find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> messages;
    std::vector<std::chrono::steady_clock::time_point> arrived;

private:
    std::string path_;
    int fd_ = -1;
};

// Runs velomaris-headless --status with the arguments; its exit status and output.
std::pair<int, std::string> Status(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    ChildProcess::Options options;
    options.program = program;
    options.arguments = {"--status"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    std::string output;
    const int status = RunToEnd(options, output, 10s);
    return {status, output};
}

TEST(ServiceReportTest, ReadyStatusAfterTheUploadWatchdogWhileIdleAndStopping) {
    LocalServers servers("<?php echo '<html><body>page</body></html>';");
    HeadlessInstallation installed;
    const std::string settingsFile = installed.File("setfile.ini");
    // A cycle every 5 s: after the first upload the loop waits with nothing to do, and the
    // watchdog must keep coming meanwhile.
    SiteSettings settings = servers.Settings({{"difftime", "5000"}, {"diff", "1"}});
    settings.ftppass.reset();  // stored below, as a site owner stores it for the program
    installed.WriteSettings(settings);
    ASSERT_EQ(StorePassword(settingsFile, servers.ftp.Password()), 0);
    const std::string program = installed.Program();

    // Before any run: nothing failed yet.
    auto [before, beforeText] = Status(program, {"--config", settingsFile});
    EXPECT_EQ(before, 0) << beforeText;
    EXPECT_NE(beforeText.find("last run: none yet"), std::string::npos) << beforeText;

    NotifySocket manager(installed.File("notify"));
    // 600 ms: a keep-alive every 300 ms.
    ChildProcess service(
        installed.Run({}, {"NOTIFY_SOCKET=" + manager.Path(), "WATCHDOG_USEC=600000"}));

    ASSERT_TRUE(manager.ReceiveUntil([&] { return manager.Count("READY=1") > 0; }, 60s))
        << service.Output();
    const bool uploaded =
        manager.ReceiveUntil([&] { return manager.Count("STATUS=last upload ") > 0; }, 90s);
    service.WaitUntil([] { return false; }, 100ms);
    ASSERT_TRUE(uploaded) << service.Output() << ::testing::PrintToString(manager.messages);
    const std::size_t afterUpload = manager.messages.size();
    std::string line;
    for (const std::string& message : manager.messages) {
        if (message.rfind("STATUS=last upload ", 0) == 0) {
            line = message;
        }
    }
    // "last upload 08:05:02, next check 08:05:07"
    EXPECT_NE(line.find(", next check "), std::string::npos) << line;

    // Idle for two seconds before the next cycle: the keep-alive keeps coming, every 300 ms.
    manager.ReceiveUntil([] { return false; }, 2s);
    const std::size_t keepAlives = manager.Count("WATCHDOG=1", afterUpload);
    EXPECT_GE(keepAlives, 4u);
    EXPECT_LE(keepAlives, 9u);

    EXPECT_EQ(service.Stop(SIGTERM, 10s), 0);
    manager.ReceiveUntil([&] { return manager.Count("STOPPING=1") > 0; }, 2s);
    EXPECT_EQ(manager.Count("STOPPING=1"), 1u);

    // What the run left: the last run worked, so --status says so and exits 0.
    auto [after, afterText] = Status(program, {"--config", settingsFile});
    EXPECT_EQ(after, 0) << afterText;
    EXPECT_NE(afterText.find("last run: worked"), std::string::npos) << afterText;
    EXPECT_NE(afterText.find("last upload: "), std::string::npos) << afterText;
    auto [json, jsonText] = Status(program, {"--config", settingsFile, "--json"});
    EXPECT_EQ(json, 0);
    EXPECT_NE(jsonText.find("\"last_run\": \"ok\""), std::string::npos) << jsonText;
    EXPECT_NE(jsonText.find("\"mode\": \"differential\""), std::string::npos) << jsonText;
}

TEST(ServiceReportTest, StatusExitsOneAfterAFailureAndTwoWithoutSettings) {
    HeadlessInstallation installed;
    const std::string program = installed.Program();
    testing::WriteBytes(installed.File("setfile.ini"), "[x]\r\n");
    testing::WriteBytes(installed.File("velomaris.state"),
                        "mode=timed\nlast_run=failed\nlast_run_utc_ms=1765600000000\n"
                        "last_failure_utc_ms=1765600000000\nlast_failure_cause=site check: "
                        "http://127.0.0.1/ did not open\nconsecutive_failures=3\n");
    auto [failed, failedText] = Status(program, {"--config", installed.File("setfile.ini")});
    EXPECT_EQ(failed, 1) << failedText;
    EXPECT_NE(failedText.find("failed runs in a row: 3"), std::string::npos) << failedText;
    EXPECT_NE(failedText.find("did not open"), std::string::npos) << failedText;
    auto [missing, missingText] = Status(program, {"--config", installed.File("missing.ini")});
    EXPECT_EQ(missing, 2) << missingText;
    EXPECT_NE(missingText.find("no settings file"), std::string::npos) << missingText;
}

}  // namespace
}  // namespace velomaris
