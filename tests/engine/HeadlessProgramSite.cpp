/*
 * Prepares the installed program for the end-to-end tests. It copies the built program and its two
 * templates into a directory, writes setfile.ini through the program's own profile writer, and
 * stores the FTP password with the separate helper program. It then builds the options that start
 * the program as a child process. LocalServers puts the FTP and PHP servers on one loopback
 * address and derives settings that point the program at both. A test creates the installation,
 * writes settings, stores the password when the settings left it out, then runs the program.
 */
#include "tests/engine/HeadlessProgramSite.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "platform/Text.h"
#include "settings/PasswordCodec.h"
#include "settings/ProfileFile.h"
#include "tests/support/TextCount.h"

namespace velomaris {

namespace {

// Picks the section by key name, in UTF-8 for the caller to convert. For example, "ftpsafe" goes
// to the FTP section, "diffignore" to WEB, and "diff" to the start-up items, while "difftime"
// matches no prefix or exact name and falls to the last section.
std::string SectionOf(const std::string& key) {
    if (key.rfind("ftp", 0) == 0) {
        return "FTP参数";
    }
    if (key.rfind("web", 0) == 0 || key == "diffignore") {
        return "WEB参数";
    }
    return key == "diff" || key == "time" ? "软件启动项" : "启动设置";
}

}  // namespace

void WriteSiteSettings(const std::string& path, const SiteSettings& settings) {
    // Written through the program's own profile writer in a scratch directory, then copied into
    // place, since the writer names files in GBK and the place may be one GBK cannot name.
    TempDir scratch;
    const TProfileFile file(scratch.File("setfile.ini"));
    const std::string ftpSection = Utf8ToGbk("FTP参数");
    file.WriteString(ftpSection, "ftpaddr", settings.ftpaddr);
    file.WriteString(ftpSection, "ftpuser", settings.ftpuser);
    // With no password the key is left out entirely, so StorePassword can write it afterwards.
    if (settings.ftppass) {
        file.WriteString(ftpSection, "ftppass", EncodePassword(*settings.ftppass));
    }
    file.WriteString(ftpSection, "ftpdir", settings.ftpdir);
    file.WriteString(Utf8ToGbk("WEB参数"), "webmain", settings.webmain);
    file.WriteString(Utf8ToGbk("WEB参数"), "webfile", "index");
    for (const auto& [key, value] : settings.more) {
        file.WriteString(Utf8ToGbk(SectionOf(key)), key, value);
    }
    std::filesystem::copy_file(scratch.File("setfile.ini"), path,
                               std::filesystem::copy_options::overwrite_existing);
}

int StorePassword(const std::string& file, const std::string& password) {
    // The helper and file paths are single-quoted for the shell, and the helper's error output is
    // discarded.
    const std::string command =
        std::string("'") + VELOMARIS_SET_PASSWORD_PATH + "' '" + file + "' 2>/dev/null";
    FILE* helper = ::popen(command.c_str(), "w");
    if (helper == nullptr) {
        return -1;
    }
    // The password goes on standard input, ended by a newline, rather than on the command line.
    std::fputs((password + "\n").c_str(), helper);
    const int status = ::pclose(helper);
    // Gives the helper's own exit code when it exited normally (for example 1 for text that is not
    // UTF-8), and -1 when popen failed or the helper was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CopyHeadlessProgram(const std::string& directory) {
    // VELOMARIS_HEADLESS_PATH names the built program; the templates are beside it.
    const std::string beside = std::filesystem::path(VELOMARIS_HEADLESS_PATH).parent_path();
    std::filesystem::create_directories(directory);
    // Without an overwrite option copy_file throws when the target exists, so the directory must
    // not already hold a copy of the program.
    std::filesystem::copy_file(VELOMARIS_HEADLESS_PATH, directory + "velomaris-headless");
    for (const char* name : {"checkweb.html", "checkweb2.html"}) {
        std::filesystem::copy_file(beside + "/" + name, directory + name);
    }
    return directory + "velomaris-headless";
}

// own_ is declared before directory_, so the temporary directory exists before its Path() is read.
HeadlessInstallation::HeadlessInstallation()
    : own_(std::make_unique<TempDir>()),
      directory_(own_->Path()),
      program_(CopyHeadlessProgram(directory_)) {}

// own_ stays null here, so nothing removes the directory.
HeadlessInstallation::HeadlessInstallation(const std::string& directory)
    : directory_(directory), program_(CopyHeadlessProgram(directory_)) {}

void HeadlessInstallation::WriteSettings(const SiteSettings& settings) const {
    WriteSiteSettings(File("setfile.ini"), settings);
}

ChildProcess::Options HeadlessInstallation::Run(std::vector<std::string> arguments,
                                                std::vector<std::string> environment) const {
    ChildProcess::Options options;
    options.program = program_;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    options.stderrTo = ChildProcess::Sink::Pipe;
    return options;
}

int RunToEnd(ChildProcess::Options options, std::string& output, std::chrono::milliseconds limit) {
    options.stdoutTo = ChildProcess::Sink::Pipe;
    options.stderrTo = ChildProcess::Sink::Pipe;
    ChildProcess child(options);
    // The predicate never holds, so the wait ends only on the limit or on its own. SIGKILL then
    // ends a child that outlived it.
    child.WaitUntil([] { return false; }, limit);
    const int status = child.Stop(SIGKILL, std::chrono::seconds(1));
    output = child.Output();
    return status;
}

bool WaitForOccurrences(ChildProcess& program, const std::string& text, std::size_t count,
                        std::chrono::milliseconds limit) {
    return program.WaitUntil([&] { return CountOccurrences(program.Output(), text) >= count; },
                             limit);
}

LocalServers::LocalServers(const std::string& router, int idleSeconds, const std::string& loopback)
    : ftp(idleSeconds, loopback),
      site(router, 1, loopback == "::1" ? "[::1]" : loopback),
      ftpHost_(loopback == "::1" ? "[::1]" : loopback) {
    // www is the remote directory that ftpdir defaults to, so uploads land here.
    std::filesystem::create_directory(ftp.Home() + "www");
}

SiteSettings LocalServers::Settings(SettingsKeys more) const {
    return SiteSettings{.ftpaddr = ftpHost_ + ":" + std::to_string(ftp.Port()),
                        .ftpuser = ftp.User(),
                        .ftppass = ftp.Password(),
                        .webmain = site.Url("/index.php"),
                        .more = std::move(more)};
}

}  // namespace velomaris
