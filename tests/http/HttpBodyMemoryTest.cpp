// How the HTTP client fills a memory stream: room taken once for an announced length (never
// beyond the body limit), a chunked body growing the stream geometrically, nothing written
// ahead of the bytes that arrived.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "http/IdHTTP.h"
#include "tests/http/HttpClientTestSupport.h"
#include "tests/support/ScriptedPeer.h"

namespace velomaris {
namespace {

using namespace httptest;

// Records what the client asks of the stream.
class WatchingStream : public TMemoryStream {
public:
    void Reserve(std::int64_t capacity) override {
        reservations.push_back(capacity);
        const std::int64_t before = Capacity();
        TMemoryStream::Reserve(capacity);
        moves += Capacity() != before ? 1 : 0;
    }
    void SetSize(std::int64_t size) override {
        largestSetSize = std::max(largestSetSize, size);
        TMemoryStream::SetSize(size);
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        writtenBytes += count;
        const std::int64_t before = Capacity();
        const std::int64_t written = TMemoryStream::Write(buffer, count);
        moves += Capacity() != before ? 1 : 0;
        return written;
    }
    std::span<char> AppendRoom(std::int64_t count) override {
        const std::int64_t before = Capacity();
        const std::span<char> room = TMemoryStream::AppendRoom(count);
        moves += Capacity() != before ? 1 : 0;
        return room;
    }
    bool ReadyAhead(std::int64_t count) override {
        readyAheadCalls += 1;
        return TMemoryStream::ReadyAhead(count);
    }
    void AppendFilled(std::int64_t count) override {
        filledBytes += count;
        TMemoryStream::AppendFilled(count);
    }
    std::vector<std::int64_t> reservations;
    std::int64_t writtenBytes = 0;  // copied in by Write
    std::int64_t filledBytes = 0;   // received straight into the stream's room
    int readyAheadCalls = 0;
    std::int64_t largestSetSize = 0;
    int moves = 0;  // times the storage was replaced
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + i % 23);
    }
    return bytes;
}

TEST(HttpBodyMemoryTest, AnAnnouncedLengthIsReservedOnceAndNeverWrittenAhead) {
    const std::string body = Pattern(300000);
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer))
        .Send("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + body);
    peer.Start();
    TIdHTTP http;
    WatchingStream stream;
    stream.WriteString("pre");
    stream.moves = 0;  // the room "pre" took
    http.GetToStream(Url(peer), stream);
    EXPECT_TRUE(stream.Bytes() == "pre" + body);
    ASSERT_FALSE(stream.reservations.empty());
    EXPECT_EQ(stream.reservations.front(), 3 + 300000) << "the whole body after the position";
    EXPECT_EQ(stream.moves, 1) << "one reservation, and the writes fit it";
    EXPECT_EQ(stream.largestSetSize, 0) << "no zero-filled pre-size";
    EXPECT_TRUE(peer.Finish());
}

TEST(HttpBodyMemoryTest, TheReservationNeverExceedsTheBodyLimit) {
    ScriptedPeer peer;
    peer.Accept()
        .ExpectBytes(RequestHead(peer))
        .Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + Pattern(5000));
    peer.Start();
    TIdHTTP http;
    http.MaxBodyBytes = 4096;
    WatchingStream stream;
    EXPECT_THROW(http.GetToStream(Url(peer), stream), EIdHTTPResponseTooLarge);
    for (std::int64_t r : stream.reservations) {
        EXPECT_LE(r, 4096);
    }
    EXPECT_LE(stream.Capacity(), 4096);
    peer.Finish();
}

TEST(HttpBodyMemoryTest, AChunkedBodyGrowsTheStreamGeometricallyNotPerChunk) {
    std::string wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string body;
    for (int i = 0; i < 400; ++i) {
        const std::string chunk = Pattern(1000 + static_cast<size_t>(i));
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        wire += size + chunk + "\r\n";
        body += chunk;
    }
    wire += "0\r\n\r\n";
    ScriptedPeer peer;
    peer.Accept().ExpectBytes(RequestHead(peer)).Send(wire);
    peer.Start();
    TIdHTTP http;
    WatchingStream stream;
    http.GetToStream(Url(peer), stream);
    EXPECT_TRUE(stream.Bytes() == body);
    // 400 chunks, about 600 KB: doubling moves the storage some 16 times, per-chunk growth 400.
    EXPECT_LE(stream.moves, 24);
    EXPECT_EQ(stream.largestSetSize, 0);
    EXPECT_TRUE(peer.Finish());
}

