/*
 * Starts three kinds of SSH helper as child processes, each in a temporary directory of its own,
 * and stops each with SIGTERM, allowing five seconds, when its object goes. The OpenSSH fixture
 * makes its keys with ssh-keygen through RunShellCommand, writes a config that names them,
 * reserves a loopback port, starts sshd in the foreground and polls that port until a connect
 * succeeds. The paramiko server is a Python script written into the directory; it prints its own
 * port, and the C++ side talks to it only through files there, reading transcript.txt and creating
 * "drop", which the script deletes once done. The agent fixture waits for its socket file to
 * appear before it loads the key with ssh-add.
 */
#include "tests/support/SshServerFixture.h"

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/PortPrintingServer.h"

namespace velomaris {

namespace {

using namespace std::chrono_literals;

// Reports whether a TCP connect to the loopback port succeeds; the socket is closed either way, so
// each probe is a whole connection that the server accepts and then sees drop.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// True when stat succeeds, which covers files, directories and sockets alike, so it also serves to
// watch for the agent's socket.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Writes an ed25519 key without a passphrase as name and name.pub in dir; the path is
// single-quoted for the shell, and a failing ssh-keygen throws from RunShellCommand, so the
// fixture's constructor fails with its output.
void MakeKey(const TempDir& dir, const char* name) {
    RunShellCommand("ssh-keygen -q -t ed25519 -N '' -C test -f '" + dir.File(name) + "'");
}

// Serves root over SFTP on 127.0.0.1, port 0 (the system's choice), and prints the port. It logs
// in one user by password when the offered methods include "password" (publickey is offered
// but never accepted), records each event in transcript.txt beside the script, drops the
// session at the n-th file open when asked to, and drops every session when the file "drop"
// appears (removing it once done).
const char* const kServerScript = R"PY(
import os, socket, sys, threading, time
import paramiko

root, host_key, user, password, methods, drop_on_open, deny_writes = sys.argv[1:8]
drop_on_open = int(drop_on_open)
control = os.path.dirname(os.path.abspath(sys.argv[0]))
key = paramiko.Ed25519Key.from_private_key_file(host_key)
lock = threading.Lock()
opens = [0]
transports = []

def note(line):
    with lock, open(os.path.join(control, "transcript.txt"), "a") as transcript:
        transcript.write(line + "\n")

class Server(paramiko.ServerInterface):
    def __init__(self, transport):
        self.transport = transport
    def get_allowed_auths(self, username):
        return methods
    def check_auth_password(self, username, given):
        ok = "password" in methods.split(",") and username == user and given == password
        note("login password %s %s" % (username, "accepted" if ok else "refused"))
        return paramiko.AUTH_SUCCESSFUL if ok else paramiko.AUTH_FAILED
    def check_auth_publickey(self, username, key):
        note("login publickey %s refused" % username)
        return paramiko.AUTH_FAILED
    def check_channel_request(self, kind, chanid):
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

class Handle(paramiko.SFTPHandle):
    pass

class Files(paramiko.SFTPServerInterface):
    def __init__(self, server, *args, **kwargs):
        self.server = server
    def real(self, path):
        return root + self.canonicalize(path)
    def open(self, path, flags, attr):
        note("open " + path)
        with lock:
            opens[0] += 1
            count = opens[0]
        if count == drop_on_open:
            note("dropped")
            drop(self.server.transport)
            return paramiko.SFTP_FAILURE
        if deny_writes == "1" and flags & (os.O_WRONLY | os.O_RDWR):
            return paramiko.SFTP_PERMISSION_DENIED
        try:
            fd = os.open(self.real(path), flags, 0o644)
        except OSError as e:
            return paramiko.SFTPServer.convert_errno(e.errno)
        mode = "wb" if flags & os.O_WRONLY else ("r+b" if flags & os.O_RDWR else "rb")
        handle = Handle(flags)
        handle.readfile = handle.writefile = os.fdopen(fd, mode)
        return handle
    def stat(self, path):
        try:
            return paramiko.SFTPAttributes.from_stat(os.stat(self.real(path)))
        except OSError as e:
            return paramiko.SFTPServer.convert_errno(e.errno)
    lstat = stat
    def remove(self, path):
        note("remove " + path)
        try:
            os.remove(self.real(path))
        except OSError as e:
            return paramiko.SFTPServer.convert_errno(e.errno)
        return paramiko.SFTP_OK
    def rename(self, old, new):
        note("rename %s %s" % (old, new))
        # As OpenSSH: never over an existing file.
        if os.path.exists(self.real(new)):
            return paramiko.SFTP_FAILURE
        os.rename(self.real(old), self.real(new))
        return paramiko.SFTP_OK

# Shut down first: a close alone sends nothing while the transport's thread still reads.
def drop(transport):
    try:
        transport.sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    transport.close()

def serve(connection):
    transport = paramiko.Transport(connection)
    with lock:
        transports.append(transport)
    transport.add_server_key(key)
    transport.set_subsystem_handler("sftp", paramiko.SFTPServer, Files)
    try:
        transport.start_server(server=Server(transport))
    except Exception:
        return

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
listener.settimeout(0.02)
print(listener.getsockname()[1], flush=True)
while True:
    try:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()
    except socket.timeout:
        pass
    request = os.path.join(control, "drop")
    if os.path.exists(request):
        with lock:
            live = list(transports)
            transports.clear()
        for transport in live:
            if transport.is_active():
                drop(transport)
        note("dropped")
        os.remove(request)
)PY";

}  // namespace

