// The FTP client against a scripted server: the command transcript and the failures.
#include <gtest/gtest.h>

#include <regex>

#include "net/IdFTP.h"
#include "platform/Stream.h"
#include "tests/net/FtpScripts.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;

// The greeting arrives as two 220- continuation lines and a final "220 " line. WelcomeReply keeps
// each line's text without its code prefix, in order, so the three lines give three entries.
TEST(FtpControlTest, LogsInWithAMultiLineGreeting) {
    ScriptedPeer peer;
    peer.Accept()
        .Send("220-Welcome to the\r\n220-test server\r\n")
        .Stall(30ms)  // the client must wait for the last greeting line before USER
        .Send("220 ready\r\n");
    // The login exchange is queued after the greeting. The LoginReply and ServerSystem checks
    // below depend on what that script answers.
    ScriptLogin(peer);
    peer.Start();
    RecordingFtp ftp;
    ftp.Aim(peer);
    ftp.ConnectAndLogin(true, -1);
    EXPECT_EQ(ftp.WelcomeReply().NumericCode(), 220);
    EXPECT_EQ(ftp.WelcomeReply().Text,
              (std::vector<std::string>{"Welcome to the", "test server", "ready"}));
    EXPECT_EQ(ftp.LoginReply().NumericCode(), 230);
    EXPECT_EQ(ftp.ServerSystem(), "UNIX Type: L8");
    // The last status text reported by the client is the one checked, so any text logged after the
    // login succeeds would move it.
    EXPECT_EQ(ftp.texts.back(), "Connection established");
    // The peer is checked last, after every client call, so the exchange is judged against all the
    // lines the client actually sent.
    EXPECT_TRUE(peer.Finish());
}

TEST(FtpControlTest, UserAnsweredWith230GetsNoPassword) {
    ScriptedPeer peer;
    peer.Accept()
        .Send("220 ready\r\n")
        .ExpectLine("USER anna")
        .Send("230 no password needed\r\n")
        .ExpectLine("TYPE I")
        .Send("200 ok\r\n")
        .ExpectLine("SYST")
        .Send("500 what?\r\n");
    peer.Start();
    RecordingFtp ftp;
    ftp.Aim(peer);
    ftp.ConnectAndLogin(true, -1);
    EXPECT_EQ(ftp.ServerSystem(), "Unknown") << "SYST 500 still logs in";
    EXPECT_TRUE(ftp.IsConnected());
    EXPECT_TRUE(peer.Finish());
}

// Four ways a login can end in a refusal: at the greeting, after PASS with 332 or 530, and at SYST
// with 502. Unlike the 500 in the test above, that 502 fails the login.
TEST(FtpControlTest, LoginRefusalsCloseTheConnection) {
    struct Row {
        const char* name;
        std::function<void(ScriptedPeer&)> script;
        int code;
    } rows[] = {
        {"greeting 421", [](ScriptedPeer& p) { p.Accept().Send("421 Too many users\r\n"); }, 421},
        {"account wanted (332)",
         [](ScriptedPeer& p) {
             p.Accept()
                 .Send("220 ready\r\n")
                 .ExpectLine("USER anna")
                 .Send("331 password\r\n")
                 .ExpectLine("PASS secret")
                 .Send("332 Need account\r\n");
         },
         332},
        {"wrong password",
         [](ScriptedPeer& p) {
             p.Accept()
                 .Send("220 ready\r\n")
                 .ExpectLine("USER anna")
                 .Send("331 password\r\n")
                 .ExpectLine("PASS secret")
                 .Send("530 Login incorrect.\r\n");
         },
         530},
        {"SYST 502",
         [](ScriptedPeer& p) {
             p.Accept()
                 .Send("220 ready\r\n")
                 .ExpectLine("USER anna")
                 .Send("230 in\r\n")
                 .ExpectLine("TYPE I")
                 .Send("200 ok\r\n")
                 .ExpectLine("SYST")
                 .Send("502 Not implemented\r\n");
         },
         502},
    };
    // Each row gets a fresh peer and a fresh client, so one row's dropped connection cannot
    // disturb the next.
    for (const Row& row : rows) {
        ScriptedPeer peer;
        row.script(peer);
        peer.ExpectEof();  // closed without QUIT
        peer.Start();
        RecordingFtp ftp;
        ftp.Aim(peer);
        try {
            ftp.ConnectAndLogin(true, -1);
            // This line is reached only if ConnectAndLogin returned; the row's name shows which
            // refusal went unnoticed.
            ADD_FAILURE() << row.name << ": the login succeeded";
        } catch (const EIdProtocolReplyError& e) {
            EXPECT_EQ(e.ReplyCode(), row.code) << row.name;
        }
        // A null IOHandler after the exception shows that the client released the connection, not
        // just that it stopped using it.
        EXPECT_EQ(ftp.IOHandler(), nullptr) << row.name << ": the connection is closed";
        EXPECT_TRUE(peer.Finish()) << row.name;
    }
}

