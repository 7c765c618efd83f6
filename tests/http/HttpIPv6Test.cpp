// The HTTP client against a real server on [::1]: the address in brackets, the Host header
// that carries them, and a cookie the IPv6 host set coming back to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http/IdHTTP.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PortPrintingServer.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

// Answers every GET with "Host=<Host header>;Cookie=<Cookie header>" and sets a cookie.
const char* const kServer = R"PY(
import socket, sys
from http.server import BaseHTTPRequestHandler, HTTPServer

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        body = ("Host=%s;Cookie=%s" % (self.headers.get("Host"),
                                        self.headers.get("Cookie"))).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Set-Cookie", "sid=v6; path=/")
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass

class Server(HTTPServer):
    address_family = socket.AF_INET6

server = Server(("::1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

TEST(HttpIPv6Test, FetchesFromAnIPv6LiteralWithBracketsInHostAndKeepsItsCookie) {
    TempDir dir;
    dir.Write("server.py", kServer);
    TPortPrintingServer server =
        StartPortPrintingServer("HttpIPv6Test: http.server", "/usr/bin/python3",
                                {dir.File("server.py")}, dir.File("server.log"), 1);
    const std::string port = std::to_string(server.ports[0]);
    TIdHTTP http;
    http.AllowCookies = true;
    for (const char* expectedCookie : {"None", "sid=v6"}) {
        TMemoryStream body;
        http.GetToStream("http://[::1]:" + port + "/page.php", body);
        EXPECT_EQ(body.TakeBytes(), "Host=[::1]:" + port + ";Cookie=" + expectedCookie);
    }
    server.process.reset();
}

}  // namespace
}  // namespace velomaris
