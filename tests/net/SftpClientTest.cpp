// The SFTP client against Debian's OpenSSH server, started by the test on a free loopback port
// with its own host key and an authorized key made for the test's own user.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "net/IdSFTP.h"
#include "net/IdWait.h"
#include "platform/Stream.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using namespace std::chrono_literals;
using testing::RandomBytes;

// The output of a shell command (which must succeed).
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed: " + output);
    }
    return output;
}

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

// sshd -D on 127.0.0.1 with keys made for this test; Started() is false (and Why() says why)
// where sshd cannot run here.
class SshServer {
public:
    SshServer() {
        try {
            Start();
        } catch (const std::exception& e) {
            why_ = e.what();
        }
    }
    ~SshServer() {
        if (server_) {
            server_->Stop(SIGTERM, 5s);
        }
    }
    bool Started() const { return why_.empty(); }
    const std::string& Why() const { return why_; }
    int Port() const { return port_; }
    const TempDir& Dir() const { return dir_; }
    std::string User() const {
        const passwd* entry = ::getpwuid(::getuid());
        return entry != nullptr ? entry->pw_name : "";
    }
    // "SHA256:..." of a public key file, as ssh-keygen -l prints it.
    static std::string Fingerprint(const std::string& publicKey) {
        const std::string line = RunCommand("ssh-keygen -l -E sha256 -f '" + publicKey + "'");
        const std::size_t start = line.find("SHA256:");
        return line.substr(start, line.find(' ', start) - start);
    }
    // A known_hosts line for this server with the public key file's key.
    std::string KnownHostsLine(const std::string& publicKey) const {
        const std::string key = dir_.Read(publicKey.substr(dir_.Path().size()));
        return "[127.0.0.1]:" + std::to_string(port_) + " " + key.substr(0, key.rfind(' ')) + "\n";
    }

private:
    void Start() {
        const std::string sshd = "/usr/sbin/sshd";
        struct stat st {};
        if (::stat(sshd.c_str(), &st) != 0) {
            throw std::runtime_error("/usr/sbin/sshd is not installed (openssh-server)");
        }
        ::mkdir("/run/sshd", 0755);  // its privilege separation directory, when root
        for (const char* key : {"host_key", "other_host_key", "client_key", "stranger_key"}) {
            RunCommand("ssh-keygen -q -t ed25519 -N '' -C test -f '" + dir_.File(key) + "'");
        }
        dir_.Write("authorized_keys", dir_.Read("client_key.pub"));
        {
            LoopbackSocket probe;  // a free port; sshd binds it right after
            port_ = probe.Port();
        }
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
        options.arguments = {"-D", "-e",
                             "-f", dir_.File("sshd_config"),
                             "-p", std::to_string(port_),
                             "-h", dir_.File("host_key")};
        options.stderrTo = ChildProcess::Sink::File;
        options.outputFile = dir_.File("sshd.log");
        options.ownProcessGroup = true;
        server_ = std::make_unique<ChildProcess>(options);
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

    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
    std::string why_;
};

class SftpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.Started()) {
            GTEST_SKIP() << "sshd cannot start here, so the SFTP tests do not run: "
                         << server.Why();
        }
        ::mkdir(server.Dir().File("site").c_str(), 0755);
        sftp.Host = "127.0.0.1";
        sftp.Port = server.Port();
        sftp.Username = server.User();
        sftp.KeyFile = server.Dir().File("client_key");
        sftp.UseAgent = false;
        sftp.HostKeyPin = SshServer::Fingerprint(server.Dir().File("host_key.pub"));
        sftp.ReadTimeout = 20000;
        sftp.LoginTimeout = 60000;
    }

    SshServer server;
    TIdSFTP sftp;
    TempDir local;
};

