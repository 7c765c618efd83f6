/*
 * Runs one background thread that accepts loopback HTTP connections one at a time, reads each
 * request whole, records head and body under a mutex, then answers 200 and closes, or in hang mode
 * keeps the socket open unanswered. The readers copy the lists under the same mutex, and
 * WaitForBodies sleeps on the condition variable each connection signals. The destructor sets the
 * stop flag, which the loop checks between connections, joins the thread and only then closes the
 * held sockets.
 */
#include "tests/support/WebhookReceiver.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/LoopbackSocket.h"

namespace velomaris {

struct WebhookReceiver::State {
    LoopbackSocket listener;
    bool hang = false;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<std::string> bodies;
    std::vector<std::string> heads;
    std::vector<int> open;
    std::thread thread;

    // Reads one request from fd (up to 1 s of silence between pieces); false when the client
    // went before it was whole.
    bool ReadRequest(int fd, std::string& head, std::string& body) {
        // The head ends at the first blank line and Content-Length, matched case-sensitively with
        // one space, gives the body size; without it the body is empty. A 100-byte head with
        // Content-Length 5 is whole at 100 + 4 + 5 = 109 bytes.
        std::string bytes;
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        for (;;) {
            if (headEnd == std::string::npos) {
                headEnd = bytes.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    head = bytes.substr(0, headEnd);
                    const std::size_t at = head.find("Content-Length: ");
                    if (at != std::string::npos) {
                        length = std::stoul(head.substr(at + 16));
                    }
                }
            }
            if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + length) {
                body = bytes.substr(headEnd + 4, length);
                return true;
            }
            pollfd ready{fd, POLLIN, 0};
            // A silence of 1000 ms or a closed connection ends the read, and the partial request
            // is not recorded.
            if (::poll(&ready, 1, 1000) <= 0) {
                return false;
            }
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return false;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }

    void Serve() {
        while (!stop.load()) {
            pollfd ready{listener.Fd(), POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) {
                continue;
            }
            // Connections are served one after another on this thread, so a second client waits in
            // the listen backlog until the first is read.
            const int fd = ::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::string head;
            std::string body;
            const bool whole = ReadRequest(fd, head, body);
            // Recorded before the answer: a client that has its answer finds its request here.
            {
                std::lock_guard lock(mutex);
                if (whole) {
                    heads.push_back(head);
                    bodies.push_back(body);
                }
                // In hang mode even an incomplete request's socket is held, closed only by the
                // destructor.
                if (hang) {
                    open.push_back(fd);
                }
            }
            arrived.notify_all();
            if (!hang) {
                if (whole) {
                    const std::string answer =
                        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                }
                ::close(fd);
            }
        }
    }
};

WebhookReceiver::WebhookReceiver(bool hang) : state_(std::make_unique<State>()) {
    state_->hang = hang;
    state_->listener.Listen(16);
    // The thread gets the raw State pointer; State outlives it because the destructor joins before
    // state_ goes.
    state_->thread = std::thread([state = state_.get()] { state->Serve(); });
}

WebhookReceiver::~WebhookReceiver() {
    state_->stop.store(true);
    state_->thread.join();
    for (int fd : state_->open) {
        ::close(fd);
    }
}

int WebhookReceiver::Port() const {
    return state_->listener.Port();
}

std::string WebhookReceiver::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

std::vector<std::string> WebhookReceiver::Bodies() const {
    std::lock_guard lock(state_->mutex);
    return state_->bodies;
}

std::vector<std::string> WebhookReceiver::Heads() const {
    std::lock_guard lock(state_->mutex);
    return state_->heads;
}

// The predicate is checked first, so bodies already there return true at once, and spurious
// wakeups just recheck it.
bool WebhookReceiver::WaitForBodies(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(state_->mutex);
    return state_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->bodies.size() >= count; });
}

}  // namespace velomaris
