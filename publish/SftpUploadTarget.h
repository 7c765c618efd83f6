// The upload target over SFTP: one SSH session of TIdSFTP, logged in with the stored fields and
// kept in the site's directory.
#pragma once

#include <string>

#include "net/IdSFTP.h"
#include "publish/UploadTarget.h"

namespace velomaris {

// What an SFTP login needs. The address is "sftp://host[:port]" (port 22 when none); it and
// the directory are trimmed at each login. A relative directory is relative to the login
// directory.
struct TSftpLogin {
    std::string address;
    std::string user;
    // The password method's password, and the passphrase of the key file when it has one.
    std::string password;
    std::string directory;
    // The server's key as "SHA256:..." (ftphostkey); empty: ~/.ssh/known_hosts decides.
    std::string hostKeyPin;
    // An OpenSSH private key file (ftpkey); empty: none.
    std::string keyFile;
    // Each upload goes under a temporary name first and is renamed over the page (ftpsafe=1).
    bool safe = false;
};

class TSftpUploadTarget : public TUploadTarget {
public:
    // The client stays the caller's; the target drives it, within the bounds of an unattended
    // program (net/NetworkLimits.h), which it sets here.
    explicit TSftpUploadTarget(TIdSFTP& sftp);

    void SetLogin(TSftpLogin login) { login_ = std::move(login); }

    // Logs in with the agent, then the key file, then the password, and logs which one worked.
    void Login() override;
    void Upload(TStream& page, const std::string& remoteName) override;
    std::string DeadSessionReason() override;
    bool IsConnectionFailure(const std::exception& failure) const override;
    void Close() override;
    std::string Protocol() const override { return "SFTP"; }
    std::string Describe() const override;
    std::string RemotePath(const std::string& remoteName) const override;

private:
    TIdSFTP& sftp_;
    TSftpLogin login_;
};

}  // namespace velomaris