TEST_F(SftpClientTest, HostKeysArePinnedOrKnownAndAnyOtherKeyIsRefused) {
    const std::string fingerprint = SshServer::Fingerprint(server.Dir().File("host_key.pub"));
    struct Row {
        const char* what;
        std::string pin;
        std::string knownHosts;
        const char* refusal;  // nullptr: accepted
    };
    const Row rows[] = {
        {"pinned", fingerprint, "", nullptr},
        {"known", "", server.KnownHostsLine(server.Dir().File("host_key.pub")), nullptr},
        {"unknown", "", "", "is not known. To trust it, put "},
        {"changed", "", server.KnownHostsLine(server.Dir().File("other_host_key.pub")),
         "differs from the one in"},
        {"another pin", SshServer::Fingerprint(server.Dir().File("other_host_key.pub")), "",
         "is not the pinned one"},
    };
    for (const Row& row : rows) {
        local.Write("known_hosts", row.knownHosts);
        sftp.HostKeyPin = row.pin;
        sftp.KnownHostsFile = local.File("known_hosts");
        if (row.refusal == nullptr) {
            EXPECT_NO_THROW(sftp.ConnectAndLogin()) << row.what;
            EXPECT_FALSE(sftp.ConnectionLost()) << row.what;
            EXPECT_EQ(sftp.HostKeyFingerprint(), fingerprint) << row.what;
            sftp.CloseConnection();
            continue;
        }
        try {
            sftp.ConnectAndLogin();
            ADD_FAILURE() << row.what << ": accepted";
        } catch (const EIdSFTPHostKeyRefused& e) {
            EXPECT_EQ(e.Fingerprint(), fingerprint) << row.what;
            EXPECT_NE(e.Message().find(row.refusal), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(fingerprint), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(sftp.ConnectionLost()) << row.what;
    }
}

TEST_F(SftpClientTest, AKeyFileLogsInAndPagesArriveByteForByteSafelyOrNot) {
    sftp.ConnectAndLogin();
    EXPECT_EQ(sftp.AuthenticationMethod(), "key file");
    sftp.ChangeDirectory(server.Dir().File("site"));
    struct Row {
        const char* name;
        std::string bytes;
        bool safe;
    };
    const Row rows[] = {
        {"index.html", RandomBytes(32 * 1024 * 1024, 3), false},
        {"index.html", "the second, shorter version", true},
        {"empty.html", "", true},
    };
    for (const Row& row : rows) {
        local.Write("page.html", row.bytes);
        sftp.StoreFile(local.File("page.html"), row.name, row.safe);
        EXPECT_TRUE(ReadWholeFile(server.Dir().File("site/") + row.name) == row.bytes)
            << row.name << (row.safe ? " (safe)" : "");
    }
    // No temporary file is left behind.
    EXPECT_EQ(RunCommand("ls -A '" + server.Dir().File("site") + "'"), "empty.html\nindex.html\n");
}

TEST_F(SftpClientTest, AMissingDirectoryAndAStrangersKeyAreRefusedClearly) {
    sftp.ConnectAndLogin();
    EXPECT_THROW(sftp.ChangeDirectory(server.Dir().File("missing")), EIdSFTPNoSuchDirectory);
    sftp.CloseConnection();

    sftp.KeyFile = server.Dir().File("stranger_key");
    try {
        sftp.ConnectAndLogin();
        FAIL() << "a key that is not authorized logged in";
    } catch (const EIdSFTPAuthenticationRefused& e) {
        EXPECT_NE(e.Message().find("(it offers: publickey)"), std::string::npos) << e.Message();
    }
}

TEST(SftpStallTest, ATerminationRequestEndsAStalledHandshakeWithinThreeSeconds) {
    LoopbackSocket silent;  // accepts into its queue and never says a word
    silent.Listen(4);
    TIdSFTP sftp;
    sftp.Host = "127.0.0.1";
    sftp.Port = silent.Port();
    sftp.HostKeyPin = "SHA256:none";
    sftp.UseAgent = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread terminator([] {
        std::this_thread::sleep_for(300ms);  // the handshake must be under way first
        RequestTermination();
    });
    EXPECT_THROW(sftp.ConnectAndLogin(), EIdTerminationRequested);
    terminator.join();
    WithdrawTerminationRequest();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(sftp.ConnectionLost());
}

}  // namespace
}  // namespace velomaris