// No peer is involved. The .invalid host cannot be resolved, so the connect fails with
// EIdSocketError carrying code 11001. The set proxy fields play no part because no proxy type is
// chosen.
TEST(FtpControlTest, HostAndPortSurviveAFailedConnect) {
    RecordingFtp ftp;
    ftp.SetHost("ftp.no-such-host.invalid");
    ftp.SetPort(2121);
    ftp.ProxySettings().Host = "127.0.0.1";  // ignored: no proxy type chosen
    ftp.ProxySettings().Port = 1;
    try {
        ftp.ConnectAndLogin(true, -1);
        FAIL();
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 11001);
    }
    // The configured target reads back unchanged after the failure, so a retry goes to the same
    // host and port.
    EXPECT_EQ(ftp.Host(), "ftp.no-such-host.invalid");
    EXPECT_EQ(ftp.Port(), 2121);
}

// The first login succeeds. Calling it again on the live connection raises EIdAlreadyConnected and
// also closes the socket, which both ExpectEof and IsConnected() check.
TEST(FtpControlTest, ASecondLoginWithoutCloseFailsAndCloses) {
    ScriptedPeer peer;
    peer.Accept().Send("220 ready\r\n");
    ScriptLogin(peer);
    peer.ExpectEof();
    peer.Start();
    RecordingFtp ftp;
    ftp.Aim(peer);
    ftp.ConnectAndLogin(true, -1);
    try {
        ftp.ConnectAndLogin(true, -1);
        FAIL();
    } catch (const EIdAlreadyConnected& e) {
        EXPECT_EQ(e.Message(), "Already connected.");
    }
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_TRUE(peer.Finish());
}

// CWD passes its argument verbatim: inner and outer spaces stay, and an empty path still sends
// "CWD " with its trailing space. The 550 and 501 refusals each raise an exception, and the
// exchange stays in step.
TEST(FtpControlTest, ChangeDirectorySendsThePathUnchanged) {
    ScriptedPeer peer;
    peer.Accept().Send("220 ready\r\n");
    ScriptLogin(peer);
    peer.ExpectLine("CWD /web site/ home ")
        .Send("250 ok\r\n")
        .ExpectLine("CWD /missing")
        .Send("550 No such directory.\r\n")
        .ExpectLine("CWD ")
        .Send("501 Syntax error\r\n")
        .ExpectLine("CWD /")
        .Send("200 ok\r\n");
    peer.Start();
    RecordingFtp ftp;
    ftp.Aim(peer);
    ftp.ConnectAndLogin(true, -1);
    ftp.ChangeDirectory("/web site/ home ");
    try {
        ftp.ChangeDirectory("/missing");
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
        // The message is the reply text after the code, and it keeps its CRLF.
        EXPECT_EQ(e.Message(), "No such directory.\r\n");
    }
    // An empty path is refused by the server with 501, not by the client. The peer expects the
    // "CWD " line.
    EXPECT_THROW(ftp.ChangeDirectory(""), EIdProtocolReplyError);
    ftp.ChangeDirectory("/");  // still logged in and in step
    EXPECT_TRUE(peer.Finish());
}

