/*
 * Runs the data side of an active transfer: listen on one socket, accept a single peer into the
 * same socket handle, then close the listener. StartListening creates and binds the socket through
 * the IO handler's endpoint and keeps its descriptor in listeningSocket_. AcceptConnection starts
 * listening itself when needed. Once a peer is accepted, the endpoint holds the accepted socket
 * and listeningSocket_ is the only record of the listener, so CloseListeningSocket must check
 * which one the endpoint holds.
 */
#include "net/IdSimpleServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "net/IdWait.h"

namespace velomaris {

namespace {

constexpr int kBacklog = 15;
// The accept wait looks at the stop flag at least this often.
constexpr int kAcceptSliceMs = 100;

}  // namespace

// Closes a listener still open here. The IO handler and its endpoint are left to the base class.
TIdSimpleServer::~TIdSimpleServer() {
    CloseListeningSocket();
}

TIdSocketHandle* TIdSimpleServer::Endpoint() const {
    return IOHandler() != nullptr ? IOHandler()->SocketEndpoint() : nullptr;
}

// The listener is closed before the owned IO handler goes, because CloseListeningSocket asks the
// endpoint whether it still holds the listening descriptor.
void TIdSimpleServer::ResetInput() {
    TIdTCPConnection::ResetInput();
    listening_ = false;
    stopRequested_ = false;
    CloseListeningSocket();
    DestroyOwnedIOHandler();
}

// With no IO handler, it clears all earlier state first and then adopts a fresh plain socket
// handler.
void TIdSimpleServer::StartListening() {
    if (IOHandler() == nullptr) {
        ResetInput();
        AdoptIOHandler(std::make_unique<TIdIOHandlerSocket>());
        IOHandler()->OpenEndpoint();
    }
    try {
        TIdSocketHandle* endpoint = Endpoint();
        // A listener kept from an earlier call is reused: only listen is repeated.
        if (listeningSocket_ == -1) {
            try {
                // The family follows BoundIP: an IPv6 literal gives an IPv6 socket, anything else
                // (including empty) an IPv4 one.
                endpoint->CreateSocket(IPVersionOf(boundIP_));
                listeningSocket_ = endpoint->Handle();
                endpoint->IP = boundIP_;
                endpoint->Port = boundPort_;
                endpoint->BindSocket();
            } catch (...) {
                endpoint->ShutAndClose();
                listeningSocket_ = -1;
                throw;
            }
        }
        endpoint->ListenSocket(kBacklog);
        listening_ = true;
    } catch (...) {
        CloseListeningSocket();
        DestroyOwnedIOHandler();
        throw;
    }
}

bool TIdSimpleServer::AcceptConnection() {
    if (!listening_) {
        StartListening();
    }
    TIdSocketHandle* endpoint = Endpoint();
    const auto start = std::chrono::steady_clock::now();
    bool accepted = false;
    try {
        while (!stopRequested_ && !accepted) {
            int slice = kAcceptSliceMs;
            // Each wait is cut to the time that remains. With acceptTimeout_ 250 and 180 ms gone,
            // the slice is min(100, 70) = 70.
            if (acceptTimeout_ > 0) {
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
                if (waited >= acceptTimeout_) {
                    throw EIdAcceptTimeout();
                }
                slice = static_cast<int>(std::min<long long>(slice, acceptTimeout_ - waited));
            }
            // A timed-out or failed wait just loops, so the stop flag and the deadline are checked
            // again.
            if (WaitForSocket(listeningSocket_, POLLIN, slice) != TIdWaitResult::Ready) {
                continue;
            }
            // False means the accept was interrupted or the listener was no longer a socket; the
            // loop ends and AcceptConnection returns false.
            if (!endpoint->AcceptSocket(listeningSocket_)) {
                break;
            }
            // The address comparison is on text, as ReadAddressesBack wrote it from the accepted
            // socket.
            accepted = allowedPeerIP_.empty() || endpoint->RemoteAddress == allowedPeerIP_;
            if (!accepted) {
                // Someone else came first: whoever it is, the file is not theirs.
                endpoint->ShutAndClose();
            }
        }
    } catch (...) {
        CloseListeningSocket();
        listening_ = false;
        throw;
    }
    // By now the endpoint holds the accepted socket (or none), so the listener is closed through
    // its raw descriptor.
    CloseListeningSocket();
    listening_ = false;
    return accepted;
}

void TIdSimpleServer::CloseListeningSocket() {
    if (listeningSocket_ == -1) {
        return;
    }
    TIdSocketHandle* endpoint = Endpoint();
    // The endpoint holds the listener only while nothing has been accepted. A rejected peer leaves
    // the handle at -1, so that case also goes to ::close.
    if (endpoint != nullptr && endpoint->Handle() == listeningSocket_) {
        endpoint->ShutAndClose();  // the endpoint still holds it: close it once, there
    } else {
        ::close(listeningSocket_);
    }
    listeningSocket_ = -1;
}

}  // namespace velomaris
