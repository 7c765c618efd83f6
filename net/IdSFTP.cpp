/*
 * Provides an SFTP client on top of libssh2 and a TIdIOHandlerSocket. ConnectAndLogin connects
 * over TCP, switches the socket to non-blocking, performs the SSH handshake and checks the host
 * key against a pinned fingerprint or a known_hosts file. It then logs in by agent, key file or
 * password, starts SFTP and records the login directory. Every libssh2 call runs through
 * Session::Retry or RetryPointer, which poll the socket with Wait between "again" answers. Session
 * owns the socket and both libssh2 handles, and its lost flag, set by Wait and Fail, steers
 * teardown and ConnectionLost. ChangeDirectory and StoreStream need a live connection and resolve
 * names against directory_.
 */
#include "net/IdSFTP.h"

#include <fcntl.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "net/IdIOHandlerSocket.h"
#include "net/IdWait.h"
#include "net/NetworkLimits.h"
#include "platform/Log.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace velomaris {

namespace {

// UploadTo reuses one buffer of this size (32768 bytes) for each read from the stream.
constexpr int kWriteChunk = 32 * 1024;

void InitialiseLibrary() {
    static std::once_flag once;
    // If libssh2_init fails, the exception leaves the once flag unset, so the next connect tries
    // the initialisation again.
    std::call_once(once, [] {
        if (libssh2_init(0) != 0) {
            throw EIdSFTPError("The SSH library cannot be initialised");
        }
    });
}

std::string Base64WithoutPadding(const unsigned char* bytes, int count) {
    // The buffer holds 4 characters per 3 bytes, rounded up, plus the NUL that EVP_EncodeBlock
    // writes. For a 32-byte hash that is 4*11+1 = 45; the encoder returns 44, the single trailing
    // '=' is dropped, and 43 characters remain.
    std::string text(static_cast<std::size_t>(4 * ((count + 2) / 3)) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, count);
    text.resize(static_cast<std::size_t>(length));
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    return text;
}

// The known_hosts key type for a host key type (LIBSSH2_KNOWNHOST_KEY_*).
int KnownHostKeyType(int hostKeyType) {
    switch (hostKeyType) {
        case LIBSSH2_HOSTKEY_TYPE_RSA:
            return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
        case LIBSSH2_HOSTKEY_TYPE_DSS:
            return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
        case LIBSSH2_HOSTKEY_TYPE_ED25519:
            return LIBSSH2_KNOWNHOST_KEY_ED25519;
        default:
            return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
    }
}

std::string HomeDirectory() {
    // An unset or empty HOME falls back to the password database. When neither gives a directory
    // the result is "", and the default known_hosts path becomes "/.ssh/known_hosts".
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The host as known_hosts and the messages name it: "[::1]:2222", "host" on port 22.
std::string HostForMessages(const std::string& host, int port) {
    const std::string name = BracketIPv6(StripAddressBrackets(host));
    return port == TIdSFTP::kDefaultPort ? name : name + ":" + std::to_string(port);
}

// A name in a directory, without doubling the "/" of the root directory.
std::string InDirectory(const std::string& directory, const std::string& name) {
    // For example, "/" with "a" gives "/a", and "/home/u" with "a" gives "/home/u/a".
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

}  // namespace

struct TIdSFTP::Session {
    // The destructor frees the SFTP channel, then the SSH session, then closes the socket. The
    // socket has to outlive both, because libssh2 writes its closing messages through this
    // descriptor.
    TIdIOHandlerSocket socket;
    LIBSSH2_SESSION* ssh = nullptr;
    LIBSSH2_SFTP* sftp = nullptr;
    // This is the per-wait limit for Wait; 0 or below waits without a limit of its own.
    std::int32_t readTimeout = 0;
    // Set once the connection is known to be broken. It makes the destructor shut the socket and
    // skip the disconnect message, and it makes ConnectionLost report true.
    bool lost = false;

    ~Session() {
        if (ssh != nullptr) {
            // Without a session to say goodbye on, nothing is sent: every write fails at once.
            if (lost && socket.Endpoint() != nullptr) {
                ::shutdown(Fd(), SHUT_RDWR);
            }
            // Non-blocking, the library would give up closing the SFTP channel and freeing the
            // session at the first write that has to wait, and keep their memory for good.
            // Blocking with a short limit, a goodbye the server never reads costs at most
            // kCloseWaitMs per step.
            libssh2_session_set_timeout(ssh, kCloseWaitMs);
            libssh2_session_set_blocking(ssh, 1);
        }
        if (sftp != nullptr) {
            libssh2_sftp_shutdown(sftp);
        }
        if (ssh != nullptr) {
            if (!lost) {
                libssh2_session_disconnect(ssh, "closing");
            }
            libssh2_session_free(ssh);
        }
        socket.CloseEndpoint();
    }

    static constexpr long kCloseWaitMs = 500;

    // Valid only after the socket's OpenEndpoint, since it dereferences the Endpoint without a
    // check.
    int Fd() const { return socket.Endpoint()->Handle(); }

    std::string LastError() const {
        char* message = nullptr;
        int length = 0;
        libssh2_session_last_error(ssh, &message, &length, 0);
        // The message is taken with the length libssh2 reports, not read up to a terminator.
        return message != nullptr ? std::string(message, static_cast<std::size_t>(length))
                                  : std::string("unknown error");
    }

    // Waits for what libssh2 is blocked on, within the per-wait limit and the operation bound.
    void Wait() {
        // libssh2 reports which directions its last call was blocked on. When it names neither,
        // the wait is for readable data.
        const int directions = libssh2_session_block_directions(ssh);
        short events = 0;
        if ((directions & LIBSSH2_SESSION_BLOCK_INBOUND) != 0) {
            events |= POLLIN;
        }
        if ((directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0) {
            events |= POLLOUT;
        }
        if (events == 0) {
            events = POLLIN;
        }
        switch (WaitForSocket(Fd(), events, readTimeout > 0 ? readTimeout : -1)) {
            case TIdWaitResult::Ready:
            // A woken wait returns like a ready one, so the caller simply repeats its call.
            case TIdWaitResult::Woken:
                return;
            case TIdWaitResult::TimedOut:
                // A timeout leaves lost unset, so ConnectionLost can still find the connection
                // usable afterwards.
                throw EIdReadTimeout();
            case TIdWaitResult::Failed:
                lost = true;
                throw EIdSFTPConnectionLost("The SSH connection failed while waiting");
        }
    }

    // Runs call until it stops answering "again", waiting on the socket in between.
    template <typename Call>
    int Retry(Call call) {
        // The loop has no count limit: only an exception from Wait ends a call that keeps
        // answering EAGAIN.
        for (;;) {
            const int result = call();
            if (result != LIBSSH2_ERROR_EAGAIN) {
                return result;
            }
            Wait();
        }
    }

    // The same for calls that answer with a pointer (null and "again" in the session).
    template <typename Pointer, typename Call>
    Pointer* RetryPointer(Call call) {
        for (;;) {
            Pointer* result = call();
            // A null result alone does not mean "again"; the session's last error decides between
            // retrying and returning the null.
            if (result != nullptr || libssh2_session_last_errno(ssh) != LIBSSH2_ERROR_EAGAIN) {
                return result;
            }
            Wait();
        }
    }

    // Raises the failure of the last call: connection lost, or the SFTP status it gave.
    [[noreturn]] void Fail(const std::string& what) {
        const int code = libssh2_session_last_errno(ssh);
        // These socket and channel errors mark the session lost, so later teardown sends nothing.
        if (code == LIBSSH2_ERROR_SOCKET_SEND || code == LIBSSH2_ERROR_SOCKET_RECV ||
            code == LIBSSH2_ERROR_SOCKET_DISCONNECT || code == LIBSSH2_ERROR_SOCKET_TIMEOUT ||
            code == LIBSSH2_ERROR_CHANNEL_CLOSED || code == LIBSSH2_ERROR_CHANNEL_EOF_SENT) {
            lost = true;
            throw EIdSFTPConnectionLost("The SSH connection was lost: " + what + " (" +
                                        LastError() + ")");
        }
        if (code == LIBSSH2_ERROR_SFTP_PROTOCOL && sftp != nullptr) {
            // NO_SUCH_FILE and NO_SUCH_PATH both become EIdSFTPNoSuchDirectory, whatever kind of
            // path the failed call named.
            switch (libssh2_sftp_last_error(sftp)) {
                case LIBSSH2_FX_NO_SUCH_FILE:
                case LIBSSH2_FX_NO_SUCH_PATH:
                    throw EIdSFTPNoSuchDirectory(what + ": no such file or directory");
                case LIBSSH2_FX_PERMISSION_DENIED:
                    throw EIdSFTPPermissionDenied(what + ": permission denied");
                default:
                    throw EIdSFTPError(what + ": the server refused (SFTP status " +
                                       std::to_string(libssh2_sftp_last_error(sftp)) + ")");
            }
        }
        throw EIdSFTPError(what + ": " + LastError());
    }
};

TIdSFTP::TIdSFTP() = default;

TIdSFTP::~TIdSFTP() {
    // Resetting the session runs Session's destructor, which frees the handles and closes the
    // socket.
    CloseConnection();
}

bool TIdSFTP::ConnectionLost() const {
    // A missing session, a lost flag or a missing SFTP channel counts as lost without touching the
    // socket.
    if (!session_ || session_->lost || session_->sftp == nullptr) {
        return true;
    }
    // Between operations the server has nothing to say that we have not read, unless it closed
    // the connection (end of file) or it broke (an error); a message of its own (a keep-alive
    // question, say) leaves it open.
    char byte = 0;
    // MSG_PEEK leaves any byte for libssh2 to read, and MSG_DONTWAIT keeps the check from
    // blocking. A result of 0 or an error other than EAGAIN, EWOULDBLOCK or EINTR means lost; one
    // pending byte, or "would block", means open.
    const ssize_t peeked = ::recv(session_->Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void TIdSFTP::CloseConnection() {
    session_.reset();
}

void TIdSFTP::ConnectAndLogin() {
    InitialiseLibrary();
    // Closing and clearing first keep the previous connection's values from surviving into this
    // one. fingerprint_ is set as soon as the host key is read, so it stays filled even when that
    // key is then refused.
    CloseConnection();
    method_.clear();
    fingerprint_.clear();
    directory_.clear();
    // The deadline object lives for the whole login, from the TCP connect to reading the login
    // directory.
    const TIdOperationDeadline deadline(LoginTimeout);
    try {
        session_ = std::make_unique<Session>();
        Session& s = *session_;
        s.readTimeout = ReadTimeout;
        s.socket.OpenEndpoint();
        // The connect uses no bound address and no time limit of its own here; the socket exists
        // only after this call, so Fd follows it.
        s.socket.ConnectTo(Host, Port, -1, "", 0);
        // libssh2 reads and writes the socket itself; without blocking, each of its calls
        // returns at once and every wait is ours.
        const int fd = s.Fd();
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
            throw EIdSFTPError("The SSH connection cannot be set up");
        }
        s.ssh = libssh2_session_init();
        if (s.ssh == nullptr) {
            throw EIdSFTPError("The SSH library cannot start a session");
        }
        libssh2_session_set_blocking(s.ssh, 0);
        // A failed handshake marks the session lost, so the destructor sends no disconnect on a
        // session that never started.
        if (s.Retry([&] { return libssh2_session_handshake(s.ssh, fd); }) != 0) {
            s.lost = true;
            throw EIdSFTPConnectionLost("The SSH handshake with " + HostForMessages(Host, Port) +
                                        " failed: " + s.LastError());
        }
        CheckHostKey();
        Authenticate();
        s.sftp = s.RetryPointer<LIBSSH2_SFTP>([&] { return libssh2_sftp_init(s.ssh); });
        if (s.sftp == nullptr) {
            s.Fail("The SFTP subsystem cannot be started");
        }
        // Asking for the real path of "." gives the absolute login directory. One byte of the
        // buffer is held back, and a negative length is an error.
        char path[4096];
        const int length = s.Retry([&] {
            return libssh2_sftp_symlink_ex(s.sftp, ".", 1, path, sizeof path - 1,
                                           LIBSSH2_SFTP_REALPATH);
        });
        if (length < 0) {
            s.Fail("The login directory cannot be read");
        }
        // The path is copied by the returned length, so no terminator is needed in the buffer.
        directory_.assign(path, static_cast<std::size_t>(length));
    } catch (...) {
        CloseConnection();
        throw;
    }
}

void TIdSFTP::CheckHostKey() {
    Session& s = *session_;
    std::size_t keyLength = 0;
    int keyType = 0;
    const char* key = libssh2_session_hostkey(s.ssh, &keyLength, &keyType);
    // The SHA-256 hash is 32 bytes, which the fingerprint below encodes as "SHA256:" followed by
    // 43 characters.
    const char* hash = libssh2_hostkey_hash(s.ssh, LIBSSH2_HOSTKEY_HASH_SHA256);
    if (key == nullptr || hash == nullptr) {
        throw EIdSFTPHostKeyRefused("The SSH server presented no host key", std::string());
    }
    fingerprint_ =
        "SHA256:" + Base64WithoutPadding(reinterpret_cast<const unsigned char*>(hash), 32);
    const std::string where = HostForMessages(Host, Port);
    // A non-empty pin decides alone, and known_hosts is not read. The pin is trimmed and compared
    // exactly, so it must carry the "SHA256:" prefix.
    if (!HostKeyPin.empty()) {
        if (Trim(HostKeyPin) == fingerprint_) {
            return;
        }
        throw EIdSFTPHostKeyRefused("The host key of " + where + " (" + fingerprint_ +
                                        ") is not the pinned one (" + Trim(HostKeyPin) +
                                        "). If the server's key was changed on purpose, put " +
                                        fingerprint_ + " into ftphostkey.",
                                    fingerprint_);
    }
    // An empty KnownHostsFile means the user's default file under the home directory.
    const std::string file =
        KnownHostsFile.empty() ? HomeDirectory() + "/.ssh/known_hosts" : KnownHostsFile;
    LIBSSH2_KNOWNHOSTS* hosts = libssh2_knownhost_init(s.ssh);
    if (hosts == nullptr) {
        throw EIdSFTPError("The SSH library cannot check host keys");
    }
    // A missing file knows no host: the key is then unknown, and refused as such.
    libssh2_knownhost_readfile(hosts, file.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    const std::string host = StripAddressBrackets(Host);
    const int verdict = libssh2_knownhost_checkp(
        hosts, host.c_str(), Port, key, keyLength,
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | KnownHostKeyType(keyType),
        nullptr);
    // The list is freed before the verdict is acted on, so none of the throws below leaves it
    // allocated.
    libssh2_knownhost_free(hosts);
    if (verdict == LIBSSH2_KNOWNHOST_CHECK_MATCH) {
        return;
    }
    if (verdict == LIBSSH2_KNOWNHOST_CHECK_MISMATCH) {
        throw EIdSFTPHostKeyRefused(
            "The host key of " + where + " (" + fingerprint_ + ") differs from the one in " + file +
                ": someone may be in between. If the server's key was changed on purpose, "
                "put " +
                fingerprint_ + " into ftphostkey or replace the entry in " + file + ".",
            fingerprint_);
    }
    // Only an exact match is accepted; every verdict other than a match or a mismatch ends up here
    // as "not known".
    throw EIdSFTPHostKeyRefused("The host key of " + where + " (" + fingerprint_ +
                                    ") is not known. To trust it, put " + fingerprint_ +
                                    " into ftphostkey, or connect once with ssh and accept it.",
                                fingerprint_);
}

void TIdSFTP::Authenticate() {
    Session& s = *session_;
    const std::string user = Username;
    const auto userLength = static_cast<unsigned int>(user.size());
    const char* offered = s.RetryPointer<char>(
        [&] { return libssh2_userauth_list(s.ssh, user.c_str(), userLength); });
    // A null list together with an authenticated session means the server accepted the "none"
    // method; any other null is a failure.
    if (offered == nullptr) {
        if (libssh2_userauth_authenticated(s.ssh) != 0) {
            method_ = "none";
            return;
        }
        s.Fail("The SSH server did not say how to log in");
    }
    const std::string methods = offered;
    // Both sides are wrapped in commas so that only whole entries match. For example, methods
    // "publickey,password" become ",publickey,password,", which contains ",password,".
    const auto offers = [&](const char* method) {
        return ("," + methods + ",").find(std::string(",") + method + ",") != std::string::npos;
    };

    const char* agentSocket = std::getenv("SSH_AUTH_SOCK");
    // The agent is used only when UseAgent is set, publickey is offered and SSH_AUTH_SOCK is
    // non-empty. Any agent failure falls through quietly to the key file.
    if (UseAgent && offers("publickey") && agentSocket != nullptr && *agentSocket != '\0') {
        LIBSSH2_AGENT* agent = libssh2_agent_init(s.ssh);
        if (agent != nullptr) {
            bool accepted = false;
            if (libssh2_agent_connect(agent) == 0 && libssh2_agent_list_identities(agent) == 0) {
                libssh2_agent_publickey* identity = nullptr;
                // Each call fetches the identity after the previous one, starting from null, until
                // one is accepted or the list ends.
                while (!accepted && libssh2_agent_get_identity(agent, &identity, identity) == 0) {
                    accepted = s.Retry([&] {
                        return libssh2_agent_userauth(agent, user.c_str(), identity);
                    }) == 0;
                }
                libssh2_agent_disconnect(agent);
            }
            libssh2_agent_free(agent);
            if (accepted) {
                method_ = "agent";
                return;
            }
        }
    }
    // Password doubles as the key file's passphrase; when it is empty, no passphrase is passed.
    if (!KeyFile.empty() && offers("publickey")) {
        const int result = s.Retry([&] {
            return libssh2_userauth_publickey_fromfile_ex(
                s.ssh, user.c_str(), userLength, nullptr, KeyFile.c_str(),
                Password.empty() ? nullptr : Password.c_str());
        });
        if (result == 0) {
            method_ = "key file";
            return;
        }
        // These four codes mean only that this key did not work: the attempt is logged and the
        // password is tried next. Any other code ends the login.
        if (result != LIBSSH2_ERROR_AUTHENTICATION_FAILED &&
            result != LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED && result != LIBSSH2_ERROR_FILE &&
            result != LIBSSH2_ERROR_PUBLICKEY_UNRECOGNIZED) {
            s.Fail("The key file " + KeyFile + " was not accepted");
        }
        LogEvent("SFTP: the key file " + KeyFile + " was not accepted (" + s.LastError() + ")");
    }
    if (!Password.empty() && offers("password")) {
        const int result = s.Retry([&] {
            return libssh2_userauth_password_ex(s.ssh, user.c_str(), userLength, Password.c_str(),
                                                static_cast<unsigned int>(Password.size()),
                                                nullptr);
        });
        if (result == 0) {
            method_ = "password";
            return;
        }
        // A refused or expired password falls through to the final refusal, which lists the
        // methods the server offered.
        if (result != LIBSSH2_ERROR_AUTHENTICATION_FAILED &&
            result != LIBSSH2_ERROR_PASSWORD_EXPIRED) {
            s.Fail("The password was not accepted");
        }
    }
    throw EIdSFTPAuthenticationRefused("The SSH server " + HostForMessages(Host, Port) +
                                       " refused the login of " + user + " (it offers: " + methods +
                                       ")");
}

void TIdSFTP::ChangeDirectory(const std::string& directory) {
    if (ConnectionLost()) {
        throw EIdSFTPConnectionLost("There is no SFTP connection");
    }
    const TIdOperationDeadline deadline(LoginTimeout);
    Session& s = *session_;
    // SFTP paths are UTF-8, whatever the server's own language.
    const std::string wanted = GbkToUtf8(Trim(directory));
    // An empty name re-checks the current directory, a leading "/" is kept as given, and anything
    // else is joined to it, so "pub" in "/home/u" gives "/home/u/pub". The joined path is not
    // normalised, so ".." stays in it.
    const std::string path = wanted.empty()          ? directory_
                             : wanted.front() == '/' ? wanted
                                                     : InDirectory(directory_, wanted);
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const int result = s.Retry([&] {
        return libssh2_sftp_stat_ex(s.sftp, path.c_str(), static_cast<unsigned int>(path.size()),
                                    LIBSSH2_SFTP_STAT, &attributes);
    });
    if (result != 0) {
        if (result == LIBSSH2_ERROR_SFTP_PROTOCOL &&
            (libssh2_sftp_last_error(s.sftp) == LIBSSH2_FX_NO_SUCH_FILE ||
             libssh2_sftp_last_error(s.sftp) == LIBSSH2_FX_NO_SUCH_PATH)) {
            throw EIdSFTPNoSuchDirectory("The directory " + directory + " does not exist");
        }
        s.Fail("The directory " + directory + " cannot be used");
    }
    // When the server sends no permissions, the path is accepted without the directory test.
    if ((attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0 &&
        !LIBSSH2_SFTP_S_ISDIR(attributes.permissions)) {
        throw EIdSFTPNoSuchDirectory("The directory " + directory + " is not a directory");
    }
    // directory_ changes only after every check has passed.
    directory_ = path;
}

void TIdSFTP::StoreFile(const std::string& localPath, const std::string& remoteName, bool safe) {
    TFileStream file(localPath, TFileMode::fmOpenRead);
    StoreStream(file, remoteName, safe);
}

void TIdSFTP::StoreStream(TStream& stream, const std::string& remoteName, bool safe) {
    if (ConnectionLost()) {
        throw EIdSFTPConnectionLost("There is no SFTP connection");
    }
    // Names holding "/" are refused, so every upload lands in directory_ itself.
    if (remoteName.empty() || remoteName.find('/') != std::string::npos) {
        throw EIdSFTPError("The remote file name \"" + remoteName + "\" is not a plain name");
    }
    // When UploadTimeout is positive, the deadline grows with the stream's size through
    // UploadDeadlineMs.
    const TIdOperationDeadline deadline(
        UploadTimeout > 0
            ? limits::UploadDeadlineMs(UploadTimeout, UploadMinBytesPerSecond, stream.Size())
            : 0);
    Session& s = *session_;
    const std::string name = GbkToUtf8(remoteName);
    const std::string target = InDirectory(directory_, name);
    // An unsafe upload writes straight into the target and sits outside the try below, so a
    // failure leaves a partial target behind.
    if (!safe) {
        UploadTo(stream, target);
        return;
    }
    // The temporary name sits next to the target, so "index.html" becomes
    // ".index.html.velomaris-part" in the same directory.
    const std::string temporary = InDirectory(directory_, "." + name + ".velomaris-part");
    try {
        UploadTo(stream, temporary);
        const auto rename = [&] {
            return s.Retry([&] {
                return libssh2_sftp_rename_ex(
                    s.sftp, temporary.c_str(), static_cast<unsigned int>(temporary.size()),
                    target.c_str(), static_cast<unsigned int>(target.size()),
                    LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC |
                        LIBSSH2_SFTP_RENAME_NATIVE);
            });
        };
        if (rename() != 0) {
            // SFTP version 3 (OpenSSH) never renames over an existing file, and libssh2 offers
            // no posix-rename: the old page goes first, then the complete new one takes its
            // name. A reader may miss the page for that moment, but never sees half of it.
            if (s.lost || libssh2_session_last_errno(s.ssh) != LIBSSH2_ERROR_SFTP_PROTOCOL) {
                s.Fail("The uploaded file cannot be renamed to " + remoteName);
            }
            // The unlink's result is not checked; the second rename decides whether the upload
            // succeeds.
            s.Retry([&] {
                return libssh2_sftp_unlink_ex(s.sftp, target.c_str(),
                                              static_cast<unsigned int>(target.size()));
            });
            if (rename() != 0) {
                s.Fail("The uploaded file cannot be renamed to " + remoteName);
            }
        }
    } catch (...) {
        // On any failure the temporary file is removed while the connection still stands. A
        // failure of that removal is only logged, and the original exception is rethrown.
        if (!ConnectionLost()) {
            try {
                s.Retry([&] {
                    return libssh2_sftp_unlink_ex(s.sftp, temporary.c_str(),
                                                  static_cast<unsigned int>(temporary.size()));
                });
            } catch (const EIdException& e) {
                LogEvent("SFTP: the partial file " + temporary +
                         " could not be removed: " + std::string(e.what()));
            }
        }
        throw;
    }
}

void TIdSFTP::UploadTo(TStream& stream, const std::string& path) {
    Session& s = *session_;
    LIBSSH2_SFTP_HANDLE* handle = s.RetryPointer<LIBSSH2_SFTP_HANDLE>([&] {
        // Write, create and truncate replace any earlier content, and mode 0644 applies only to a
        // newly created file.
        return libssh2_sftp_open_ex(s.sftp, path.c_str(), static_cast<unsigned int>(path.size()),
                                    LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644,
                                    LIBSSH2_SFTP_OPENFILE);
    });
    if (handle == nullptr) {
        s.Fail("The file " + path + " cannot be created");
    }
    try {
        // Rewinding means the whole stream is sent, whatever its position was before.
        stream.SetPosition(0);
        std::vector<char> buffer(kWriteChunk);
        for (;;) {
            const std::int64_t count = stream.Read(buffer.data(), kWriteChunk);
            // A read of 0 bytes, or a negative count, ends the upload.
            if (count <= 0) {
                break;
            }
            std::size_t done = 0;
            // SFTP writes may take only part of a chunk. For example, 32768 bytes with 16384
            // accepted leaves done at 16384, and the next write starts from that offset.
            while (done < static_cast<std::size_t>(count)) {
                const auto written = s.Retry([&] {
                    return static_cast<int>(libssh2_sftp_write(
                        handle, buffer.data() + done, static_cast<std::size_t>(count) - done));
                });
                if (written < 0) {
                    s.Fail("The file " + path + " cannot be written");
                }
                done += static_cast<std::size_t>(written);
            }
        }
    } catch (...) {
        // Once the session is lost the handle is not closed, because that would write to a broken
        // connection.
        if (!s.lost) {
            libssh2_sftp_close_handle(handle);  // non-blocking: at most a request sent
        }
        throw;
    }
    // The close is where the server reports a write it could not complete.
    if (s.Retry([&] { return libssh2_sftp_close_handle(handle); }) != 0) {
        s.Fail("The file " + path + " cannot be completed");
    }
}

}  // namespace velomaris
