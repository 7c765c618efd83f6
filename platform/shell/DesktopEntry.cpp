/*
 * Encodes values for desktop entry files and assembles their text. DesktopEntryString applies
 * string-value escaping. DesktopEntryExecArgument quotes and escapes for Exec first, then passes
 * the result through the same string escaping. ProgramIconValue looks for an icon file beside the
 * executable, then at the installed location, returning an escaped path or nothing.
 * DesktopEntryText joins already-encoded keys under the group header; it escapes nothing itself.
 */
#include "platform/shell/DesktopEntry.h"

#include <sys/stat.h>

#include "platform/DataDirectory.h"
#include "platform/Files.h"
#include "platform/ShellError.h"
#include "platform/Text.h"

namespace velomaris {

std::string DesktopEntryString(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Readers trim blanks after "=", so a leading one must be escaped.
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                // Bytes from 0x80 up, as used by UTF-8, pass unchanged; only ASCII control bytes
                // are refused.
                if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
                    throw EShellError("A desktop entry cannot hold the control character " +
                                      std::to_string(static_cast<unsigned char>(c)));
                }
                out += c;
        }
    }
    return out;
}

std::string DesktopEntryExecArgument(std::string_view utf8) {
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            // Doubling keeps a literal percent from being read as a field code: "50%" becomes
            // "50%%".
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    // For example, /opt/$x becomes "/opt/\$x" after quoting, and the string escaping then doubles
    // its backslash into "/opt/\\$x".
    return DesktopEntryString(quoted);
}

std::optional<std::string> ProgramIconValue(const std::string& gbkExecutablePath) {
    const size_t slash = gbkExecutablePath.rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    // The prefix keeps its slash, so "/opt/a/run" gives "/opt/a/" followed by the icon name.
    const std::string icon = gbkExecutablePath.substr(0, slash + 1) + kProgramIconFileName;
    struct stat st {};
    if (::stat(OsPath(icon).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // This path is GBK and converted to UTF-8. The installed path below is already in the
        // system's bytes and is escaped as it is.
        return DesktopEntryString(GbkToUtf8(icon));
    }
    // An installed program has its icon in the icon theme of its prefix.
    const std::string installed = InstalledIconFile(OsPath(gbkExecutablePath.substr(0, slash + 1)));
    if (::stat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return DesktopEntryString(installed);
    }
    return std::nullopt;
}

std::string DesktopEntryText(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "[Desktop Entry]\n";
    for (const auto& [key, value] : keys) {
        text += key + "=" + value + "\n";
    }
    return text;
}

}  // namespace velomaris
