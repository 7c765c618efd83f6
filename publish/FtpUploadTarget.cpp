#include "publish/FtpUploadTarget.h"

#include "net/IdConnectionProbe.h"
#include "net/IdWait.h"
#include "net/NetworkLimits.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "publish/PageAddresses.h"

namespace velomaris {

TFtpUploadTarget::TFtpUploadTarget(TIdFTP& ftp) : ftp_(ftp) {
    ftp_.SetReadTimeout(limits::kReadSilenceMs);
    // A server that trickles a byte now and then never trips the per-read limit: the login and
    // the upload have bounds of their own as well.
    ftp_.LoginTimeout = limits::kLoginDeadlineMs;
    ftp_.UploadTimeout = limits::kUploadBaseDeadlineMs;
    ftp_.UploadMinBytesPerSecond = limits::kUploadMinBytesPerSecond;
}

// Every login starts on a fresh connection, so a connection the server dropped long ago is
// replaced instead of being reused.
void TFtpUploadTarget::Login() {
    ftp_.CloseConnection();
    const TFtpEndpoint endpoint = SplitFtpAddress(Trim(login_.address), TIdFTP::kDefaultPort);
    ftp_.SetHost(endpoint.host);
    ftp_.SetPort(endpoint.port);
    ftp_.SetUsername(login_.user);
    ftp_.SetPassword(login_.password);
    ftp_.SetPassive(login_.passive);
    ftp_.SetUseTLS(login_.tls);
    ftp_.SetCertificatePin(login_.certificatePin);
    ftp_.SetUseUTF8(login_.utf8);
    // The password must never reach the log, whatever a server echoes of it.
    ProgramLog().SetSecret(login_.password);
    try {
        ftp_.ConnectAndLogin(true, -1);
        ftp_.ChangeDirectory(Trim(login_.directory));
    } catch (...) {
        // A login that failed only at CWD leaves a logged-in connection in the wrong
        // directory; nothing may be uploaded there.
        ftp_.CloseConnection();
        throw;
    }
}

void TFtpUploadTarget::Upload(TStream& page, const std::string& remoteName) {
    page.SetPosition(0);
    ftp_.StoreStream(page, remoteName, false);
}

std::string TFtpUploadTarget::DeadSessionReason() {
    // Real servers drop an idle control connection (300 s is common), sometimes with a 421
    // first, and a data connection that failed can leave the server's final reply unread, so
    // the next command would read the answer to the previous one.
    if (IsOpenAndQuiet(ftp_)) {
        return {};
    }
    return "the control connection is closed or the server spoke unasked";
}

// A failure of the connection rather than the server's answer to the upload: closed, reset or
// silent peers, the data connection failing or timing out, a 421 (service closing), or a
// positive reply where a refusal or a transfer result was due, which answers an earlier
// command. A refusal such as 550 (no permission) would only come again after a new login.
bool TFtpUploadTarget::IsConnectionFailure(const std::exception& failure) const {
    // The program is ending: a new login would only meet the same end.
    if (dynamic_cast<const EIdFTPInvalidArgument*>(&failure) != nullptr ||
        dynamic_cast<const EIdTerminationRequested*>(&failure) != nullptr) {
        return false;
    }
    if (const auto* reply = dynamic_cast<const EIdProtocolReplyError*>(&failure)) {
        const int code = reply->ReplyCode();
        return code < 400 || code == 421 || code == 425 || code == 426;
    }
    return dynamic_cast<const EIdException*>(&failure) != nullptr;
}

void TFtpUploadTarget::Close() {
    ftp_.CloseConnection();
}

std::string TFtpUploadTarget::Describe() const {
    const TFtpEndpoint endpoint = SplitFtpAddress(Trim(login_.address), TIdFTP::kDefaultPort);
    return login_.user + " at " + BracketIPv6(endpoint.host) + ":" + std::to_string(endpoint.port) +
           ", directory " + Trim(login_.directory);
}

std::string TFtpUploadTarget::RemotePath(const std::string& remoteName) const {
    return Trim(login_.directory) + "/" + remoteName;
}

}  // namespace velomaris
