// SSH servers for the SFTP tests, on loopback ports of their own, with keys made by ssh-keygen
// in a temporary directory, and an SSH agent holding a key:
// - SshServerFixture: Debian's OpenSSH server (sshd -D), logging in the test's own user with
//   the key client_key (public key authentication only);
// - ScriptedSftpServer: a paramiko server (python3-paramiko) that logs in one user by
//   password, serves a directory over SFTP, writes what it was asked into a transcript and
//   drops sessions when told to;
// - SshAgentFixture: ssh-agent with one key added, its socket for SSH_AUTH_SOCK.
// Each raises std::runtime_error with the reason when it cannot start (tests then skip).
#pragma once

#include <memory>
#include <string>

#include "tests/support/TempDir.h"

namespace velomaris {

// Not included here: its <chrono> must stay out of the GBK-compiled tests.
class ChildProcess;

// The output of a shell command, which must succeed.
std::string RunShellCommand(const std::string& command);
// "SHA256:..." of a public key file, as ssh-keygen -l prints it.
std::string SshKeyFingerprint(const std::string& publicKeyFile);
// The name of the user the tests run as.
std::string CurrentUserName();

class SshServerFixture {
public:
    SshServerFixture();
    ~SshServerFixture();
    SshServerFixture(const SshServerFixture&) = delete;
    SshServerFixture& operator=(const SshServerFixture&) = delete;

    int Port() const { return port_; }
    // Holds host_key, other_host_key (the same type, never served), client_key (authorized)
    // and stranger_key (not authorized), each with its .pub.
    const TempDir& Dir() const { return dir_; }
    std::string HostKeyFingerprint() const { return SshKeyFingerprint(dir_.File("host_key.pub")); }
    // A known_hosts line for this server with the key of the public key file.
    std::string KnownHostsLine(const std::string& publicKeyFile) const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
};

class ScriptedSftpServer {
public:
    struct Options {
        std::string user = "anna";
        std::string password = "secret";
        // The methods the server offers, comma-separated as SSH names them.
        std::string methods = "password";
        // > 0: the server drops the session, without a reply, when the n-th file open (of all
        // sessions) arrives.
        int dropOnOpen = 0;
        // Opening a file for writing is refused with "permission denied".
        bool denyWrites = false;
    };
    explicit ScriptedSftpServer(const Options& options);
    ~ScriptedSftpServer();
    ScriptedSftpServer(const ScriptedSftpServer&) = delete;
    ScriptedSftpServer& operator=(const ScriptedSftpServer&) = delete;

    int Port() const { return port_; }
    // The directory served; "/" on the server. The login directory is "/".
    std::string Root() const { return dir_.File("root/"); }
    std::string HostKeyFingerprint() const { return SshKeyFingerprint(dir_.File("host_key.pub")); }
    // One line per event: "login <method> <user> accepted|refused", "open <path>",
    // "rename <from> <to>", "remove <path>", "dropped".
    std::string Transcript() const;
    // Drops every session now, without a word, and returns once it has.
    void DropSessions() const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
};

class SshAgentFixture {
public:
    // Starts ssh-agent on a socket of its own and adds the private key file to it.
    explicit SshAgentFixture(const std::string& privateKeyFile);
    ~SshAgentFixture();
    SshAgentFixture(const SshAgentFixture&) = delete;
    SshAgentFixture& operator=(const SshAgentFixture&) = delete;

    // The value for SSH_AUTH_SOCK.
    std::string Socket() const { return dir_.File("agent.sock"); }

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> agent_;
};

}  // namespace velomaris
