// FTP uploads against a scripted server: active and passive data connections, final replies,
// and a control connection the server dropped while idle.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/IdFTP.h"
#include "platform/Stream.h"
#include "tests/net/FtpScripts.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;

// True when something listens on 127.0.0.1:port.
bool Listening(int port) {
    // A blocking connect to loopback succeeds only if a listener accepts on that port. The socket
    // is closed either way.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A scripted server logged in as anna, a client logged in to it, and a directory for files.
class FtpUploadTest : public LoggedInFtpTest {
protected:
    TempDir dir;
};

// The port goes out as two decimal bytes, high then low. Example: 3000 = 11*256 + 184 gives
// "11,184"; 256 gives "1,0"; 65535 gives "255,255".
TEST(FtpPortCommandTest, SplitsThePortIntoHighAndLowByte) {
    struct Row {
        const char* ip;
        int port;
        const char* line;
    } rows[] = {
        {"192.168.1.5", 3000, "PORT 192,168,1,5,11,184"},
        {"127.0.0.1", 255, "PORT 127,0,0,1,0,255"},
        {"127.0.0.1", 256, "PORT 127,0,0,1,1,0"},
        {"10.0.0.1", 65535, "PORT 10,0,0,1,255,255"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TIdFTP::FormatPortCommand(row.ip, row.port), row.line);
    }
}

// The six numbers are found with or without parentheses and surrounding text, and the port is
// p1*256 + p2; for example 4,1 gives 1025. Letters raise EConvertError. Five or seven numbers, or
// a byte over 255, raise EIdException.
TEST(FtpPassiveReplyTest, ParsesWithAndWithoutParentheses) {
    struct Row {
        const char* text;
        const char* address;
        int port;
    } rows[] = {
        {"Entering Passive Mode (127,0,0,1,4,1).", "127.0.0.1", 1025},
        {"  Entering Passive Mode (10,1,2,3,0,21)  ", "10.1.2.3", 21},
        {"Entering Passive Mode 192,168,0,9,255,255", "192.168.0.9", 65535},
        {"Passive 127,0,0,1,1,0", "127.0.0.1", 256},
    };
    for (const Row& row : rows) {
        auto [address, port] = TIdFTP::ParsePassiveReply(row.text);
        EXPECT_EQ(address, row.address) << row.text;
        EXPECT_EQ(port, row.port) << row.text;
    }
    EXPECT_THROW(TIdFTP::ParsePassiveReply("Passive (a,b,c,d,e,f)"), EConvertError);
    EXPECT_THROW(TIdFTP::ParsePassiveReply("Passive (1,2,3,4,5)"), EIdException);
    EXPECT_THROW(TIdFTP::ParsePassiveReply("Passive (1,2,3,4,5,6,7)"), EIdException);
    EXPECT_THROW(TIdFTP::ParsePassiveReply("Passive (1,2,3,4,256,0)"), EIdException)
        << "a byte over 255 must not wrap into another port";
}

// EPRT names the address family, 2 for the IPv6 addresses and 1 for the IPv4 one, between |
// delimiters with the port last. An EPSV reply carries only a port between delimiters, and any
// single character can serve as the delimiter: "(!!!1!)" uses ! and yields 1.
TEST(FtpExtendedCommandsTest, EprtNamesTheFamilyAndEpsvGivesOnlyAPort) {
    EXPECT_EQ(TIdFTP::FormatExtendedPortCommand("::1", 2121), "EPRT |2|::1|2121|");
    EXPECT_EQ(TIdFTP::FormatExtendedPortCommand("2001:db8::7", 65535),
              "EPRT |2|2001:db8::7|65535|");
    EXPECT_EQ(TIdFTP::FormatExtendedPortCommand("127.0.0.1", 1), "EPRT |1|127.0.0.1|1|");
    struct Row {
        const char* text;
        int port;
    };
    const Row good[] = {
        {"Entering Extended Passive Mode (|||6446|)", 6446},
        {"  Entering Extended Passive Mode (!!!1!)  ", 1},
        {"EPSV ok (|||65535|).", 65535},
    };
    for (const Row& row : good) {
        EXPECT_EQ(TIdFTP::ParseExtendedPassiveReply(row.text), row.port) << row.text;
    }
    // A port out of range, a missing one, mixed delimiters or an address field are refused:
    // the data connection always goes to the control connection's peer.
    for (const char* text :
         {"(|||0|)", "(|||65536|)", "(||||)", "(|||6446)", "(|!|6446|)", "(|2|::1|6446|)",
          "(|||+64|)", "(|||99999999999999999999|)", "Entering Extended Passive Mode", "(|||)"}) {
        // For example, "(|||6446)" lacks the closing delimiter, and "(|2|::1|6446|)" carries a
        // family and an address, so both raise.
        EXPECT_THROW(TIdFTP::ParseExtendedPassiveReply(text), EIdException) << text;
    }
}

TEST_F(FtpUploadTest, ActiveUploadSendsTheFileOverTheAnnouncedPort) {
    const std::string body = PatternBytes(200000);
    dir.Write("page.html", body);
    // The peer's second connection, index 1 in Received, is the data connection of this upload.
    ScriptActiveUpload(peer, "STOR my page.html");
    LogIn();
    // texts is cleared after login, so only the upload's two status texts remain to compare.
    ftp.texts.clear();
    ftp.StoreFile(dir.File("page.html"), "my page.html", false);
    EXPECT_EQ(ftp.texts, (std::vector<std::string>{"Starting FTP transfer", "Transfer complete"}));
    // The data connection is released once the transfer ends.
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    ASSERT_TRUE(peer.Finish());
    // Compared with ==, so a failure does not print 200000 bytes.
    EXPECT_TRUE(peer.Received(1) == body);
}

// A zero-length file still opens a data connection, so the peer counts two connections, and the
// data connection receives nothing.
TEST_F(FtpUploadTest, AnEmptyFileIsAcceptedAndNothingIsSent) {
    dir.Write("empty.html", "");
    ScriptActiveUpload(peer, "STOR empty.html");
    LogIn();
    ftp.StoreFile(dir.File("empty.html"), "empty.html", false);
    ASSERT_TRUE(peer.Finish());
    EXPECT_EQ(peer.ConnectionCount(), 2) << "the data connection was accepted";
    EXPECT_EQ(peer.Received(1), "");
}

// A 426 followed by 226 is reported as "Transfer aborted", yet the upload counts as a success.
TEST_F(FtpUploadTest, AbortedThenConfirmedCountsAsSuccess) {
    ScriptActiveUpload(peer, "STOR a.html",
                       "426 Connection closed; transfer aborted.\r\n226 ok\r\n");
    LogIn();
    TMemoryStream page("<html></html>");
    ftp.texts.clear();
    ftp.StoreStream(page, "a.html", false);
    EXPECT_EQ(ftp.texts.back(), "Transfer aborted");
    EXPECT_TRUE(peer.Finish());
}

// A 426 followed by 550 raises, with the second reply's code.
TEST_F(FtpUploadTest, AbortedThenRefusedRaises) {
    ScriptActiveUpload(peer, "STOR a.html", "426 aborted\r\n550 Disk trouble\r\n");
    LogIn();
    TMemoryStream page("<html></html>");
    try {
        ftp.StoreStream(page, "a.html", false);
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
    }
    EXPECT_TRUE(peer.Finish());
}

TEST_F(FtpUploadTest, ARefusedUploadKeepsTheControlConnectionInStep) {
    // The port is held in a shared_ptr so the lambda copied into the script and the test read the
    // same value.
    auto port = std::make_shared<int>(0);
    peer.ExpectLineMatching(R"(PORT 127,0,0,1,\d+,\d+)")
        .Do([port](ScriptedPeer& p) { *port = PortOfPortLine(p.LastLine()); })
        .Send("200 ok\r\n")
        .ExpectLine("STOR locked.html")
        .Send("550 locked.html: Permission denied\r\n")
        .ExpectLine("CWD /")
        .Send("250 ok\r\n");
    LogIn();
    TMemoryStream page("x");
    try {
        ftp.StoreStream(page, "locked.html", false);
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
        EXPECT_EQ(e.Message(), "locked.html: Permission denied\r\n");
    }
    // A refused upload still ends its status texts with "Transfer complete".
    EXPECT_EQ(ftp.texts.back(), "Transfer complete");
    ftp.ChangeDirectory("/");
    ASSERT_TRUE(peer.Finish());
    // The listener opened for PORT is closed even though the upload failed.
    EXPECT_FALSE(Listening(*port)) << "the listener was closed";
}

// One control connection plus one data connection per upload gives three connections.
TEST_F(FtpUploadTest, TwoUploadsUseOneControlConnectionAndTwoListeners) {
    auto first = ScriptActiveUpload(peer, "STOR one.html");
    auto second = ScriptActiveUpload(peer, "STOR two.html");
    LogIn();
    TMemoryStream one("first page");
    TMemoryStream two("second page");
    ftp.StoreStream(one, "one.html", false);
    ftp.StoreStream(two, "two.html", false);
    ASSERT_TRUE(peer.Finish());
    EXPECT_EQ(peer.ConnectionCount(), 3);
    EXPECT_EQ(peer.Received(1), "first page");
    EXPECT_EQ(peer.Received(2), "second page");
    EXPECT_NE(*first, *second) << "each upload listens on a port chosen anew";
}

// The append flag sends APPE. An empty remote name sends STOU with its trailing space and no name.
TEST_F(FtpUploadTest, OtherUploadCommands) {
    ScriptActiveUpload(peer, "APPE log.txt");
    ScriptActiveUpload(peer, "STOU ");
    LogIn();
    TMemoryStream a("more");
    TMemoryStream b("unique");
    ftp.StoreStream(a, "log.txt", true);
    ftp.StoreStream(b, "", false);
    ASSERT_TRUE(peer.Finish());
    EXPECT_EQ(peer.Received(1), "more");
    EXPECT_EQ(peer.Received(2), "unique");
}

// Opening the local file raises EFOpenError before any command is sent, so the next line the peer
// sees is CWD /.
TEST_F(FtpUploadTest, AMissingLocalFileFailsBeforeAnythingIsSent) {
    peer.ExpectLine("CWD /").Send("250 ok\r\n");
    LogIn();
    EXPECT_THROW(ftp.StoreFile(dir.File("missing.html"), "missing.html", false), EFOpenError);
    ftp.ChangeDirectory("/");
    EXPECT_TRUE(peer.Finish());
}

// The server closes the control connection right after login. The first upload raises
// EIdConnClosedGracefully and reports "Disconnected.".
TEST_F(FtpUploadTest, AnIdleConnectionDroppedWithoutReply) {
    peer.Close();
    CountingIOHandler handler;
    // The counting handler carries the connection, so its send and receive counts can be compared
    // across the second upload.
    ftp.SetIOHandler(&handler);
    LogIn();
    ASSERT_TRUE(peer.Finish());  // the server has gone
    TMemoryStream page("x");
    ftp.texts.clear();
    EXPECT_THROW(ftp.StoreStream(page, "a.html", false), EIdConnClosedGracefully);
    EXPECT_NE(std::find(ftp.texts.begin(), ftp.texts.end(), "Disconnected."), ftp.texts.end());
    // Released now: the next upload fails at once, at its first command.
    ftp.texts.clear();
    const int sends = handler.sends;
    const int receives = handler.receives;
    EXPECT_THROW(ftp.StoreStream(page, "a.html", false), EIdConnClosedGracefully);
    EXPECT_EQ(handler.sends, sends) << "nothing is written";
    EXPECT_EQ(handler.receives, receives) << "nothing is read";
    // The handler lives on the stack, so it is detached from the client before the test returns.
    ftp.SetIOHandler(nullptr);
    // Even the upload that sent nothing records both status texts.
    EXPECT_EQ(ftp.texts, (std::vector<std::string>{"Starting FTP transfer", "Transfer complete"}));
}

// The peer sends an unsolicited 421 right after login. The client takes it as the answer to PORT
// and raises with 421 and the reply text, and the socket stays open.
TEST_F(FtpUploadTest, ATimeOutNoticeIsTakenAsTheAnswerToPort) {
    peer.Send("421 Timeout (300 seconds): closing control connection.\r\n")
        .ExpectLineMatching("PORT .*");
    LogIn();
    TMemoryStream page("x");
    try {
        ftp.StoreStream(page, "a.html", false);
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 421);
        EXPECT_EQ(e.Message(), "Timeout (300 seconds): closing control connection.\r\n");
    }
    EXPECT_TRUE(ftp.IsConnected()) << "the socket stays open";
    EXPECT_TRUE(peer.Finish());
}

