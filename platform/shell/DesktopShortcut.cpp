/*
 * Writes a desktop shortcut for an executable into the user's desktop directory. ShortcutFileName
 * derives the entry's file name. CreateDesktopShortcut ensures the desktop directory exists,
 * builds the keys through the DesktopEntry helpers, writes the file atomically and then forces
 * mode 0755. The returned path, like its inputs, is GBK.
 */
#include "platform/shell/DesktopShortcut.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"
#include "platform/ShellError.h"
#include "platform/Text.h"
#include "platform/XdgDirectories.h"
#include "platform/shell/DesktopEntry.h"

namespace velomaris {

std::string ShortcutFileName(const std::string& gbkExecutablePath) {
    const size_t slash = gbkExecutablePath.rfind('/');
    std::string name =
        slash == std::string::npos ? gbkExecutablePath : gbkExecutablePath.substr(slash + 1);
    if (name.empty()) {
        throw EShellError("No executable name in \"" + gbkExecutablePath + "\"");
    }
    const size_t dot = name.rfind('.');
    // A dot at position 0 is not an extension: "/opt/tool.bin" gives "tool.desktop", while ".app"
    // gives ".app.desktop". A path ending in "/" has no name and raises above.
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name + ".desktop";
}

std::string CreateDesktopShortcut(const std::string& gbkExecutablePath,
                                  const std::string& gbkProgramDirectory) {
    const std::string fileName = ShortcutFileName(gbkExecutablePath);
    const std::string desktop = DesktopDirectory();
    struct stat st {};
    // Only a missing desktop is created; any other stat failure falls through to the check below
    // and raises.
    if (::stat(OsPath(desktop).c_str(), &st) != 0 && errno == ENOENT) {
        // A desktop that was never made (no xdg-user-dirs run yet) is made as it would be.
        MakeDirectories(desktop, 0755);
    }
    if (::stat(OsPath(desktop).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw EShellError("The desktop directory \"" + desktop + "\" does not exist");
    }
    // The 8 bytes cut from the name are ".desktop", so the entry's Name is the executable's name
    // without its extension.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"Type", "Application"},
        {"Name", DesktopEntryString(GbkToUtf8(fileName.substr(0, fileName.size() - 8)))},
        {"Exec", DesktopEntryExecArgument(GbkToUtf8(gbkExecutablePath))},
        {"Path", DesktopEntryString(GbkToUtf8(gbkProgramDirectory))},
    };
    if (const auto icon = ProgramIconValue(gbkExecutablePath)) {
        keys.emplace_back("Icon", *icon);
    }
    keys.emplace_back("Terminal", "false");
    const std::string text = DesktopEntryText(keys);
    const std::string path = desktop + "/" + fileName;
    ReplaceFileAtomically(path, text, 0755);
    // A replaced shortcut keeps the old file's mode; it must be executable all the same.
    if (::chmod(OsPath(path).c_str(), 0755) != 0) {
        throw EShellError("Cannot make \"" + path + "\" executable. " + std::strerror(errno));
    }
    return path;
}

}  // namespace velomaris
