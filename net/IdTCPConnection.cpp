/*
 * Keeps a TCP connection's received bytes in an input buffer and its outgoing bytes either going
 * straight to the IO handler or held in a write batch. Receive is the only place bytes are
 * received; ReadLine, ReadExact and ReadIntoStream call it through FillInputBuffer, or directly,
 * until enough is buffered, then take bytes out of PendingInput. CheckForClose is called after
 * each receive and send: once the peer's close is seen it releases the socket, reports
 * hsDisconnected, calls OnDisconnected and decides whether to raise. Progress is reported for
 * reading as bytes leave the input buffer, or as they land in a stream, and for writing as each
 * send completes.
 */
#include "net/IdTCPConnection.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velomaris {

namespace {

// The time-out passed on when ReadTimeout is 0 (no limit); it is kept apart from -1, which Receive
// reads as "use ReadTimeout".
constexpr int kNoLimit = -2;

}  // namespace

TIdTCPConnection::TIdTCPConnection() {
    // Read progress is counted when bytes are taken out of the input buffer, not when they arrive;
    // bytes received straight into a stream are counted in Receive instead.
    pendingInput_.OnRemoved = [this](std::size_t count) {
        WorkProgress(TWorkMode::wmRead, static_cast<std::int32_t>(count));
    };
}

TIdTCPConnection::~TIdTCPConnection() {
    // Destruction releases the socket quietly: no notification reaches an owner that may be
    // half destroyed itself.
    if (ioHandler_ != nullptr) {
        peerClosed_ = true;
        ioHandler_->CloseEndpoint();
    }
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler* handler) {
    // An owned handler is destroyed only when a different one replaces it; the new handler is
    // never owned, so passing the owned handler itself keeps it alive.
    if (ownedIOHandler_ && ownedIOHandler_.get() != handler) {
        ownedIOHandler_.reset();
    }
    ioHandler_ = handler;
}

void TIdTCPConnection::AdoptIOHandler(std::unique_ptr<TIdIOHandler> handler) {
    // The adopted handler reports status through this component's status handler.
    handler->OnStatus = OnStatus;
    ownedIOHandler_ = std::move(handler);
    ioHandler_ = ownedIOHandler_.get();
}

void TIdTCPConnection::DestroyOwnedIOHandler() {
    if (ownedIOHandler_) {
        ownedIOHandler_.reset();
        ioHandler_ = nullptr;
    }
}

void TIdTCPConnection::NotifyDisconnected() {
    if (OnDisconnected) {
        OnDisconnected(this);
    }
}

void TIdTCPConnection::ResetInput() {
    pendingInput_.Clear();
    peerClosed_ = false;
}

void TIdTCPConnection::CheckForClose(bool raiseIfClosed, bool ignoreBuffer) {
    bool closed = false;
    // With no IO handler, closed stays false, so nothing is raised here; IsConnected still answers
    // false.
    if (peerClosed_ || ioHandler_ == nullptr) {
        if (ioHandler_ != nullptr) {
            // The disconnect is reported only while the handler still counts as connected.
            if (ioHandler_->IsConnected()) {
                ReleaseSocket();
                ReportStatus(TIdStatus::hsDisconnected);
                NotifyDisconnected();
            }
            closed = true;
        }
    } else {
        closed = !ioHandler_->IsConnected();
    }
    // Example: the peer closed with 10 bytes still buffered, raiseIfClosed true, ignoreBuffer
    // false: nothing is raised, so a reader can still take those 10 bytes.
    if (closed && raiseIfClosed && (pendingInput_.Empty() || ignoreBuffer)) {
        throw EIdConnClosedGracefully();
    }
}

void TIdTCPConnection::ProbeForClose(bool raiseIfClosed) {
    // A 1 ms wait with no raise on time-out; the -1 a time-out gives is ignored.
    FillInputBuffer(raiseIfClosed, 1, false);
}

