// The FTP upload target's safe upload (ftpsafe) and size check (ftpverify) against a scripted
// server: the exact commands, a server that confirms a short file, refuses SIZE, refuses to
// rename over the page or fails mid-file, and the temporary file removed after a failure.
#include "publish/FtpUploadTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Stream.h"
#include "tests/net/FtpScripts.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

namespace velomaris {
namespace {

using testing::RandomBytes;

constexpr char kTemporary[] = ".index.html.velomaris-part";
constexpr std::int64_t kPageSize = 64 * 1024;

// One scripted server, logged in to "site" as anna, and the target driving a client against it.
struct Session {
    Session() {
        peer.Accept().Send("220 ready\r\n");
        ScriptLogin(peer);
        peer.ExpectLine("CWD site").Send("250 CWD ok\r\n");
    }
    void LogIn(bool safe, bool verify) {
        peer.Start();
        TFtpLogin login;
        login.address = "127.0.0.1:" + std::to_string(peer.Port());
        login.user = "anna";
        login.password = "secret";
        login.directory = "site";
        login.safe = safe;
        login.verify = verify;
        target.SetLogin(login);
        target.Login();
    }
    // The control connection's transcript.
    std::string Commands() const { return peer.Received(0); }

    ScriptedPeer peer;
    TIdFTP ftp;
    TFtpUploadTarget target{ftp};
};

class FtpUploadTargetTest : public ::testing::Test {
protected:
    std::string Log() const { return FileExists(dir.File("test.log")) ? dir.Read("test.log") : ""; }