// popen runs the command through the shell and only its standard output comes back, so error text
// reaches the exception message only when the command adds 2>&1, as the ssh-add call does; any
// nonzero pclose status throws with the output read so far.
std::string RunShellCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    char buffer[512];
    // fgets stops at a newline or after 511 bytes, so a longer line arrives over several rounds
    // and is joined unchanged.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed: " + output);
    }
    return output;
}

// ssh-keygen -l prints bits, fingerprint, comment and type separated by spaces; the result runs
// from "SHA256:" up to the next space.
std::string SshKeyFingerprint(const std::string& publicKeyFile) {
    const std::string line = RunShellCommand("ssh-keygen -l -E sha256 -f '" + publicKeyFile + "'");
    const std::size_t start = line.find("SHA256:");
    if (start == std::string::npos) {
        throw std::runtime_error("no fingerprint in: " + line);
    }
    // Without a following space, find gives npos and the count wraps to a huge value, which substr
    // clamps to the rest of the line.
    return line.substr(start, line.find(' ', start) - start);
}

// An id with no password entry gives an empty name instead of throwing.
std::string CurrentUserName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_name : "";
}

SshServerFixture::SshServerFixture() {
    const std::string sshd = "/usr/sbin/sshd";
    if (!Exists(sshd)) {
        throw std::runtime_error("/usr/sbin/sshd is not installed (openssh-server)");
    }
    ::mkdir("/run/sshd", 0755);  // its privilege separation directory, when root
    for (const char* key : {"host_key", "other_host_key", "client_key", "stranger_key"}) {
        MakeKey(dir_, key);
    }
    // Only client_key's public half is authorized; stranger_key stays out so tests can present a
    // key the server refuses.
    dir_.Write("authorized_keys", dir_.Read("client_key.pub"));
    {
        // The socket only picks a free number: it closes at the end of this block, so sshd can
        // bind the same port.
        LoopbackSocket probe;  // a free port; sshd binds it right after
        port_ = probe.Port();
    }
    // With password and keyboard-interactive logins off, public keys are the only way in;
    // StrictModes no keeps sshd from refusing key files in a temporary directory over their
    // ownership or modes.
    dir_.Write("sshd_config",
               "ListenAddress 127.0.0.1\n"
               "HostKey " +
                   dir_.File("host_key") +
                   "\n"
                   "AuthorizedKeysFile " +
                   dir_.File("authorized_keys") +
                   "\n"
                   "StrictModes no\n"
                   "UsePAM no\n"
                   "PasswordAuthentication no\n"
                   "KbdInteractiveAuthentication no\n"
                   "PermitRootLogin prohibit-password\n"
                   "PidFile none\n"
                   "Subsystem sftp internal-sftp\n"
                   "LogLevel ERROR\n");
    ChildProcess::Options options;
    options.program = sshd;
    // -D keeps sshd in the foreground, so the child is sshd itself, and -e sends its log to
    // stderr, which goes into sshd.log for the start-up error.
    options.arguments = {"-D", "-e",
                         "-f", dir_.File("sshd_config"),
                         "-p", std::to_string(port_),
                         "-h", dir_.File("host_key")};
    options.stderrTo = ChildProcess::Sink::File;
    options.outputFile = dir_.File("sshd.log");
    options.ownProcessGroup = true;
    server_ = std::make_unique<ChildProcess>(options);
    // Up to 200 tries at 25 ms, about 5 s, ending early if sshd exits; the check after the loop
    // decides, so a server that came up on the last try still counts.
    for (int i = 0; i < 200 && !Accepts(port_); ++i) {
        if (!server_->Running()) {
            break;
        }
        std::this_thread::sleep_for(25ms);  // a real server's start-up: no clock to advance
    }
    if (!Accepts(port_)) {
        throw std::runtime_error("sshd did not start: " + dir_.Read("sshd.log"));
    }
}