bool TIdTCPConnection::IsConnected() {
    // Runs first so a close already seen releases the socket before the answer is given.
    CheckForClose(false, false);
    return ioHandler_ != nullptr && ioHandler_->IsConnected();
}

void TIdTCPConnection::ReleaseSocket() {
    if (ioHandler_ != nullptr) {
        peerClosed_ = true;
        ioHandler_->CloseEndpoint();
    }
}

void TIdTCPConnection::CloseConnection() {
    ReportStatus(TIdStatus::hsDisconnecting);
    // The socket is closed through the handler before an owned handler is destroyed.
    ReleaseSocket();
    DestroyOwnedIOHandler();
    NotifyDisconnected();
    ReportStatus(TIdStatus::hsDisconnected);
}

int TIdTCPConnection::FillInputBuffer(bool raiseIfClosed, int timeoutMs, bool raiseOnTimeout) {
    return Receive(
        {.RaiseIfClosed = raiseIfClosed, .TimeoutMs = timeoutMs, .RaiseOnTimeout = raiseOnTimeout},
        nullptr, {});
}

int TIdTCPConnection::Receive(TReceiveOptions options, TStream* stream, std::span<char> room) {
    const bool raiseIfClosed = options.RaiseIfClosed;
    const bool raiseOnTimeout = options.RaiseOnTimeout;
    int timeoutMs = options.TimeoutMs;
    // -1 becomes ReadTimeout, and a ReadTimeout of 0 becomes kNoLimit; with ReadTimeout 5000 each
    // wait lasts at most 5000 ms.
    if (timeoutMs == -1) {
        timeoutMs = readTimeout_ == 0 ? kNoLimit : readTimeout_;
    }
    int result = 0;
    CheckForClose(raiseIfClosed, false);
    if (!IsConnected()) {
        if (raiseIfClosed) {
            throw EIdNotConnected();
        }
        return 0;
    }
    int received;
    do {
        // While nothing has arrived, the stream being filled readies the memory of the bytes to
        // come, so the system's set-up of fresh pages is done during the wait, not after it.
        bool readable = false;
        if (readyAheadStream_ != nullptr) {
            // Zero-length polls alternate with ReadyAhead calls until data is readable or the
            // stream has nothing more to ready; only then does the real wait below start.
            while (!(readable = ioHandler_->WaitReadable(0)) &&
                   readyAheadStream_->ReadyAhead(kReadyAheadBytes)) {
            }
        }
        if (!readable && !ioHandler_->WaitReadable(timeoutMs)) {
            if (raiseOnTimeout) {
                throw EIdReadTimeout();
            }
            return -1;
        }
        char* bytes;
        int capacity;
        if (stream != nullptr) {
            bytes = room.data();
            // The room is capped at INT32_MAX because ReceiveData takes an int count.
            capacity = static_cast<int>(std::min<std::size_t>(room.size(), INT32_MAX));
        } else {
            // The scratch buffer is sized to RecvBufferSize on every pass, so a changed setting
            // takes effect on the next receive.
            receiveScratch_.SetLength(static_cast<std::size_t>(recvBufferSize_));
            bytes = receiveScratch_.Memory();
            capacity = recvBufferSize_;
        }
        received = ioHandler_->ReceiveData(bytes, capacity);
        // Only a receive of 0 bytes marks the peer closed; any other result, a failure included,
        // clears the mark.
        peerClosed_ = received == 0;
        if (received < 0) {
            const int code = PendingSocketError();
            if (code == kWsaeShutdown || code == kWsaeConnAborted) {
                ReleaseSocket();
                received = 0;
                // When bytes are still buffered, the failure is swallowed and treated as a close,
                // so those bytes stay readable; otherwise it is raised.
                if (pendingInput_.Empty()) {
                    Stack().CheckSocketResult(-1);
                }
            } else {
                Stack().CheckSocketResult(-1);
            }
        }
        if (received > 0) {
            if (asciiFilter_) {
                for (int i = 0; i < received; ++i) {
                    // Clears the high bit of each byte: 0xC3 becomes 0x43.
                    bytes[i] = static_cast<char>(bytes[i] & 0x7F);
                }
            }
            // The bytes are kept before a close can be reported below.
            if (stream != nullptr) {
                stream->AppendFilled(received);
                WorkProgress(TWorkMode::wmRead, received);
            } else {
                pendingInput_.Append(bytes, static_cast<std::size_t>(received));
            }
        }
        CheckForClose(raiseIfClosed, false);
        result = received;
    } while (received == 0 && IsConnected());
    return result;
}

