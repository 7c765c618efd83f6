// A webhook receiver of the tests' own: an HTTP server on 127.0.0.1 (a port the system
// chooses) that reads each POST whole (head and Content-Length body), records its body and
// answers 200, or, when told to hang, reads the request and never answers. Free of <chrono>, so
// the GBK-compiled workflow tests can use it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velomaris {

class WebhookReceiver {
public:
    // hang: read each request and keep the connection open without an answer.
    explicit WebhookReceiver(bool hang = false);
    // Stops serving; connections still open are closed.
    ~WebhookReceiver();
    WebhookReceiver(const WebhookReceiver&) = delete;
    WebhookReceiver& operator=(const WebhookReceiver&) = delete;

    int Port() const;
    std::string Url(const std::string& path = "/hook") const;
    // The bodies received so far, in order.
    std::vector<std::string> Bodies() const;
    // The request heads received so far (request line and header lines).
    std::vector<std::string> Heads() const;
    // Waits up to timeoutMs for the count-th body; true when it is there.
    bool WaitForBodies(std::size_t count, int timeoutMs) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velomaris
