#include "platform/shell/ExecutablePath.h"

#include <cerrno>
#include <cstring>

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
    return Utf8ToGbk(*path);
}

ScopedExecutablePath::ScopedExecutablePath(std::string gbkPath)
    : scope_(Override(), std::move(gbkPath)) {}

}  // namespace velomaris