std::string TIdTCPConnection::ReadLine(const std::string& terminator, int timeoutMs,
                                       std::int32_t maxLength) {
    if (maxLength == -1) {
        // -1 takes MaxLineLength; a maxLength of 0 means no limit.
        maxLength = maxLineLength_;
    }
    const std::string term = terminator.empty() ? std::string("\n") : terminator;
    const std::size_t limit = static_cast<std::size_t>(maxLength);
    // With maSplit the first limit bytes come back as the line and no terminator is removed; the
    // rest stays buffered.
    auto tooLong = [&]() -> std::string {
        if (maxLineAction_ == TIdMaxLineAction::maException) {
            throw EIdReadLnMaxLineLengthExceeded();
        }
        return pendingInput_.Extract(limit);
    };
    std::size_t found = std::string::npos;  // offset of the terminator in PendingInput
    std::size_t scanned = 0;
    for (;;) {
        const std::size_t size = pendingInput_.Size();
        if (size > 0) {
            found = pendingInput_.Find(term, scanned);
            // Resume later searches where this one stopped; a terminator of several bytes
            // may have arrived in part, so its first bytes are searched again.
            scanned = size >= term.size() ? size - (term.size() - 1) : 0;
        }
        // The length of a line counts every byte before the terminator, a CR before LF too.
        if (maxLength != 0 && found != std::string::npos && found > limit) {
            return tooLong();
        }
        if (found == std::string::npos) {
            if (maxLength != 0 && size > limit) {
                return tooLong();
            }
            // A close seen earlier raises EIdConnClosedGracefully here even though unterminated
            // bytes are buffered.
            CheckForClose(true, true);
            // Only the default time-out raises on expiry; an explicit one gives -1 and so an empty
            // line.
            int received = FillInputBuffer(true, timeoutMs, timeoutMs == -1);
            if (received <= 0) {
                // Closed (or, with an explicit time-out, nothing arrived): the unterminated
                // bytes stay buffered for the next read.
                return std::string();
            }
            continue;
        }
        std::string line = pendingInput_.Extract(found + term.size());
        line.resize(found);
        // The CR is dropped only for the default LF terminator.
        if (term == "\n" && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    }
}

void TIdTCPConnection::ReadExact(void* buffer, std::int32_t count) {
    if (count <= 0 || buffer == nullptr) {
        return;
    }
    const std::size_t wanted = static_cast<std::size_t>(count);
    while (pendingInput_.Size() < wanted) {
        FillInputBuffer(true, -1, true);
        // A close before count bytes have arrived raises; the bytes received so far stay buffered.
        CheckForClose(true, true);
    }
    std::memcpy(buffer, pendingInput_.Data(), wanted);
    pendingInput_.Remove(wanted);
}

void TIdTCPConnection::ReadIntoStream(TStream& stream, std::int64_t count, bool untilClosed) {
    if (count == -1 && !untilClosed) {
        std::uint32_t networkCount = 0;
        ReadExact(&networkCount, 4);
        count = static_cast<std::int32_t>(ntohl(networkCount));
    }
    if (count >= 0) {
        // Room set aside, not bytes written: nothing is zero-filled ahead of the data, and a
        // hostile count cannot make it take more than kMaxStreamPresize.
        stream.Reserve(stream.Position() + std::min(count, kMaxStreamPresize));
    }
    // Until the close, at most INT32_MAX bytes are taken.
    std::int64_t remaining = untilClosed ? INT32_MAX : count;
    const TReadyAheadScope readyAhead(*this, stream);
    WorkBegin(
        TWorkMode::wmRead,
        untilClosed ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX)));
    try {
        // What is buffered first, then each block from the input buffer straight into the
        // stream as it arrives.
        for (bool closed = false; remaining > 0 && !closed && IsConnected();) {
            if (pendingInput_.Empty()) {
                // A stream that keeps its bytes in memory receives them straight into its room.
                const std::span<char> room =
                    stream.AppendRoom(std::min(remaining, kDirectReceiveBytes));
                try {
                    // A stream that offers no room gets its bytes through the input buffer and the
                    // copy below.
                    if (room.empty()) {
                        FillInputBuffer(true, -1, true);
                    } else {
                        // Receive cannot give -1 here because a time-out raises; max only keeps
                        // remaining from growing.
                        remaining -= std::max(
                            0, Receive(
                                   {.RaiseIfClosed = true, .TimeoutMs = -1, .RaiseOnTimeout = true},
                                   &stream, room));
                    }
                    CheckForClose(true, true);
                } catch (const EIdConnClosedGracefully&) {
                    if (!untilClosed) {
                        throw;
                    }
                    // The close ends the transfer: what is buffered is the rest of it.
                    closed = true;
                }
            }
            // The input buffer may hold more than the transfer needs; what is left over stays
            // buffered for later reads.
            const std::int64_t k =
                std::min(static_cast<std::int64_t>(pendingInput_.Size()), remaining);
            if (k > 0) {
                stream.Write(pendingInput_.Data(), k);
                pendingInput_.Remove(static_cast<std::size_t>(k));
                remaining -= k;
            }
        }
    } catch (...) {
        WorkEnd(TWorkMode::wmRead);
        // The failure that stopped the transfer is the one reported. A stream that failed
        // itself (a full disk) may fail again when it is trimmed; that second failure says
        // nothing new and must not take the first one's place.
        try {
            // Cuts off room that was set aside beyond the bytes actually written.
            if (stream.Size() > stream.Position()) {
                stream.SetSize(stream.Position());
            }
        } catch (const Exception&) {
        }
        throw;
    }
    WorkEnd(TWorkMode::wmRead);
    if (stream.Size() > stream.Position()) {
        stream.SetSize(stream.Position());
    }
}

