// Safe upload (ftpsafe) and the size check (ftpverify) against real servers on loopback:
// pyftpdlib, throttled, with a reader that looks at the live page all through the upload, and
// vsftpd in active and passive mode and over FTPS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/IdFTP.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Stream.h"
#include "publish/FtpUploadTarget.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FtpServerFixture.h"
#include "tests/support/FtpsServerFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TlsTestCertificates.h"

namespace velomaris {
namespace {

using testing::RandomBytes;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr char kTemporary[] = ".index.html.velomaris-part";

TFtpLogin LoginFor(int port, const std::string& user, const std::string& password,
                   const std::string& directory) {
    TFtpLogin login;
    login.address = "127.0.0.1:" + std::to_string(port);
    login.user = user;
    login.password = password;
    login.directory = directory;
    return login;
}

class FtpSafeUploadServerTest : public ::testing::Test {
protected:
    std::string Log() const { return FileExists(dir.File("test.log")) ? dir.Read("test.log") : ""; }

    TempDir dir;
    ScopedLogFile log{dir.File("test.log"), nullptr};
};

// The fault this mends: a 3 MiB page sent slowly over a live page. A reader that keeps reading
// the page sees it half-written while STOR goes straight over it; with ftpsafe it sees the old
// page, then the new one, and nothing between. (pyftpdlib throttles in bursts: after each MiB
// it pauses until about two seconds have passed, so the upload takes about two seconds.)
TEST_F(FtpSafeUploadServerTest, AReaderSeesOnlyWholePagesWithSafeUpload) {
    constexpr std::int64_t kRate = 1024 * 1024;
    const std::string oldPage = RandomBytes(1024 * 1024, 1);
    const std::string newPage = RandomBytes(3 * 1024 * 1024, 2);
    for (const bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "ftpsafe=1" : "STOR over the page");
        FtpServerFixture server(0, "127.0.0.1", kRate);
        ::mkdir((server.Home() + "site").c_str(), 0755);
        const std::string live = server.Home() + "site/index.html";
        WriteBytes(live, oldPage);

        TIdFTP ftp;
        TFtpUploadTarget target(ftp);
        TFtpLogin login = LoginFor(server.Port(), server.User(), server.Password(), "site");
        login.passive = true;
        login.safe = safe;
        target.SetLogin(login);
        target.Login();

        std::atomic<bool> uploaded{false};
        int looks = 0;
        int partial = 0;
        std::thread reader([&] {
            // One more look after the upload ended, so the last state is checked too.
            for (bool last = false; !last;) {
                last = uploaded.load();
                const std::string seen = ReadBytes(live);
                ++looks;
                if (seen != oldPage && seen != newPage) {
                    ++partial;
                }
                // A sampling interval, not a wait for a condition.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        TMemoryStream page(newPage);
        try {
            target.Upload(page, "index.html");
        } catch (...) {
            uploaded = true;
            reader.join();
            throw;
        }
        uploaded = true;
        reader.join();
        target.Close();

        EXPECT_TRUE(ReadBytes(live) == newPage) << "the new page did not arrive whole";
        EXPECT_GE(looks, 20) << "the upload was too quick to be watched";
        if (safe) {
            EXPECT_EQ(partial, 0) << looks << " looks";
            EXPECT_FALSE(FileExists(server.Home() + "site/" + kTemporary));
        } else {
            EXPECT_GT(partial, 0) << "the reader never caught the page half-written (" << looks
                                  << " looks): this test cannot tell the two apart";
        }
    }
}

// Every combination of the two settings, active and passive, against pyftpdlib: the page
// arrives whole, no temporary file stays, and the server received the commands each asks for.
// A temporary file that a killed upload left (larger than the page) is overwritten.
TEST_F(FtpSafeUploadServerTest, PyFtpdReceivesTheCommandsEachSettingAsksFor) {
    struct Row {
        bool safe;
        bool verify;
        bool passive;
        const char* commands;  // after CWD, one per line
    };
    const Row rows[] = {
        {false, false, false, "PORT\nSTOR index.html\n"},
        {false, true, true, "PASV\nSTOR index.html\nSIZE index.html\n"},
        {true, false, false,
         "PORT\nSTOR .index.html.velomaris-part\nSIZE .index.html.velomaris-part\n"
         "RNFR .index.html.velomaris-part\nRNTO index.html\n"},
        {true, true, true,
         "PASV\nSTOR .index.html.velomaris-part\nSIZE .index.html.velomaris-part\n"
         "RNFR .index.html.velomaris-part\nRNTO index.html\n"},
    };
    const std::string newPage = RandomBytes(200 * 1024 + 3, 5);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.safe ? "safe " : "") + (row.verify ? "verify " : "") +
                     (row.passive ? "passive" : "active"));
        FtpServerFixture server;
        ::mkdir((server.Home() + "site").c_str(), 0755);
        WriteBytes(server.Home() + "site/index.html", "old page");
        WriteBytes(server.Home() + "site/" + kTemporary, RandomBytes(300 * 1024, 9));

        TIdFTP ftp;
        TFtpUploadTarget target(ftp);
        TFtpLogin login = LoginFor(server.Port(), server.User(), server.Password(), "site");
        login.passive = row.passive;
        login.safe = row.safe;
        login.verify = row.verify;
        target.SetLogin(login);
        target.Login();
        TMemoryStream page(newPage);
        target.Upload(page, "index.html");
        target.Close();

        EXPECT_TRUE(ReadBytes(server.Home() + "site/index.html") == newPage);
        EXPECT_EQ(FileExists(server.Home() + "site/" + kTemporary), !row.safe);
        // The commands after the login, without the address of PORT or PASV.
        std::string commands;
        const std::string transcript = server.Transcript();
        const std::size_t start = transcript.find("CWD site\n");
        ASSERT_NE(start, std::string::npos) << transcript;
        for (std::size_t at = start + 9; at < transcript.size();) {
            const std::size_t end = transcript.find('\n', at);
            const std::string line = transcript.substr(at, end - at);
            commands += (line.rfind("PORT ", 0) == 0 ? "PORT" : line) + "\n";
            at = end + 1;
        }
        EXPECT_EQ(commands, row.commands);
    }
}

// A failure after the data went up (here the page's name is taken by a directory, so neither
// the rename nor the delete can replace it): the upload fails with the server's refusal, the
// temporary file is removed, and what had the page's name is untouched.
TEST_F(FtpSafeUploadServerTest, AFailedSafeUploadRemovesTheTemporaryFile) {
    FtpServerFixture server;
    ::mkdir((server.Home() + "site").c_str(), 0755);
    ::mkdir((server.Home() + "site/index.html").c_str(), 0755);
    WriteBytes(server.Home() + "site/index.html/keep", "kept");
    TIdFTP ftp;
    TFtpUploadTarget target(ftp);
    TFtpLogin login = LoginFor(server.Port(), server.User(), server.Password(), "site");
    login.safe = true;
    target.SetLogin(login);
    target.Login();
    TMemoryStream page(std::string("<html>new</html>"));
    try {
        target.Upload(page, "index.html");
        FAIL() << "renamed over a directory";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
    }
    EXPECT_FALSE(FileExists(server.Home() + "site/" + kTemporary)) << Log();
    EXPECT_EQ(ReadBytes(server.Home() + "site/index.html/keep"), "kept");
    EXPECT_NE(Log().find("FTP: removed site/.index.html.velomaris-part after the failed upload"),
              std::string::npos)
        << Log();
}

class VsftpdSafeUploadTest : public FtpSafeUploadServerTest {
protected:
    static void SetUpTestSuite() { certificates_ = new TlsTestCertificates(); }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }
    void SetUp() override {
        if (!VsftpdTlsServer::Available()) {
            GTEST_SKIP() << "vsftpd needs root and its ftp user";
        }
        environment_.Set("SSL_CERT_FILE", certificates_->CaFile());
    }

