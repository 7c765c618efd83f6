// The FTP client against a real server (Debian's pyftpdlib on a loopback port).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "net/IdFTP.h"
#include "platform/Log.h"
#include "platform/Stream.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using testing::RandomBytes;

// Tests against a live server fixture. SetUp points the client at the fixture's loopback port and
// credentials and creates a site directory under the server's home for uploads.
class FtpServerTest : public ::testing::Test {
protected:
    // Home() is joined to names without a separator, here and in ReadStored.
    void SetUp() override {
        ::mkdir((server.Home() + "site").c_str(), 0755);
        ftp.SetHost("127.0.0.1");
        ftp.SetPort(server.Port());
        ftp.SetUsername(server.User());
        ftp.SetPassword(server.Password());
    }
    // Uploads every file of the table in the current mode and compares what the server
    // stored, byte for byte.
    void UploadAndCompare() {
        // The three bodies are 1 MiB of random bytes from seed 42, an empty file, and a mix of CR,
        // LF and NUL bytes. Any line-end translation would change that last one, so it must be
        // stored untouched.
        struct Row {
            const char* name;
            std::string bytes;
        } rows[] = {
            {"random.bin", RandomBytes(1024 * 1024, 42)},
            {"empty.html", ""},
            {"line ends.html", std::string("\r\n\n\r\0\r\0\n\0\0\r\r\n\n", 14) + "end\r\n"},
        };
        ftp.ConnectAndLogin(true, -1);
        ftp.ChangeDirectory("site");
        for (const Row& row : rows) {
            local.Write(row.name, row.bytes);
            ftp.StoreFile(local.File(row.name), row.name, false);
            std::string stored;
            // An ASSERT in a void helper returns from the helper only: the remaining rows are
            // skipped, and so is CloseConnection.
            ASSERT_NO_THROW(stored = ReadStored(row.name)) << row.name;
            EXPECT_EQ(stored.size(), row.bytes.size()) << row.name;
            // EXPECT_TRUE on == keeps a failure from printing both byte strings, which can run to
            // 1 MiB.
            EXPECT_TRUE(stored == row.bytes) << row.name << ": the stored bytes differ";
        }
        // Closing the connection lets UploadAndCompare run again on the same client, as
        // IPv4KeepsPortAndPasv does.
        ftp.CloseConnection();
    }
    std::string ReadStored(const std::string& name) {
        return ReadWholeFile(server.Home() + "site/" + name);
    }

    FtpServerFixture server;
    TIdFTP ftp;
    TempDir local;
};

// With no SetPassive call, the uploads use active data connections.
TEST_F(FtpServerTest, LogsInAndUploadsOverActiveDataConnections) {
    UploadAndCompare();
    EXPECT_EQ(ftp.ServerSystem(), "UNIX Type: L8");
    EXPECT_EQ(ftp.LoginReply().NumericCode(), 230);
    EXPECT_EQ(ftp.WelcomeReply().NumericCode(), 220);
}

TEST_F(FtpServerTest, UploadsOverPassiveDataConnections) {
    ftp.SetPassive(true);
    UploadAndCompare();
}

// The second, shorter upload must replace the file; reading back "short" shows that no tail of the
// longer first version survives.
TEST_F(FtpServerTest, ReplacesAnExistingFile) {
    ftp.ConnectAndLogin(true, -1);
    ftp.ChangeDirectory("/site");
    local.Write("index.html", "a much longer first version of the page");
    ftp.StoreFile(local.File("index.html"), "index.html", false);
    local.Write("index.html", "short");
    ftp.StoreFile(local.File("index.html"), "index.html", false);
    EXPECT_EQ(ReadStored("index.html"), "short");
}

// A real server refuses the wrong password with 530, and the client ends up disconnected.
TEST_F(FtpServerTest, AWrongPasswordIsRefusedWith530) {
    ftp.SetPassword("wrong");
    try {
        ftp.ConnectAndLogin(true, -1);
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 530);
    }
    EXPECT_FALSE(ftp.IsConnected());
}

TEST_F(FtpServerTest, AMissingDirectoryGivesTheCwdError) {
    ftp.ConnectAndLogin(true, -1);
    try {
        ftp.ChangeDirectory("/no such dir");
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
        EXPECT_NE(e.Message().find("No such file or directory"), std::string::npos) << e.Message();
    }
    ftp.ChangeDirectory("/site");  // still logged in
}

