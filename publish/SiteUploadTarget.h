// The site's upload target as the address names it: SFTP for "sftp://host[:port]", FTP for
// every other address. It owns both targets (and the SFTP client) and forwards each call to the
// one whose session is open, or else to the one the address names, so the pipeline keeps one
// target however the settings change.
#pragma once

#include <string>

#include "net/IdFTP.h"
#include "net/IdSFTP.h"
#include "publish/FtpUploadTarget.h"
#include "publish/SftpUploadTarget.h"
#include "publish/UploadTarget.h"

namespace velomaris {

// The SFTP settings beyond what an FTP login holds.
struct TSshSettings {
    std::string hostKeyPin;  // ftphostkey
    std::string keyFile;     // ftpkey
    bool safe = false;       // ftpsafe=1
};

class TSiteUploadTarget : public TUploadTarget {
public:
    // The FTP client stays the caller's.
    explicit TSiteUploadTarget(TIdFTP& ftp);

    // Takes effect at the next login, like every other login field: a session already open
    // stays with the target that opened it.
    void SetLogin(const TFtpLogin& login, const TSshSettings& ssh);

    // Chooses the target by the address, closes the other one's session, and logs in. The
    // calls below go to the target of the session that is open, or else to the one the
    // address names.
    void Login() override;
    void Upload(TStream& page, const std::string& remoteName) override;
    std::string DeadSessionReason() override;
    bool IsConnectionFailure(const std::exception& failure) const override;
    void Close() override;
    std::string Protocol() const override;
    std::string Describe() const override;
    std::string RemotePath(const std::string& remoteName) const override;

    // The target the next login takes: SFTP when the trimmed address starts with "sftp://".
    bool SftpChosen() const;

private:
    TUploadTarget& Chosen();
    const TUploadTarget& Current() const;
    TUploadTarget& Current();

    TIdSFTP sftp_;
    TFtpUploadTarget ftpTarget_;
    TSftpUploadTarget sftpTarget_;
    std::string address_;
    // The target of the last login that worked, until Close; null: none.
    TUploadTarget* session_ = nullptr;
};

}  // namespace velomaris