std::string Chunked(const std::string& body, std::size_t chunkSize) {
    std::string wire;
    for (std::size_t at = 0; at < body.size(); at += chunkSize) {
        const std::string chunk = body.substr(at, chunkSize);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        wire += size + chunk + "\r\n";
    }
    return wire + "0\r\n\r\n";
}

// Bytes that arrive after the head go from the socket straight into the stream's memory; the
// body limit holds there as it does for copied bytes, whatever the framing.
TEST(HttpBodyMemoryTest, BodyBytesAreReceivedStraightIntoTheStreamWithinTheLimit) {
    const std::string body = Pattern(300000);
    struct Case {
        const char* framing;
        std::string head;
        std::string wire;
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n", body},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", Chunked(body, 70000)},
        {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", body},
    };
    for (const Case& c : cases) {
        for (const std::int64_t limit : {std::int64_t{1} << 20, std::int64_t{100000}}) {
            SCOPED_TRACE(std::string(c.framing) + " body, limit " + std::to_string(limit));
            ScriptedPeer peer;
            // The client closes when it reaches its limit: the rest of the body may meet a
            // closed connection, which is no deviation here.
            peer.Accept().ExpectBytes(RequestHead(peer)).Send(c.head).Do([&c](ScriptedPeer& p) {
                for (std::size_t at = 0; at < c.wire.size(); at += 9000) {
                    const std::size_t piece = std::min<std::size_t>(9000, c.wire.size() - at);
                    if (::send(p.CurrentSocket(), c.wire.data() + at, piece, MSG_NOSIGNAL) < 0) {
                        return;
                    }
                }
            });
            if (std::string(c.framing) == "close") {
                peer.Close();
            }
            peer.Start();
            TIdHTTP http;
            http.MaxBodyBytes = static_cast<std::int32_t>(limit);
            WatchingStream stream;
            if (limit < 300000) {
                EXPECT_THROW(http.GetToStream(Url(peer), stream), EIdHTTPResponseTooLarge);
                EXPECT_LE(stream.Size(), limit);
                EXPECT_TRUE(stream.Bytes() == std::string_view(body).substr(0, stream.Size()));
            } else {
                http.GetToStream(Url(peer), stream);
                EXPECT_TRUE(stream.Bytes() == body);
                EXPECT_GT(stream.filledBytes, 0) << "no byte was received straight into memory";
                EXPECT_EQ(stream.writtenBytes + stream.filledBytes, 300000);
            }
            peer.Finish();
        }
    }
}

// While the client waits for the rest of a body, the stream readies its memory ahead of it: in
// a wait inside a chunk and in a wait for the next chunk's size line alike.
TEST(HttpBodyMemoryTest, TheStreamReadiesItsMemoryWhileTheClientWaitsForTheBody) {
    const std::string body = Pattern(3 << 20);
    const std::string lengthHead =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const std::string chunked = Chunked(body, 1 << 20);
    const std::size_t firstChunkEnd = chunked.find("\r\n", chunked.find("\r\n") + 2) + 2;
    struct Case {
        const char* where;
        std::string before;  // sent, then a pause, then the rest
        std::string after;
    };
    const Case cases[] = {
        {"inside the body", lengthHead + body.substr(0, 100000), body.substr(100000)},
        {"between chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked.substr(0, firstChunkEnd),
         chunked.substr(firstChunkEnd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ScriptedPeer peer;
        peer.Accept()
            .ExpectBytes(RequestHead(peer))
            .Send(c.before)
            .Stall(std::chrono::milliseconds(200))
            .Send(c.after);
        peer.Start();
        TIdHTTP http;
        WatchingStream stream;
        http.GetToStream(Url(peer), stream);
        EXPECT_TRUE(stream.Bytes() == body);
        EXPECT_GT(stream.readyAheadCalls, 0);
        EXPECT_TRUE(peer.Finish());
    }
}

}  // namespace
}  // namespace velomaris
