// The real velomaris-headless as a site owner installs and runs it: the program and its two
// error-page templates copied into a directory of its own, a setfile.ini that points it at a
// page and an FTP (FTPS, SFTP) server on loopback, and the program started as a child process.
// The local PHP site and FTP server most of these tests publish from and to are here as well.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/PhpServerFixture.h"
#include "tests/support/TempDir.h"

namespace velomaris {

// A router that serves page.html of the document root as it stands.
inline constexpr const char* kServePageHtml = R"PHP(<?php
readfile(__DIR__ . '/page.html');
)PHP";

// Keys of setfile.ini beyond the server and the page, each written into its section by its
// name: ftp* into "FTP参数", web* and diffignore into "WEB参数", diff and time (the start-up
// items) into "软件启动项", all others (difftime, timingtime) into "启动设置".
using SettingsKeys = std::vector<std::pair<std::string, std::string>>;

// What a setfile.ini holds for one site. webfile is always "index".
struct SiteSettings {
    std::string ftpaddr;  // "127.0.0.1:PORT", "[::1]:PORT", "sftp://127.0.0.1:PORT"
    std::string ftpuser;
    // In clear text, stored encoded; none: the test stores it itself (with the helper).
    std::optional<std::string> ftppass;
    std::string ftpdir = "www";
    std::string webmain;
    SettingsKeys more;
};

// Writes the settings file at path (a path as the system names it, which GBK may not hold),
// replacing any that is there.
void WriteSiteSettings(const std::string& path, const SiteSettings& settings);

// Runs velomaris-set-ftp-password on the settings file with the password (UTF-8) on its
// standard input, as a site owner stores it; returns its exit status.
int StorePassword(const std::string& file, const std::string& password);

// Copies the program and its templates into directory (with a trailing "/", created when
// missing, any name the system allows); returns the copied program's path.
std::string CopyHeadlessProgram(const std::string& directory);

// A copied program with its settings file beside it.
class HeadlessInstallation {
public:
    // In a fresh temporary directory, removed at the end.
    HeadlessInstallation();
    // In directory (as for CopyHeadlessProgram), which the caller removes.
    explicit HeadlessInstallation(const std::string& directory);

    const std::string& Program() const { return program_; }
    // A file beside the program: setfile.ini, velomaris.log, newweb.html.
    std::string File(const std::string& name) const { return directory_ + name; }
    // Writes setfile.ini beside the program.
    void WriteSettings(const SiteSettings& settings) const;
    // How to start the program: with the arguments and the environment additions, its
    // standard error (its boxes and its log) read into Output().
    ChildProcess::Options Run(std::vector<std::string> arguments = {},
                              std::vector<std::string> environment = {}) const;

private:
    std::unique_ptr<TempDir> own_;
    std::string directory_;
    std::string program_;
};

// Runs a program to its end, standard output and error read into output; kills it when the
// limit is up first. Returns its exit status (-1 when it did not exit).
int RunToEnd(ChildProcess::Options options, std::string& output,
             std::chrono::milliseconds limit = std::chrono::seconds(60));

// Waits until the program's output holds the text at least count times.
bool WaitForOccurrences(ChildProcess& program, const std::string& text, std::size_t count,
                        std::chrono::milliseconds limit);

// The two servers a site owner's program talks to: pyftpdlib with the remote directory www,
// and PHP's server running the router, both on one loopback address ("127.0.0.1" or "::1").
// idleSeconds > 0: the FTP server drops idle control connections after that long.
class LocalServers {
public:
    explicit LocalServers(const std::string& router, int idleSeconds = 0,
                          const std::string& loopback = "127.0.0.1");

    // Writes page.html into the site's document root.
    void ServePage(const std::string& bytes) const { site.Root().Write("page.html", bytes); }
    // Where an upload of the page lands: www/index.html in the FTP server's home.
    std::string Uploaded() const { return ftp.Home() + "www/index.html"; }
    // Settings for the program that publish the site's /index.php to www on the FTP server.
    SiteSettings Settings(SettingsKeys more = {}) const;

    FtpServerFixture ftp;
    PhpServerFixture site;

private:
    std::string ftpHost_;
};

}  // namespace velomaris
