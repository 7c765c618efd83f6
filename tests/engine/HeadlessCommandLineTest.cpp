// The command lines of velomaris-headless and velomaris-set-ftp-password, run for real: the
// options and their exit statuses, a single conversion for cron against a PHP page and an FTP
// server on 127.0.0.1, the log beside the settings file, a settings file saved as UTF-8, and a
// program directory whose name GBK cannot hold.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/HeadlessProgramSite.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;

// The servers (the FTP server dropping idle control connections after idleSeconds, 0: its
// default) with the site serving page.html, and a directory for the program.
class ServersTest : public ::testing::Test {
protected:
    ServersTest(int idleSeconds, const std::string& page) : servers(kServePageHtml, idleSeconds) {
        servers.ServePage(page);
    }
    std::string Uploaded() const { return servers.Uploaded(); }

    TempDir dir;
    LocalServers servers;
};

class HeadlessCommandLineTest : public ServersTest {
protected:
    HeadlessCommandLineTest() : ServersTest(0, "<html><body>once</body></html>") {}
};

TEST(HeadlessOptionsTest, HelpVersionAndUnknownOptions) {
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string shows;
    };
    const Row rows[] = {
        {{"--help"}, 0, "usage: velomaris-headless [--config PATH] [--once]"},
        {{"--version"}, 0, "velomaris-headless 3.0"},
        {{"--bogus"}, 2, "velomaris-headless: unknown argument: --bogus"},
        {{"--config"}, 2, "--config needs the path of a settings file"},
        {{"--config", "/no/such/dir/setfile.ini"}, 2, "does not exist"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        HeadlessInstallation installed(dir.Path());
        std::string output;
        EXPECT_EQ(RunToEnd(installed.Run(row.arguments), output), row.status) << row.arguments[0];
        EXPECT_NE(output.find(row.shows), std::string::npos) << output;
        // Nothing started: no log was written.
        EXPECT_FALSE(std::filesystem::exists(dir.File("velomaris.log"))) << row.arguments[0];
    }
}

TEST(HeadlessOptionsTest, ThePasswordHelperRefusesOptionsAndMissingDirectories) {
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string shows;
    };
    const Row rows[] = {
        {{"--help"}, 0, "usage: velomaris-set-ftp-password SETFILE.INI"},
        {{"-x"}, 2, "not a settings file: \"-x\""},
        {{}, 2, "the settings file is missing"},
        {{"missing-dir/setfile.ini"}, 2, "does not exist"},
        {{"a.ini", "b.ini"}, 2, "give exactly one settings file"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        ChildProcess::Options options;
        options.program = VELOMARIS_SET_PASSWORD_PATH;
        options.arguments = row.arguments;
        options.directory = dir.Directory();
        std::string output;
        EXPECT_EQ(RunToEnd(options, output), row.status);
        EXPECT_NE(output.find(row.shows), std::string::npos) << output;
        // It created no file at all where it ran.
        EXPECT_TRUE(std::filesystem::is_empty(dir.Directory())) << output;
    }
}

