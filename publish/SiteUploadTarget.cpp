#include "publish/SiteUploadTarget.h"

#include "platform/Text.h"
#include "settings/FtpAddress.h"

namespace velomaris {

TSiteUploadTarget::TSiteUploadTarget(TIdFTP& ftp)
    : ftpTarget_(ftp), sftpTarget_(sftp_), current_(&ftpTarget_) {}

void TSiteUploadTarget::SetLogin(const TFtpLogin& login, const TSshSettings& ssh) {
    address_ = login.address;
    ftpTarget_.SetLogin(login);
    sftpTarget_.SetLogin({login.address, login.user, login.password, login.directory,
                          ssh.hostKeyPin, ssh.keyFile, ssh.safe});
}

bool TSiteUploadTarget::SftpChosen() const {
    return IsSftpAddress(Trim(address_));
}

void TSiteUploadTarget::Login() {
    TUploadTarget& chosen = SftpChosen() ? static_cast<TUploadTarget&>(sftpTarget_)
                                         : static_cast<TUploadTarget&>(ftpTarget_);
    if (&chosen != current_) {
        // The session of the other protocol goes: no upload may reach the old server after
        // the address changed.
        current_->Close();
        current_ = &chosen;
    }
    current_->Login();
}

void TSiteUploadTarget::Upload(TStream& page, const std::string& remoteName) {
    Current().Upload(page, remoteName);
}

std::string TSiteUploadTarget::DeadSessionReason() {
    return Current().DeadSessionReason();
}

bool TSiteUploadTarget::IsConnectionFailure(const std::exception& failure) const {
    return Current().IsConnectionFailure(failure);
}

void TSiteUploadTarget::Close() {
    ftpTarget_.Close();
    sftpTarget_.Close();
}

std::string TSiteUploadTarget::Protocol() const {
    return Current().Protocol();
}

std::string TSiteUploadTarget::Describe() const {
    return Current().Describe();
}

std::string TSiteUploadTarget::RemotePath(const std::string& remoteName) const {
    return Current().RemotePath(remoteName);
}

}  // namespace velomaris
