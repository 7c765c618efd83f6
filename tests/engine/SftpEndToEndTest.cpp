// The real velomaris-headless --once with ftpaddr=sftp://127.0.0.1:PORT: the page of a PHP
// server on 127.0.0.1 goes to Debian's OpenSSH server, logged in with the key file of ftpkey,
// the server's key pinned by ftphostkey, and uploaded safely (ftpsafe=1).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/engine/HeadlessProgramSite.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SshServerFixture.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using testing::ReadBytes;

TEST(SftpEndToEndTest, OncePublishesThePageToOpenSsh) {
    std::unique_ptr<SshServerFixture> sshd;
    try {
        // Any exception from starting the SSH server turns into a skip instead of a failure, so
        // hosts without a usable sshd still pass the suite.
        sshd = std::make_unique<SshServerFixture>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "sshd cannot start here, so the SFTP end-to-end test does not run: "
                     << e.what();
    }
    PhpServerFixture site("<?php echo '<html><body>over sftp</body></html>';");
    ::mkdir(sshd->Dir().File("site").c_str(), 0755);

    // Each row pins a host key fingerprint and expects an exit status of the single run and a text
    // in its log.
    struct Row {
        const char* what;
        std::string hostKey;
        int status;
        const char* logged;
    };
    // The server's own fingerprint must let the key-file login through with status 0; a
    // fingerprint of an unrelated key must make the login refuse the host and end the run with
    // status 1.
    const Row rows[] = {
        {"pinned key", sshd->HostKeyFingerprint(), 0, "logged in by key file"},
        {"another key pinned", SshKeyFingerprint(sshd->Dir().File("other_host_key.pub")), 1,
         "SFTP login failed: EIdSFTPHostKeyRefused: The host key of 127.0.0.1:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Removed first, so the refused row cannot see the file the pinned row uploaded.
        std::filesystem::remove(sshd->Dir().File("site/index.html"));
        // A fresh empty home for each row, so nothing one run writes there reaches the next.
        TempDir home;
        HeadlessInstallation installed;
        // The password is empty, so the login can succeed only through the key file named by
        // ftpkey.
        installed.WriteSettings({.ftpaddr = "sftp://127.0.0.1:" + std::to_string(sshd->Port()),
                                 .ftpuser = CurrentUserName(),
                                 .ftppass = "",
                                 .ftpdir = sshd->Dir().File("site"),
                                 .webmain = site.Url("/index.php"),
                                 .more = {{"ftphostkey", row.hostKey},
                                          {"ftpkey", sshd->Dir().File("client_key")},
                                          {"ftpsafe", "1"}}});
        // No agent and no known_hosts of the developer's take part.
        std::string output;
        EXPECT_EQ(
            RunToEnd(installed.Run({"--once"}, {"SSH_AUTH_SOCK=", "HOME=" + home.Directory()}),
                     output),
            row.status)
            << output;
        const std::string log = ReadBytes(installed.File("velomaris.log"));
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        // Only a successful run checks the uploaded bytes and the logged user and address.
        if (row.status == 0) {
            EXPECT_EQ(ReadBytes(sshd->Dir().File("site/index.html")),
                      "<html><body>over sftp</body></html>");
            EXPECT_NE(log.find("SFTP login: " + CurrentUserName() +
                               " at 127.0.0.1:" + std::to_string(sshd->Port())),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("single conversion done"), std::string::npos) << log;
        } else {
            // A refused host key must stop the run before any upload reaches the site directory.
            EXPECT_FALSE(std::filesystem::exists(sshd->Dir().File("site/index.html")));
        }
    }
}

}  // namespace
}  // namespace velomaris