TEST_F(HeadlessCommandLineTest, OnceExitsWithTheOutcomeOfOneConversion) {
    struct Row {
        const char* what;
        std::string webmain;
        std::string password;
        bool writeSettings;
        int status;
        bool uploaded;
    };
    const Row rows[] = {
        {"uploaded", servers.site.Url("/index.php"), servers.ftp.Password(), true, 0, true},
        {"login refused", servers.site.Url("/index.php"), "wrong", true, 1, false},
        {"no settings file", "", "", false, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(Uploaded());
        HeadlessInstallation installed;
        if (row.writeSettings) {
            SiteSettings settings = servers.Settings();
            settings.webmain = row.webmain;
            settings.ftppass = row.password;
            installed.WriteSettings(settings);
        }
        std::string output;
        EXPECT_EQ(RunToEnd(installed.Run({"--once"}), output), row.status) << output;
        EXPECT_EQ(std::filesystem::exists(Uploaded()), row.uploaded) << output;
        if (row.uploaded) {
            EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>once</body></html>");
            // The log beside the settings file, echoed on stderr.
            const std::string log = ReadBytes(installed.File("velomaris.log"));
            EXPECT_NE(log.find("single conversion done"), std::string::npos) << log;
            EXPECT_NE(output.find("single conversion done"), std::string::npos) << output;
            EXPECT_EQ(log.find(servers.ftp.Password()), std::string::npos) << log;
        }
    }
}

// The site check gives up after five polls three seconds apart: this case takes 15 s.
TEST_F(HeadlessCommandLineTest, OnceWithTheSiteDownExitsWithOne) {
    HeadlessInstallation installed;
    // A port nothing listens on: the PHP server's, once it is stopped.
    SiteSettings settings = servers.Settings();
    {
        PhpServerFixture gone(kServePageHtml);
        settings.webmain = gone.Url("/index.php");
    }
    installed.WriteSettings(settings);
    std::string output;
    EXPECT_EQ(RunToEnd(installed.Run({"--once"}), output), 1) << output;
    EXPECT_NE(output.find("网站打开失败，请检查网络或者网址是否正常"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(Uploaded()));
}

// One installed copy serves a site whose settings live elsewhere, in a directory whose name
// GBK cannot hold; the program itself sits in such a directory too.
TEST_F(HeadlessCommandLineTest, ConfigAndDirectoriesWhoseNamesGbkCannotHold) {
    struct Row {
        const char* what;
        std::string programDir;
        std::string settingsDir;  // empty: beside the program, no --config
    };
    const Row rows[] = {
        {"program in run-\xF0\x9F\x98\x80", dir.File("run-\xF0\x9F\x98\x80/"), ""},
        {"--config in site-\xF0\x9F\x98\x80", dir.File("bin/"), dir.File("site-\xF0\x9F\x98\x80/")},
        {"--config in a Chinese directory", dir.File("run-\xF0\x9F\x98\x81/"), dir.File("站点/")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(Uploaded());
        HeadlessInstallation installed(row.programDir);
        const std::string settingsDir = row.settingsDir.empty() ? row.programDir : row.settingsDir;
        std::filesystem::create_directories(settingsDir);
        const std::string settingsFile =
            settingsDir + (row.settingsDir.empty() ? "setfile.ini" : "site.ini");
        WriteSiteSettings(settingsFile, servers.Settings());
        std::vector<std::string> arguments{"--once"};
        if (!row.settingsDir.empty()) {
            arguments.insert(arguments.begin(), {"--config", settingsFile});
        }
        std::string output;
        EXPECT_EQ(RunToEnd(installed.Run(arguments), output), 0) << output;
        EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>once</body></html>");
        // The page file and the log are beside the settings file.
        EXPECT_TRUE(std::filesystem::exists(settingsDir + "index.html"));
        const std::string log = ReadBytes(settingsDir + "velomaris.log");
        EXPECT_NE(log.find("settings file " + settingsFile), std::string::npos) << log;
        EXPECT_NE(output.find("[网站主页转换成功【单页更新】]"), std::string::npos) << output;
    }
}

TEST_F(HeadlessCommandLineTest, ASettingsFileSavedAsUtf8IsReportedClearly) {
    HeadlessInstallation installed;
    // What a Linux editor writes: the section names in UTF-8.
    testing::WriteBytes(installed.File("setfile.ini"),
                        "[FTP参数]\nftpaddr=127.0.0.1\n[WEB参数]\nwebfile=index\n");
    const std::string sentence = "iconv -f UTF-8 -t GBK setfile.ini";
    std::string output;
    EXPECT_EQ(RunToEnd(installed.Run({"--once"}), output), 2) << output;
    EXPECT_NE(output.find(sentence), std::string::npos) << output;

    // Without --once the program starts, says so in a box and in the log, and runs on.
    ChildProcess program(installed.Run());
    ASSERT_TRUE(program.WaitForOutput(sentence, 60s)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);
    EXPECT_NE(program.Output().find("[提示] (error) 设置文件 setfile.ini 是 UTF-8 编码的"),
              std::string::npos)
        << program.Output();
    EXPECT_NE(ReadBytes(installed.File("velomaris.log")).find(sentence), std::string::npos);
}

// A site that answers 200 with nothing, with blanks or with a script's error page never
// replaces the page on the server; the run fails with the cause in the log.
TEST_F(HeadlessCommandLineTest, ARefusedPageLeavesTheServerCopyAsItWas) {
    struct Row {
        const char* what;
        std::string served;
        std::string webrefuse;
        const char* cause;
    };
    const Row rows[] = {
        {"empty", "", "", "the page is empty"},
        {"blanks", "  \r\n\t\n", "", "the page is empty"},
        {"PHP fatal error", "<br />\n<b>Fatal error</b>:  Uncaught Error: Call to undefined",
         "Fatal error", "the page contains webrefuse"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        servers.ServePage(row.served);
        testing::WriteBytes(Uploaded(), "<html>the good page</html>");
        HeadlessInstallation installed;
        SettingsKeys more;
        if (!row.webrefuse.empty()) {
            more.emplace_back("webrefuse", row.webrefuse);
        }
        installed.WriteSettings(servers.Settings(more));
        std::string output;
        EXPECT_EQ(RunToEnd(installed.Run({"--once"}), output), 1) << output;
        EXPECT_EQ(ReadBytes(Uploaded()), "<html>the good page</html>");
        EXPECT_FALSE(std::filesystem::exists(installed.File("index.html")));
        EXPECT_NE(
            output.find(std::string("page refused, nothing stored or uploaded: ") + row.cause),
            std::string::npos)
            << output;
    }
}

// An upload that failed for good leaves the page file written and the server without it. After
// a restart the differential update sends it within its first period, although the page has not
// changed: the state file says it never reached the server.
TEST_F(HeadlessCommandLineTest, AFailedUploadIsRepairedByTheFirstCycleAfterARestart) {
    HeadlessInstallation installed(dir.Path());
    installed.WriteSettings(servers.Settings());
    // The remote name is a directory: every upload is refused.
    std::filesystem::create_directory(Uploaded());
    std::string output;
    EXPECT_EQ(RunToEnd(installed.Run({"--once"}), output), 1) << output;
    EXPECT_EQ(ReadBytes(dir.File("index.html")), "<html><body>once</body></html>");
    std::filesystem::remove(Uploaded());

    installed.WriteSettings(servers.Settings({{"difftime", "1000"}, {"diff", "1"}}));
    ChildProcess program(installed.Run());
    ASSERT_TRUE(program.WaitForOutput("[网站主页转换成功【差异更新】]", 120s)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);
    EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>once</body></html>");
    EXPECT_NE(program.Output().find("page unchanged, the stored version is not uploaded yet"),
              std::string::npos)
        << program.Output();
    const std::string state = ReadBytes(dir.File("velomaris.state"));
    EXPECT_NE(state.find("last_upload_bytes=30\n"), std::string::npos) << state;
}

// diffignore with the real program: a time stamp that changes on every request is no change, a
// real change beside it is, and the log names the line that changed.
TEST_F(HeadlessCommandLineTest, DiffIgnoreLetsATimeStampPassButNotARealChange) {
    const char* const stampedRouter = R"PHP(<?php
echo "<html>\n<!-- generated " . microtime(true) . " -->\n";
readfile(__DIR__ . '/page.html');
)PHP";
    PhpServerFixture stamped(stampedRouter);
    stamped.Root().Write("page.html", "<p>news one</p>\n</html>\n");
    HeadlessInstallation installed(dir.Path());
    SiteSettings settings = servers.Settings(
        {{"difftime", "1000"}, {"diff", "1"}, {"diffignore", "<!-- generated [0-9.]+ -->"}});
    settings.webmain = stamped.Url("/index.php");
    installed.WriteSettings(settings);
    ChildProcess program(installed.Run());
    const std::string result = "[网站主页转换成功【差异更新】]";
    ASSERT_TRUE(program.WaitForOutput(result, 120s)) << program.Output();
    // Two more cycles see only a new time stamp: nothing is uploaded.
    ASSERT_TRUE(WaitForOccurrences(program, "differential update: page unchanged", 2, 120s))
        << program.Output();
    EXPECT_EQ(CountOccurrences(program.Output(), result), 1u) << program.Output();
    stamped.Root().Write("page.html", "<p>news two</p>\n</html>\n");
    ASSERT_TRUE(WaitForOccurrences(program, result, 2, 120s)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);
    EXPECT_NE(program.Output().find("page changed at line 3: \"<p>news one</p>\" became \"<p>news "
                                    "two</p>\""),
              std::string::npos)
        << program.Output();
    EXPECT_NE(ReadBytes(Uploaded()).find("news two"), std::string::npos);
}

// Real servers drop idle control connections; this one after two seconds, with a 421. Every
// upload below therefore finds its login's connection gone and logs in again first.
class IdleServerEndToEndTest : public ServersTest {
protected:
    IdleServerEndToEndTest() : ServersTest(2, "<html><body>first</body></html>") {}
};

TEST_F(IdleServerEndToEndTest, TheDifferentialUpdateDeliversAPageThatChangedAfterTheDrop) {
    HeadlessInstallation installed(dir.Path());
    installed.WriteSettings(servers.Settings({{"difftime", "1000"}, {"diff", "1"}}));
    ChildProcess program(installed.Run());
    const std::string result = "[网站主页转换成功【差异更新】]";
    // Login, three seconds, one second, the check's five seconds: the first upload.
    ASSERT_TRUE(WaitForOccurrences(program, result, 1, 120s)) << program.Output();
    EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>first</body></html>");
    // The next change comes after the server has dropped the connection again.
    servers.ServePage("<html><body>second</body></html>");
    ASSERT_TRUE(WaitForOccurrences(program, result, 2, 120s)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);
    EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>second</body></html>");
    EXPECT_GE(CountOccurrences(program.Output(), "FTP: logging in again"), 2u) << program.Output();
    EXPECT_EQ(program.Output().find("(error)"), std::string::npos) << program.Output();
}

TEST_F(IdleServerEndToEndTest, TheTimedUpdateSetToTheNextMinuteDeliversThePage) {
    // A time zone whose local clock reads hh:mm:40 now, so the next minute begins in twenty
    // seconds whatever the real time (start-up, login and the three-second delay fit well
    // before it, even on a loaded machine; the run may start until the minute is over):
    // seconds east of UTC.
    const std::time_t now = std::time(nullptr);
    const int shift = static_cast<int>((40 - now % 60 + 60) % 60);
    char zone[32];
    std::snprintf(zone, sizeof zone, "TZ=VLM-00:00:%02d", shift);
    const std::time_t nextMinute = now + shift + 20;
    std::tm local{};
    ::gmtime_r(&nextMinute, &local);
    char timingtime[8];
    std::snprintf(timingtime, sizeof timingtime, "%02d-%02d", local.tm_hour, local.tm_min);

    HeadlessInstallation installed(dir.Path());
    installed.WriteSettings(servers.Settings({{"timingtime", timingtime}, {"time", "1"}}));
    ChildProcess program(installed.Run({}, {zone}));
    ASSERT_TRUE(program.WaitForOutput("[网站主页转换成功【定时更新】]", 120s)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 10s), 0);
    EXPECT_EQ(ReadBytes(Uploaded()), "<html><body>first</body></html>");
    EXPECT_NE(program.Output().find("FTP: logging in again"), std::string::npos)
        << program.Output();
    EXPECT_NE(program.Output().find("timed update: next run at " + std::string(timingtime)),
              std::string::npos)
        << program.Output();
}

}  // namespace
}  // namespace velomaris
