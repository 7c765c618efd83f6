// The HTTP client against servers that misbehave as real ones do: bodies cut off by a close,
// chunked trailers, lengths that cannot be trusted, compressed bodies nobody asked for, a
// kept-open connection the server gave up, and a fetch that trickles.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <string>

#include "http/IdHTTP.h"
#include "net/IdWait.h"
#include "tests/http/HttpClientTestSupport.h"
#include "tests/support/PhpServerFixture.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/Trickle.h"

namespace velomaris {
namespace {

using namespace httptest;
using namespace std::chrono_literals;

// Runs a GET that must fail with E and returns its message.
template <typename E>
std::string ExpectFetchError(TIdHTTP& http, const std::string& url) {
    // E is caught before the general Exception, so that E is the handler that matches when E
    // derives from it. Any other error, and a fetch that succeeds, records a failure and returns
    // "".
    TMemoryStream stream;
    try {
        http.GetToStream(url, stream);
    } catch (const E& e) {
        return e.Message();
    } catch (const Exception& e) {
        ADD_FAILURE() << "another error: " << e.Message();
        return "";
    }
    ADD_FAILURE() << "the fetch succeeded with " << stream.Bytes().size() << " bytes";
    return "";
}

// A server that answers one request with the response and closes; the GET must fail with E.
// Returns its message; the client is left for the caller to look at.
template <typename E>
std::string FetchErrorForResponse(TIdHTTP& http, const std::string& response) {
    // The peer closes after its one response, so a body without its own end meets end of file.
    ScriptedPeer peer;
    peer.Accept().ExpectBytes(RequestHead(peer)).Send(response).Close();
    peer.Start();
    std::string message = ExpectFetchError<E>(http, Url(peer));
    EXPECT_TRUE(peer.Finish());
    return message;
}

// For chunked rows, the announced count is the sum of the chunk sizes read so far. Sizes 5 and hex
// a give 5 + 10 = 15, and 5 + 3 bytes of "abc" give 8. A size line cut off at "1" adds nothing to
// either count.
TEST(HttpTruncationTest, ABodyThatEndsEarlyIsAnErrorNamingBothCounts) {
    struct Row {
        const char* what;
        std::string response;
        const char* message;
    };
    const std::string head = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    const Row rows[] = {
        {"length, most of the body missing",
         head + "Content-Length: 5000\r\n\r\n" + std::string(100, 'x'),
         "The connection closed after 100 of 5000 announced body bytes"},
        {"length, no byte of the body", head + "Content-Length: 5000\r\n\r\n",
         "The connection closed after 0 of 5000 announced body bytes"},
        {"chunked, closed before the last chunk", chunked + "5\r\nhello\r\n",
         "The connection closed after 5 of 5 announced body bytes, before the last chunk"},
        {"chunked, closed inside a chunk", chunked + "5\r\nhello\r\na\r\nabc",
         "The connection closed after 8 of 15 announced body bytes, before the last chunk"},
        {"chunked, closed inside a size line", chunked + "5\r\nhello\r\n1",
         "The connection closed after 5 of 5 announced body bytes, before the last chunk"},
        {"chunked, closed after a chunk's data", chunked + "5\r\nhello",
         "The connection closed after 5 of 5 announced body bytes, before the last chunk"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TIdHTTP http;
        EXPECT_EQ(FetchErrorForResponse<EIdHTTPBodyTruncated>(http, row.response), row.message);
        // Each failed fetch must also drop the connection, so that no half-read response is
        // reused.
        EXPECT_FALSE(http.IsConnected());
    }
}

// The last chunk "0\r\n" followed by a close is accepted without the blank line that should end
// it.
TEST(HttpTruncationTest, ACompleteChunkedBodyWithoutTheFinalBlankLineStillCounts) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer))
        .Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n")
        .Close();
    peer.Start();
    TIdHTTP http;
    EXPECT_EQ(Get(http, Url(peer)), "hello");
    EXPECT_TRUE(peer.Finish());
}

// Trailer fields are read to their blank line, so the next response on the connection starts
// where it should.
TEST(HttpTrailerTest, TrailersAreSkippedAndTheConnectionServesTheNextRequest) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer))
        .Send(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"
            "X-Checksum: 1234\r\nX-Other: yes\r\n\r\n")
        .ExpectBytes(RequestHead(peer))
        .Send(Ok())
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    EXPECT_EQ(Get(http, Url(peer)), "hello");
    EXPECT_EQ(Get(http, Url(peer)), "ok");
    http.CloseConnection();
    EXPECT_TRUE(peer.Finish());
    // One connection for both fetches proves that the trailers were consumed and not taken as the
    // start of the second response.
    EXPECT_EQ(peer.ConnectionCount(), 1);
}

