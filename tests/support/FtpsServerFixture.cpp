/*
 * Two FTP servers with optional explicit TLS behind one base, FtpsServer, which holds the
 * temporary directory, the child process, the port and the credentials, and builds Log() from the
 * files the servers write. PyFtpdTlsServer writes an embedded pyftpdlib script and starts it
 * through StartPortPrintingServer, which learns the port from the script's output. VsftpdTlsServer
 * needs root. It prepares directories owned as vsftpd demands, picks a port itself, writes a
 * configuration naming that port, starts vsftpd in its own process group, and polls with connect()
 * until the port accepts.
 */
#include "tests/support/FtpsServerFixture.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/PortPrintingServer.h"

namespace velomaris {

namespace {

// Arguments arrive as home, user, password, cert, key and tls. Only "1" selects TLS_FTPHandler
// with TLS required on both connections. Its INFO log goes to stderr, which the caller sends to
// server.log.
const char* const kPyFtpdScript = R"PY(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.INFO, stream=sys.stderr)
home, user, password, cert, key, tls = sys.argv[1:7]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")
if tls == "1":
    class Handler(TLS_FTPHandler):
        pass
    Handler.certfile = cert
    Handler.keyfile = key
    Handler.tls_control_required = True
    Handler.tls_data_required = True
else:
    class Handler(FTPHandler):
        pass
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever(handle_exit=True)
)PY";

// One session per connection, in the foreground, on loopback only; no network namespace or
// seccomp sandbox (containers often forbid both).
std::string VsftpdConfig(const std::string& dir, int port, const std::string& cert,
                         const std::string& key, bool withTls) {
    // Paths are joined to dir directly, so dir must end with "/". anon_root is "root", the parent
    // of the "www" upload directory. The ssl_* lines and certificate paths appear only with
    // withTls; otherwise the file says ssl_enable=NO and the certificate files are never read.
    return "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" +
           std::to_string(port) +
           "\nbackground=NO\n"
           "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
           "anon_upload_enable=YES\nanon_other_write_enable=YES\nanon_umask=022\n"
           "no_anon_password=YES\nanon_root=" +
           dir + "root\nsecure_chroot_dir=" + dir +
           "empty\n"
           "connect_from_port_20=NO\nport_enable=YES\npasv_enable=YES\npasv_address=127.0.0.1\n"
           "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
           "xferlog_enable=YES\nvsftpd_log_file=" +
           dir + "vsftpd.log\nlog_ftp_protocol=YES\ndual_log_enable=YES\nxferlog_file=" + dir +
           "xfer.log\n" +
           (withTls ? "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                      "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nssl_ciphers=HIGH\n"
                      "rsa_cert_file=" +
                          cert + "\nrsa_private_key_file=" + key + "\n"
                    : std::string("ssl_enable=NO\n"));
}

}  // namespace

// Defined here, where ChildProcess is complete, so the unique_ptr can destroy it.
FtpsServer::~FtpsServer() = default;

void FtpsServer::Stop() {
    if (server_) {
        server_->Stop(SIGTERM, std::chrono::seconds(5));
    }
}

std::string FtpsServer::Log() const {
    std::string log;
    // server.log holds the child's output for either server. vsftpd.log is written only by vsftpd,
    // so for pyftpdlib it stays missing and is skipped.
    for (const char* name : {"server.log", "vsftpd.log"}) {
        try {
            log += dir_.Read(name);
        } catch (const std::exception&) {
            // Not written (yet): nothing to add.
        }
    }
    return log;
}

