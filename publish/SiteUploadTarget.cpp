/*
 * Routes every upload-target call to the FTP or the SFTP target it holds. Chosen picks one by the
 * trimmed address at the time of the call. Current prefers the target recorded in session_ by the
 * last Login that worked, so a changed address only takes effect at the next Login. Close ends
 * both and forgets the record.
 */
#include "publish/SiteUploadTarget.h"

#include "platform/Text.h"
#include "settings/FtpAddress.h"

namespace velomaris {

// sftpTarget_ binds to sftp_, which is declared before it and so is already constructed here.
TSiteUploadTarget::TSiteUploadTarget(TIdFTP& ftp) : ftpTarget_(ftp), sftpTarget_(sftp_) {}

void TSiteUploadTarget::SetLogin(const TFtpLogin& login, const TSshSettings& ssh) {
    address_ = login.address;
    ftpTarget_.SetLogin(login);
    sftpTarget_.SetLogin({login.address, login.user, login.password, login.directory,
                          ssh.hostKeyPin, ssh.keyFile, ssh.safe});
}

bool TSiteUploadTarget::SftpChosen() const {
    return IsSftpAddress(Trim(address_));
}

TUploadTarget& TSiteUploadTarget::Chosen() {
    // The casts give both branches of the conditional one reference type.
    return SftpChosen() ? static_cast<TUploadTarget&>(sftpTarget_)
                        : static_cast<TUploadTarget&>(ftpTarget_);
}

const TUploadTarget& TSiteUploadTarget::Current() const {
    if (session_ != nullptr) {
        return *session_;
    }
    return SftpChosen() ? static_cast<const TUploadTarget&>(sftpTarget_)
                        : static_cast<const TUploadTarget&>(ftpTarget_);
}

TUploadTarget& TSiteUploadTarget::Current() {
    return session_ != nullptr ? *session_ : Chosen();
}

void TSiteUploadTarget::Login() {
    TUploadTarget& chosen = Chosen();
    if (session_ != nullptr && session_ != &chosen) {
        // The session of the other protocol goes: no upload may reach the old server after
        // the address changed.
        session_->Close();
    }
    // Cleared before the login, so a Login that raises leaves no session recorded and later calls
    // go to the target the address names; it is set only once Login returns.
    session_ = nullptr;
    chosen.Login();
    session_ = &chosen;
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
    session_ = nullptr;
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
