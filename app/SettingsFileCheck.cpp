/*
 * Checks whether the settings file holds its ftp, web, startup and auto-start sections only under
 * their UTF-8 names, and builds the text that tells the user how to convert the file to GBK.
 */
#include "app/SettingsFileCheck.h"

#include "platform/DataDirectory.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsEncoding.h"
#include "windows/SetFileSections.h"

namespace velomaris {

bool SettingsFileIsUtf8Only() {
    return HoldsSectionsOnlyInUtf8(SettingsFilePath(),
                                   {kSectionFtp, kSectionWeb, kSectionStartup, kSectionAutoStart});
}

std::string Utf8SettingsMessage() {
    return "设置文件 " + SettingsFileName() +
           " 是 UTF-8 编码的，程序读不到其中的设置。请把它保存为 GBK 编码，例如：iconv -f UTF-8 -t "
           "GBK " +
           SettingsFileName() + " > new.ini && mv new.ini " + SettingsFileName();
}

}  // namespace velomaris
