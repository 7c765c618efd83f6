// The SFTP upload target through the publishing pipeline: a PHP server serves the page, and the
// page goes to a scripted SFTP server (paramiko: password logins, refusals, dropped sessions)
// or to Debian's OpenSSH server (the agent and the key file). The site target chooses FTP or
// SFTP by the address.
#include "publish/SftpUploadTarget.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "net/IdException.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "publish/PageAddresses.h"
#include "publish/PagePublisher.h"
#include "publish/SiteUploadTarget.h"
#include "settings/FtpAddress.h"
#include "tests/app/WorkflowHttpServer.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SshServerFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

TEST(SftpAddressTest, OnlyTheSftpSchemeChoosesSftpAndItsAddressIsSplitLikeFtps) {
    struct Row {
        const char* text;
        bool sftp;
        // Left empty in the rows that mean FTP, since only SFTP rows are split.
        TFtpEndpoint endpoint;  // of SplitSftpAddress, for the SFTP ones
    };
    const Row rows[] = {
        {"sftp://example.net", true, {"example.net", 22}},
        {"sftp://example.net:2222", true, {"example.net", 2222}},
        {"SFTP://Example.net", true, {"Example.net", 22}},
        {"sftp://[::1]", true, {"::1", 22}},
        {"sftp://[2001:db8::1]:2222", true, {"2001:db8::1", 2222}},
        {"sftp://::1", true, {"::1", 22}},
        // Every other form keeps meaning FTP.
        {"example.net", false, {}},
        {"example.net:22", false, {}},
        {"ftp://example.net", false, {}},
        {"sftp:/example.net", false, {}},
        {"sftp:example.net", false, {}},
        {"[::1]:2121", false, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsSftpAddress(row.text), row.sftp) << row.text;
        if (row.sftp) {
            EXPECT_EQ(SplitSftpAddress(row.text), row.endpoint) << row.text;
        }
    }
    // Ports 0 and 65536 lie outside the TCP range and throw EIdInvalidPort.
    EXPECT_THROW(SplitSftpAddress("sftp://example.net:0"), EIdInvalidPort);
    EXPECT_THROW(SplitSftpAddress("sftp://example.net:65536"), EIdInvalidPort);
    // An empty host and an address with a path are refused with EIdSFTPError, whose message quotes
    // the address.
    for (const char* refused : {"sftp://", "sftp://example.net/htdocs"}) {
        try {
            SplitSftpAddress(refused);
            ADD_FAILURE() << refused << " accepted";
        } catch (const EIdSFTPError& e) {
            EXPECT_NE(e.Message().find(refused), std::string::npos) << e.Message();
        }
    }
}

// What the pipeline needs around a target: the page on a PHP server, a log, a clock.
class PipelineFixture : public ::testing::Test {
protected:
    // Unsetting SSH_AUTH_SOCK keeps any running agent out of the logins; home is declared after
    // environment but exists before this body runs, so HOME can point at it.
    PipelineFixture() {
        http.SetPage("page.php", "<html>one</html>");
        environment.Set("SSH_AUTH_SOCK", std::nullopt);
        // No known_hosts of the developer's may decide anything here.
        environment.Set("HOME", home.Directory());
    }
    std::string Log() const { return FileExists(dir.File("test.log")) ? dir.Read("test.log") : ""; }
    // Fetches and stores the given bytes, then uploads them; any failure propagates to the test.
    void Publish(TPagePublisher& publisher, const std::string& bytes) {
        http.SetPage("page.php", bytes);
        publisher.FetchAndStore();
        publisher.Upload();
    }

    testing::ScopedEnvironment environment;
    TempDir home;
    TempDir dir;
    VirtualClock clock;
    ScopedLogFile log{dir.File("test.log"), &clock};
    WorkflowHttpServer http;
    TIdHTTP client;
};

class ScriptedSftpTest : public PipelineFixture {
protected:
    // The scripted server, or a skip when paramiko cannot run here.
    std::unique_ptr<ScriptedSftpServer> Start(const ScriptedSftpServer::Options& options) {
        try {
            auto server = std::make_unique<ScriptedSftpServer>(options);
            ::mkdir((server->Root() + "www").c_str(), 0755);
            return server;
        } catch (const std::exception& e) {
            why = e.what();
            return nullptr;
        }
    }
    // The login pins the scripted server's own host key fingerprint and names no key file.
    TSftpLogin LoginFor(const ScriptedSftpServer& server, const std::string& password) const {
        return {"sftp://127.0.0.1:" + std::to_string(server.Port()),
                "anna",
                password,
                "www",
                server.HostKeyFingerprint(),
                "",
                false};
    }
    TPageSource Source() const {
        return {http.Url("page.php"), "index", dir.Path(), dir.File("newweb.html")};
    }

