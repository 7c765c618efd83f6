// The upload target over FTP (and FTPS): one control connection of TIdFTP, logged in with the
// stored fields and kept in the site's directory.
#pragma once

#include <cstdint>
#include <string>

#include "net/IdFTP.h"
#include "publish/UploadTarget.h"

namespace velomaris {

// What a login needs. The address is "host" or "host:port" (port 21 when none); host and
// directory are trimmed at each login.
struct TFtpLogin {
    std::string address;
    std::string user;
    std::string password;
    std::string directory;
    // Passive mode, explicit TLS and the pinned certificate of the server: off and empty
    // unless the settings turn them on.
    bool passive = false;
    bool tls = false;
    std::string certificatePin;
    // Names in UTF-8 (OPTS UTF8 ON after the login); off: GBK bytes as given.
    bool utf8 = false;
    // Safe upload: the page goes to its temporary name beside the page (TemporaryName), its
    // size is checked, and it is renamed over the page, so the page on the server is whole at
    // every moment. Off: STOR straight over the page.
    bool safe = false;
    // A plain upload (safe off) is followed by SIZE; another size than was sent fails it.
    bool verify = false;
};

class TFtpUploadTarget : public TUploadTarget {
public:
    // The client stays the caller's; the target drives it, within the bounds of an unattended
    // program (net/NetworkLimits.h), which it sets here.
    explicit TFtpUploadTarget(TIdFTP& ftp);

    void SetLogin(TFtpLogin login) { login_ = std::move(login); }

    void Login() override;
    void Upload(TStream& page, const std::string& remoteName) override;
    std::string DeadSessionReason() override;
    bool IsConnectionFailure(const std::exception& failure) const override;
    void Close() override;
    std::string Protocol() const override { return "FTP"; }
    std::string Describe() const override;
    std::string RemotePath(const std::string& remoteName) const override;

    // Where a safe upload writes the page first: ".index.html.velomaris-part" for
    // "index.html". Fixed per page, so a file that a killed upload left behind is overwritten
    // by the next one instead of piling up; the leading "." keeps it out of most listings.
    static std::string TemporaryName(const std::string& remoteName);

private:
    void SafeUpload(TStream& page, const std::string& remoteName);
    // SIZE against the bytes sent: another size raises EIdUploadIncomplete. A server without
    // SIZE (500, 502, 504, or 550 for a size it will not give) skips the check, said once in
    // the log per login.
    void CheckSize(const std::string& remoteName, std::int64_t sent);
    // Renames the temporary file over the page; where the server will not rename over an
    // existing file, the page is deleted first and the rename done again.
    void MoveOver(const std::string& temporaryName, const std::string& remoteName);
    // Best effort after a failed safe upload: DELE of the temporary file, logged either way.
    void RemoveTemporary(const std::string& temporaryName);

    TIdFTP& ftp_;
    TFtpLogin login_;
    bool sizeRefusalLogged_ = false;
};

}  // namespace velomaris
