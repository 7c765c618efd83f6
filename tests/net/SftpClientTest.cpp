// The SFTP client against Debian's OpenSSH server, started by the test on a free loopback port
// with its own host key and an authorized key made for the test's own user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "net/IdSFTP.h"
#include "net/IdWait.h"
#include "platform/Stream.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/SshServerFixture.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::RandomBytes;

// sshd, or why it cannot run here.
struct SshServer {
    // Startup failure is caught here so that each test can skip with the reason instead of
    // failing. `why` keeps the exception text and `server` stays null.
    SshServer() {
        try {
            server = std::make_unique<SshServerFixture>();
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    // Port, Dir and KnownHostsLine all dereference `server`, so they may only be called once
    // Started is true.
    bool Started() const { return server != nullptr; }
    const std::string& Why() const { return why; }
    int Port() const { return server->Port(); }
    const TempDir& Dir() const { return server->Dir(); }
    std::string User() const { return CurrentUserName(); }
    // Static so that a fingerprint can be taken from any public key file the fixture wrote, such
    // as the other host key used for the refusal rows.
    static std::string Fingerprint(const std::string& publicKey) {
        return SshKeyFingerprint(publicKey);
    }
    std::string KnownHostsLine(const std::string& publicKey) const {
        return server->KnownHostsLine(publicKey);
    }

    std::unique_ptr<SshServerFixture> server;
    std::string why;
};

class SftpClientTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, so nothing below dereferences a server that did not start.
    // The mkdir result is ignored, so a `site` directory that already exists is fine. The defaults
    // pin the real host key, so a test logs in with no known_hosts file unless it sets one.
    void SetUp() override {
        if (!server.Started()) {
            GTEST_SKIP() << "sshd cannot start here, so the SFTP tests do not run: "
                         << server.Why();
        }
        ::mkdir(server.Dir().File("site").c_str(), 0755);
        sftp.Host = "127.0.0.1";
        sftp.Port = server.Port();
        sftp.Username = server.User();
        sftp.KeyFile = server.Dir().File("client_key");
        sftp.UseAgent = false;
        sftp.HostKeyPin = SshServer::Fingerprint(server.Dir().File("host_key.pub"));
        sftp.ReadTimeout = 20000;
        sftp.LoginTimeout = 60000;
    }

    // Declared first, so the server is built before the client and outlives it on destruction.
    SshServer server;
    TIdSFTP sftp;
    TempDir local;
};

TEST_F(SftpClientTest, HostKeysArePinnedOrKnownAndAnyOtherKeyIsRefused) {
    const std::string fingerprint = SshServer::Fingerprint(server.Dir().File("host_key.pub"));
    struct Row {
        const char* what;
        std::string pin;
        std::string knownHosts;
        const char* refusal;  // nullptr: accepted
    };
    // Only the two rows with a null refusal may log in. Each other row names a part of the refusal
    // text its message must contain.
    const Row rows[] = {
        {"pinned", fingerprint, "", nullptr},
        {"known", "", server.KnownHostsLine(server.Dir().File("host_key.pub")), nullptr},
        {"unknown", "", "", "is not known. To trust it, put "},
        {"changed", "", server.KnownHostsLine(server.Dir().File("other_host_key.pub")),
         "differs from the one in"},
        {"another pin", SshServer::Fingerprint(server.Dir().File("other_host_key.pub")), "",
         "is not the pinned one"},
    };
    for (const Row& row : rows) {
        // Written even when empty, so the unknown row sees an empty file rather than the previous
        // row's line.
        local.Write("known_hosts", row.knownHosts);
        sftp.HostKeyPin = row.pin;
        sftp.KnownHostsFile = local.File("known_hosts");
        if (row.refusal == nullptr) {
            EXPECT_NO_THROW(sftp.ConnectAndLogin()) << row.what;
            EXPECT_FALSE(sftp.ConnectionLost()) << row.what;
            EXPECT_EQ(sftp.HostKeyFingerprint(), fingerprint) << row.what;
            sftp.CloseConnection();
            continue;
        }
        try {
            sftp.ConnectAndLogin();
            ADD_FAILURE() << row.what << ": accepted";
        } catch (const EIdSFTPHostKeyRefused& e) {
            // Every refusal carries the key the server actually offered, both as a field and in
            // the message, whatever pin or file was set.
            EXPECT_EQ(e.Fingerprint(), fingerprint) << row.what;
            EXPECT_NE(e.Message().find(row.refusal), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(fingerprint), std::string::npos) << e.Message();
        }
        // A refused key leaves the client disconnected, which lets the next row connect again with
        // the same object.
        EXPECT_TRUE(sftp.ConnectionLost()) << row.what;
    }
}

TEST_F(SftpClientTest, AKeyFileLogsInAndPagesArriveByteForByteSafelyOrNot) {
    sftp.ConnectAndLogin();
    EXPECT_EQ(sftp.AuthenticationMethod(), "key file");
    sftp.ChangeDirectory(server.Dir().File("site"));
    struct Row {
        const char* name;
        std::string bytes;
        bool safe;
    };
    // index.html is written twice, first 32 MiB and then a few bytes, so the second store must
    // truncate the first. The empty page checks that a zero-byte store still creates the file.
    const Row rows[] = {
        {"index.html", RandomBytes(32 * 1024 * 1024, 3), false},
        {"index.html", "the second, shorter version", true},
        {"empty.html", "", true},
    };
    for (const Row& row : rows) {
        local.Write("page.html", row.bytes);
        sftp.StoreFile(local.File("page.html"), row.name, row.safe);
        // A boolean comparison keeps gtest from printing 32 MiB of bytes when the check fails.
        EXPECT_TRUE(ReadWholeFile(server.Dir().File("site/") + row.name) == row.bytes)
            << row.name << (row.safe ? " (safe)" : "");
    }
    // No temporary file is left behind.
    EXPECT_EQ(RunShellCommand("ls -A '" + server.Dir().File("site") + "'"),
              "empty.html\nindex.html\n");
}

TEST_F(SftpClientTest, AMissingDirectoryAndAStrangersKeyAreRefusedClearly) {
    sftp.ConnectAndLogin();
    EXPECT_THROW(sftp.ChangeDirectory(server.Dir().File("missing")), EIdSFTPNoSuchDirectory);
    sftp.CloseConnection();

    // The same object reconnects after CloseConnection. Only the key file differs from SetUp.
    sftp.KeyFile = server.Dir().File("stranger_key");
    try {
        sftp.ConnectAndLogin();
        FAIL() << "a key that is not authorized logged in";
    } catch (const EIdSFTPAuthenticationRefused& e) {
        // The refusal lists the methods the server offers.
        EXPECT_NE(e.Message().find("(it offers: publickey)"), std::string::npos) << e.Message();
    }
}

TEST(SftpStallTest, ATerminationRequestEndsAStalledHandshakeWithinThreeSeconds) {
    // The connection completes in the listen queue, but no banner ever arrives, so the handshake
    // waits with no reply.
    LoopbackSocket silent;  // accepts into its queue and never says a word
    silent.Listen(4);
    TIdSFTP sftp;
    sftp.Host = "127.0.0.1";
    sftp.Port = silent.Port();
    // The handshake never reaches a host key, so this pin is never compared. It only keeps the
    // client from needing a known_hosts file.
    sftp.HostKeyPin = "SHA256:none";
    sftp.UseAgent = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread terminator([] {
        std::this_thread::sleep_for(300ms);  // the handshake must be under way first
        RequestTermination();
    });
    EXPECT_THROW(sftp.ConnectAndLogin(), EIdTerminationRequested);
    terminator.join();
    // Withdrawn so the request does not end waits in later tests of the same process.
    WithdrawTerminationRequest();
    // Three seconds bounds how long a pending request may go unnoticed inside the handshake.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(sftp.ConnectionLost());
}

}  // namespace
}  // namespace velomaris
