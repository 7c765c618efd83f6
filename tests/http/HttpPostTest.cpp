// The POST of the HTTP client (the alerts' webhook) against a scripted peer: the bytes it
// sends, what it does with the answer, and the bounds that keep a silent receiver from
// holding the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/IdHTTP.h"
#include "net/IdWait.h"
#include "platform/Stream.h"
#include "tests/http/HttpClientTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace velomaris {
namespace {

using namespace httptest;
using namespace std::chrono_literals;

std::string PostHead(const ScriptedPeer& peer, const std::string& type, std::size_t length) {
    return "POST /hook HTTP/1.1\r\n"
           "Content-Type: " +
           type + "\r\nContent-Length: " + std::to_string(length) +
           "\r\n"
           "Host: 127.0.0.1:" +
           std::to_string(peer.Port()) +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Velomaris)\r\n\r\n";
}

TEST(HttpPostTest, TheBodyGoesWithItsTypeAndLengthAndTheNextGetIsPlainAgain) {
    const std::string body = R"({"event":"failure","failures":3})";
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(PostHead(peer, "application/json", body.size()) + body)
        .Send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\naccepted")
        .ExpectBytes(RequestHead(peer, "/page"))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    TMemoryStream source(body);
    source.SetPosition(source.Size());  // sent from its start wherever it stands
    TMemoryStream answer;
    http.PostFromStream(Url(peer, "/hook"), source, "application/json", answer);
    EXPECT_EQ(answer.Bytes(), "accepted");
    EXPECT_EQ(http.ResponseCode(), 200);
    EXPECT_EQ(Get(http, Url(peer, "/page")), "ok");
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
}

TEST(HttpPostTest, AnAnswerOutsideTwoHundredIsAProtocolError) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(PostHead(peer, "application/json", 2) + "{}")
        .Send("HTTP/1.1 503 Busy\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy")
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    TMemoryStream source("{}");
    TMemoryStream answer;
    const EIdHTTPProtocolException error = ExpectProtocolError(
        [&] { http.PostFromStream(Url(peer, "/hook"), source, "application/json", answer); });
    EXPECT_EQ(error.ReplyCode(), 503);
    EXPECT_EQ(answer.Bytes(), "");
    EXPECT_TRUE(peer.Finish());
}

// A GET on a kept-open connection the server has dropped goes again on a new one; a POST
// must not, since the server may have acted on it already.
TEST(HttpPostTest, APostIsNeverSentASecondTime) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer, "/page"))
        .Send(Ok())
        .ExpectBytes(PostHead(peer, "text/plain", 1) + "x")
        .Close();
    peer.Start();
    TIdHTTP http;
    EXPECT_EQ(Get(http, Url(peer, "/page")), "ok");
    TMemoryStream source("x");
    TMemoryStream answer;
    EXPECT_THROW(http.PostFromStream(Url(peer, "/hook"), source, "text/plain", answer),
                 EIdException);
    EXPECT_TRUE(peer.Finish());
    EXPECT_EQ(peer.ConnectionCount(), 1);
}

TEST(HttpPostTest, ASilentReceiverEndsTheRequestAtItsBound) {
    ScriptedPeer peer;
    peer.Accept().ExpectBytes(PostHead(peer, "application/json", 2) + "{}").Stall(3s);
    peer.Start();
    TIdHTTP http;
    http.SetReadTimeout(5000);
    http.OperationTimeout = 300;
    TMemoryStream source("{}");
    TMemoryStream answer;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http.PostFromStream(Url(peer, "/hook"), source, "application/json", answer),
                 EIdOperationTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(http.IsConnected());
    peer.Finish();
}

}  // namespace
}  // namespace velomaris