    TempDir dir;
    ScopedLogFile log{dir.File("test.log"), nullptr};
    const std::string pageBytes = RandomBytes(kPageSize, 7);
    TMemoryStream page{pageBytes};
};

TEST_F(FtpUploadTargetTest, TheTemporaryNameIsFixedPerPage) {
    EXPECT_EQ(TFtpUploadTarget::TemporaryName("index.html"), ".index.html.velomaris-part");
    EXPECT_EQ(TFtpUploadTarget::TemporaryName("home page.html"), ".home page.html.velomaris-part");
}

TEST_F(FtpUploadTargetTest, ASafeUploadGoesToTheTemporaryNameAndIsRenamedOverThePage) {
    Session s;
    ScriptActiveUpload(s.peer, std::string("STOR ") + kTemporary);
    s.peer.ExpectLine(std::string("SIZE ") + kTemporary)
        .Send("213 " + std::to_string(kPageSize) + "\r\n")
        .ExpectLine(std::string("RNFR ") + kTemporary)
        .Send("350 Ready for destination name.\r\n")
        .ExpectLine("RNTO index.html")
        .Send("250 Renamed.\r\n");
    s.LogIn(true, false);
    page.SetPosition(kPageSize);  // the target sends from the start whatever the position
    s.target.Upload(page, "index.html");
    EXPECT_TRUE(s.peer.Finish()) << Log();
    EXPECT_TRUE(s.peer.Received(1) == pageBytes) << "the data connection carried another file";
    EXPECT_EQ(s.Commands().find("DELE"), std::string::npos);
}

// A server that kept 16 KiB of a 64 KiB page (its data connection ended early) and still said
// 226: as specified the upload counts as done; with the size check or a safe upload it fails,
// and the failure is one of the connection, so the pipeline logs in again and tries once more.
TEST_F(FtpUploadTargetTest, AShortFileTheServerConfirmedFailsWithTheSizeCheckOrASafeUpload) {
    struct Row {
        const char* what;
        bool safe;
        bool verify;
        const char* cleanupReply;  // the answer to DELE of the temporary file; none: no DELE
    };
    const Row rows[] = {
        {"neither", false, false, nullptr},
        {"ftpverify", false, true, nullptr},
        {"ftpsafe", true, false, "250 Deleted.\r\n"},
        {"ftpsafe and ftpverify, the cleanup refused", true, true, "550 Permission denied.\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Session s;
        const std::string name = row.safe ? kTemporary : "index.html";
        ScriptActiveUpload(s.peer, "STOR " + name);
        if (row.safe || row.verify) {
            s.peer.ExpectLine("SIZE " + name).Send("213 16384\r\n");
        }
        if (row.cleanupReply != nullptr) {
            s.peer.ExpectLine(std::string("DELE ") + kTemporary).Send(row.cleanupReply);
        }
        s.LogIn(row.safe, row.verify);
        if (!row.safe && !row.verify) {
            s.target.Upload(page, "index.html");
        } else {
            try {
                s.target.Upload(page, "index.html");
                ADD_FAILURE() << "a short file counted as uploaded";
            } catch (const EIdUploadIncomplete& e) {
                EXPECT_EQ(e.Message(), "The server kept 16384 of 65536 bytes of site/" + name);
                EXPECT_TRUE(s.target.IsConnectionFailure(e));
            }
        }
        EXPECT_TRUE(s.peer.Finish()) << Log();
        EXPECT_EQ(s.Commands().find("RNFR"), std::string::npos) << "the short file went live";
    }
    EXPECT_EQ(CountOccurrences(Log(), "FTP: removed site/.index.html.velomaris-part"), 1u) << Log();
    EXPECT_EQ(CountOccurrences(Log(),
                               "FTP: could not remove site/.index.html.velomaris-part: "
                               "EIdProtocolReplyError: 550"),
              1u)
        << Log();
}

// A server without SIZE: the check is skipped and said once per login; a safe upload still
// renames. A control connection that closes instead of answering SIZE fails the upload, and
// the temporary file then stays for the next upload, since a closed connection carries no
// DELE.
TEST_F(FtpUploadTargetTest, ARefusedSizeIsLoggedOnceAndSkipped) {
    for (const char* refusal : {"500 Unknown command.", "502 Not implemented.",
                                "504 Not for this type.", "550 Could not get file size."}) {
        SCOPED_TRACE(refusal);
        Session s;
        for (int upload = 0; upload < 2; ++upload) {
            ScriptActiveUpload(s.peer, std::string("STOR ") + kTemporary, "226 Done.\r\n", 0);
            s.peer.ExpectLine(std::string("SIZE ") + kTemporary)
                .Send(std::string(refusal) + "\r\n")
                .ExpectLine(std::string("RNFR ") + kTemporary)
                .Send("350 Ready.\r\n")
                .ExpectLine("RNTO index.html")
                .Send("250 Renamed.\r\n");
        }
        s.LogIn(true, false);
        s.target.Upload(page, "index.html");
        s.target.Upload(page, "index.html");
        EXPECT_TRUE(s.peer.Finish()) << Log();
    }
    EXPECT_EQ(CountOccurrences(Log(), "FTP: the server gives no file size"), 4u) << Log();

    Session closing;
    ScriptActiveUpload(closing.peer, std::string("STOR ") + kTemporary);
    closing.peer.ExpectLine(std::string("SIZE ") + kTemporary).Close();
    closing.LogIn(true, false);
    try {
        closing.target.Upload(page, "index.html");
        ADD_FAILURE() << "no exception";
    } catch (const EIdConnClosedGracefully& e) {
        EXPECT_TRUE(closing.target.IsConnectionFailure(e));
    }
    EXPECT_TRUE(closing.peer.Finish()) << Log();
    EXPECT_NE(Log().find("FTP: site/.index.html.velomaris-part stays until the next upload"),
              std::string::npos)
        << Log();
}

TEST_F(FtpUploadTargetTest, ARenameRefusedOverAnExistingPageDeletesThePageAndRenamesAgain) {
    Session s;
    ScriptActiveUpload(s.peer, std::string("STOR ") + kTemporary);
    s.peer.ExpectLine(std::string("SIZE ") + kTemporary)
        .Send("213 65536\r\n")
        .ExpectLine(std::string("RNFR ") + kTemporary)
        .Send("350 Ready.\r\n")
        .ExpectLine("RNTO index.html")
        .Send("550 Rename failed: file exists.\r\n")
        .ExpectLine("DELE index.html")
        .Send("250 Deleted.\r\n")
        .ExpectLine(std::string("RNFR ") + kTemporary)
        .Send("350 Ready.\r\n")
        .ExpectLine("RNTO index.html")
        .Send("250 Renamed.\r\n");
    s.LogIn(true, false);
    s.target.Upload(page, "index.html");
    EXPECT_TRUE(s.peer.Finish()) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("FTP: the server refused to rename site/.index.html.velomaris-part over "
                       "site/index.html (EIdProtocolReplyError: 550 Rename failed: file exists.); "
                       "deleting the old page first"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("FTP: deleted site/index.html, then renamed "
                       "site/.index.html.velomaris-part to it"),
              std::string::npos)
        << log;
}

// The page cannot be deleted either (there is none, or no permission): the rename's refusal is
// the failure, the temporary file is removed, and nothing else is tried.
TEST_F(FtpUploadTargetTest, ARenameRefusedForAnotherReasonFailsWithItsOwnReply) {
    Session s;
    ScriptActiveUpload(s.peer, std::string("STOR ") + kTemporary);
    s.peer.ExpectLine(std::string("SIZE ") + kTemporary)
        .Send("213 65536\r\n")
        .ExpectLine(std::string("RNFR ") + kTemporary)
        .Send("350 Ready.\r\n")
        .ExpectLine("RNTO index.html")
        .Send("553 Not allowed.\r\n")
        .ExpectLine("DELE index.html")
        .Send("550 No such file.\r\n")
        .ExpectLine(std::string("DELE ") + kTemporary)
        .Send("250 Deleted.\r\n");
    s.LogIn(true, false);
    try {
        s.target.Upload(page, "index.html");
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 553);
        EXPECT_FALSE(s.target.IsConnectionFailure(e)) << "a refusal needs no new login";
    }
    EXPECT_TRUE(s.peer.Finish()) << Log();
    EXPECT_NE(Log().find("FTP: deleting site/index.html was refused too: EIdProtocolReplyError: "
                         "550"),
              std::string::npos)
        << Log();
}

// The server gives up after 16 KiB (451, its disk is full) and resets the data connection:
// the upload fails, the temporary file is removed, and the page is never renamed.
TEST_F(FtpUploadTargetTest, AFailureMidFileRemovesTheTemporaryFileAndLeavesThePage) {
    Session s;
    ScriptDataConnectionOpened(s.peer, std::string("STOR ") + kTemporary);
    s.peer.ExpectBytes(pageBytes.substr(0, 16 * 1024))
        .Use(0)
        .Send("451 Requested action aborted: local error in processing.\r\n")
        .Use(1)
        .Reset()
        .Use(0)
        .ExpectLine(std::string("DELE ") + kTemporary)
        .Send("250 Deleted.\r\n");
    s.LogIn(true, false);
    EXPECT_THROW(s.target.Upload(page, "index.html"), EIdException);
    EXPECT_TRUE(s.peer.Finish()) << Log();
    EXPECT_EQ(s.Commands().find("RNFR"), std::string::npos);
    EXPECT_EQ(s.Commands().find("SIZE"), std::string::npos);
    EXPECT_NE(Log().find("FTP: removed site/.index.html.velomaris-part after the failed upload"),
              std::string::npos)
        << Log();
}

}  // namespace
}  // namespace velomaris
