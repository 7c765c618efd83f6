/*
 * Finds the running program's path. A value set by a live ScopedExecutablePath wins. Otherwise the
 * OS link target is read, has its " (deleted)" suffix dropped when a regular file is back at the
 * bare path, and is converted from UTF-8 to GBK.
 */
#include "platform/shell/ExecutablePath.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace velomaris {

namespace {

TTestOverride<std::string>& Override() {
    static TTestOverride<std::string> hook;
    return hook;
}

}  // namespace

std::string ExecutablePath() {
    if (std::optional<std::string> chosen = Override().Get()) {
        return std::move(*chosen);
    }
    const std::optional<std::string> path = RunningExecutableOsPath();
    if (!path) {
        throw Exception(std::string("Cannot find the program's path. ") + std::strerror(errno));
    }
    return Utf8ToGbk(ExecutableFileName(*path));
}

std::string ExecutableFileName(const std::string& osLinkTarget) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (osLinkTarget.size() <= kDeleted.size() ||
        osLinkTarget.compare(osLinkTarget.size() - kDeleted.size(), kDeleted.size(), kDeleted) !=
            0) {
        return osLinkTarget;
    }
    const std::string replaced = osLinkTarget.substr(0, osLinkTarget.size() - kDeleted.size());
    struct stat st {};
    // Example: "/opt/app (deleted)" gives "/opt/app" only when stat finds a regular file there; a
    // missing file or a directory keeps the suffixed text.
    if (::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return replaced;
    }
    return osLinkTarget;
}

ScopedExecutablePath::ScopedExecutablePath(std::string gbkPath)
    : scope_(Override(), std::move(gbkPath)) {}

}  // namespace velomaris
