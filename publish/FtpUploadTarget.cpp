#include "publish/FtpUploadTarget.h"

#include <exception>

#include "net/IdConnectionProbe.h"
#include "net/IdWait.h"
#include "net/NetworkLimits.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "publish/PageAddresses.h"
#include "publish/PagePublisher.h"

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
    sizeRefusalLogged_ = false;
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
    if (login_.safe) {
        SafeUpload(page, remoteName);
        return;
    }
    ftp_.StoreStream(page, remoteName, false);
    if (login_.verify) {
        // A server may answer 226 for a file whose data connection ended early (seen: 16 KiB
        // kept of 64 KiB); only the size it reports tells.
        CheckSize(remoteName, page.Size());
    }
}

std::string TFtpUploadTarget::TemporaryName(const std::string& remoteName) {
    return "." + remoteName + ".velomaris-part";
}

// STOR over the live page lets visitors read it half-written for the whole transfer, and
// leaves half a page for good when the transfer fails: the page goes to a name of its own
// first and takes the page's name only once it is known to be whole.
void TFtpUploadTarget::SafeUpload(TStream& page, const std::string& remoteName) {
    const std::string temporaryName = TemporaryName(remoteName);
    try {
        ftp_.StoreStream(page, temporaryName, false);
        CheckSize(temporaryName, page.Size());
        MoveOver(temporaryName, remoteName);
    } catch (const EIdFTPInvalidArgument&) {
        throw;  // refused before anything was sent
    } catch (...) {
        RemoveTemporary(temporaryName);
        throw;
    }
}

namespace {

// The refusals of a server that has no SIZE or gives no size for the file (RFC 3659 section
// 4.2; RFC 959 section 4.2 for 500, 502 and 504).
bool IsSizeRefusal(int code) {
    return code == 500 || code == 502 || code == 504 || code == 550;
}

// What a server answers RNTO when the target name is taken (or busy): 450, 550 or 553.
bool IsRenameTargetRefusal(int code) {
    return code == 450 || code == 550 || code == 553;
}

}  // namespace

void TFtpUploadTarget::CheckSize(const std::string& remoteName, std::int64_t sent) {
    std::int64_t kept = 0;
    try {
        kept = ftp_.Size(remoteName);
    } catch (const EIdProtocolReplyError& e) {
        if (!IsSizeRefusal(e.ReplyCode())) {
            throw;
        }
        if (!sizeRefusalLogged_) {
            sizeRefusalLogged_ = true;
            LogEvent("FTP: the server gives no file size (SIZE " + RemotePath(remoteName) + ": " +
                     Trim(DescribeNetworkFailure(e)) +
                     "); uploads are not size-checked until the next login");
        }
        return;
    }
    if (kept != sent) {
        throw EIdUploadIncomplete(RemotePath(remoteName), kept, sent);
    }
}

void TFtpUploadTarget::MoveOver(const std::string& temporaryName, const std::string& remoteName) {
    ftp_.RenameFrom(temporaryName);
    std::exception_ptr renameRefusal;
    try {
        ftp_.RenameTo(remoteName);
        return;
    } catch (const EIdProtocolReplyError& e) {
        if (!IsRenameTargetRefusal(e.ReplyCode())) {
            throw;
        }
        // Some servers (and file systems behind them) do not rename over an existing file.
        LogEvent("FTP: the server refused to rename " + RemotePath(temporaryName) + " over " +
                 RemotePath(remoteName) + " (" + Trim(DescribeNetworkFailure(e)) +
                 "); deleting the old page first");
        renameRefusal = std::current_exception();
    }
    try {
        ftp_.Delete(remoteName);
    } catch (const EIdProtocolReplyError& e) {
        // No page to delete either: the rename failed for another reason, which is the cause.
        LogEvent("FTP: deleting " + RemotePath(remoteName) +
                 " was refused too: " + Trim(DescribeNetworkFailure(e)));
        std::rethrow_exception(renameRefusal);
    }
    // Visitors miss the page from here until the rename, but never see half of it.
    ftp_.Rename(temporaryName, remoteName);
    LogEvent("FTP: deleted " + RemotePath(remoteName) + ", then renamed " +
             RemotePath(temporaryName) + " to it");
}

void TFtpUploadTarget::RemoveTemporary(const std::string& temporaryName) {
    const std::string path = RemotePath(temporaryName);
    // A connection that failed cannot carry DELE; the next upload overwrites the file anyway.
    if (!IsOpenAndQuiet(ftp_)) {
        LogEvent("FTP: " + path + " stays until the next upload: the connection failed");
        return;
    }
    try {
        ftp_.Delete(temporaryName);
        LogEvent("FTP: removed " + path + " after the failed upload");
    } catch (const std::exception& e) {
        LogEvent("FTP: could not remove " + path + ": " + Trim(DescribeNetworkFailure(e)));
    }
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
// command, or a confirmed upload of which the server kept another size than was sent (a data
// connection that ended early, which the next attempt on a new login usually mends). A
// refusal such as 550 (no permission) would only come again after a new login.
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
