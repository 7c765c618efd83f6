// The real velomaris-headless --once with ftpaddr=sftp://127.0.0.1:PORT: the page of a PHP
// server on 127.0.0.1 goes to Debian's OpenSSH server, logged in with the key file of ftpkey,
// the server's key pinned by ftphostkey, and uploaded safely (ftpsafe=1).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Text.h"
#include "settings/PasswordCodec.h"
#include "settings/ProfileFile.h"
#include "tests/engine/HeadlessProgramCopy.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PhpServerFixture.h"
#include "tests/support/SshServerFixture.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;

TEST(SftpEndToEndTest, OncePublishesThePageToOpenSsh) {
    std::unique_ptr<SshServerFixture> sshd;
    try {
        sshd = std::make_unique<SshServerFixture>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "sshd cannot start here, so the SFTP end-to-end test does not run: "
                     << e.what();
    }
    PhpServerFixture site("<?php echo '<html><body>over sftp</body></html>';");
    ::mkdir(sshd->Dir().File("site").c_str(), 0755);

    struct Row {
        const char* what;
        std::string hostKey;
        int status;
        const char* logged;
    };
    const Row rows[] = {
        {"pinned key", sshd->HostKeyFingerprint(), 0, "logged in by key file"},
        {"another key pinned", SshKeyFingerprint(sshd->Dir().File("other_host_key.pub")), 1,
         "SFTP login failed: EIdSFTPHostKeyRefused: The host key of 127.0.0.1:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(sshd->Dir().File("site/index.html"));
        TempDir dir;
        TempDir home;
        CopyHeadlessProgram(dir);
        const TProfileFile settings(dir.File("setfile.ini"));
        const std::string ftpSection = Utf8ToGbk("FTP参数");
        settings.WriteString(ftpSection, "ftpaddr",
                             "sftp://127.0.0.1:" + std::to_string(sshd->Port()));
        settings.WriteString(ftpSection, "ftpuser", CurrentUserName());
        settings.WriteString(ftpSection, "ftppass", EncodePassword(""));
        settings.WriteString(ftpSection, "ftpdir", sshd->Dir().File("site"));
        settings.WriteString(ftpSection, "ftphostkey", row.hostKey);
        settings.WriteString(ftpSection, "ftpkey", sshd->Dir().File("client_key"));
        settings.WriteString(ftpSection, "ftpsafe", "1");
        settings.WriteString(Utf8ToGbk("WEB参数"), "webmain", site.Url("/index.php"));
        settings.WriteString(Utf8ToGbk("WEB参数"), "webfile", "index");

        ChildProcess::Options options;
        options.program = dir.File("velomaris-headless");
        options.arguments = {"--once"};
        // No agent and no known_hosts of the developer's take part.
        options.environment = {"SSH_AUTH_SOCK=", "HOME=" + home.Directory()};
        options.stdoutTo = ChildProcess::Sink::Pipe;
        options.stderrTo = ChildProcess::Sink::Pipe;
        ChildProcess program(options);
        program.WaitUntil([] { return false; }, 60s);
        EXPECT_EQ(program.Stop(SIGKILL, 1s), row.status) << program.Output();
        const std::string log = ReadBytes(dir.File("velomaris.log"));
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        if (row.status == 0) {
            EXPECT_EQ(ReadBytes(sshd->Dir().File("site/index.html")),
                      "<html><body>over sftp</body></html>");
            EXPECT_NE(log.find("SFTP login: " + CurrentUserName() +
                               " at 127.0.0.1:" + std::to_string(sshd->Port())),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("single conversion done"), std::string::npos) << log;
        } else {
            EXPECT_FALSE(std::filesystem::exists(sshd->Dir().File("site/index.html")));
        }
    }
}

}  // namespace
}  // namespace velomaris