    std::string why;
    TIdSFTP sftp;
    TSftpUploadTarget target{sftp};
};

// The macro declares server in the caller's scope; GTEST_SKIP returns from the test body, so
// inside a loop a skip also drops every row after it.
#define START_OR_SKIP(server, options)                                               \
    auto server = Start(options);                                                    \
    if (!server) {                                                                   \
        GTEST_SKIP() << "the scripted SFTP server (paramiko) cannot start: " << why; \
    }

TEST_F(ScriptedSftpTest, APasswordLoginPublishesThePagePlainOrSafely) {
    START_OR_SKIP(server, ScriptedSftpServer::Options{});
    // The same target logs in once per pass through a new publisher, which gives the two accepted
    // logins counted below.
    for (const bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe" : "plain");
        TSftpLogin login = LoginFor(*server, "secret");
        login.safe = safe;
        target.SetLogin(login);
        TPagePublisher publisher(client, target, clock);
        publisher.SetSource(Source());
        publisher.LogIn();
        const std::string page = std::string("<html>") + (safe ? "safe" : "plain") + "</html>";
        Publish(publisher, page);
        EXPECT_EQ(ReadWholeFile(server->Root() + "www/index.html"), page);
        // The temporary name as an absolute server path; substr(1) drops the leading slash to join
        // it with Root().
        const std::string temporary = "/www/.index.html.velomaris-part";
        // Only the safe upload opens the temporary file, and neither pass leaves it behind.
        EXPECT_EQ(server->Transcript().find("open /" + temporary.substr(1)) != std::string::npos,
                  safe)
            << server->Transcript();
        EXPECT_EQ(FileExists(server->Root() + temporary.substr(1)), false);
    }
    EXPECT_EQ(CountOccurrences(server->Transcript(), "login password anna accepted"), 2u);
    EXPECT_EQ(CountOccurrences(Log(), "SFTP login: anna at 127.0.0.1:" +
                                          std::to_string(server->Port()) + ", directory www"),
              2u)
        << Log();
    EXPECT_EQ(CountOccurrences(Log(), "logged in by password"), 2u) << Log();
    // "<html>plain</html>" is 18 bytes, so this line is from the plain pass; "<html>safe</html>"
    // has 17.
    EXPECT_NE(Log().find("uploaded 18 bytes to www/index.html"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("secret"), std::string::npos) << "the password never reaches the log";
}

// Each refusal is its own failure class with a clear message, fails the login (or the upload)
// at once, and is no connection failure, so no new login follows it.
TEST_F(ScriptedSftpTest, RefusalsAreReportedAndNeverRetried) {
    struct Row {
        const char* what;
        ScriptedSftpServer::Options options;
        std::string password;
        bool pinned;
        const char* directory;
        const char* message;
        // Only the read-only server lets the login through and refuses the write.
        bool failsAtUpload;
    };
    ScriptedSftpServer::Options onlyKeys;
    onlyKeys.methods = "publickey";
    ScriptedSftpServer::Options readOnly;
    readOnly.denyWrites = true;
    const Row rows[] = {
        {"wrong password",
         {},
         "wrong",
         true,
         "www",
         "refused the login of anna (it offers: password)",
         false},
        {"keys only", onlyKeys, "secret", true, "www",
         "refused the login of anna (it offers: publickey)", false},
        {"unknown host key",
         {},
         "secret",
         false,
         "www",
         "is not known. To trust it, put SHA256:",
         false},
        {"missing directory",
         {},
         "secret",
         true,
         "missing",
         "The directory missing does not exist",
         false},
        {"no permission", readOnly, "secret", true, "www", "permission denied", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        START_OR_SKIP(server, row.options);
        TSftpLogin login = LoginFor(*server, row.password);
        login.directory = row.directory;
        // Without the pin, and with no known_hosts in the empty home, the host key cannot be
        // matched, and the login must stop before any credentials go out.
        if (!row.pinned) {
            login.hostKeyPin.clear();  // the test's empty home has no known_hosts
        }
        target.SetLogin(login);
        TPagePublisher publisher(client, target, clock);
        publisher.SetSource(Source());
        try {
            publisher.LogIn();
            // Reached only when the login worked; for a row that should have failed at login the
            // assertion ends the test.
            ASSERT_TRUE(row.failsAtUpload) << "the login worked";
            publisher.FetchAndStore();
            publisher.Upload();
            ADD_FAILURE() << "the upload worked";
        } catch (const EIdSFTPError& e) {
            EXPECT_NE(e.Message().find(row.message), std::string::npos) << e.Message();
            EXPECT_FALSE(target.IsConnectionFailure(e));
        }
        // No refusal leads to a new login.
        EXPECT_EQ(Log().find("logging in again"), std::string::npos) << Log();
        EXPECT_NE(Log().find(row.failsAtUpload ? "upload of www/index.html failed: EIdSFTP"
                                               : "SFTP login failed: EIdSFTP"),
                  std::string::npos)
            << Log();
        if (!row.pinned) {
            EXPECT_EQ(server->Transcript().find("login"), std::string::npos)
                << "nothing secret is sent to an unknown server";
        }
        // A failed login leaves no session; a refused upload leaves the session as it was.
        EXPECT_EQ(sftp.ConnectionLost(), !row.failsAtUpload);
    }
}

// The server drops the session between two uploads, or while the second one opens its file: a
// new login follows, and the page arrives.
TEST_F(ScriptedSftpTest, ADroppedSessionGetsANewLoginAndThePageArrives) {
    struct Row {
        const char* what;
        // 0 leaves the drop to the test; 2 makes the server drop the session at the second file
        // open, the second upload's.
        int dropOnOpen;
        const char* reason;
    };
    const Row rows[] = {
        {"between two uploads", 0, "logging in again (the SSH connection is closed or was lost)"},
        {"during the upload", 2, "logging in again (the connection failed during the upload)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedSftpServer::Options options;
        options.dropOnOpen = row.dropOnOpen;
        START_OR_SKIP(server, options);
        target.SetLogin(LoginFor(*server, "secret"));
        TPagePublisher publisher(client, target, clock);
        publisher.SetSource(Source());
        publisher.LogIn();
        Publish(publisher, "<html>first</html>");
        if (row.dropOnOpen == 0) {
            // With no drop scripted on open, the test drops the sessions between the uploads
            // itself.
            server->DropSessions();
        }
        Publish(publisher, "<html>second</html>");
        EXPECT_EQ(ReadWholeFile(server->Root() + "www/index.html"), "<html>second</html>");
        // Either way one drop and two accepted logins: the first one and the new one after the
        // drop.
        EXPECT_EQ(CountOccurrences(server->Transcript(), "dropped"), 1u) << server->Transcript();
        EXPECT_EQ(CountOccurrences(server->Transcript(), "login password anna accepted"), 2u)
            << server->Transcript();
        EXPECT_NE(Log().find("SFTP: " + std::string(row.reason)), std::string::npos) << Log();
        // The second upload got through after the new login, so nothing is left pending.
        EXPECT_FALSE(publisher.UploadPending());
    }
}

// The site target: "sftp://" logs in over SFTP, any other address over FTP, and a change of the
// address takes effect at the next login, closing the other protocol's session.
TEST_F(ScriptedSftpTest, TheSiteTargetFollowsTheAddressAtEachLogin) {
    START_OR_SKIP(server, ScriptedSftpServer::Options{});
    std::unique_ptr<FtpServerFixture> ftp;
    try {
        ftp = std::make_unique<FtpServerFixture>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "pyftpdlib cannot start: " << e.what();
    }
    ::mkdir((ftp->Home() + "www").c_str(), 0755);
    TIdFTP ftpClient;
    TSiteUploadTarget site(ftpClient);
    TPagePublisher publisher(client, site, clock);
    publisher.SetSource(Source());
    const TSshSettings ssh{server->HostKeyFingerprint(), "", false};
    const TFtpLogin overFtp{"127.0.0.1:" + std::to_string(ftp->Port()),
                            ftp->User(),
                            ftp->Password(),
                            "www",
                            false,
                            false,
                            "",
                            false};
    // The spaces around the address still select SFTP and the login still works, so the address is
    // taken without them.
    TFtpLogin overSftp{" sftp://127.0.0.1:" + std::to_string(server->Port()) + " ",
                       "anna",
                       "secret",
                       "www",
                       false,
                       false,
                       "",
                       false};

    site.SetLogin(overSftp, ssh);
    // Before any login, Protocol follows the address last set.
    EXPECT_EQ(site.Protocol(), "SFTP") << "before any login, the address decides";
    // Setting the FTP address again before a login switches back at once.
    site.SetLogin(overFtp, ssh);
    EXPECT_FALSE(site.SftpChosen());
    EXPECT_EQ(site.Protocol(), "FTP");
    publisher.LogIn();
    EXPECT_EQ(site.Protocol(), "FTP");
    Publish(publisher, "<html>by ftp</html>");
    EXPECT_EQ(ReadWholeFile(ftp->Home() + "www/index.html"), "<html>by ftp</html>");

    // With the FTP session open, the change only marks SFTP as chosen; Protocol keeps naming the
    // open session.
    site.SetLogin(overSftp, ssh);
    EXPECT_TRUE(site.SftpChosen());
    EXPECT_EQ(site.Protocol(), "FTP") << "the open session stays until the next login";
    // This login switches to SFTP and disconnects the FTP client.
    publisher.LogIn();
    EXPECT_EQ(site.Protocol(), "SFTP");
    EXPECT_FALSE(ftpClient.IsConnected()) << "the FTP session went with the change";
    Publish(publisher, "<html>by sftp</html>");
    EXPECT_EQ(ReadWholeFile(server->Root() + "www/index.html"), "<html>by sftp</html>");
    // The FTP copy keeps the earlier page, so the second page went over SFTP only.
    EXPECT_EQ(ReadWholeFile(ftp->Home() + "www/index.html"), "<html>by ftp</html>");
    EXPECT_NE(Log().find("FTP login: " + ftp->User()), std::string::npos) << Log();
    EXPECT_NE(Log().find("SFTP login: anna at 127.0.0.1:"), std::string::npos) << Log();
}

// Against OpenSSH: the agent (started here, the key added, SSH_AUTH_SOCK set for the client) is
// tried first; without it, the key file (also named with "~/").
TEST_F(PipelineFixture, TheAgentOrTheKeyFileLogsInToOpenSsh) {
    // Both fixtures start before any row; if either fails, the whole test is skipped.
    std::unique_ptr<SshServerFixture> sshd;
    std::unique_ptr<SshAgentFixture> agent;
    try {
        sshd = std::make_unique<SshServerFixture>();
        agent = std::make_unique<SshAgentFixture>(sshd->Dir().File("client_key"));
    } catch (const std::exception& e) {
        GTEST_SKIP() << "sshd or ssh-agent cannot start here, so this test does not run: "
                     << e.what();
    }
    ::mkdir(sshd->Dir().File("site").c_str(), 0755);
    // A copy in the test's home lets the last row name the key as "~/client_key".
    std::filesystem::copy_file(sshd->Dir().File("client_key"), home.File("client_key"));
    struct Row {
        const char* what;
        bool agent;
        std::string keyFile;
        std::string password;
        const char* method;
    };
    // The agent holds client_key; in the second row the key file is a stranger's key and the agent
    // still logs in first, and in the last row the password "unused" is not what logs in.
    const Row rows[] = {
        {"agent", true, "", "", "agent"},
        {"agent first, then the key file", true, sshd->Dir().File("stranger_key"), "", "agent"},
        {"key file", false, sshd->Dir().File("client_key"), "", "key file"},
        {"key file in the home directory", false, "~/client_key", "unused", "key file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testing::ScopedEnvironment agentSocket;
        // Set per row and scoped to it: the agent's socket for agent rows, unset for key file
        // rows.
        agentSocket.Set("SSH_AUTH_SOCK",
                        row.agent ? std::optional<std::string>(agent->Socket()) : std::nullopt);
        TIdSFTP sftp;
        TSftpUploadTarget target(sftp);
        // The current user logs in to the absolute site directory with the server's pinned host
        // key.
        target.SetLogin({"sftp://127.0.0.1:" + std::to_string(sshd->Port()), CurrentUserName(),
                         row.password, sshd->Dir().File("site"), sshd->HostKeyFingerprint(),
                         row.keyFile, true});
        TPagePublisher publisher(client, target, clock);
        publisher.SetSource({http.Url("page.php"), "index", dir.Path(), dir.File("newweb.html")});
        publisher.LogIn();
        // AuthenticationMethod names the way that worked: "agent" or "key file".
        EXPECT_EQ(sftp.AuthenticationMethod(), row.method);
        const std::string page = std::string("<p>") + row.what + "</p>";
        Publish(publisher, page);
        EXPECT_EQ(ReadWholeFile(sshd->Dir().File("site/index.html")), page);
    }
    // Two agent rows and two key file rows.
    EXPECT_EQ(CountOccurrences(Log(), "logged in by agent"), 2u) << Log();
    EXPECT_EQ(CountOccurrences(Log(), "logged in by key file"), 2u) << Log();
}

}  // namespace
}  // namespace velomaris