// IPv6: the control connection on ::1 moves its data connections to EPRT and EPSV (RFC 2428),
// which can carry an IPv6 address where PORT and PASV cannot.
TEST(FtpIPv6Test, UploadsActiveAndPassiveOverIPv6WithEprtAndEpsv) {
    // The bare "::1" is tried in active mode and the bracketed "[::1]" in passive mode. Each
    // expected command is a prefix of the line sent, since the active port is chosen for each
    // upload.
    struct Row {
        const char* host;
        bool passive;
        const char* command;
    };
    const Row rows[] = {
        {"::1", false, "EPRT |2|::1|"},
        {"[::1]", true, "EPSV"},
    };
    for (const Row& row : rows) {
        // Each row gets its own server, bound to ::1.
        FtpServerFixture server(0, "::1");
        TempDir local;
        TIdFTP ftp;
        ftp.SetHost(row.host);
        ftp.SetPort(server.Port());
        ftp.SetUsername(server.User());
        ftp.SetPassword(server.Password());
        ftp.SetPassive(row.passive);
        // The same 300000 random bytes from seed 7 are uploaded twice, so a second data connection
        // must work on the same control connection.
        const std::string bytes = RandomBytes(300000, 7);
        local.Write("page.html", bytes);
        ftp.ConnectAndLogin(true, -1);
        ftp.StoreFile(local.File("page.html"), "page.html", false);
        ftp.StoreFile(local.File("page.html"), "again.html", false);
        ftp.CloseConnection();
        // There is no CWD here, so the files land directly in the server's home.
        EXPECT_TRUE(ReadWholeFile(server.Home() + "page.html") == bytes) << row.host;
        EXPECT_TRUE(ReadWholeFile(server.Home() + "again.html") == bytes) << row.host;
        const std::string transcript = server.Transcript();
        EXPECT_NE(transcript.find(row.command), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find("PORT "), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find("PASV"), std::string::npos) << transcript;
    }
}

// Two rounds run on one server, active and then passive, so the one transcript must hold both PORT
// and PASV and neither extended command.
TEST_F(FtpServerTest, IPv4KeepsPortAndPasv) {
    UploadAndCompare();
    ftp.SetPassive(true);
    UploadAndCompare();
    const std::string transcript = server.Transcript();
    // The loopback address appears as four comma-separated bytes, and the port bytes follow the
    // last comma.
    EXPECT_NE(transcript.find("PORT 127,0,0,1,"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("PASV"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("EPRT"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("EPSV"), std::string::npos) << transcript;
}

// A UTF-8 server (pyftpdlib decodes every command as UTF-8) knows a Chinese directory only by
// its UTF-8 name.
TEST_F(FtpServerTest, Utf8NamesReachAUtf8ServerAndGbkOnesAreRefusedWithAHint) {
    // Without UTF-8 the GBK name goes out as is and the server refuses it. The client then logs a
    // hint that the server announces UTF8 in FEAT and names the ftputf8=1 setting. After
    // SetUseUTF8(true) the client sends OPTS UTF8 ON, and the CWD and STOR reach the directory
    // that exists only under its UTF-8 name.
    const std::string gbkDirectory = "\xD0\xC2\xCE\xC5";  // the GBK bytes of 新闻
    const std::string utf8Directory = "\xE6\x96\xB0\xE9\x97\xBB";
    const std::string gbkPage = "\xCA\xD7\xD2\xB3.html";  // 首页.html
    ::mkdir((server.Home() + utf8Directory).c_str(), 0755);
    // The directory above is created only under its UTF-8 name, so the first CWD has nothing to
    // match.
    local.Write("page.html", "utf-8 page");

    TempDir logDir;
    {
        const ScopedLogFile log(logDir.File("velomaris.log"), nullptr);
        ftp.ConnectAndLogin(true, -1);
        EXPECT_THROW(ftp.ChangeDirectory(gbkDirectory), EIdProtocolReplyError);
        ftp.CloseConnection();
    }
    // The log is read only after the block, when the ScopedLogFile has gone out of scope.
    const std::string logText = logDir.Read("velomaris.log");
    EXPECT_NE(logText.find("announces UTF8 in FEAT"), std::string::npos) << logText;
    EXPECT_NE(logText.find("ftputf8=1"), std::string::npos) << logText;

    ftp.SetUseUTF8(true);
    ftp.ConnectAndLogin(true, -1);
    ftp.ChangeDirectory(gbkDirectory);
    ftp.StoreFile(local.File("page.html"), gbkPage, false);
    ftp.CloseConnection();
    // The server stored the UTF-8 names; the test reads them by their GBK names, as the
    // program's own file functions take them.
    EXPECT_EQ(ReadWholeFile(server.Home() + gbkDirectory + "/" + gbkPage), "utf-8 page");
    EXPECT_NE(server.Transcript().find("OPTS UTF8 ON"), std::string::npos);
}

// A refused ASCII name gets no UTF-8 hint: the log either was never written or does not mention
// UTF8, and no FEAT was sent to ask.
TEST_F(FtpServerTest, AnAsciiDirectoryRefusedGivesNoUtf8Hint) {
    TempDir logDir;
    {
        const ScopedLogFile log(logDir.File("velomaris.log"), nullptr);
        ftp.ConnectAndLogin(true, -1);
        EXPECT_THROW(ftp.ChangeDirectory("missing"), EIdProtocolReplyError);
        ftp.CloseConnection();
    }
    struct stat st {};
    // stat reports whether the log file was created at all; a missing file counts as a log without
    // the hint.
    const bool logged = ::stat(logDir.File("velomaris.log").c_str(), &st) == 0;
    EXPECT_TRUE(!logged || logDir.Read("velomaris.log").find("UTF8") == std::string::npos);
    EXPECT_EQ(server.Transcript().find("FEAT"), std::string::npos);
}

}  // namespace
}  // namespace velomaris
