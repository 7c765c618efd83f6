// The real velomaris-headless: one running program per settings file (a second one exits 3 at
// once and the first goes on), and a full disk reported as "No space left on device" with the
// file's name, against a PHP page and an FTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "settings/PasswordCodec.h"
#include "settings/ProfileFile.h"
#include "tests/engine/HeadlessProgramCopy.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/PhpServerFixture.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;

const char* const kRouter = R"PHP(<?php
readfile(__DIR__ . '/page.html');
)PHP";

const char* const kDifferentialResult = "[网站主页转换成功【差异更新】]";

class OneProgramAndTrueCausesTest : public ::testing::Test {
protected:
    OneProgramAndTrueCausesTest() : site(kRouter) {
        std::filesystem::create_directory(ftp.Home() + "www");
        site.Root().Write("page.html", "<html><body>first</body></html>");
        program = CopyHeadlessProgram(programDir);
    }

    // A settings file (ASCII path) for the two servers, with start-up items or settings.
    void WriteSettings(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& startup) const {
        const TProfileFile settings(path);
        const std::string ftpSection = Utf8ToGbk("FTP参数");
        settings.WriteString(ftpSection, "ftpaddr", "127.0.0.1:" + std::to_string(ftp.Port()));
        settings.WriteString(ftpSection, "ftpuser", ftp.User());
        settings.WriteString(ftpSection, "ftppass", EncodePassword(ftp.Password()));
        settings.WriteString(ftpSection, "ftpdir", "www");
        settings.WriteString(Utf8ToGbk("WEB参数"), "webmain", site.Url("/index.php"));
        settings.WriteString(Utf8ToGbk("WEB参数"), "webfile", "index");
        for (const auto& [key, value] : startup) {
            const bool item = key == "diff" || key == "time";
            settings.WriteString(Utf8ToGbk(item ? "软件启动项" : "启动设置"), key, value);
        }
    }

    ChildProcess::Options Run(const std::vector<std::string>& arguments) const {
        ChildProcess::Options options;
        options.program = program;
        options.arguments = arguments;
        options.stderrTo = ChildProcess::Sink::Pipe;
        return options;
    }

    std::string Uploaded() const { return ftp.Home() + "www/index.html"; }

    FtpServerFixture ftp;
    PhpServerFixture site;
    TempDir programDir;
    TempDir siteDir;
    std::string program;
};

// Two programs on one settings file once uploaded every change twice at the same moment, and
// the server briefly held a corrupt page. The second one now ends at once, whichever way it is
// started, and the first keeps publishing.
TEST_F(OneProgramAndTrueCausesTest,
       ASecondProgramOnTheSameSettingsFileExitsThreeAndTheFirstGoesOn) {
    const std::string settings = siteDir.File("setfile.ini");
    WriteSettings(settings, {{"difftime", "1000"}, {"diff", "1"}});
    ChildProcess first(Run({"--config", settings}));
    ASSERT_TRUE(first.WaitForOutput(kDifferentialResult, 120s)) << first.Output();
    EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>first</body></html>");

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
        ChildProcess second(Run(arguments));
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
        ChildProcess asked(Run({option, "--config", settings}));
        asked.WaitUntil([] { return false; }, 10s);
        EXPECT_EQ(asked.Stop(SIGKILL, 1s), 0) << option;
    }

    // The first one goes on: the next change is published.
    site.Root().Write("page.html", "<html><body>second</body></html>");
    ASSERT_TRUE(first.WaitUntil(
        [&] { return CountOccurrences(first.Output(), kDifferentialResult) >= 2; }, 120s))
        << first.Output();
    EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>second</body></html>");
    EXPECT_EQ(first.Output().find("another Velomaris"), std::string::npos);

    // Killed without a chance to clean up, it leaves no lock behind.
    first.Stop(SIGKILL, 1s);
    site.Root().Write("page.html", "<html><body>third</body></html>");
    ChildProcess next(Run({"--once", "--config", settings}));
    next.WaitUntil([] { return false; }, 60s);
    EXPECT_EQ(next.Stop(SIGKILL, 1s), 0) << next.Output();
    EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>third</body></html>");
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
    site.Root().Write("page.html", page + "</body></html>");
    const std::string settings = disk.File("setfile.ini");
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> startup;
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
        WriteSettings(settings, row.startup);
        const std::string cause =
            "Cannot write file \"" + disk.File(row.file) + "\". No space left on device";
        ChildProcess run(Run(row.arguments));
        ASSERT_TRUE(run.WaitForOutput(cause, 120s)) << run.Output();
        const int status = run.Stop(SIGTERM, 60s);
        if (row.arguments.front() == "--once") {
            EXPECT_EQ(status, 1) << run.Output();
        }
        const std::string log = ReadBytes(disk.File("velomaris.log"));
        EXPECT_NE(log.find(cause), std::string::npos) << log;
        EXPECT_EQ(log.find("Bad file descriptor"), std::string::npos) << log;
        EXPECT_EQ(run.Output().find("Bad file descriptor"), std::string::npos) << run.Output();
        EXPECT_FALSE(std::filesystem::exists(Uploaded()));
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