// User names, passwords and paths that hold CR, LF or NUL raise EIdFTPInvalidArgument before
// anything is written. An embedded second command therefore never reaches the server.
TEST(FtpControlTest, LineBreaksInSettingsAndNamesAreRefusedBeforeSending) {
    ScriptedPeer peer;
    peer.Accept().Send("220 ready\r\n");
    ScriptLogin(peer);
    peer.ExpectLine("CWD /ok").Send("250 ok\r\n");
    peer.Start();
    {
        RecordingFtp injected;
        injected.Aim(peer);
        // Sent as is, the CRLF would end the USER line early and turn the rest into a command of
        // its own.
        injected.SetUsername("anna\r\nDELE index.html");
        EXPECT_THROW(injected.ConnectAndLogin(true, -1), EIdFTPInvalidArgument);
        injected.SetUsername("anna");
        // The explicit length 8 keeps the NUL and the trailing x; the char* constructor alone
        // would stop at the NUL.
        injected.SetPassword(std::string("secret\0x", 8));
        EXPECT_THROW(injected.ConnectAndLogin(true, -1), EIdFTPInvalidArgument);
    }
    // Both refusals happen before connecting, so the peer's only accept is still free for the
    // client below.
    EXPECT_EQ(peer.ConnectionCount(), 0) << "no connection was even opened";
    RecordingFtp ftp;
    ftp.Aim(peer);
    ftp.ConnectAndLogin(true, -1);
    try {
        ftp.ChangeDirectory("/a\nRMD /");
        FAIL();
    } catch (const EIdFTPInvalidArgument& e) {
        EXPECT_EQ(e.Message(), "The directory contains a line break or NUL byte.");
    }
    TMemoryStream page("x");
    // The remote name of an upload is checked in the same way, so no STOR line and no data go out.
    EXPECT_THROW(ftp.StoreStream(page, "index.html\rDELE x", false), EIdFTPInvalidArgument);
    // The commands of a safe upload check their names the same way; a rename whose target is
    // refused sends not even its RNFR, which would leave the server waiting for RNTO.
    EXPECT_THROW(ftp.Size("a\nDELE x"), EIdFTPInvalidArgument);
    // The length 3 keeps the NUL between a and b.
    EXPECT_THROW(ftp.Delete(std::string("a\0b", 3)), EIdFTPInvalidArgument);
    EXPECT_THROW(ftp.Rename("a\rRMD /", "b"), EIdFTPInvalidArgument);
    EXPECT_THROW(ftp.Rename("a", "b\nRMD /"), EIdFTPInvalidArgument);
    // This CWD is the only command the peer expects after login, so its success shows that none of
    // the refused commands went out.
    ftp.ChangeDirectory("/ok");
    EXPECT_TRUE(peer.Finish()) << "the peer saw none of the refused commands";
}

// With fpcmUserSite the client connects to the proxy's host and port and first logs in there with
// the proxy credentials. It then sends USER as the user name, @ and the target host, followed by
// the user's own PASS.
TEST(FtpControlTest, ProxyUserSiteLogsInThroughTheProxy) {
    ScriptedPeer peer;
    peer.Accept()
        .Send("220 proxy ready\r\n")
        .ExpectLine("USER gate")
        .Send("331 proxy password\r\n")
        .ExpectLine("PASS gatepw")
        .Send("230 proxy ok\r\n")
        .ExpectLine("USER anna@ftp.example.invalid")
        .Send("331 password\r\n")
        .ExpectLine("PASS secret")
        .Send("230 in\r\n")
        .ExpectLine("TYPE I")
        .Send("200 ok\r\n")
        .ExpectLine("SYST")
        .Send("215 UNIX\r\n");
    peer.Start();
    RecordingFtp ftp;
    ftp.SetHost("ftp.example.invalid");
    ftp.SetUsername("anna");
    ftp.SetPassword("secret");
    // The aggregate order is type, proxy host, proxy user, proxy password, proxy port, as the rows
    // below also use.
    ftp.ProxySettings() = {TIdFtpProxyType::fpcmUserSite, "127.0.0.1", "gate", "gatepw",
                           peer.Port()};
    ftp.ConnectAndLogin(true, -1);
    EXPECT_EQ(ftp.Host(), "ftp.example.invalid");
    // Only the proxy's port was used for the connection; the target's port still reads 21.
    EXPECT_EQ(ftp.Port(), 21);
    EXPECT_TRUE(peer.Finish());
}