// After a 20 ms stall the peer resets the control connection, and the next upload raises
// EIdSocketError carrying 10054.
TEST_F(FtpUploadTest, AResetControlConnectionRaises10054) {
    peer.Stall(20ms).Reset();
    LogIn();
    ASSERT_TRUE(peer.Finish());
    TMemoryStream page("x");
    try {
        ftp.StoreStream(page, "a.html", false);
        FAIL();
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 10054);
    }
}

// The peer answers STOR with 150 but never connects to the announced port. The upload raises
// EIdAcceptTimeout instead of waiting, leaves no data connection, and closes the listener.
TEST_F(FtpUploadTest, AServerThatNeverConnectsDoesNotHangTheUpload) {
    auto port = std::make_shared<int>(0);
    peer.ExpectLineMatching(R"(PORT 127,0,0,1,\d+,\d+)")
        .Do([port](ScriptedPeer& p) { *port = PortOfPortLine(p.LastLine()); })
        .Send("200 ok\r\n")
        .ExpectLine("STOR a.html")
        .Send("150 ok\r\n");
    LogIn();
    // A short data-connect timeout, so the test ends quickly.
    ftp.SetDataConnectTimeout(200);
    TMemoryStream page("x");
    EXPECT_THROW(ftp.StoreStream(page, "a.html", false), EIdAcceptTimeout);
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    EXPECT_EQ(ftp.texts.back(), "Transfer complete");
    ASSERT_TRUE(peer.Finish());
    EXPECT_FALSE(Listening(*port)) << "the listener was closed";
}