TEST(HttpTrailerTest, EndlessTrailersAreRefusedLikeAnEndlessHead) {
    std::string trailers;
    // The loop runs kMaxHeaderLines + 1 times, one line over the limit, and the peer never sends
    // the blank line. The fetch must stop at the count instead of waiting for more.
    for (int i = 0; i <= TIdCustomHTTP::kMaxHeaderLines; ++i) {
        trailers += "X-T: " + std::to_string(i) + "\r\n";
    }
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer))
        .Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n" + trailers)
        .ExpectEof();
    peer.Start();
    TIdHTTP http;
    ExpectFetchError<EIdHTTPResponseTooLarge>(http, Url(peer));
    EXPECT_FALSE(http.IsConnected());
    EXPECT_TRUE(peer.Finish());
}

// A length that cannot be trusted ends the fetch and the connection; the same length given
// twice is one length, and the connection serves on.
TEST(HttpContentLengthTest, OnlyALengthThatCanBeTrustedIsUsed) {
    struct Row {
        const char* headers;
        const char* message;  // nullptr: the body "hello" is read
    };
    // Two different values are refused, and the message names the second one. Repeats of one
    // value, as separate headers or as a list, count as a single length.
    const Row rows[] = {
        {"Content-Length: -5\r\n", "The response's Content-Length \"-5\" is not one valid length"},
        {"Content-Length: abc\r\n",
         "The response's Content-Length \"abc\" is not one valid length"},
        {"Content-Length: 5\r\nContent-Length: 6\r\n",
         "The response's Content-Length \"6\" is not one valid length"},
        {"Content-Length: 5, 6\r\n",
         "The response's Content-Length \"5, 6\" is not one valid length"},
        {"Content-Length: +5\r\n", "The response's Content-Length \"+5\" is not one valid length"},
        {"Content-Length: \r\n", "The response's Content-Length \"\" is not one valid length"},
        {"Content-Length: 5\r\nContent-Length: 5\r\n", nullptr},
        {"Content-Length: 5, 5\r\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.headers);
        const bool refused = row.message != nullptr;
        ScriptedPeer peer;
        peer.Accept()
            .ExpectBytes(RequestHead(peer))
            .Send(std::string("HTTP/1.1 200 OK\r\n") + row.headers +
                  (refused ? "\r\nhello world" : "\r\nhello"))
            .ExpectEof();
        peer.Start();
        TIdHTTP http;
        if (refused) {
            EXPECT_EQ(ExpectFetchError<EIdHTTPInvalidContentLength>(http, Url(peer)), row.message);
            EXPECT_FALSE(http.IsConnected()) << "the rest of the response is not left unread";
        } else {
            EXPECT_EQ(Get(http, Url(peer)), "hello");
            // An accepted length leaves the connection open. Closing it lets the peer see the end
            // of file it expects.
            EXPECT_TRUE(http.IsConnected());
            http.CloseConnection();
        }
        EXPECT_TRUE(peer.Finish());
    }
}

// Compresses text with zlib in the given wrapper (window bits as for deflateInit2).
std::string Compress(const std::string& text, int windowBits) {
    // The output is sized from deflateBound plus slack, so a single deflate call with Z_FINISH
    // ends the stream. total_out is the compressed size. The zlib return codes are not checked.
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Window bits as zlib reads them: 15 + 16 selects a gzip wrapper, 15 a zlib wrapper, and -15 raw
// deflate.
constexpr int kGzip = 15 + 16;
constexpr int kZlib = 15;
constexpr int kRaw = -15;

// Content-Length is the encoded size, so the client learns the decoded size only by decoding.
std::string Response(const std::string& coding, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Encoding: " + coding +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(HttpContentCodingTest, GzipAndDeflateBodiesAreDecoded) {
    const std::string page = "<html><body>" + std::string(3000, 'a') + "\xd2\xb3</body></html>";
    struct Row {
        const char* coding;
        std::string body;
    };
    // Coding names match regardless of case, and x-gzip is read as gzip. Deflate is accepted both
    // with a zlib wrapper and raw. Codings listed in order of application are undone in reverse:
    // for "deflate, gzip" the body is gzip(zlib(page)).
    const Row rows[] = {
        {"gzip", Compress(page, kGzip)},
        {"x-gzip", Compress(page, kGzip)},
        {"GZIP", Compress(page, kGzip)},
        {"deflate", Compress(page, kZlib)},
        {"deflate", Compress(page, kRaw)},
        {"identity", page},
        {"gzip, identity", Compress(page, kGzip)},
        {"deflate, gzip", Compress(Compress(page, kZlib), kGzip)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.coding);
        ScriptedPeer peer;
        // The request asks for no coding: the head is the plain one.
        peer.Accept().ExpectBytes(RequestHead(peer)).Send(Response(row.coding, row.body)).Close();
        peer.Start();
        TIdHTTP http;
        EXPECT_EQ(Get(http, Url(peer)), page);
        EXPECT_TRUE(peer.Finish());
    }
}

TEST(HttpContentCodingTest, ABodyThatCannotBeDecodedIsAnError) {
    const std::string gzip = Compress("<html>page</html>", kGzip);
    struct Row {
        const char* what;
        std::string response;
        const char* message;
    };
    // In a list, the unsupported member is the one named, even when the other member could be
    // decoded.
    const Row rows[] = {
        {"an unknown coding", Response("br", "xxxx"),
         "The response's content coding \"br\" is not supported"},
        {"one unknown coding of two", Response("gzip, compress", gzip),
         "The response's content coding \"compress\" is not supported"},
        {"gzip that is not gzip", Response("gzip", "<html>plain</html>"),
         "The gzip response body is damaged or incomplete"},
        {"gzip cut short", Response("gzip", gzip.substr(0, gzip.size() - 10)),
         "The gzip response body is damaged or incomplete"},
        {"deflate that is not deflate", Response("deflate", std::string(40, '\xff')),
         "The deflate response body is damaged or incomplete"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TIdHTTP http;
        EXPECT_EQ(FetchErrorForResponse<EIdHTTPContentEncodingError>(http, row.response),
                  row.message);
    }
}

// Eight MiB of zeros compress to under 64 KiB. The limit applies to decoded bytes, and 1024 * 1024
// = 1048576 appears in the message.
TEST(HttpContentCodingTest, ADecompressionBombStopsAtTheBodyLimit) {
    const std::string bomb = Compress(std::string(8 * 1024 * 1024, '\0'), kGzip);
    ASSERT_LT(bomb.size(), 64u * 1024);
    ScriptedPeer peer;
    peer.Accept().ExpectBytes(RequestHead(peer)).Send(Response("gzip", bomb)).Close();
    peer.Start();
    TIdHTTP http;
    http.MaxBodyBytes = 1024 * 1024;
    EXPECT_EQ(ExpectFetchError<EIdHTTPResponseTooLarge>(http, Url(peer)),
              "The response body is larger than 1048576 bytes");
    EXPECT_TRUE(peer.Finish());
}

// For a 404, the undecodable gzip body gives no content-coding error. The reply code survives and
// the error body is empty.
TEST(HttpContentCodingTest, AnErrorResponseKeepsItsProtocolError) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer))
        .Send("HTTP/1.1 404 Not Found\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nxxxx")
        .Close();
    peer.Start();
    TIdHTTP http;
    TMemoryStream stream;
    const EIdHTTPProtocolException error =
        ExpectProtocolError([&] { http.GetToStream(Url(peer), stream); });
    EXPECT_EQ(error.ReplyCode(), 404);
    EXPECT_EQ(error.ErrorBody(), "");
    EXPECT_TRUE(peer.Finish());
}

