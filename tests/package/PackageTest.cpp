// The Debian package as a user gets it: velomaris-headless_*.deb unpacked with dpkg-deb -x into
// a directory of its own, and the program run from there with a fresh home and no --config. It
// must find its templates in the unpacked share/velomaris/, keep its settings, page files and
// log in ~/.config/velomaris/ and publish the page of a local PHP server to a local FTP server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "settings/ProfileFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/PhpServerFixture.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;

const char* const kRouter = R"PHP(<?php
header('Content-Type: text/html; charset=gbk');
readfile(__DIR__ . '/page.html');
)PHP";

const std::string kPage = "<html>\r\n<body>\r\n<h1>\xCA\xD7\xD2\xB3</h1>\r\n</body>\r\n</html>\r\n";

std::string HeadlessPackage() {
    for (const auto& entry : std::filesystem::directory_iterator(VELOMARIS_PACKAGE_DIRECTORY)) {
        const std::string name = entry.path().filename();
        if (name.rfind("velomaris-headless_", 0) == 0 && entry.path().extension() == ".deb") {
            return entry.path();
        }
    }
    return "";
}

struct Finished {
    int status = -1;
    std::string output;
};

// Runs the program to its end (within the limit) with its stdout and stderr captured.
Finished RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, std::chrono::seconds limit) {
    ChildProcess::Options options;
    options.program = program;
    options.arguments = arguments;
    options.environment = environment;
    options.directory = "/";
    options.stdoutTo = ChildProcess::Sink::Pipe;
    options.stderrTo = ChildProcess::Sink::Pipe;
    ChildProcess child(options);
    child.WaitUntil([] { return false; }, limit);
    Finished run;
    run.status = child.Stop(SIGKILL, 1s);
    run.output = child.Output();
    return run;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PackageTest, TheUnpackedHeadlessProgramPublishesWithItsSettingsInTheConfigHome) {
    const std::string package = HeadlessPackage();
    ASSERT_FALSE(package.empty()) << "no velomaris-headless_*.deb in " VELOMARIS_PACKAGE_DIRECTORY;
    TempDir root;
    ASSERT_EQ(RunToEnd("/usr/bin/dpkg-deb", {"-x", package, root.Directory()}, {}, 60s).status, 0);
    const std::string program = root.File("usr/bin/velomaris-headless");
    const std::string passwordTool = root.File("usr/bin/velomaris-set-ftp-password");
    ASSERT_TRUE(std::filesystem::exists(root.File("usr/share/velomaris/checkweb.html")));

    const Finished version = RunToEnd(program, {"--version"}, {}, 30s);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "velomaris-headless " VELOMARIS_VERSION "\n");

    // A fresh home, no XDG_CONFIG_HOME (empty counts as unset), no --config.
    TempDir home;
    const std::vector<std::string> environment = {"HOME=" + home.Directory(), "XDG_CONFIG_HOME="};
    const std::string config = home.File(".config/velomaris/");

    // --help names the directory an installed program uses.
    const Finished help = RunToEnd(program, {"--help"}, environment, 30s);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(
        help.output.find("Files: installed program: setfile.ini, the page files and "
                         "velomaris.log are kept in " +
                         config + ", the templates come from " + root.File("usr/share/velomaris/")),
        std::string::npos)
        << help.output;
    EXPECT_FALSE(std::filesystem::exists(home.File(".config"))) << "--help made a directory";

    // Without settings a single conversion is refused; the private directory is there after.
    const Finished unset = RunToEnd(program, {"--once"}, environment, 30s);
    EXPECT_EQ(unset.status, 2);
    EXPECT_NE(unset.output.find("no settings file " + config + "setfile.ini"), std::string::npos)
        << unset.output;
    EXPECT_EQ(ModeOf(config), 0700u);

    FtpServerFixture ftp;
    std::filesystem::create_directory(ftp.Home() + "www");
    PhpServerFixture site(kRouter);
    site.Root().Write("page.html", kPage);

    const std::string settingsFile = config + "setfile.ini";
    const TProfileFile settings(settingsFile);
    const std::string ftpSection = Utf8ToGbk("FTP参数");
    settings.WriteString(ftpSection, "ftpaddr", "127.0.0.1:" + std::to_string(ftp.Port()));
    settings.WriteString(ftpSection, "ftpuser", ftp.User());
    settings.WriteString(ftpSection, "ftpdir", "www");
    settings.WriteString(Utf8ToGbk("WEB参数"), "webmain", site.Url("/index.php"));
    settings.WriteString(Utf8ToGbk("WEB参数"), "webfile", "index");
    // The password as the packaged tool stores it.
    const std::string store = "'" + passwordTool + "' '" + settingsFile + "'";
    FILE* tool = ::popen(store.c_str(), "w");
    ASSERT_NE(tool, nullptr);
    std::fputs((ftp.Password() + "\n").c_str(), tool);
    const int toolStatus = ::pclose(tool);
    ASSERT_TRUE(WIFEXITED(toolStatus) && WEXITSTATUS(toolStatus) == 0);

    const Finished once = RunToEnd(program, {"--once"}, environment, 120s);
    EXPECT_EQ(once.status, 0) << once.output;
    EXPECT_EQ(ReadBytes(ftp.Home() + "www/index.html"), kPage);
    // The templates were found: no missing-files box.
    EXPECT_EQ(once.output.find("(error)"), std::string::npos) << once.output;
    // Page file and log beside the settings; the first line of the log names the directories.
    EXPECT_EQ(ReadBytes(config + "index.html"), kPage);
    const std::string log = ReadBytes(config + "velomaris.log");
    const std::string firstLine = log.substr(0, log.find('\n'));
    EXPECT_NE(firstLine.find("Velomaris starts, settings file " + settingsFile +
                             " (installed program: setfile.ini, the page files and velomaris.log "
                             "are kept in " +
                             config + ", the templates come from " +
                             root.File("usr/share/velomaris/") + ")"),
              std::string::npos)
        << firstLine;
    // Nothing was written beside the program.
    std::vector<std::string> programFiles;
    for (const auto& entry : std::filesystem::directory_iterator(root.File("usr/bin"))) {
        programFiles.push_back(entry.path().filename());
    }
    std::sort(programFiles.begin(), programFiles.end());
    EXPECT_EQ(programFiles,
              (std::vector<std::string>{"velomaris-headless", "velomaris-set-ftp-password"}));
}

}  // namespace
}  // namespace velomaris
