/*
 * Gives a navigation a cancel switch built on an eventfd, a clock of when bytes last arrived, and
 * a socket handler that watches the switch. Cancel writes the eventfd once, which makes it
 * readable. ConnectTo and WaitReadable pass that descriptor to their waits, so a cancel ends them.
 * ReceiveData stamps the progress clock whenever bytes arrive.
 */
#include "browser/CancellableIOHandler.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "net/IdStack.h"
#include "net/IdWait.h"

namespace velomaris {

// The counter starts at 0, so the descriptor is not readable until Cancel writes to it.
TCancelSignal::TCancelSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        throw EIdException("No descriptor is left to watch the navigation");
    }
}

TCancelSignal::~TCancelSignal() {
    ::close(fd_);
}

void TCancelSignal::Cancel() noexcept {
    // exchange lets only the first call write.
    if (!cancelled_.exchange(true)) {
        const std::uint64_t one = 1;
        // The counter cannot overflow with a single write, so the write cannot fail.
        [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
    }
}

void TCancelSignal::Check() const {
    if (Cancelled()) {
        throw EIdNavigationCancelled();
    }
}

std::int64_t TLoadProgress::NowMs() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 5 s and 250,000,000 ns give 5250.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool TLoadProgress::ReceivedWithin(std::int64_t withinMs) const noexcept {
    const std::int64_t last = lastReceivedMs_.load();
    // -1 means nothing has arrived yet, which is never within any limit.
    return last >= 0 && NowMs() - last <= withinMs;
}

TCancellableIOHandler::TCancellableIOHandler(std::shared_ptr<const TCancelSignal> cancel,
                                             int connectTimeoutMs,
                                             std::shared_ptr<TLoadProgress> progress)
    : cancel_(std::move(cancel)),
      connectTimeoutMs_(connectTimeoutMs),
      progress_(std::move(progress)) {}

void TCancellableIOHandler::ConnectTo(const std::string& host, int port, int /*timeoutMs*/,
                                      const std::string& boundIP, int boundPort) {
    cancel_->Check();
    if (!ConnectToAddresses(host, port, boundIP, boundPort,
                            connectTimeoutMs_ > 0 ? connectTimeoutMs_ : -1, cancel_->Fd())) {
        throw EIdNavigationCancelled();
    }
    // A cancel that lands just as the connect completes is raised here rather than on the first
    // read.
    cancel_->Check();
}

bool TCancellableIOHandler::WaitReadable(int timeoutMs) {
    if (Endpoint() == nullptr || !Endpoint()->IsOpen()) {
        return TIdIOHandlerSocket::WaitReadable(timeoutMs);  // raises as the plain handler
    }
    // An already cancelled navigation raises here without starting a wait.
    cancel_->Check();
    // Below zero (-2 from the connection) means without limit; a failing wait counts as not
    // ready, as with the plain handler.
    switch (WaitForSocket(Endpoint()->Handle(), POLLIN, timeoutMs >= 0 ? timeoutMs : -1,
                          cancel_->Fd())) {
        case TIdWaitResult::Woken:
            throw EIdNavigationCancelled();
        case TIdWaitResult::Ready:
            return true;
        case TIdWaitResult::TimedOut:
        case TIdWaitResult::Failed:
            break;
    }
    return false;
}

int TCancellableIOHandler::ReceiveData(void* buffer, int count) {
    const int received = TIdIOHandlerSocket::ReceiveData(buffer, count);
    // Only a positive count is noted; 0 or a failure leaves the last time as it was.
    if (received > 0 && progress_) {
        progress_->NoteReceived();
    }
    return received;
}

}  // namespace velomaris
