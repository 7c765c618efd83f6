#include "publish/SftpUploadTarget.h"

#include <cstdlib>

#include "net/IdStack.h"
#include "net/NetworkLimits.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "publish/PageAddresses.h"

namespace velomaris {

namespace {

// "~/..." names a file in the user's home directory, as it would in a shell.
std::string ExpandHome(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (path.starts_with("~/") && home != nullptr && *home != '\0') {
        return home + path.substr(1);
    }
    return path;
}

}  // namespace

TSftpUploadTarget::TSftpUploadTarget(TIdSFTP& sftp) : sftp_(sftp) {
    sftp_.ReadTimeout = limits::kReadSilenceMs;
    sftp_.LoginTimeout = limits::kLoginDeadlineMs;
    sftp_.UploadTimeout = limits::kUploadBaseDeadlineMs;
    sftp_.UploadMinBytesPerSecond = limits::kUploadMinBytesPerSecond;
}

// Every login starts on a fresh session, so a session the server dropped long ago is replaced
// instead of being reused.
void TSftpUploadTarget::Login() {
    sftp_.CloseConnection();
    const TFtpEndpoint endpoint = SplitSftpAddress(Trim(login_.address));
    sftp_.Host = endpoint.host;
    sftp_.Port = endpoint.port;
    sftp_.Username = login_.user;
    sftp_.Password = login_.password;
    sftp_.HostKeyPin = Trim(login_.hostKeyPin);
    sftp_.KeyFile = ExpandHome(Trim(login_.keyFile));
    // Neither the password nor the key's passphrase may reach the log.
    ProgramLog().SetSecret(login_.password);
    try {
        sftp_.ConnectAndLogin();
        sftp_.ChangeDirectory(Trim(login_.directory));
    } catch (...) {
        // A session logged in but unable to enter the directory must carry no upload.
        sftp_.CloseConnection();
        throw;
    }
    LogEvent("SFTP: host key " + sftp_.HostKeyFingerprint() + " accepted, logged in by " +
             sftp_.AuthenticationMethod());
}

void TSftpUploadTarget::Upload(TStream& page, const std::string& remoteName) {
    page.SetPosition(0);
    sftp_.StoreStream(page, remoteName, login_.safe);
}

std::string TSftpUploadTarget::DeadSessionReason() {
    if (!sftp_.ConnectionLost()) {
        return {};
    }
    return "the SSH connection is closed or was lost";
}

// A failure of the connection rather than the server's answer: the session lost, a peer gone
// silent or a socket failure. The server's refusals (host key, login, directory, permission,
// any other SFTP status) would only come again after a new login, and so would an address
// that cannot be used.
bool TSftpUploadTarget::IsConnectionFailure(const std::exception& failure) const {
    if (dynamic_cast<const EIdSFTPConnectionLost*>(&failure) != nullptr) {
        return true;
    }
    if (dynamic_cast<const EIdSFTPError*>(&failure) != nullptr ||
        dynamic_cast<const EIdInvalidPort*>(&failure) != nullptr) {
        return false;
    }
    return dynamic_cast<const EIdException*>(&failure) != nullptr;
}

void TSftpUploadTarget::Close() {
    sftp_.CloseConnection();
}

std::string TSftpUploadTarget::Describe() const {
    std::string where;
    try {
        const TFtpEndpoint endpoint = SplitSftpAddress(Trim(login_.address));
        where = BracketIPv6(endpoint.host) + ":" + std::to_string(endpoint.port);
    } catch (const EIdException&) {
        where = Trim(login_.address);
    }
    return login_.user + " at " + where + ", directory " + Trim(login_.directory);
}

std::string TSftpUploadTarget::RemotePath(const std::string& remoteName) const {
    return Trim(login_.directory) + "/" + remoteName;
}

}  // namespace velomaris