void TIdTCPConnection::WriteBytes(const void* buffer, std::int64_t count, bool writeNow) {
    if (count <= 0 || buffer == nullptr) {
        return;
    }
    CheckForClose(true, true);
    if (!IsConnected()) {
        throw EIdNotConnected();
    }
    const char* bytes = static_cast<const char*>(buffer);
    if (writeBatch_ && !writeNow) {
        writeBatch_->Append(bytes, static_cast<std::size_t>(count));
        if (writeBatchThreshold_ > 0 &&
            writeBatch_->Length() >= static_cast<std::size_t>(writeBatchThreshold_)) {
            // The batch is at least the threshold long here, so exactly threshold bytes leave and
            // the rest stays: threshold 100 and a batch of 250 send 100 and keep 150.
            FlushWriteBuffering(writeBatchThreshold_);
        }
        return;
    }
    // The caller's buffer may be the write batch itself, which a failure path may empty.
    const std::string copy(bytes, static_cast<std::size_t>(count));
    std::int64_t position = 0;
    while (position < count) {
        const int piece = static_cast<int>(std::min<std::int64_t>(count - position, INT32_MAX));
        // A peer that stops taking data is given up after the read limit, as a silent one is.
        int sent = ioHandler_->SendData(copy.data() + position, piece,
                                        readTimeout_ == 0 ? kNoLimit : readTimeout_);
        // A send of 0 counts as the peer's close; CheckForClose then raises unless bytes are
        // buffered.
        peerClosed_ = sent == 0;
        CheckForClose(true, false);
        if (sent < 0) {
            const int code = PendingSocketError();
            // Unlike a receive, a reset also releases the socket before raising.
            if (code == kWsaeShutdown || code == kWsaeConnAborted || code == kWsaeConnReset) {
                ReleaseSocket();
            }
            // No code is ignored, so any failed send raises here and never reaches the progress
            // report below.
            Stack().CheckSocketResult(-1);
        }
        WorkProgress(TWorkMode::wmWrite, sent);
        position += sent;
    }
}

