// The real velomaris-headless: one running program per settings file (a second one exits 3 at
// once and the first goes on), and a full disk reported as "No space left on device" with the
// file's name, against a PHP page and an FTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/HeadlessProgramSite.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;

const char* const kDifferentialResult = "[网站主页转换成功【差异更新】]";

class OneProgramAndTrueCausesTest : public ::testing::Test {
protected:
    OneProgramAndTrueCausesTest() : servers(kServePageHtml) {
        servers.ServePage("<html><body>first</body></html>");
    }

    LocalServers servers;
    HeadlessInstallation installed;
    TempDir siteDir;
};

// Two programs on one settings file once uploaded every change twice at the same moment, and
// the server briefly held a corrupt page. The second one now ends at once, whichever way it is
// started, and the first keeps publishing.
TEST_F(OneProgramAndTrueCausesTest,
       ASecondProgramOnTheSameSettingsFileExitsThreeAndTheFirstGoesOn) {
    const std::string settings = siteDir.File("setfile.ini");
    WriteSiteSettings(settings, servers.Settings({{"difftime", "1000"}, {"diff", "1"}}));
    ChildProcess first(installed.Run({"--config", settings}));
    ASSERT_TRUE(first.WaitForOutput(kDifferentialResult, 120s)) << first.Output();
    EXPECT_EQ(ReadBytes(servers.Uploaded()), "<html><body>first</body></html>");

    const std::string refusal = "another Velomaris (PID " + std::to_string(first.Pid()) +
                                ") is already running with this settings file";
    const std::vector<std::string> seconds[] = {
        {"--config", settings},
        {"--once", "--config", settings},
        {"--config=" + settings},
    };
    for (const auto& arguments : seconds) {
        SCOPED_TRACE(arguments.front());
        const auto started = std::chrono::steady_clock::now();
        ChildProcess second(installed.Run(arguments));
        second.WaitUntil([] { return false; }, 5s);
        EXPECT_FALSE(second.Running()) << "still running after 5 s";
        EXPECT_EQ(second.Stop(SIGKILL, 1s), 3) << second.Output();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
        EXPECT_NE(second.Output().find("velomaris-headless: " + refusal), std::string::npos)
            << second.Output();
    }
    EXPECT_EQ(CountOccurrences(ReadBytes(siteDir.File("velomaris.log")), refusal), 3u);
    // --help and --version need no lock.
    for (const char* option : {"--help", "--version"}) {
        std::string output;
        EXPECT_EQ(RunToEnd(installed.Run({option, "--config", settings}), output, 10s), 0)
            << option;
    }

    // The first one goes on: the next change is published.
    servers.ServePage("<html><body>second</body></html>");
    ASSERT_TRUE(WaitForOccurrences(first, kDifferentialResult, 2, 120s)) << first.Output();
    EXPECT_EQ(ReadBytes(servers.Uploaded()), "<html><body>second</body></html>");
    EXPECT_EQ(first.Output().find("another Velomaris"), std::string::npos);

    // Killed without a chance to clean up, it leaves no lock behind.
    first.Stop(SIGKILL, 1s);
    servers.ServePage("<html><body>third</body></html>");
    std::string output;
    EXPECT_EQ(RunToEnd(installed.Run({"--once", "--config", settings}), output), 0) << output;
    EXPECT_EQ(ReadBytes(servers.Uploaded()), "<html><body>third</body></html>");
}

// A full disk was reported as "Cannot read file ".../index.html". Bad file descriptor", and
// failed differential fetches blamed newweb.html the same way. The settings directory is a
// 256 KiB file system here and the page 1 MiB.
TEST_F(OneProgramAndTrueCausesTest, AFullDiskIsReportedWithTheFileAndTheSystemsOwnText) {
    SmallTmpfs disk(256 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    std::string page = "<html><body>";
    while (page.size() < 1024 * 1024) {
        page += "<p>a line of the page that does not fit</p>\n";
    }
    servers.ServePage(page + "</body></html>");
    const std::string settings = disk.File("setfile.ini");
    struct Row {
        const char* what;
        SettingsKeys startup;
        std::vector<std::string> arguments;
        const char* file;
    };
    const Row rows[] = {
        {"a single conversion", {}, {"--once", "--config", settings}, "index.html"},
        {"the differential update",
         {{"difftime", "1000"}, {"diff", "1"}},
         {"--config", settings},
         "newweb.html"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteSiteSettings(settings, servers.Settings(row.startup));
        const std::string cause =
            "Cannot write file \"" + disk.File(row.file) + "\". No space left on device";
        ChildProcess run(installed.Run(row.arguments));
        ASSERT_TRUE(run.WaitForOutput(cause, 120s)) << run.Output();
        const int status = run.Stop(SIGTERM, 60s);
        if (row.arguments.front() == "--once") {
            EXPECT_EQ(status, 1) << run.Output();
        }
        const std::string log = ReadBytes(disk.File("velomaris.log"));
        EXPECT_NE(log.find(cause), std::string::npos) << log;
        EXPECT_EQ(log.find("Bad file descriptor"), std::string::npos) << log;
        EXPECT_EQ(run.Output().find("Bad file descriptor"), std::string::npos) << run.Output();
        EXPECT_FALSE(std::filesystem::exists(servers.Uploaded()));
        // Nothing half-written is left on the full disk.
        for (const auto& entry : std::filesystem::directory_iterator(disk.Path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                << entry.path();
        }
        std::filesystem::remove(disk.File("velomaris.log"));
    }
}

}  // namespace
}  // namespace velomaris