SshServerFixture::~SshServerFixture() {
    if (server_) {
        server_->Stop(SIGTERM, 5s);
    }
}

std::string SshServerFixture::KnownHostsLine(const std::string& publicKeyFile) const {
    const std::string key = dir_.Read(publicKeyFile.substr(dir_.Path().size()));
    return "[127.0.0.1]:" + std::to_string(port_) + " " + key.substr(0, key.rfind(' ')) + "\n";
}

// The root is created before the script starts; it is passed without a trailing slash because the
// script joins it directly with each canonical SFTP path, "/a" giving ".../root/a". The arguments
// follow the order the script unpacks from argv[1:8].
ScriptedSftpServer::ScriptedSftpServer(const Options& options) {
    ::mkdir(Root().c_str(), 0755);
    MakeKey(dir_, "host_key");
    dir_.Write("server.py", kServerScript);
    TPortPrintingServer server = StartPortPrintingServer(
        "ScriptedSftpServer: paramiko", "/usr/bin/python3",
        {dir_.File("server.py"), dir_.Directory() + "/root", dir_.File("host_key"), options.user,
         options.password, options.methods, std::to_string(options.dropOnOpen),
         options.denyWrites ? "1" : "0"},
        dir_.File("server.log"), 1);
    server_ = std::move(server.process);
    // The single port the script printed after binding port 0.
    port_ = server.ports[0];
}

ScriptedSftpServer::~ScriptedSftpServer() {
    if (server_) {
        server_->Stop(SIGTERM, 5s);
    }
}

// The script creates transcript.txt only at its first event, so before any login the transcript is
// empty.
std::string ScriptedSftpServer::Transcript() const {
    return Exists(dir_.File("transcript.txt")) ? dir_.Read("transcript.txt") : std::string();
}

// Creating "drop" is the request: the script checks for it after each accept attempt, which times
// out every 20 ms, and deletes it after closing the sessions, so its disappearance is the answer;
// the wait allows 2000 × 10 ms, about 20 s.
void ScriptedSftpServer::DropSessions() const {
    dir_.Write("drop", "");
    for (int i = 0; i < 2000 && Exists(dir_.File("drop")); ++i) {
        std::this_thread::sleep_for(10ms);  // the server's own poll: no clock to advance
    }
    if (Exists(dir_.File("drop"))) {
        throw std::runtime_error("ScriptedSftpServer: the server did not drop its sessions");
    }
}

// The agent creates its socket file only once it listens, so the file's appearance is the
// readiness check; the program is checked before anything starts.
SshAgentFixture::SshAgentFixture(const std::string& privateKeyFile) {
    ChildProcess::Options options;
    options.program = "/usr/bin/ssh-agent";
    options.arguments = {"-D", "-a", Socket()};
    options.stderrTo = ChildProcess::Sink::File;
    options.outputFile = dir_.File("agent.log");
    options.ownProcessGroup = true;
    if (!Exists(options.program)) {
        throw std::runtime_error("/usr/bin/ssh-agent is not installed (openssh-client)");
    }
    agent_ = std::make_unique<ChildProcess>(options);
    for (int i = 0; i < 200 && !Exists(Socket()); ++i) {
        std::this_thread::sleep_for(25ms);  // the agent's start-up: no clock to advance
    }
    if (!Exists(Socket())) {
        throw std::runtime_error("ssh-agent did not start: " + dir_.Read("agent.log"));
    }
    // SSH_AUTH_SOCK is set for this one command, and 2>&1 puts ssh-add's errors into the exception
    // RunShellCommand raises.
    RunShellCommand("SSH_AUTH_SOCK='" + Socket() + "' ssh-add -q '" + privateKeyFile + "' 2>&1");
}

SshAgentFixture::~SshAgentFixture() {
    if (agent_) {
        agent_->Stop(SIGTERM, 5s);
    }
}

}  // namespace velomaris
