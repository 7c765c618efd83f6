// Where a published page goes: a server the program logs in to and writes one file on. Each
// protocol has its own target; the publishing pipeline knows only this interface.
#pragma once

#include <exception>
#include <string>

#include "platform/Stream.h"

namespace velomaris {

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
