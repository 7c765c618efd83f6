/*
 * Reads and writes the optional FTP and SFTP keys of the FTP section of a profile file. Each flag
 * reads as on only for the exact value "1", and each string defaults to empty. Writes go through
 * WriteUnlessDefault, which leaves a key out while its value equals the default, so a file that
 * never held it gains nothing.
 */
#include "windows/SecureFtpSettings.h"

#include "windows/SetFileSections.h"

namespace velomaris {

namespace {

// No value typed into a box holds a control byte, so no stored one reads as this.
constexpr char kAbsent[] = "\x01(absent)";

bool Holds(const TProfileFile& profile, const char* key) {
    return profile.ReadString(kSectionFtp, key, kAbsent) != kAbsent;
}

void WriteUnlessDefault(const TProfileFile& profile, const char* key, const std::string& value,
                        const std::string& defaultValue) {
    // Example: passive off with no ftppasv key writes nothing, but with ftppasv=1 stored it writes
    // "0" so the change sticks.
    if (value != defaultValue || Holds(profile, key)) {
        profile.WriteString(kSectionFtp, key, value);
    }
}

}  // namespace

TSecureFtpSettings ReadSecureFtpSettings(const TProfileFile& profile) {
    TSecureFtpSettings settings;
    // Any value but "1", such as "true" or "yes", reads as off.
    settings.passive = profile.ReadString(kSectionFtp, "ftppasv", "0") == "1";
    settings.tls = profile.ReadString(kSectionFtp, "ftptls", "0") == "1";
    settings.certificatePin = profile.ReadString(kSectionFtp, "ftpcert", "");
    settings.safeUpload = profile.ReadString(kSectionFtp, "ftpsafe", "0") == "1";
    return settings;
}

bool ReadFtpUtf8Setting(const TProfileFile& profile) {
    return profile.ReadString(kSectionFtp, "ftputf8", "0") == "1";
}

bool ReadFtpVerifySetting(const TProfileFile& profile) {
    return profile.ReadString(kSectionFtp, "ftpverify", "0") == "1";
}

TSftpSettings ReadSftpSettings(const TProfileFile& profile) {
    TSftpSettings settings;
    settings.hostKeyPin = profile.ReadString(kSectionFtp, "ftphostkey", "");
    settings.keyFile = profile.ReadString(kSectionFtp, "ftpkey", "");
    return settings;
}

void WriteSftpHostKey(const TProfileFile& profile, const std::string& hostKeyPin) {
    // An emptied box writes an empty value only when the file already holds ftphostkey.
    WriteUnlessDefault(profile, "ftphostkey", hostKeyPin, "");
}

void WriteSecureFtpSettings(const TProfileFile& profile, const TSecureFtpSettings& settings) {
    WriteUnlessDefault(profile, "ftppasv", settings.passive ? "1" : "0", "0");
    WriteUnlessDefault(profile, "ftptls", settings.tls ? "1" : "0", "0");
    WriteUnlessDefault(profile, "ftpcert", settings.certificatePin, "");
    WriteUnlessDefault(profile, "ftpsafe", settings.safeUpload ? "1" : "0", "0");
}

}  // namespace velomaris
