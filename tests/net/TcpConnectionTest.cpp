/*
 * Tests the TCP connection's read and write paths against a ScriptedPeer on the loopback address,
 * which runs a fixed script of sends, stalls, resets and closes. Each test starts the peer and
 * connects a client. Most use a RecordingClient, whose statuses and disconnects fields the tests
 * check, and some also install a CountingIOHandler whose receives and sends counts show how many
 * socket calls were made. The test then drives the client and calls peer.Finish to end the script.
 * Three small TStream subclasses fake a disk that fills up, a stream that tracks preallocation and
 * a stream shorter than its stated size. The last test checks when the managed input buffer
 * compacts.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <algorithm>

#include "net/IdTCPClient.h"
#include "platform/Stream.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/ConditionWait.h"
#include "tests/support/ScriptedPeer.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;

// Every row is sent in pieces and must give the same lines however it is cut. For example,
// "x\r\r\n" gives "x\r" because only the CR directly before the LF is dropped. Once the expected
// lines are read, the peer's close makes the next ReadLine raise.
TEST(TcpConnectionTest, ReadLineSplitsLinesWhateverPiecesTheyArriveIn) {
    struct Row {
        std::string sent;
        std::vector<std::string> lines;
    } rows[] = {
        {"abc\r\n", {"abc"}},
        {"abc\n", {"abc"}},
        {"\r\n", {""}},
        {"a\rb\n", {"a\rb"}},  // only a CR right before the LF is dropped
        {"one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
        {"x\r\r\n", {"x\r"}},
    };
    // The seed goes up per row so each row is cut at different points, while fixed seeds keep a
    // failing split reproducible.
    unsigned seed = 1;
    for (const Row& row : rows) {
        ScriptedPeer peer;
        peer.Accept().SendInPieces(row.sent, seed++, 3).Close();
        peer.Start();
        TIdTCPClient client;
        client.SetHost("127.0.0.1");
        client.SetPort(peer.Port());
        client.OpenConnection();
        for (const std::string& expected : row.lines) {
            // The sent text is escaped in the failure message so that CR and LF characters show
            // up.
            EXPECT_EQ(client.ReadLine(), expected) << ScriptedPeer::Escape(row.sent);
        }
        EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
        peer.Finish();
    }
}

// The CR and the LF arrive 200ms apart, so ReadLine must keep waiting after a bare CR and then
// drop it when the LF comes.
TEST(TcpConnectionTest, ReadLineJoinsACrLfSplitAcrossReceives) {
    ScriptedPeer peer;
    peer.Accept().Send("abc\r").Stall(200ms).Send("\ndef\n");
    peer.Start();
    CountingIOHandler handler;
    RecordingClient client;
    client.SetIOHandler(&handler);
    client.ConnectTo(peer);
    EXPECT_EQ(client.ReadLine(), "abc");
    // At least two receives prove the CR and the LF were really read by separate socket calls.
    EXPECT_GE(handler.receives, 2);
    EXPECT_EQ(client.ReadLine(), "def");
    peer.Finish();
}

// A CR before a non-default terminator stays in the line, as "ab\r" shows. The five-byte
// terminator is still found when its pieces arrive separately.
TEST(TcpConnectionTest, OtherTerminatorsKeepTheCrAndMayArriveInPieces) {
    ScriptedPeer peer;
    peer.Accept().Send("ab\r|").SendInPieces("first\r\n.\r\nsecond\r\n.\r\n", 7, 2);
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    EXPECT_EQ(client.ReadLine("|"), "ab\r");
    EXPECT_EQ(client.ReadLine("\r\n.\r\n"), "first");
    EXPECT_EQ(client.ReadLine("\r\n.\r\n"), "second");
    peer.Finish();
}

// The limit is 16384 bytes of line content. With "\r\n", the CR is counted before it is stripped,
// so 16384 x's plus the CR make 16385 bytes and the line is refused.
TEST(TcpConnectionTest, ReadLineEnforcesTheMaximumLength) {
    const std::string longest(16384, 'x');
    struct Row {
        std::string sent;
        bool accepted;
    } rows[] = {
        {longest + "\n", true},
        {longest + "y\n", false},
        {longest + "\r\n", false},  // the CR counts
    };
    for (const Row& row : rows) {
        ScriptedPeer peer;
        peer.Accept().Send(row.sent);
        peer.Start();
        RecordingClient client;
        client.ConnectTo(peer);
        if (row.accepted) {
            EXPECT_EQ(client.ReadLine(), longest);
        } else {
            try {
                client.ReadLine();
                ADD_FAILURE() << "a line of " << row.sent.size() << " bytes was accepted";
            } catch (const EIdReadLnMaxLineLengthExceeded& e) {
                EXPECT_EQ(e.Message(), "Max line length exceeded.");
                // Nothing consumed: the whole line is still buffered.
                EXPECT_EQ(client.PendingInput().Size(), row.sent.size());
            }
        }
        peer.Finish();
    }
}

// Refusing a line must not wait for more data, or the test would block for the peer's whole 1000ms
// stall.
TEST(TcpConnectionTest, OverlongBufferedDataIsRefusedBeforeWaitingForMore) {
    // The peer sends 16385 bytes without a line end and then stays silent with the connection
    // open: waiting for more would hang.
    ScriptedPeer peer;
    // 16385 bytes is one more than the limit, so the check on the buffered data alone is enough to
    // refuse the line.
    peer.Accept().Send(std::string(16385, 'x')).Stall(1000ms);
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.ReadLine(), EIdReadLnMaxLineLengthExceeded);
    // Taking under 800ms shows the exception came before any wait for the stalled peer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms);
    // With maSplit the same buffered bytes come back as a 16384-byte line, which also shows the
    // refused read consumed nothing.
    client.SetMaxLineAction(TIdMaxLineAction::maSplit);
    EXPECT_EQ(client.ReadLine(), std::string(16384, 'x'));
    client.CloseConnection();
    peer.Finish();
}

TEST(TcpConnectionTest, BufferedLinesNeedNoSocketCallEvenAfterThePeerClosed) {
    ScriptedPeer peer;
    peer.Accept().Send("one\r\ntwo\r\n").Close();
    peer.Start();
    CountingIOHandler handler;
    RecordingClient client;
    client.SetIOHandler(&handler);
    client.ConnectTo(peer);
    EXPECT_EQ(client.ReadLine(), "one");
    // The test waits until the peer's close can be seen on the socket. Reading "two" with an
    // unchanged receive count then shows that a line already buffered is served without touching
    // the socket, so the close is not reported early.
    ASSERT_TRUE(testing::PeerCloseArrived(handler.Endpoint()->Handle(), 5s));
    const int receives = handler.receives;
    EXPECT_EQ(client.ReadLine(), "two");
    EXPECT_EQ(handler.receives, receives);
    peer.Finish();
}

// The peer sends "abc" with no line end and closes. ReadLine then returns an empty line, keeps
// "abc" buffered and reports one disconnect, and only the next ReadLine raises.
TEST(TcpConnectionTest, UnterminatedBytesStayBufferedAtTheClose) {
    ScriptedPeer peer;
    peer.Accept().Send("abc").Close();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    EXPECT_EQ(client.ReadLine(), "");
    EXPECT_EQ(std::string(client.PendingInput().Data(), client.PendingInput().Size()), "abc");
    EXPECT_EQ(client.disconnects, 1);
    EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
    peer.Finish();
}

TEST(TcpConnectionTest, CloseWithNothingBufferedReportsDisconnectedAndRaises) {
    ScriptedPeer peer;
    peer.Accept().Close();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    // The statuses recorded during the connect are cleared so that only those caused by the read
    // are compared.
    client.statuses.clear();
    try {
        client.ReadLine();
        FAIL();
    } catch (const EIdConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
    EXPECT_EQ(client.statuses, std::vector<TIdStatus>{TIdStatus::hsDisconnected});
    EXPECT_EQ(client.disconnects, 1);
    EXPECT_TRUE(client.PeerClosed());
    // Calling IsConnected after the close returns false without raising and without reporting a
    // second disconnect.
    EXPECT_FALSE(client.IsConnected());  // and it raises nothing
    EXPECT_EQ(client.disconnects, 1) << "the release is reported once";
    peer.Finish();
}

TEST(TcpConnectionTest, IsConnectedNoticesAClosedPeerOnlyThroughAProbe) {
    ScriptedPeer peer;
    peer.Accept().Send("left").Close();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    peer.Finish();  // the peer has closed
    // The peer has already closed, but nothing has read the socket yet, so IsConnected still
    // answers true.
    EXPECT_TRUE(client.IsConnected()) << "nothing was read yet";
    client.ProbeForClose(false);
    client.ProbeForClose(false);
    // After the probes the client sees the close, keeps the unread "left" in its input buffer and
    // reports the release once.
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(std::string(client.PendingInput().Data(), client.PendingInput().Size()), "left");
    EXPECT_EQ(client.disconnects, 1);
    peer.Finish();
}

TEST(TcpConnectionTest, ReadIntoStreamUntilCloseTakesEverything) {
    const std::string body = PatternBytes(100000);
    ScriptedPeer peer;
    peer.Accept().Send(body).Close();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    TMemoryStream stream;
    // A count of -1 with the last argument true reads until the peer closes. All 100000 bytes land
    // in the stream, and its position is left at the end.
    client.ReadIntoStream(stream, -1, true);
    EXPECT_EQ(stream.Bytes().size(), body.size());
    EXPECT_TRUE(stream.Bytes() == body);
    EXPECT_EQ(stream.Position(), 100000);
    peer.Finish();
}

// The first call appends at the stream's position after "head", so 4 + 70000 gives 70004 bytes.
// The call with no count takes its length from the prefix on the wire, and the stream receives
// exactly "hello".
TEST(TcpConnectionTest, ReadIntoStreamWithACountAndWithACountPrefix) {
    const std::string body = PatternBytes(70000);
    const std::string prefix("\x00\x00\x00\x05", 4);
    ScriptedPeer peer;
    peer.Accept()
        .SendInPieces(body.substr(0, 100), 3, 40)
        .Send(body.substr(100) + prefix + "hello");
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    TMemoryStream stream;
    stream.WriteString("head");
    client.ReadIntoStream(stream, 70000);
    EXPECT_EQ(stream.Size(), 70004);
    EXPECT_TRUE(stream.Bytes().substr(4) == body);
    TMemoryStream counted;
    client.ReadIntoStream(counted);
    EXPECT_EQ(counted.Bytes(), "hello");
    peer.Finish();
}

TEST(TcpConnectionTest, ReadIntoStreamCutAtTheCloseKeepsOnlyWhatWasBuffered) {
    const std::string body = PatternBytes(600);
    ScriptedPeer peer;
    peer.Accept().Send("x\n" + body).Close();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    ASSERT_EQ(client.ReadLine(), "x");
    const std::size_t bufferedBefore = client.PendingInput().Size();
    TMemoryStream stream;
    // The call asks for 1000 bytes but only 600 exist, so it raises at the close.
    EXPECT_THROW(client.ReadIntoStream(stream, 1000), EIdConnClosedGracefully);
    // The stream is trimmed to what was already buffered before the call, so it keeps neither the
    // requested 1000 bytes nor any later partial chunk.
    EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(bufferedBefore))
        << "the stream is not left at the preallocated 1000 bytes";
    EXPECT_EQ(stream.Position(), stream.Size());
    // The incomplete chunk stays buffered: nothing is lost.
    EXPECT_EQ(std::string(stream.Bytes()) +
                  std::string(client.PendingInput().Data(), client.PendingInput().Size()),
              body);
    peer.Finish();
}

// A file on a disk that fills up, as a stream that closes its descriptor on a failed write:
// its write fails with the disk's error, and every later use with the closed descriptor's.
class FillingDiskStream : public TStream {
public:
    // room is the highest end position a Write may reach. For example, with room 30000 and
    // position 29000, a 2000-byte write reaches 31000 and throws "No space left on device". That
    // failure also marks the stream closed, so every later Size, SetSize or Write throws the
    // bad-descriptor error instead.
    explicit FillingDiskStream(std::int64_t room) : room_(room) {}
    std::int64_t Size() const override {
        if (closed_) {
            throw EReadError("Cannot read file \"page\". Bad file descriptor");
        }
        return size_;
    }
    void SetSize(std::int64_t size) override {
        if (closed_) {
            throw EWriteError("Cannot write file \"page\". Bad file descriptor");
        }
        size_ = size;
        // Clamping keeps the position from pointing past the end when the size shrinks.
        position_ = std::min(position_, size);
    }
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t position) override { position_ = position; }
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void*, std::int64_t count) override {
        if (closed_ || position_ + count > room_) {
            // first tells the initial failure apart from later calls, so only the first one
            // reports the full disk.
            const bool first = !closed_;
            closed_ = true;
            throw EWriteError(first ? "Cannot write file \"page\". No space left on device"
                                    : "Cannot write file \"page\". Bad file descriptor");
        }
        position_ += count;
        // The size grows only when a write goes past the current end.
        size_ = std::max(size_, position_);
        return count;
    }

private:
    std::int64_t room_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    bool closed_ = false;
};

// The failure that stopped a transfer into a stream is the one reported, not what the stream
// says when it is trimmed afterwards (a full disk once read "Bad file descriptor").
TEST(TcpConnectionTest, AStreamsOwnWriteFailureIsWhatReadIntoStreamReports) {
    const std::string body = PatternBytes(100000);
    // Both read paths are checked, a counted body and a read until the close, because each must
    // report the stream's first error.
    for (const bool untilClosed : {false, true}) {
        SCOPED_TRACE(untilClosed ? "until the close" : "a counted body");
        ScriptedPeer peer;
        peer.Accept().Send(body).Close();
        peer.Start();
        {
            // Closed before the peer is finished, so a send the client never read cannot
            // hold the peer up.
            RecordingClient client;
            client.ConnectTo(peer);
            // Room for 30000 bytes against a 100000-byte body makes a write fail partway through
            // the transfer.
            FillingDiskStream stream(30000);
            try {
                client.ReadIntoStream(stream, untilClosed ? -1 : 100000, untilClosed);
                ADD_FAILURE() << "100000 bytes fit in a stream with room for 30000";
            } catch (const EWriteError& e) {
                EXPECT_EQ(e.Message(), "Cannot write file \"page\". No space left on device");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "reported instead: " << e.what();
            }
        }
        peer.Finish();
    }
}

// Records the largest size or room the stream was ever given.
class SizeWatchingStream : public TMemoryStream {
public:
    // largest records every size asked for, including sizes later trimmed back, so a brief large
    // preallocation is still visible.
    void SetSize(std::int64_t size) override {
        largest = std::max(largest, size);
        TMemoryStream::SetSize(size);
    }
    void Reserve(std::int64_t capacity) override {
        largest = std::max(largest, capacity);
        TMemoryStream::Reserve(capacity);
    }
    std::int64_t largest = 0;
};

TEST(TcpConnectionTest, AHostileCountDoesNotPreallocateGigabytes) {
    ScriptedPeer peer;
    // The prefix asks for more than the four bytes of "tiny" that follow before the close, so the
    // read must end at the close.
    peer.Accept().Send(std::string("\x7F\xFF\xFF\xFF", 4) + "tiny").Close();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    SizeWatchingStream stream;
    EXPECT_THROW(client.ReadIntoStream(stream), EIdConnClosedGracefully);
    // The preallocation asked of the stream never exceeds kMaxStreamPresize, and the memory
    // actually reserved stays within twice that.
    EXPECT_LE(stream.largest, TIdTCPConnection::kMaxStreamPresize);
    EXPECT_LE(stream.Capacity(), 2 * TIdTCPConnection::kMaxStreamPresize);
    EXPECT_EQ(stream.Bytes(), "tiny") << "what was buffered before the loop is kept";
    peer.Finish();
}

TEST(TcpConnectionTest, ReadIntoStreamReportsReadWork) {
    ScriptedPeer peer;
    peer.Accept().Send(PatternBytes(50000));
    peer.Start();
    RecordingClient client;
    std::vector<std::string> events;
    std::int32_t lastCount = 0;
    client.OnWorkBegin = [&](TIdComponent*, TWorkMode mode, std::int32_t total) {
        events.push_back("begin " + std::to_string(total) +
                         (mode == TWorkMode::wmRead ? " read" : " write"));
    };
    client.OnWork = [&](TIdComponent*, TWorkMode, std::int32_t count) { lastCount = count; };
    client.OnWorkEnd = [&](TIdComponent*, TWorkMode) { events.push_back("end"); };
    client.ConnectTo(peer);
    TMemoryStream stream;
    client.ReadIntoStream(stream, 50000);
    // One 50000-byte read gives exactly one begin event, in read mode with the full total, and one
    // end event.
    EXPECT_EQ(events, (std::vector<std::string>{"begin 50000 read", "end"}));
    // The last OnWork call reports the whole 50000 bytes.
    EXPECT_EQ(lastCount, 50000);
    peer.Finish();
}

TEST(TcpConnectionTest, ReadTimeoutLeavesTheConnectionUsable) {
    ScriptedPeer peer;
    peer.Accept().Stall(400ms).Send("late\r\n");
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    // A 100ms timeout is shorter than the peer's 400ms stall, so the first ReadLine times out.
    client.SetReadTimeout(100);
    try {
        client.ReadLine();
        FAIL();
    } catch (const EIdReadTimeout& e) {
        EXPECT_EQ(e.Message(), "Read Timeout");
    }
    client.SetReadTimeout(0);
    // After the timeout is reset to 0, the same connection still delivers the late line, so the
    // timeout consumed nothing and did not close the connection.
    EXPECT_EQ(client.ReadLine(), "late");
    peer.Finish();
}

TEST(TcpConnectionTest, AResetWhileReadingRaises10054) {
    ScriptedPeer peer;
    peer.Accept().Stall(50ms).Reset();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    try {
        client.ReadLine();
        FAIL();
    } catch (const EIdSocketError& e) {
        // A reset from the peer during a read surfaces as EIdSocketError with code 10054 and a
        // message that combines the code and the reason.
        EXPECT_EQ(e.ErrorCode(), 10054);
        EXPECT_EQ(e.Message(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
    peer.Finish();
}

TEST(TcpConnectionTest, AResetDuringSendRaisesInsteadOfKillingTheProcess) {
    ScriptedPeer peer;
    peer.Accept().Reset();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    peer.Finish();  // the reset has been sent
    const std::string block(65536, 'z');
    int code = 0;
    // Writes may still succeed into the socket buffer before the reset is seen, so the test keeps
    // sending 64 KiB blocks until one fails, giving up after 200.
    for (int i = 0; i < 200 && code == 0; ++i) {
        try {
            client.WriteText(block);
        } catch (const EIdSocketError& e) {
            code = e.ErrorCode();
        }
    }
    EXPECT_EQ(code, 10054);
    EXPECT_FALSE(client.IsConnected()) << "a reset while sending releases the socket";
    // Once the reset has released the socket, a later write raises the graceful-close exception
    // rather than a socket error.
    EXPECT_THROW(client.WriteText("again"), EIdConnClosedGracefully);
}

TEST(TcpConnectionTest, WritingToAPeerThatClosedRaisesInsteadOfKillingTheProcess) {
    // The peer closes; the first write is answered with a reset, and the next one fails with
    // EPIPE, which would raise SIGPIPE and end the whole program without MSG_NOSIGNAL.
    ScriptedPeer peer;
    peer.Accept().Close();
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    peer.Finish();
    int code = 0;
    for (int i = 0; i < 100 && code == 0; ++i) {
        try {
            client.WriteText("data");
        } catch (const EIdSocketError& e) {
            code = e.ErrorCode();
        }
        // The pause between writes gives the peer's reset time to come back before the next write.
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(code, 10054);
    EXPECT_FALSE(client.IsConnected());
}

TEST(TcpConnectionTest, WritingOnAConnectionNeverOpened) {
    TIdTCPClient client;
    try {
        client.WriteLine("hello");
        FAIL();
    } catch (const EIdNotConnected& e) {
        EXPECT_EQ(e.Message(), "Not Connected");
    }
    // A zero-byte write returns at once, without the connection check, so it does not raise here.
    client.WriteBytes("x", 0);  // no bytes: not even the connection check
    EXPECT_THROW(client.ReadLine(), EIdNotConnected);
}

TEST(TcpConnectionTest, OpeningAnOpenConnectionChangesNothing) {
    ScriptedPeer peer;
    peer.Accept().ExpectLine("still here");
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    try {
        // A second OpenConnection raises, and the existing connection still carries the next line
        // to the peer.
        client.OpenConnection();
        FAIL();
    } catch (const EIdAlreadyConnected& e) {
        EXPECT_EQ(e.Message(), "Already connected.");
    }
    client.WriteLine("still here");
    // Finish is checked because the peer's script ends with an expected line.
    EXPECT_TRUE(peer.Finish());
}

TEST(TcpConnectionTest, CloseConnectionWithoutAConnection) {
    RecordingClient client;
    // Closing with no connection still reports both disconnect statuses and one disconnect.
    client.CloseConnection();
    EXPECT_EQ(client.statuses,
              (std::vector<TIdStatus>{TIdStatus::hsDisconnecting, TIdStatus::hsDisconnected}));
    EXPECT_EQ(client.disconnects, 1);
}

TEST(TcpConnectionTest, AFailedConnectReleasesTheSocketAndCanBeRetried) {
    ScriptedPeer peer;
    peer.Accept().ExpectLine("second try");
    peer.Start();
    RecordingClient client;
    // The .invalid name cannot resolve, so the connect fails at name lookup and the error surfaces
    // as EIdSocketError with code 11001.
    client.SetHost("no-such-host.invalid");
    client.SetPort(peer.Port());
    try {
        client.OpenConnection();
        FAIL();
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 11001);
    }
    ASSERT_NE(client.IOHandler(), nullptr) << "the IO handler stays until CloseConnection";
    EXPECT_FALSE(client.IOHandler()->IsConnected());
    EXPECT_FALSE(client.IsConnected());
    client.SetHost("127.0.0.1");
    // The same client then connects once the host is corrected, which shows the failed attempt
    // left nothing behind that blocks a retry.
    client.OpenConnection();
    client.WriteLine("second try");
    EXPECT_TRUE(peer.Finish());
}

TEST(TcpConnectionTest, WriteBatchLeavesAsOneBlock) {
    ScriptedPeer peer;
    peer.Accept().ExpectLine("GET / HTTP/1.1").ExpectLine("Host: a").ExpectLine("");
    peer.Start();
    CountingIOHandler handler;
    RecordingClient client;
    client.SetIOHandler(&handler);
    client.ConnectTo(peer);
    client.BeginWriteBuffering();
    client.WriteLine("GET / HTTP/1.1");
    client.WriteLine("Host: a");
    client.WriteLine("");
    // The three buffered lines cause no socket send until EndWriteBuffering, which then sends them
    // together in one send.
    EXPECT_EQ(handler.sends, 0);
    client.EndWriteBuffering();
    EXPECT_EQ(handler.sends, 1);
    EXPECT_TRUE(peer.Finish());
}

TEST(TcpConnectionTest, WriteBatchFlushesAtItsThresholdAndCanBeDiscarded) {
    ScriptedPeer peer;
    peer.Accept().ExpectBytes("0123456789").ExpectLine("kept");
    peer.Start();
    CountingIOHandler handler;
    RecordingClient client;
    client.SetIOHandler(&handler);
    client.ConnectTo(peer);
    client.BeginWriteBuffering(10);
    client.WriteText("01234");
    EXPECT_EQ(handler.sends, 0);
    // The buffer holds 5 bytes, and adding 7 makes 12. The first 10 bytes, "0123456789", are sent,
    // and "ab" stays buffered.
    client.WriteText("56789ab");  // 12 bytes: the first 10 leave
    EXPECT_EQ(handler.sends, 1);
    // Discarding drops the buffered "ab", so the peer sees "0123456789" followed directly by
    // "kept".
    client.DiscardWriteBuffering();
    client.WriteLine("kept");
    client.EndWriteBuffering();
    EXPECT_EQ(handler.sends, 2);
    EXPECT_TRUE(peer.Finish());
}

TEST(TcpConnectionTest, WriteFromStreamSendsBlocksAndNothingForAnEmptyStream) {
    const std::string body = PatternBytes(100000);
    ScriptedPeer peer;
    peer.Accept().ExpectBytes(body).ExpectBytes(std::string("\x00\x00\x00\x03", 4) + "abc");
    peer.Start();
    CountingIOHandler handler;
    RecordingClient client;
    client.SetIOHandler(&handler);
    client.ConnectTo(peer);
    TMemoryStream empty;
    // An empty stream sends nothing at all.
    client.WriteFromStream(empty);
    EXPECT_EQ(handler.sends, 0);
    TMemoryStream stream(body);
    stream.SetPosition(500);
    client.WriteFromStream(stream);  // from the start
    // 100000 bytes in 32768-byte blocks is three full blocks (98304 bytes) plus 1696, so four
    // sends.
    EXPECT_EQ(handler.sends, 4);     // blocks of 32768 bytes
    TMemoryStream small("xxabcyy");
    small.SetPosition(2);
    // The peer must receive a four-byte count prefix followed by "abc", which are the 3 bytes
    // starting at position 2.
    client.WriteFromStream(small, false, true, 3);
    EXPECT_TRUE(peer.Finish());
}

// A stream that claims 10 more bytes than it yields (a file cut while being sent).
class ShortStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Size claims 10 more bytes than Read will ever yield.
    std::int64_t Size() const override { return RealSize() + 10; }
    std::int64_t Read(void* buffer, std::int64_t count) override {
        // Read stops at the real end and returns 0 there, so the sender runs out of data before
        // the claimed size.
        const std::int64_t left = RealSize() - Position();
        return left <= 0 ? 0 : TMemoryStream::Read(buffer, std::min(count, left));
    }

private:
    std::int64_t RealSize() const { return static_cast<std::int64_t>(Bytes().size()); }
};

TEST(TcpConnectionTest, WriteFromStreamOfAShortStreamRaisesNoDataToRead) {
    ScriptedPeer peer;
    peer.Accept().ExpectBytes("abc");
    peer.Start();
    RecordingClient client;
    int ends = 0;
    client.OnWorkEnd = [&](TIdComponent*, TWorkMode) { ++ends; };
    client.ConnectTo(peer);
    ShortStream stream("abc");
    try {
        client.WriteFromStream(stream);
        FAIL();
    } catch (const EIdNoDataToRead& e) {
        EXPECT_EQ(e.Message(), "No data to read.");
    }
    // OnWorkEnd still fires exactly once when the send stops with an exception.
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(peer.Finish());
}

void IgnoreSignal(int) {}

TEST(TcpConnectionTest, ASignalDuringAWaitIsNotAnError) {
    // A handler installed without SA_RESTART makes every blocking call return EINTR.
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = IgnoreSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &previous);
    ScriptedPeer peer;
    peer.Accept().Stall(300ms).Send("after the signal\r\n");
    peer.Start();
    RecordingClient client;
    client.ConnectTo(peer);
    // The pthread handle is used to aim the signal at the reader thread, and the kernel thread id
    // is used to check when that thread is blocked in poll.
    const pthread_t reader = ::pthread_self();
    const pid_t readerId = testing::CurrentThreadId();
    // The signal is only sent once the reader thread is blocked in poll, so it is sure to
    // interrupt the wait.
    std::thread signaller([reader, readerId] {
        // The signal is meant for the wait itself: it goes once the reader is blocked in it.
        testing::WaitFor([&] { return testing::BlockedInAPoll(::getpid(), readerId); }, 5s);
        ::pthread_kill(reader, SIGUSR1);
    });
    std::string line;
    // ReadLine must go back to waiting after the interrupted poll and return the line that arrives
    // 300ms later.
    EXPECT_NO_THROW(line = client.ReadLine());
    EXPECT_EQ(line, "after the signal");
    signaller.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    peer.Finish();
}

// Consumed bytes stay in place until at least 32768 have been consumed. Here, 32767 + 2 = 32769
// crosses the threshold, so the remaining 7231 bytes move to the front, the consumed count returns
// to 0, and OnRemoved has reported all 32769.
TEST(ManagedBufferTest, CompactsOnlyAfter32768ConsumedBytes) {
    TIdManagedBuffer buffer;
    std::size_t removed = 0;
    buffer.OnRemoved = [&](std::size_t n) { removed += n; };
    const std::string bytes = PatternBytes(40000);
    buffer.Append(bytes.data(), bytes.size());
    buffer.Remove(32767);
    EXPECT_EQ(buffer.ConsumedCount(), 32767u);
    EXPECT_EQ(buffer.Length(), 40000u) << "no move before the threshold";
    EXPECT_EQ(buffer.Extract(2), bytes.substr(32767, 2));
    EXPECT_EQ(buffer.ConsumedCount(), 0u);
    EXPECT_EQ(buffer.Length(), 40000u - 32769u);
    EXPECT_EQ(std::string(buffer.Data(), buffer.Size()), bytes.substr(32769));
    EXPECT_EQ(removed, 32769u);
    try {
        // Removing one byte more than is held raises EIdNotEnoughDataInBuffer.
        buffer.Remove(buffer.Size() + 1);
        FAIL();
    } catch (const EIdNotEnoughDataInBuffer& e) {
        EXPECT_EQ(e.Message(), "Not enough data in buffer.");
    }
    // Removing exactly everything leaves the buffer empty with nothing counted as consumed.
    buffer.Remove(buffer.Size());
    EXPECT_EQ(buffer.Length(), 0u);
    EXPECT_EQ(buffer.ConsumedCount(), 0u);
}

}  // namespace
}  // namespace velomaris
