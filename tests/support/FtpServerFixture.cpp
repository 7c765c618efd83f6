/*
 * Runs pyftpdlib from an embedded Python script written into a temporary directory, which also
 * serves as the channel between test and server. The script prints its port, which
 * StartPortPrintingServer reads. It appends each received command to transcript.txt there, and it
 * drops connections when a request file appears there. Stop ends the child with SIGTERM and a 5 s
 * grace, both from the destructor and explicitly.
 */
#include "tests/support/FtpServerFixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/PortPrintingServer.h"

namespace velomaris {

namespace {

// Serves one user on the address (127.0.0.1 or ::1), port 0 (the system's choice), prints the
// port, and writes every command it receives to transcript.txt beside the script.
const char* const kServerScript = R"PY(
import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.CRITICAL)
home, user, password, idle, address, upload_rate = sys.argv[1:7]
control = os.path.dirname(os.path.abspath(sys.argv[0]))
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")

class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(os.path.join(control, "transcript.txt"), "a", encoding="utf-8",
                  errors="replace") as transcript:
            transcript.write(("PASS ***" if cmd == "PASS" else line) + "\n")
        FTPHandler.pre_process_command(self, line, cmd, arg)

Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0
if int(idle) > 0:
    Handler.timeout = int(idle)
if int(upload_rate) > 0:
    class Throttled(ThrottledDTPHandler):
        read_limit = int(upload_rate)
    Handler.dtp_handler = Throttled
server = FTPServer((address, 0), Handler)

# The test asks for every control connection to be dropped by creating a file; the file goes
# once they are.
def drop_when_asked():
    for name, reply in (("drop-silently", None), ("drop-421", "421 Closing control connection.")):
        path = os.path.join(control, name)
        if os.path.exists(path):
            for handler in list(server.ioloop.socket_map.values()):
                if isinstance(handler, FTPHandler):
                    # At once, not through the loop's output queue: the test goes on as
                    # soon as the request file is gone.
                    if reply:
                        handler.socket.sendall((reply + "\r\n").encode())
                    handler.close()
            os.remove(path)

server.ioloop.call_every(0.02, drop_when_asked)
print(server.address[1], flush=True)
# A short poll keeps the loop's timers (the idle time-out among them) on time: the loop of
# pyftpdlib 1.5.7 otherwise sleeps past them.
server.serve_forever(timeout=0.05, handle_exit=True)
)PY";

}  // namespace

// Delegates with IPv4 loopback and no upload throttling, since the three-argument constructor
// defaults the rate to 0.
FtpServerFixture::FtpServerFixture(int idleTimeoutSeconds)
    : FtpServerFixture(idleTimeoutSeconds, "127.0.0.1") {}

// The home directory is created before the script runs, because the script hands it to the
// authorizer as the user's root.
FtpServerFixture::FtpServerFixture(int idleTimeoutSeconds, const std::string& address,
                                   std::int64_t uploadBytesPerSecond) {
    ::mkdir(Home().c_str(), 0755);
    // The script uses its own directory as the control directory, so the request files and
    // transcript.txt end up beside it in dir_.
    dir_.Write("server.py", kServerScript);
    // The argument order must match the script's unpacking of sys.argv[1:7]: home, user, password,
    // idle, address, upload_rate. The script prints exactly one port, read back as ports[0].
    TPortPrintingServer server = StartPortPrintingServer(
        "FtpServerFixture: pyftpdlib", "/usr/bin/python3",
        {dir_.File("server.py"), Home(), user_, password_, std::to_string(idleTimeoutSeconds),
         address, std::to_string(uploadBytesPerSecond)},
        dir_.File("server.log"), 1);
    server_ = std::move(server.process);
    port_ = server.ports[0];
}

void FtpServerFixture::DropControlConnections(bool with421) const {
    // The script checks for these names every 20 ms. It closes every FTPHandler and then removes
    // the file, so the file's disappearance means the drop is done.
    const std::string request = dir_.File(with421 ? "drop-421" : "drop-silently");
    dir_.Write(with421 ? "drop-421" : "drop-silently", "");
    struct stat st {};
    // Up to 2000 checks 10 ms apart, about 20 s in all.
    for (int i = 0; i < 2000 && ::stat(request.c_str(), &st) == 0; ++i) {
        ::usleep(10000);
    }
    // Checked once more after the loop, so a file removed during the last sleep still counts as
    // success.
    if (::stat(request.c_str(), &st) == 0) {
        throw std::runtime_error("FtpServerFixture: the server did not drop its connections");
    }
}

std::string FtpServerFixture::Transcript() const {
    struct stat st {};
    // transcript.txt appears only with the first command. Before that the result is an empty
    // string rather than a read of a missing file.
    return ::stat(dir_.File("transcript.txt").c_str(), &st) == 0 ? dir_.Read("transcript.txt")
                                                                 : std::string();
}

FtpServerFixture::~FtpServerFixture() {
    Stop();
}

void FtpServerFixture::Stop() {
    if (server_) {
        // SIGTERM lets the server end its loop. After 5 s ChildProcess kills what is left and
        // reaps it.
        server_->Stop(SIGTERM, std::chrono::seconds(5));
    }
}

}  // namespace velomaris
