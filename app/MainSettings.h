// The settings the main window holds in memory, read from setfile.ini at start-up and at every
// reload; the workflows use only this copy.
#pragma once

#include <cstdint>
#include <string>

namespace velomaris {

class TProfileFile;

struct TMainSettings {
    // Taken exactly as read; the login trims host and directory itself.
    std::string ftpaddr;
    std::string ftpuser;
    std::string ftpdir;
    // Passive mode, explicit TLS and the pinned certificate of the FTP server (off and empty
    // when setfile.ini does not set them).
    bool ftppasv = false;
    bool ftptls = false;
    // Directory and page names in UTF-8 on the FTP server (OPTS UTF8 ON); off: GBK bytes.
    bool ftputf8 = false;
    // Safe upload (temporary name, size check, rename) and the size check of a plain upload;
    // both off when setfile.ini does not set them.
    bool ftpsafe = false;
    bool ftpverify = false;
    std::string ftpcert;
    // SFTP (ftpaddr "sftp://host[:port]"): the pinned host key ("SHA256:...", empty: the user's
    // known_hosts) and the private key file (empty: none); ftpsafe above serves SFTP too.
    std::string ftphostkey;
    std::string ftpkey;
    std::string webmain;
    std::string webfile;
    // What a fetched page must be to be published (empty or 0: no such rule), and the noise
    // the differential update leaves out of its comparison (empty: none).
    std::string webmark;
    std::string webrefuse;
    std::int32_t webminsize = 0;
    std::string diffignore;
    std::string timingtime;
    std::int32_t difftime = 0;
    // Seconds the site check may wait for a page that is still loading (at most 120); 0, the
    // default: the usual timing.
    std::int32_t checkwait = 0;
};

// The settings of the file, each with its default; the password, decoded, goes to password.
TMainSettings ReadMainSettings(const TProfileFile& profile, std::string& password);

}  // namespace velomaris
