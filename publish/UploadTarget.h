// Where a published page goes: a server the program logs in to and writes one file on. Each
// protocol has its own target; the publishing pipeline knows only this interface.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "net/IdException.h"
#include "platform/Stream.h"

namespace velomaris {

// The server confirmed an upload but holds another number of bytes than were sent: most often
// a data connection that ended early while the server still reported success. A target counts
// it as a failure of the connection (see IsConnectionFailure).
class EIdUploadIncomplete : public EIdException {
public:
    EIdUploadIncomplete(const std::string& remotePath, std::int64_t kept, std::int64_t sent)
        : EIdException("The server kept " + std::to_string(kept) + " of " + std::to_string(sent) +
                       " bytes of " + remotePath),
          kept_(kept),
          sent_(sent) {}
    std::int64_t Kept() const noexcept { return kept_; }
    std::int64_t Sent() const noexcept { return sent_; }

private:
    std::int64_t kept_;
    std::int64_t sent_;
};

class TUploadTarget {
public:
    virtual ~TUploadTarget() = default;
    TUploadTarget() = default;
    TUploadTarget(const TUploadTarget&) = delete;
    TUploadTarget& operator=(const TUploadTarget&) = delete;

    // Opens a new session (any old one is closed first), logs in and enters the site's
    // directory. Raises on every failure; the session is then closed.
    virtual void Login() = 0;
    // Writes the whole stream, from its start, under the remote name in the site's directory.
    virtual void Upload(TStream& page, const std::string& remoteName) = 0;
    // Why the session cannot carry an upload as it stands (closed, dropped by the server, or out
    // of step with it); empty when it can. Only ever asked after a login that worked.
    virtual std::string DeadSessionReason() = 0;
    // Whether a failure of Login or Upload lies with the connection, so that a new login may
    // mend it, rather than with the server's refusal, which a new login would only meet again.
    virtual bool IsConnectionFailure(const std::exception& failure) const = 0;
    virtual void Close() = 0;

    // For the log: the protocol's name ("FTP").
    virtual std::string Protocol() const = 0;
    // For the log: who logged in where ("user at host:port, directory d").
    virtual std::string Describe() const = 0;
    // For the log: the remote path a name is written to.
    virtual std::string RemotePath(const std::string& remoteName) const = 0;
};

}  // namespace velomaris