PyFtpdTlsServer::PyFtpdTlsServer(const std::string& certFile, const std::string& keyFile,
                                 bool withTls) {
    // Set in the body because these are base-class members, not this class's to initialize.
    user_ = "anna";
    password_ = "secret";
    ::mkdir(UploadPath().c_str(), 0755);
    dir_.Write("server.py", kPyFtpdScript);
    // The argument order must match the script's sys.argv[1:7] unpacking. The TLS switch is passed
    // as the string "1" or "0".
    TPortPrintingServer server =
        StartPortPrintingServer("PyFtpdTlsServer: pyftpdlib", "/usr/bin/python3",
                                {dir_.File("server.py"), UploadPath(), user_, password_, certFile,
                                 keyFile, withTls ? "1" : "0"},
                                dir_.File("server.log"), 1);
    server_ = std::move(server.process);
    port_ = server.ports[0];
}

PyFtpdTlsServer::~PyFtpdTlsServer() {
    Stop();
}

bool VsftpdTlsServer::Available() {
    // All three checks are needed: root for the per-session changes of root and user, the "ftp"
    // account for the upload directory's owner, and an executable vsftpd.
    return ::geteuid() == 0 && ::getpwnam("ftp") != nullptr &&
           ::access("/usr/sbin/vsftpd", X_OK) == 0;
}

VsftpdTlsServer::VsftpdTlsServer(const std::string& certFile, const std::string& keyFile,
                                 bool withTls) {
    user_ = "anonymous";
    password_ = "";
    const passwd* ftp = ::getpwnam("ftp");
    if (ftp == nullptr) {
        throw std::runtime_error("VsftpdTlsServer: there is no user \"ftp\"");
    }
    // vsftpd refuses a writable root for the changed-root session; uploads go one level down,
    // into a directory its "ftp" user owns. The test's directory itself is private to root.
    const std::string root = dir_.Path() + "root";
    ::mkdir(root.c_str(), 0755);
    ::mkdir(UploadPath().c_str(), 0755);
    // chown succeeds only for root, so without root the constructor stops here.
    if (::chown(UploadPath().c_str(), ftp->pw_uid, ftp->pw_gid) != 0) {
        throw std::runtime_error("VsftpdTlsServer: cannot hand www/ to the ftp user");
    }
    ::mkdir((dir_.Path() + "empty").c_str(), 0755);
    // A port that was free a moment ago: vsftpd takes its port from the configuration only.
    {
        LoopbackSocket probe;
        // The system picks a free port for the probe, which is closed at the end of the block so
        // that vsftpd can bind the same number from its configuration.
        port_ = probe.Port();
    }
    dir_.Write("vsftpd.conf", VsftpdConfig(dir_.Path(), port_, certFile, keyFile, withTls));
    ::chmod(dir_.File("vsftpd.conf").c_str(), 0600);
    ChildProcess::Options options;
    options.program = "/usr/sbin/vsftpd";
    options.arguments = {dir_.File("vsftpd.conf")};
    options.stdoutTo = ChildProcess::Sink::File;
    options.stderrTo = ChildProcess::Sink::File;
    options.outputFile = dir_.File("server.log");
    options.ownProcessGroup = true;  // the session processes go with it
    // vsftpd runs with background=NO, so this child is the listener itself and Stop signals its
    // whole group, the session processes included.
    server_ = std::make_unique<ChildProcess>(options);
    // It is ready once a connection to its port is accepted.
    const bool listening = server_->WaitUntil(
        [this] {
            LoopbackSocket client;
            sockaddr_in address = client.Address();
            // Only the port is replaced; the address stays that of the loopback probe socket.
            address.sin_port = htons(static_cast<std::uint16_t>(port_));
            return ::connect(client.Fd(), reinterpret_cast<const sockaddr*>(&address),
                             sizeof address) == 0;
        },
        std::chrono::seconds(10));
    if (!listening) {
        // A throwing constructor runs no destructor body, so the server is stopped here. Stopping
        // also reaps it before Log() reads its files.
        Stop();
        throw std::runtime_error("VsftpdTlsServer: vsftpd did not start: " + Log());
    }
}

VsftpdTlsServer::~VsftpdTlsServer() {
    Stop();
}

}  // namespace velomaris