// Passive uploads: the peer's second listener is the data port it announces.
TEST_F(FtpUploadTest, PassiveUploadWithAndWithoutParentheses) {
    const int data = peer.AddListener();
    const int port = peer.ListenerPort(data);
    // p1 and p2 are the two bytes of the data port, port / 256 and port % 256; a port of 1025
    // gives 4 and 1.
    const std::string p1 = std::to_string(port / 256);
    const std::string p2 = std::to_string(port % 256);
    // With parentheses, announcing a private address: the client still connects to the
    // control connection's peer (127.0.0.1), where the data listener is.
    peer.ExpectLine("PASV")
        .Send("227 Entering Passive Mode (10,9,8,7," + p1 + "," + p2 + ").\r\n")
        .ExpectLine("STOR one.html")
        .Accept(data)
        .Use(0)
        .Send("150 go ahead\r\n")
        .Use(1)
        .ReadToEof()
        .Use(0)
        .Send("226 done\r\n")
        .ExpectLine("PASV")
        .Send("227 Entering Passive Mode 127,0,0,1," + p1 + "," + p2 + "\r\n")
        .ExpectLine("STOR two.html")
        .Accept(data)
        .Use(0)
        .Send("125 go ahead\r\n")
        .Use(2)
        .ReadToEof()
        .Use(0)
        .Send("226 done\r\n");
    // Passive mode is turned on after login, so only the two uploads use PASV.
    LogIn();
    ftp.SetPassive(true);
    const std::string body = PatternBytes(100000);
    TMemoryStream one(body);
    TMemoryStream two("second");
    ftp.StoreStream(one, "one.html", false);
    // The second STOR is answered with 125 rather than 150, and the transfer goes ahead all the
    // same.
    ftp.StoreStream(two, "two.html", false);
    ASSERT_TRUE(peer.Finish());
    // Received(1) and Received(2) are the data connections the script read through Use(1) and
    // Use(2).
    EXPECT_TRUE(peer.Received(1) == body);
    EXPECT_EQ(peer.Received(2), "second");
}

}  // namespace
}  // namespace velomaris