void TIdTCPConnection::WriteText(const std::string& text) {
    if (!text.empty()) {
        WriteBytes(text.data(), static_cast<std::int64_t>(text.size()), false);
    }
}

void TIdTCPConnection::WriteLine(const std::string& text) {
    WriteText(text + "\r\n");
}

void TIdTCPConnection::WriteFromStream(TStream& stream, bool fromStart, bool withCount,
                                       std::int64_t size) {
    if (fromStart) {
        stream.SetPosition(0);
    }
    // Example: position 10, size 0 and a stream of 100 bytes give end 100 and a total of 90.
    const std::int64_t end = size != 0 ? stream.Position() + size : stream.Size();
    const std::int64_t total = end - stream.Position();
    if (withCount) {
        // The count is cut to 32 bits, so a total of 2^32 or more is announced wrongly.
        const std::uint32_t networkCount = htonl(static_cast<std::uint32_t>(total));
        WriteBytes(&networkCount, 4);
    }
    WorkBegin(TWorkMode::wmWrite,
              static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX)));
    try {
        std::vector<char> scratch(static_cast<std::size_t>(sendBufferSize_));
        for (;;) {
            const std::int64_t k = std::min<std::int64_t>(end - stream.Position(), sendBufferSize_);
            if (k <= 0) {
                break;
            }
            const std::int64_t got = stream.Read(scratch.data(), k);
            // A stream that ends before end raises rather than looping forever.
            if (got <= 0) {
                throw EIdNoDataToRead();
            }
            // Goes through WriteBytes, so an active write batch collects these blocks too.
            WriteBytes(scratch.data(), got, false);
        }
    } catch (...) {
        WorkEnd(TWorkMode::wmWrite);
        throw;
    }
    WorkEnd(TWorkMode::wmWrite);
}

void TIdTCPConnection::BeginWriteBuffering(std::int32_t threshold) {
    // Replaces any existing batch, so its unsent bytes are dropped; a threshold of 0 or less never
    // flushes on its own.
    writeBatch_ = std::make_unique<TIdSimpleBuffer>();
    writeBatchThreshold_ = threshold;
}

void TIdTCPConnection::FlushWriteBuffering(std::int32_t count) {
    if (!writeBatch_ || writeBatch_->Length() == 0) {
        return;
    }
    const std::size_t length = writeBatch_->Length();
    if (count == -1 || length < static_cast<std::size_t>(count)) {
        std::string bytes(writeBatch_->Memory(), length);
        // The batch is emptied before the send, so the bytes are written only once even when the
        // send raises.
        writeBatch_->SetLength(0);
        WriteBytes(bytes.data(), static_cast<std::int64_t>(bytes.size()), true);
    } else {
        std::string head(writeBatch_->Memory(), static_cast<std::size_t>(count));
        std::string rest(writeBatch_->Memory() + count, length - static_cast<std::size_t>(count));
        writeBatch_->SetLength(0);
        writeBatch_->Append(rest.data(), rest.size());
        WriteBytes(head.data(), static_cast<std::int64_t>(head.size()), true);
    }
}

void TIdTCPConnection::EndWriteBuffering() {
    try {
        FlushWriteBuffering(-1);
    } catch (...) {
        // The batch ends even when the final flush fails.
        writeBatch_.reset();
        throw;
    }
    writeBatch_.reset();
}

void TIdTCPConnection::DiscardWriteBuffering() {
    if (writeBatch_) {
        // Batching stays on; only the unsent bytes are dropped.
        writeBatch_->SetLength(0);
    }
}

}  // namespace velomaris
