// The file commands a safe upload needs (SIZE, RNFR/RNTO, DELE) against a scripted server: the
// exact lines sent, the replies taken as success, and refusals that leave the connection in step.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "net/IdFTP.h"
#include "tests/net/FtpScripts.h"
#include "tests/support/ScriptedPeer.h"

namespace velomaris {
namespace {

// Adds nothing to LoggedInFtpTest. Each test queues the peer's steps first and calls LogIn()
// afterwards.
class FtpFileCommandsTest : public LoggedInFtpTest {};

// Only 213 followed by unsigned decimal digits, with optional spaces around them, counts as a
// size. Example: "213   4294967296  " gives 4294967296, which is beyond 32 bits. A sign, trailing
// letters, no number, or a value past the int64 range raises EIdException. Any other code raises
// EIdProtocolReplyError with that code.
TEST_F(FtpFileCommandsTest, SizeTakesOnlyAPlainDecimalSizeFrom213) {
    struct Row {
        const char* reply;
        std::optional<std::int64_t> size;  // none: the call raises
        int replyCode;                     // for EIdProtocolReplyError; 0: EIdException
    };
    const Row rows[] = {
        {"213 65536", 65536, 0},
        {"213 0", 0, 0},
        {"213   4294967296  ", 4294967296, 0},
        {"213 12abc", std::nullopt, 0},
        {"213 -5", std::nullopt, 0},
        {"213 +5", std::nullopt, 0},
        {"213", std::nullopt, 0},
        {"213 99999999999999999999", std::nullopt, 0},
        {"550 No such file.", std::nullopt, 550},
        {"502 SIZE not implemented.", std::nullopt, 502},
    };
    for (const Row& row : rows) {
        // One SIZE step per row, queued in the order the loop below calls Size.
        peer.ExpectLine("SIZE .index.html.part").Send(std::string(row.reply) + "\r\n");
    }
    // After every answer the connection is still in step: this reply answers this command.
    peer.ExpectLine("NOOP").Send("200 ok\r\n");
    LogIn();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        if (row.size) {
            EXPECT_EQ(ftp.Size(".index.html.part"), *row.size);
        } else if (row.replyCode != 0) {
            try {
                ftp.Size(".index.html.part");
                ADD_FAILURE() << "no exception";
            } catch (const EIdProtocolReplyError& e) {
                EXPECT_EQ(e.ReplyCode(), row.replyCode);
            }
        } else {
            try {
                ftp.Size(".index.html.part");
                ADD_FAILURE() << "no exception";
            } catch (const EIdProtocolReplyError&) {
                ADD_FAILURE() << "a 213 reply is no refusal";
            } catch (const EIdException& e) {
                // rfind with position 0 returns 0 only when what() starts with the prefix.
                EXPECT_EQ(std::string(e.what()).rfind("Invalid SIZE reply", 0), 0u) << e.what();
            }
        }
    }
    // The NOOP gets its own 200, so no reply from the rows above was left unread.
    EXPECT_EQ(ftp.SendCommand("NOOP", 200), 200);
    EXPECT_TRUE(peer.Finish());
}

// A rename is RNFR and then RNTO. A refused RNFR raises with its code and sends no RNTO. A refused
// RNTO raises with that reply's code, 553 here.
TEST_F(FtpFileCommandsTest, RenameSendsRnfrThenRntoAndNoRntoAfterARefusedRnfr) {
    peer.ExpectLine("RNFR .index.html.part")
        .Send("350 Ready for destination name.\r\n")
        .ExpectLine("RNTO index.html")
        .Send("250 Rename successful.\r\n")
        // A missing source: refused at RNFR, and no RNTO follows.
        .ExpectLine("RNFR gone.html")
        .Send("550 No such file or directory.\r\n")
        // A refused target: the RNTO's reply is the error.
        .ExpectLine("RNFR .index.html.part")
        .Send("350 Ready.\r\n")
        .ExpectLine("RNTO index.html")
        .Send("553 Rename failed: file exists.\r\n")
        .ExpectLine("NOOP")
        .Send("200 ok\r\n");
    LogIn();
    ftp.Rename(".index.html.part", "index.html");
    try {
        ftp.Rename("gone.html", "index.html");
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
    }
    try {
        ftp.Rename(".index.html.part", "index.html");
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 553);
    }
    // The same check that the connection is in step as in the SIZE test: a stray reply would have
    // been taken for the NOOP's answer.
    EXPECT_EQ(ftp.SendCommand("NOOP", 200), 200);
    EXPECT_TRUE(peer.Finish());
}

// DELE accepts both 250 and 200. A 550 raises EIdProtocolReplyError carrying that code.
TEST_F(FtpFileCommandsTest, DeleteTakes250Or200AndRaisesTheRefusal) {
    peer.ExpectLine("DELE index.html")
        .Send("250 File removed.\r\n")
        .ExpectLine("DELE old.html")
        .Send("200 Deleted.\r\n")
        .ExpectLine("DELE index.html")
        .Send("550 Permission denied.\r\n");
    LogIn();
    ftp.Delete("index.html");
    ftp.Delete("old.html");
    try {
        ftp.Delete("index.html");
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
    }
    EXPECT_TRUE(peer.Finish());
}

}  // namespace
}  // namespace velomaris
