/*
 * Serves one fixed HTML page per connection, slowly, so that a test can act while a download is in
 * progress. An acceptor thread polls the listening socket and starts one serving thread per
 * accepted connection. Each serving thread reads the request head, sends the headers, and drips
 * the page in pieces with a pause before each. All threads share a heap State. Its mutex guards
 * the stopping flag and the connection and thread lists, and the destructor uses it to stop, wake
 * and join everything before closing the sockets.
 */
#include "tests/support/SlowHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"

namespace velomaris {

// Kept on the heap so the threads' raw pointer stays valid however the SlowHttpServer object
// itself is moved or used.
struct SlowHttpServer::State {
    std::string page;
    std::size_t pieceBytes = 0;
    std::chrono::milliseconds interval{0};
    LoopbackSocket listener;
    std::mutex mutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    // Atomic because the test thread reads these counters without the mutex.
    std::atomic<int> requests{0};
    std::atomic<int> completed{0};
    std::vector<int> connections;
    std::vector<std::thread> servers;
    std::thread acceptor;

    // Waits for the interval; false once the server is stopping.
    bool Pause() {
        std::unique_lock lock(mutex);
        // Returns as soon as stopping is set, otherwise after the full interval. For example, a
        // 10-byte page with pieceBytes 4 and a 100 ms interval goes out as 4, 4 and 2 bytes, each
        // after a pause, about 300 ms in all.
        return !stopSignal.wait_for(lock, interval, [this] { return stopping; });
    }

    void Serve(int fd) {
        std::string head;
        char buffer[4096];
        // Reads until the blank line ending the head; any body is ignored. A return of 0 or less
        // comes from the client closing or from the destructor's shutdown.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        // Counted once the head is complete, before any byte of the answer is sent.
        ++requests;
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
            std::to_string(page.size()) + "\r\n\r\n";
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
        // would end the test binary.
        if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
            return;
        }
        for (std::size_t sent = 0; sent < page.size(); sent += pieceBytes) {
            if (!Pause()) {
                return;
            }
            const std::size_t k = std::min(pieceBytes, page.size() - sent);
            if (::send(fd, page.data() + sent, k, MSG_NOSIGNAL) < 0) {
                return;  // the client went (a navigation that was cancelled)
            }
        }
        // Reached only when every piece was sent without a stop.
        ++completed;
    }

    void Accept() {
        for (;;) {
            pollfd entry{listener.Fd(), POLLIN, 0};
            ::poll(&entry, 1, 50);
            // Accepting and recording happen under the lock, so the destructor's shutdown loop
            // covers every connection, and none is taken once stopping is set.
            std::lock_guard lock(mutex);
            if (stopping) {
                return;
            }
            if ((entry.revents & POLLIN) == 0) {
                continue;
            }
            // SOCK_CLOEXEC keeps these sockets out of programs that the test process executes.
            const int fd = ::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            connections.push_back(fd);
            servers.emplace_back([this, fd] { Serve(fd); });
        }
    }
};

SlowHttpServer::SlowHttpServer(std::string page, std::size_t pieceBytes, std::int64_t intervalMs)
    : state_(std::make_unique<State>()) {
    state_->page = std::move(page);
    // A pieceBytes of 0 would keep the send loop from ever advancing, so it is raised to 1.
    state_->pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    state_->interval = std::chrono::milliseconds(intervalMs);
    // The socket listens before the acceptor starts, so Port() is valid and clients can queue as
    // soon as the constructor returns.
    state_->listener.Listen(16);
    state_->acceptor = std::thread([state = state_.get()] { state->Accept(); });
}

// The order matters: set stopping, shut the sockets down to wake blocked reads, wake the pauses,
// join the acceptor so that no new thread is added, join the servers, and close the sockets only
// after that.
SlowHttpServer::~SlowHttpServer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        // A server blocked reading a request head wakes up at the shutdown.
        for (int fd : state_->connections) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    state_->stopSignal.notify_all();
    state_->acceptor.join();
    for (std::thread& server : state_->servers) {
        server.join();
    }
    // The sockets are closed only after every server thread has ended, so no thread uses a
    // descriptor number that might already be reused.
    for (int fd : state_->connections) {
        ::close(fd);
    }
}

int SlowHttpServer::Port() const {
    return state_->listener.Port();
}

std::string SlowHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + "/" + path;
}

int SlowHttpServer::Requests() const {
    return state_->requests.load();
}

int SlowHttpServer::Completed() const {
    return state_->completed.load();
}

}  // namespace velomaris
