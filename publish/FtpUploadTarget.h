// The upload target over FTP (and FTPS): one control connection of TIdFTP, logged in with the
// stored fields and kept in the site's directory.
#pragma once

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

private:
    TIdFTP& ftp_;
    TFtpLogin login_;
};

}  // namespace velomaris
