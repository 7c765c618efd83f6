// The socket IO handler of the headless browser: its connect waits at most a given time, and
// every wait (connect or read) ends at once when the navigation it serves is cancelled, so a
// newer navigation or the end of the engine never waits for a silent server.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/IdException.h"
#include "net/IdIOHandlerSocket.h"

namespace velomaris {

// A navigation that was superseded or whose engine is going away.
class EIdNavigationCancelled : public EIdException {
public:
    EIdNavigationCancelled() : EIdException("The navigation was cancelled") {}
};

// A one-way switch that any thread may throw; the handler's waits watch its descriptor.
class TCancelSignal {
public:
    // Raises EIdException when the system has no descriptor left for it.
    TCancelSignal();
    ~TCancelSignal();
    TCancelSignal(const TCancelSignal&) = delete;
    TCancelSignal& operator=(const TCancelSignal&) = delete;

    // Any thread, any number of times.
    void Cancel() noexcept;
    bool Cancelled() const noexcept { return cancelled_.load(); }
    // Readable once cancelled.
    int Fd() const noexcept { return fd_; }
    // Raises EIdNavigationCancelled once cancelled.
    void Check() const;

private:
    int fd_ = -1;
    std::atomic<bool> cancelled_{false};
};

// When a navigation last received bytes; written by the loading thread, read by any other.
class TLoadProgress {
public:
    // Milliseconds of the monotonic clock.
    static std::int64_t NowMs() noexcept;
    void NoteReceived() noexcept { lastReceivedMs_.store(NowMs()); }
    // Whether bytes arrived within the last withinMs milliseconds.
    bool ReceivedWithin(std::int64_t withinMs) const noexcept;

private:
    std::atomic<std::int64_t> lastReceivedMs_{-1};
};

class TCancellableIOHandler final : public TIdIOHandlerSocket {
public:
    // connectTimeoutMs bounds each connect (0 or less: the system's own limit); the client's
    // own time-out argument is not used, so the connect and the read limits stay separate.
    // Every receive that brings bytes is noted in progress (none: not noted).
    TCancellableIOHandler(std::shared_ptr<const TCancelSignal> cancel, int connectTimeoutMs,
                          std::shared_ptr<TLoadProgress> progress = nullptr);

    // As the plain socket handler (each address of the host in turn), but each connect is
    // abandoned with Windows Sockets error 10060 (timed out) after the connect time-out.
    void ConnectTo(const std::string& host, int port, int timeoutMs, const std::string& boundIP,
                   int boundPort) override;
    // As the plain socket handler, also watching the cancel signal.
    bool WaitReadable(int timeoutMs) override;
    int ReceiveData(void* buffer, int count) override;

private:
    std::shared_ptr<const TCancelSignal> cancel_;
    int connectTimeoutMs_;
    std::shared_ptr<TLoadProgress> progress_;
};

}  // namespace velomaris
