// The three FTP settings beyond the address and the login: passive mode ("ftppasv"), explicit
// TLS ("ftptls") and the pinned certificate fingerprint ("ftpcert"), all in section FTP参数.
// Absent, they mean active plain FTP without a pin, so a file that never had them keeps its
// behaviour, and a save leaves them out until one is set.
#pragma once

#include <string>

#include "settings/ProfileFile.h"

namespace velomaris {

struct TSecureFtpSettings {
    bool passive = false;        // "ftppasv=1"
    bool tls = false;            // "ftptls=1"
    std::string certificatePin;  // "ftpcert", empty: none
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

// "ftpsafe=1": an upload goes under a temporary name first and is renamed over the page, so
// the page is never seen half written. Anything else or no key: written in place.
bool ReadFtpSafeSetting(const TProfileFile& profile);

}  // namespace velomaris
