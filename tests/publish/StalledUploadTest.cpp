// An upload whose server stops reading the file: the send ends after the read limit, and the
// pipeline handles it as any failed upload, with a new login and one more attempt, which works.
// A scripted FTP server on loopback plays both sessions; the read limit is shortened for the
// test, the rest is the program's own target and pipeline.
#include <gtest/gtest.h>

#include <chrono>

#include "http/IdHTTP.h"
#include "net/IdFTP.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "publish/FtpUploadTarget.h"
#include "publish/PagePublisher.h"
#include "tests/net/FtpScripts.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;

// USER, PASS, TYPE, SYST and CWD of the target's login.
void ScriptSession(ScriptedPeer& peer) {
    peer.Accept().Send("220 ready\r\n");
    ScriptLogin(peer);
    peer.ExpectLine("CWD site").Send("250 CWD command successful\r\n");
}

TEST(StalledUploadTest, TheUploadFailsWithinTheReadLimitAndTheNextAttemptAfterANewLoginWorks) {
    // Far more than the socket buffers of both ends hold on loopback.
    const std::string page = testing::PatternBytes(16 * 1024 * 1024);
    TempDir dir;
    dir.Write("index.html", page);
    VirtualClock clock;
    ScopedLogFile log(dir.File("test.log"), &clock);

    ScriptedPeer peer;
    peer.StepTimeout = 10s;
    ScriptSession(peer);  // connection 0
    // Connection 1: the data connection nobody reads.
    ScriptDataConnectionOpened(peer, "STOR index.html");
    ScriptSession(peer);  // connection 2, once the client gives up the first upload
    ScriptActiveUpload(peer, "STOR index.html", "226 Transfer complete.\r\n", 2);
    peer.Start();

    TIdFTP ftp;
    TFtpUploadTarget target(ftp);
    TFtpLogin login;
    login.address = "127.0.0.1:" + std::to_string(peer.Port());
    login.user = "anna";
    login.password = "secret";
    login.directory = "site";
    target.SetLogin(login);
    ftp.SetReadTimeout(500);  // instead of the 60 s of the program
    TIdHTTP http;
    TPagePublisher publisher(http, target, clock);
    publisher.SetSource(
        {"http://127.0.0.1:1/page.php", "index", dir.Path(), dir.File("newweb.html")});
    publisher.LogIn();

    const auto start = std::chrono::steady_clock::now();
    publisher.Upload();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 5s);
    ASSERT_TRUE(peer.Finish());
    EXPECT_TRUE(peer.Received(3) == page);
    const std::string logText = dir.Read("test.log");
    EXPECT_EQ(CountOccurrences(logText, "failed: EIdWriteTimeout: Write Timeout"), 1u) << logText;
    EXPECT_EQ(CountOccurrences(logText, "FTP: logging in again"), 1u) << logText;
    EXPECT_EQ(CountOccurrences(logText, "uploaded 16777216 bytes to site/index.html"), 1u)
        << logText;
}

}  // namespace
}  // namespace velomaris