// The server gives up the kept-open connection just as the next request goes out.
TEST(HttpKeepAliveTest, AStaleConnectionIsReplacedOnceTransparently) {
    struct Row {
        const char* what;
        bool reset;
    };
    // The peer reads the second request before closing or resetting, so the request is lost after
    // it was sent. X-Second shows the answer came from the replacement connection, and
    // ConnectionCount is 2.
    for (const Row row : {Row{"closed", false}, Row{"reset", true}}) {
        SCOPED_TRACE(row.what);
        ScriptedPeer peer;
        peer.Accept().ExpectBytes(RequestHead(peer)).Send(Ok()).ExpectBytes(RequestHead(peer));
        if (row.reset) {
            peer.Reset();
        } else {
            peer.Close();
        }
        peer.Accept().ExpectBytes(RequestHead(peer)).Send(Ok("X-Second: yes\r\n")).ExpectEof();
        peer.Start();
        TIdHTTP http;
        EXPECT_EQ(Get(http, Url(peer)), "ok");
        EXPECT_EQ(Get(http, Url(peer)), "ok");
        EXPECT_EQ(http.Response().HeaderLines.HeaderValue("X-Second"), "yes");
        http.CloseConnection();
        EXPECT_TRUE(peer.Finish());
        EXPECT_EQ(peer.ConnectionCount(), 2);
    }
}

