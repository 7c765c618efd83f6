// An SFTP client (SSH File Transfer Protocol, version 3 as OpenSSH speaks it) over libssh2: it
// connects through our socket layer (each address in turn, IPv4 first), checks the server's
// host key, logs in and uploads files. libssh2 runs without blocking, and every wait is a
// network wait of net/IdWait.h on our socket, so the operation bounds and a termination request
// end it like any other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/IdException.h"

namespace velomaris {

class TStream;

// Every SFTP failure; the subclasses say which step failed.
class EIdSFTPError : public EIdException {
public:
    using EIdException::EIdException;
};

// The server's key is neither pinned nor in known_hosts, or differs from the one there.
class EIdSFTPHostKeyRefused : public EIdSFTPError {
public:
    EIdSFTPHostKeyRefused(const std::string& message, std::string fingerprint)
        : EIdSFTPError(message), fingerprint_(std::move(fingerprint)) {}
    // "SHA256:..." as ssh-keygen -l prints it.
    const std::string& Fingerprint() const noexcept { return fingerprint_; }

private:
    std::string fingerprint_;
};

// No method we could offer was accepted; the message names the ones the server offers.
class EIdSFTPAuthenticationRefused : public EIdSFTPError {
public:
    using EIdSFTPError::EIdSFTPError;
};

class EIdSFTPNoSuchDirectory : public EIdSFTPError {
public:
    using EIdSFTPError::EIdSFTPError;
};

class EIdSFTPPermissionDenied : public EIdSFTPError {
public:
    using EIdSFTPError::EIdSFTPError;
};

// The SSH connection ended or broke under an operation.
class EIdSFTPConnectionLost : public EIdSFTPError {
public:
    using EIdSFTPError::EIdSFTPError;
};

class TIdSFTP {
public:
    static constexpr int kDefaultPort = 22;

    TIdSFTP();
    ~TIdSFTP();
    TIdSFTP(const TIdSFTP&) = delete;
    TIdSFTP& operator=(const TIdSFTP&) = delete;

    std::string Host;
    int Port = kDefaultPort;
    std::string Username;
    // Used for the password method, and as the passphrase of KeyFile when that has one.
    std::string Password;
    // An OpenSSH private key file (ed25519, ECDSA, RSA); empty: none.
    std::string KeyFile;
    // The accepted host key as "SHA256:<base64>" (ssh-keygen -l); empty: known_hosts decides.
    std::string HostKeyPin;
    // The known_hosts file to check against when there is no pin; empty: ~/.ssh/known_hosts.
    std::string KnownHostsFile;
    // On (the default): the agent named by SSH_AUTH_SOCK is tried first.
    bool UseAgent = true;
    // Limit of each single wait (ms; 0: none) and the overall bounds as in TIdFTP.
    std::int32_t ReadTimeout = 0;
    std::int32_t LoginTimeout = 0;
    std::int32_t UploadTimeout = 0;
    std::int64_t UploadMinBytesPerSecond = 0;

    // Connects, checks the host key (never skipped: an unknown or changed key raises
    // EIdSFTPHostKeyRefused before anything secret is sent), authenticates with the agent, then
    // KeyFile, then Password, and opens the SFTP channel. Any failure closes and propagates.
    void ConnectAndLogin();
    // The directory later uploads go to: relative to the login directory unless it starts
    // with "/". EIdSFTPNoSuchDirectory when it is not a directory there.
    void ChangeDirectory(const std::string& directory);
    // Uploads the stream under the name in the current directory. safe: under a temporary
    // name first, renamed over the target once complete, so the target is never half
    // written; the temporary file goes when the upload fails.
    void StoreStream(TStream& stream, const std::string& remoteName, bool safe);
    void StoreFile(const std::string& localPath, const std::string& remoteName, bool safe);
    // True once the connection is known to be gone: a failure said so, none was opened, or the
    // server has closed it since (asked between operations, without waiting).
    bool ConnectionLost() const;
    // Closes the SFTP channel and the SSH session, best effort, never raising.
    void CloseConnection();

    // "agent", "key file" or "password": how the last login succeeded.
    const std::string& AuthenticationMethod() const { return method_; }
    // The server's key as "SHA256:<base64>", known after the handshake.
    const std::string& HostKeyFingerprint() const { return fingerprint_; }
    // The path uploads go to, as the server resolved it.
    const std::string& RemoteDirectory() const { return directory_; }

private:
    struct Session;
    void CheckHostKey();
    void Authenticate();
    void UploadTo(TStream& stream, const std::string& path);

    std::unique_ptr<Session> session_;
    std::string method_;
    std::string fingerprint_;
    std::string directory_;
};

}  // namespace velomaris
