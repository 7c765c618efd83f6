// A web server on 127.0.0.1 (a port the system chooses) behind a slow link: every request gets
// the one page, its head at once and its body in pieces of pieceBytes, one every intervalMs, then
// the connection closes. Each connection is served on a thread of its own. Free of <chrono>, so
// the GBK-compiled tests can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velomaris {

class SlowHttpServer {
public:
    // Raises std::runtime_error when it cannot listen.
    SlowHttpServer(std::string page, std::size_t pieceBytes, std::int64_t intervalMs);
    // Stops sending at once, closes every connection and joins the threads.
    ~SlowHttpServer();
    SlowHttpServer(const SlowHttpServer&) = delete;
    SlowHttpServer& operator=(const SlowHttpServer&) = delete;

    int Port() const;
    // "http://127.0.0.1:<port>/<path>"; every path gets the same page.
    std::string Url(const std::string& path) const;
    // Requests whose head arrived so far.
    int Requests() const;
    // Requests whose whole body was sent.
    int Completed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velomaris
