/*
 * Builds, for one chosen failure kind, a scripted FTP peer. The peer accepts a control connection,
 * logs in, changes into site, and then answers the first upload of index.html in that failing way.
 * Where a client should try again, it also scripts a second login and a whole upload. Steps are
 * queued on the ScriptedPeer in the exact order the client must follow, then Start runs them.
 * Connections are numbered in the order they open, so the helpers take control and data connection
 * numbers. Finish reports whether the client kept to the script, and What names the kind.
 */
#include "tests/app/ScriptedFtpFailure.h"

#include <sys/socket.h>

#include <algorithm>

#include "tests/net/FtpScripts.h"
#include "tests/support/ScriptedPeer.h"

namespace velomaris {

namespace {

void ScriptLoginIntoSite(ScriptedPeer& peer) {
    peer.Accept().Send("220 ready\r\n");
    ScriptLogin(peer);
    peer.ExpectLine("CWD site").Send("250 CWD ok\r\n");
}

// The PORT line must name 127.0.0.1. An empty reply sends nothing, so the client is left waiting
// on STOR until the peer closes.
void ScriptStorAnswered(ScriptedPeer& peer, const std::string& reply) {
    peer.ExpectLineMatching(R"(PORT 127,0,0,1,\d+,\d+)")
        .Send("200 PORT ok\r\n")
        .ExpectLine("STOR index.html")
        .Send(reply);
}

constexpr char kTemporary[] = ".index.html.velomaris-part";

// SIZE of the named file, answered with the number of bytes the data connection carried less
// the missing ones: what the server kept.
void ScriptSize(ScriptedPeer& peer, const std::string& name, int dataConnection,
                std::size_t missing) {
    peer.ExpectLine("SIZE " + name).Do([dataConnection, missing](ScriptedPeer& p) {
        const std::size_t sent = p.Received(dataConnection).size();
        // If the data connection carried 16 bytes and 8 are missing, the reply is "213 8".
        // std::min keeps the unsigned subtraction from wrapping when fewer bytes arrived than are
        // missing.
        const std::string reply = "213 " + std::to_string(sent - std::min(sent, missing)) + "\r\n";
        // MSG_NOSIGNAL turns a send on a socket the client has closed into an error instead of
        // SIGPIPE. A short or failed send fails the script.
        if (::send(p.CurrentSocket(), reply.data(), reply.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(reply.size())) {
            p.Fail("the SIZE reply could not be sent");
        }
    });
}

// A safe upload of index.html on the control connection, its data connection numbered data.
void ScriptSafeUpload(ScriptedPeer& peer, int control, int data, std::size_t missing) {
    ScriptActiveUpload(peer, std::string("STOR ") + kTemporary, "226 Transfer complete.\r\n",
                       control);
    ScriptSize(peer, kTemporary, data, missing);
    // When SIZE reports fewer bytes than were sent, the client must delete the temporary file
    // instead of renaming it over index.html.
    if (missing > 0) {
        peer.ExpectLine(std::string("DELE ") + kTemporary).Send("250 Deleted.\r\n");
        return;
    }
    peer.ExpectLine(std::string("RNFR ") + kTemporary)
        .Send("350 Ready for destination name.\r\n")
        .ExpectLine("RNTO index.html")
        .Send("250 Rename successful.\r\n");
}

}  // namespace

ScriptedFtpFailure::ScriptedFtpFailure(TKind kind)
    : kind_(kind), peer_(std::make_unique<ScriptedPeer>()) {
    ScriptedPeer& peer = *peer_;
    ScriptLoginIntoSite(peer);
    // Connections are numbered in order: the first control connection is 0.
    int secondControl = 1;
    switch (kind) {
        case TKind::DataConnectionReset: {
            // The port is shared through a heap cell because the Do step writes it and the
            // ConnectBack step reads it later, after the constructor has returned.
            auto port = std::make_shared<int>(0);
            peer.ExpectLineMatching(R"(PORT 127,0,0,1,\d+,\d+)")
                .Do([port](ScriptedPeer& p) { *port = PortOfPortLine(p.LastLine()); })
                .Send("200 PORT ok\r\n")
                .ExpectLine("STOR index.html")
                .Send("150 Opening data connection\r\n")
                .ConnectBack([port](const std::string&) { return *port; })
                // Only once the client has taken the connection: a connection reset while it
                // still waits in the listener's queue never reaches the client at all.
                .ExpectBytes("<")
                .Reset()
                .Use(0)
                .Close();
            // The reset data connection took number 1, so the retry's control connection is 2.
            secondControl = 2;
            break;
        }
        case TKind::ReplyOutOfStep:
            // The client gets a 226 where 200 belongs, and the script expects no STOR.
            peer.ExpectLineMatching(R"(PORT 127,0,0,1,\d+,\d+)").Send("226 Transfer complete.\r\n");
            break;
        case TKind::Reply421AndClose:
        // Plays the same first session as Reply421AndClose; the two differ only in the second
        // login below.
        case TKind::NewLoginRefused:
            ScriptStorAnswered(peer, "421 Service not available, closing.\r\n");
            peer.Close();
            break;
        case TKind::CloseWithoutReply:
            ScriptStorAnswered(peer, "");
            peer.Close();
            break;
        case TKind::Refused550:
            ScriptStorAnswered(peer, "550 Permission denied.\r\n");
            break;
        case TKind::ShortUploadVerified:
            // Control connection 0 and data connection 1, with SIZE reporting 8 bytes fewer than
            // arrived. The early return skips the shared retry below, because this case scripts
            // its own second session.
            ScriptActiveUpload(peer, "STOR index.html", "226 Transfer complete.\r\n", 0);
            ScriptSize(peer, "index.html", 1, 8);
            // The second session: control connection 2, data connection 3.
            ScriptLoginIntoSite(peer);
            ScriptActiveUpload(peer, "STOR index.html", "226 Transfer complete.\r\n", 2);
            ScriptSize(peer, "index.html", 3, 0);
            peer.Start();
            return;
        case TKind::ShortUploadSafe:
            ScriptSafeUpload(peer, 0, 1, 8);
            ScriptLoginIntoSite(peer);
            ScriptSafeUpload(peer, 2, 3, 0);
            peer.Start();
            return;
    }
    // After NewLoginRefused the second session ends at the 530 reply. Refused550 expects no second
    // connection at all.
    if (kind == TKind::NewLoginRefused) {
        peer.Accept()
            .Send("220 ready\r\n")
            .ExpectLine("USER anna")
            .Send("331 Password required\r\n")
            .ExpectLine("PASS secret")
            .Send("530 Login incorrect.\r\n");
    } else if (kind != TKind::Refused550) {
        ScriptLoginIntoSite(peer);
        ScriptActiveUpload(peer, "STOR index.html", "226 Transfer complete.\r\n", secondControl);
    }
    peer.Start();
}

ScriptedFtpFailure::~ScriptedFtpFailure() = default;

int ScriptedFtpFailure::Port() const {
    return peer_->Port();
}

std::string ScriptedFtpFailure::What() const {
    switch (kind_) {
        case TKind::DataConnectionReset:
            return "data connection reset, control connection closed";
        case TKind::ReplyOutOfStep:
            return "a reply out of step";
        case TKind::Reply421AndClose:
            return "421 to STOR, then closed";
        case TKind::CloseWithoutReply:
            return "closed without a reply";
        case TKind::Refused550:
            return "550 refusal";
        case TKind::NewLoginRefused:
            return "the new login is refused";
        case TKind::ShortUploadVerified:
            return "a short file confirmed, ftpverify=1";
        case TKind::ShortUploadSafe:
            return "a short file confirmed, ftpsafe=1";
    }
    // Reached only when kind_ holds a value outside the listed enumerators.
    return "?";
}

bool ScriptedFtpFailure::Finish() {
    return peer_->Finish();
}

}  // namespace velomaris