TEST(HttpKeepAliveTest, NoFurtherAttemptWhenItCannotHelp) {
    struct Row {
        const char* what;
        bool firstRequestOnTheConnection;
        const char* partialAnswer;
        bool replacementClosesToo;
        int connections;
    };
    // No new attempt on a first request over a new connection, and none once answer bytes such as
    // "HTTP/1.1 2" have arrived. A replacement that fails as well is not replaced again, so the
    // count stays at two.
    const Row rows[] = {
        {"a new connection closed at once", true, "", false, 1},
        {"a reused connection that began to answer", false, "HTTP/1.1 2", false, 1},
        {"a replacement that is closed too: tried only once", false, "", true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedPeer peer;
        peer.Accept();
        if (!row.firstRequestOnTheConnection) {
            peer.ExpectBytes(RequestHead(peer)).Send(Ok());
        }
        // An empty partial answer sends nothing before the close.
        peer.ExpectBytes(RequestHead(peer)).Send(row.partialAnswer).Close();
        if (row.replacementClosesToo) {
            peer.Accept().ExpectBytes(RequestHead(peer)).Close();
        }
        peer.Start();
        TIdHTTP http;
        if (!row.firstRequestOnTheConnection) {
            EXPECT_EQ(Get(http, Url(peer)), "ok");
        }
        TMemoryStream stream;
        EXPECT_THROW(http.GetToStream(Url(peer), stream), EIdException);
        EXPECT_TRUE(peer.Finish());
        EXPECT_EQ(peer.ConnectionCount(), row.connections);
    }
}

// One byte every 20 ms for up to 5 s keeps the 1000 ms read timeout from ever firing. Only the 300
// ms OperationTimeout bounds the whole fetch, which must end well within 2 s.
TEST(HttpDeadlineTest, AFetchThatTricklesEndsAtItsBound) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer))
        .Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
        .Do([](ScriptedPeer& p) { Trickle(p.CurrentSocket(), "x", 20ms, 5s); });
    peer.Start();
    TIdHTTP http;
    http.SetReadTimeout(1000);
    http.OperationTimeout = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExpectFetchError<EIdOperationTimeout>(http, Url(peer)),
              "The operation did not finish within 0.3 seconds");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(http.IsConnected());
    peer.Finish();
}

// No peer is started: each port, 0 or above 65535, must be refused by a check that runs before
// connecting.
TEST(HttpPortTest, APortOutsideTheRangeIsRefusedBeforeConnecting) {
    for (const char* url :
         {"http://127.0.0.1:0/", "http://127.0.0.1:65536/", "http://127.0.0.1:70000/index.php"}) {
        SCOPED_TRACE(url);
        TIdHTTP http;
        ExpectFetchError<EIdInvalidPort>(http, url);
    }
}

// The same against PHP's built-in server, which really does send what a script declares.
TEST(HttpRealServerRobustnessTest, PhpPagesThatAreCutShortOrCompressed) {
    // gzencode produces the gzip format and gzcompress the zlib format. /cut declares 5000 bytes
    // but prints 100, and /brotli names br over an unencoded page. Any other path, including
    // /plain, falls to the default branch.
    PhpServerFixture php(R"PHP(<?php
$page = '<html><body>' . str_repeat('dynamic ', 500) . '</body></html>';
switch (parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH)) {
case '/cut':
    header('Content-Length: 5000');
    echo substr($page, 0, 100);
    break;
case '/gzip':
    header('Content-Encoding: gzip');
    echo gzencode($page);
    break;
case '/deflate':
    header('Content-Encoding: deflate');
    echo gzcompress($page);
    break;
case '/brotli':
    header('Content-Encoding: br');
    echo $page;
    break;
default:
    echo $page;
}
)PHP");
    // Rebuilds the script's page: the loop repeats "dynamic " 500 times, the same as str_repeat.
    const std::string page = "<html><body>" + [] {
        std::string text;
        for (int i = 0; i < 500; ++i) {
            text += "dynamic ";
        }
        return text;
    }() + "</body></html>";
    TIdHTTP http;
    EXPECT_EQ(Get(http, php.Url("/plain")), page);
    EXPECT_EQ(Get(http, php.Url("/gzip")), page);
    EXPECT_EQ(Get(http, php.Url("/deflate")), page);
    // After three good fetches, the cut-off and undecodable pages are fetched with the same
    // client.
    EXPECT_EQ(ExpectFetchError<EIdHTTPBodyTruncated>(http, php.Url("/cut")),
              "The connection closed after 100 of 5000 announced body bytes");
    EXPECT_EQ(ExpectFetchError<EIdHTTPContentEncodingError>(http, php.Url("/brotli")),
              "The response's content coding \"br\" is not supported");
}

}  // namespace
}  // namespace velomaris
