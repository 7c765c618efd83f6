// The FTP settings beyond the address and the login that the settings window shows: passive
// mode ("ftppasv"), explicit TLS ("ftptls"), the pinned certificate fingerprint ("ftpcert")
// and safe upload ("ftpsafe"), all in section FTP参数. Absent, they mean active plain FTP
// without a pin, uploading straight over the page, so a file that never had them keeps its
// behaviour, and a save leaves them out until one is set.
#pragma once

#include <string>

#include "settings/ProfileFile.h"

namespace velomaris {

struct TSecureFtpSettings {
    bool passive = false;        // "ftppasv=1"
    bool tls = false;            // "ftptls=1"
    std::string certificatePin;  // "ftpcert", empty: none
    bool safeUpload = false;     // "ftpsafe=1"
};

// "1" switches a mode on; "0", any other value or no key leaves it off.
TSecureFtpSettings ReadSecureFtpSettings(const TProfileFile& profile);

// Writes each key whose value is not the default or that the file already holds (so turning a
// mode off is stored), after the other FTP keys. Raises as TProfileFile::WriteString.
void WriteSecureFtpSettings(const TProfileFile& profile, const TSecureFtpSettings& settings);

// "ftputf8=1" in FTP参数: directory and page names go to the FTP server in UTF-8 (OPTS UTF8 ON
// after the login). Anything else or no key: the GBK bytes as they are. The settings window
// does not show it, so a save there leaves it as the file has it.
bool ReadFtpUtf8Setting(const TProfileFile& profile);

// "ftpverify=1" in FTP参数: a plain upload is followed by SIZE, and another size than was sent
// fails it. Anything else or no key: no check. Not shown in the settings window either (a safe
// upload always checks the size).
bool ReadFtpVerifySetting(const TProfileFile& profile);

// The SFTP keys of FTP参数 (used when ftpaddr reads "sftp://host[:port]"): the server's pinned
// host key "ftphostkey" ("SHA256:..." as ssh-keygen -l prints it; empty or absent: the user's
// ~/.ssh/known_hosts decides) and the private key file "ftpkey" (empty or absent: none).
struct TSftpSettings {
    std::string hostKeyPin;
    std::string keyFile;
};
TSftpSettings ReadSftpSettings(const TProfileFile& profile);

// Writes ftphostkey when it is set or the file already holds it (the window shows only this
// one; ftpkey stays as the file has it).
void WriteSftpHostKey(const TProfileFile& profile, const std::string& hostKeyPin);


}  // namespace velomaris
