/*
 * Builds the in-memory settings from the profile, each plain key read with its own default, while
 * the FTP security, UTF-8, verify and SFTP options come from their own reader functions.
 */
#include "app/MainSettings.h"

#include "app/MainWindowTexts.h"
#include "settings/PasswordCodec.h"
#include "settings/ProfileFile.h"
#include "windows/SecureFtpSettings.h"
#include "windows/SetFileSections.h"

namespace velomaris {

TMainSettings ReadMainSettings(const TProfileFile& profile, std::string& password) {
    TMainSettings settings;
    // The password is decoded here and handed back through the out parameter, not kept in the
    // struct; the default "kq" is passed through DecodePassword as well.
    password = DecodePassword(profile.ReadString(kSectionFtp, "ftppass", "kq"));
    settings.ftpaddr = profile.ReadString(kSectionFtp, "ftpaddr", "127.0.0.1");
    settings.ftpuser = profile.ReadString(kSectionFtp, "ftpuser", "kq");
    settings.ftpdir = profile.ReadString(kSectionFtp, "ftpdir", "kq");
    const TSecureFtpSettings secure = ReadSecureFtpSettings(profile);
    settings.ftppasv = secure.passive;
    settings.ftptls = secure.tls;
    settings.ftpcert = secure.certificatePin;
    settings.ftputf8 = ReadFtpUtf8Setting(profile);
    settings.ftpsafe = secure.safeUpload;
    settings.ftpverify = ReadFtpVerifySetting(profile);
    const TSftpSettings sftp = ReadSftpSettings(profile);
    settings.ftphostkey = sftp.hostKeyPin;
    settings.ftpkey = sftp.keyFile;
    // With the default "00-00", MinuteOfDay gives minute 0, so the timed update is due at local
    // midnight unless the file names another time.
    settings.timingtime = profile.ReadString(kSectionStartup, "timingtime", "00-00");
    settings.webmain = profile.ReadString(kSectionWeb, "webmain", kDefaultWebMain);
    settings.webfile = profile.ReadString(kSectionWeb, "webfile", "index");
    settings.webmark = profile.ReadString(kSectionWeb, "webmark", "");
    settings.webrefuse = profile.ReadString(kSectionWeb, "webrefuse", "");
    // A missing webminsize reads as 0, which means no minimum size; a missing difftime reads as
    // 60000.
    settings.webminsize = profile.ReadInteger(kSectionWeb, "webminsize", 0);
    settings.diffignore = profile.ReadString(kSectionWeb, "diffignore", "");
    settings.difftime = profile.ReadInteger(kSectionStartup, "difftime", 60000);
    settings.checkwait = profile.ReadInteger(kSectionStartup, "checkwait", 0);
    return settings;
}

}  // namespace velomaris