    static TlsTestCertificates* certificates_;
    testing::ScopedEnvironment environment_;
};

TlsTestCertificates* VsftpdSafeUploadTest::certificates_ = nullptr;

// vsftpd renames over an existing file; each mode replaces a page that is there and leaves no
// temporary file, on one control connection for two uploads (the second over the first).
TEST_F(VsftpdSafeUploadTest, ReplacesThePageInActiveAndPassiveModeAndOverFtps) {
    struct Row {
        const char* what;
        bool tls;
        bool passive;
    };
    const Row rows[] = {
        {"active", false, false},
        {"passive", false, true},
        {"FTPS, passive", true, true},
        {"FTPS, active", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VsftpdTlsServer server(certificates_->CertFile("good"), certificates_->KeyFile("good"),
                               row.tls);
        const std::string live = server.UploadPath() + "index.html";
        WriteBytes(live, "the old page");
        TIdFTP ftp;
        TFtpUploadTarget target(ftp);
        TFtpLogin login =
            LoginFor(server.Port(), server.User(), server.Password(), server.UploadDirectory());
        login.passive = row.passive;
        login.tls = row.tls;
        login.safe = true;
        target.SetLogin(login);
        ASSERT_NO_THROW(target.Login()) << server.Log();
        for (unsigned version = 1; version <= 2; ++version) {
            const std::string bytes = RandomBytes(100 * 1024 + version, version);
            TMemoryStream page(bytes);
            ASSERT_NO_THROW(target.Upload(page, "index.html")) << server.Log() << Log();
            EXPECT_TRUE(ReadBytes(live) == bytes) << "version " << version;
        }
        target.Close();
        EXPECT_FALSE(FileExists(server.UploadPath() + kTemporary));
        const std::string serverLog = server.Log();
        for (const char* command :
             {"\"STOR .index.html.velomaris-part\"", "\"SIZE .index.html.velomaris-part\"",
              "\"RNFR .index.html.velomaris-part\"", "\"RNTO index.html\""}) {
            EXPECT_NE(serverLog.find(command), std::string::npos) << command << "\n" << serverLog;
        }
        EXPECT_EQ(Log().find("refused"), std::string::npos) << Log();
    }
}

}  // namespace
}  // namespace velomaris