TEST(FtpControlTest, ProxyLoginCommands) {
    struct Row {
        TIdFtpProxyType type;
        std::string proxyPassword;
        std::vector<std::string> commands;
    } rows[] = {
        {TIdFtpProxyType::fpcmSite, "", {"SITE ftp.example.invalid", "USER anna", "PASS secret"}},
        {TIdFtpProxyType::fpcmOpen, "", {"OPEN ftp.example.invalid", "USER anna", "PASS secret"}},
        {TIdFtpProxyType::fpcmTransparent, "", {"USER anna", "PASS secret"}},
        {TIdFtpProxyType::fpcmUserPass, "", {"USER anna@gate@ftp.example.invalid", "PASS secret"}},
        {TIdFtpProxyType::fpcmUserPass,
         "gatepw",
         {"USER anna@gate@ftp.example.invalid", "PASS secret@gatepw"}},
    };
    for (const Row& row : rows) {
        ScriptedPeer peer;
        peer.Accept().Send("220 ready\r\n");
        for (const std::string& command : row.commands) {
            // USER gets 331 so that PASS follows; the others get any positive reply.
            peer.ExpectLine(command).Send(command.rfind("USER", 0) == 0   ? "331 pw\r\n"
                                          : command.rfind("PASS", 0) == 0 ? "230 in\r\n"
                                                                          : "200 ok\r\n");
        }
        peer.ExpectLine("TYPE I").Send("200 ok\r\n").ExpectLine("SYST").Send("215 UNIX\r\n");
        peer.Start();
        RecordingFtp ftp;
        ftp.SetHost("ftp.example.invalid");
        ftp.SetUsername("anna");
        ftp.SetPassword("secret");
        // No proxy user for the types that log in to the proxy first: that login is skipped.
        ftp.ProxySettings() = {row.type, "127.0.0.1",
                               row.type == TIdFtpProxyType::fpcmUserPass ? "gate" : "",
                               row.proxyPassword, peer.Port()};
        ftp.ConnectAndLogin(true, -1);
        EXPECT_TRUE(peer.Finish()) << row.commands.front();
    }
    // The HTTP-proxy type has no login sequence. SendLogin is called on a client that never
    // connected, so the refusal comes from the proxy type alone, before any I/O.
    RecordingFtp unsupported;
    unsupported.ProxySettings().ProxyType = TIdFtpProxyType::fpcmHttpProxyWithFtp;
    try {
        unsupported.SendLogin();
        FAIL();
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Command not supported.");
    }
}

// Setting a type on an open connection sends TYPE, but only when the type changes. The script
// holds exactly one TYPE A.
TEST(FtpControlTest, TransferTypeIsSentWhenConnected) {
    ScriptedPeer peer;
    peer.Accept().Send("220 ready\r\n");
    ScriptLogin(peer);
    peer.ExpectLine("TYPE A").Send("200 ok\r\n");
    peer.Start();
    RecordingFtp ftp;
    ftp.SetTransferType(TIdFTPTransferType::ftBinary);  // unchanged: nothing to send
    ftp.Aim(peer);
    ftp.ConnectAndLogin(true, -1);
    ftp.SetTransferType(TIdFTPTransferType::ftASCII);
    // Repeating ftASCII sends nothing; a second TYPE A would be a line the peer does not expect.
    ftp.SetTransferType(TIdFTPTransferType::ftASCII);
    EXPECT_TRUE(peer.Finish());
}

}  // namespace
}  // namespace velomaris
