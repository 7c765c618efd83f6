/*
 * Gives file-system helpers for GBK paths and finds the running program's directory through
 * /proc/self/exe. A test override, held in a function-local TTestOverride, can replace that
 * directory. While the override is active, ProgramDirectory returns the override's GBK name
 * unchanged and OsProgramDirectory returns its system form. ScopedProgramDirectory installs the
 * override for its lifetime.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace velomaris {

namespace {

TTestOverride<TProgramDirectoryOverride>& ProgramDirectoryOverride() {
    static TTestOverride<TProgramDirectoryOverride> hook;
    return hook;
}

}  // namespace

bool FileExists(const std::string& gbkPath) {
    struct stat st {};
    return ::stat(OsPath(gbkPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ReplaceFileAtomically(const std::string& gbkPath, std::string_view bytes, mode_t newFileMode) {
    TReplacingFileStream file(gbkPath, newFileMode);
    file.WriteString(bytes);
    file.Commit();
}

std::optional<std::string> RunningExecutableOsPath() {
    std::vector<char> buffer(4096);
    // readlink writes no terminating NUL; the string is built from the returned length instead.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ProgramDirectory() {
    if (std::optional<TProgramDirectoryOverride> chosen = ProgramDirectoryOverride().Get()) {
        return std::move(chosen->gbkDirectory);
    }
    return ProgramNameForDirectory(OsProgramDirectory());
}

std::string OsProgramDirectory() {
    if (std::optional<TProgramDirectoryOverride> chosen = ProgramDirectoryOverride().Get()) {
        return OsPath(chosen->gbkDirectory);
    }
    std::optional<std::string> path = RunningExecutableOsPath();
    if (!path) {
        throw Exception(std::string("Cannot find the program directory. ") + std::strerror(errno));
    }
    // Erasing after the last "/" keeps the slash: "/usr/bin/velomaris" becomes "/usr/bin/".
    path->erase(path->rfind('/') + 1);
    return *path;
}

bool ProgramDirectoryIsPinnedPortable() {
    const std::optional<TProgramDirectoryOverride> chosen = ProgramDirectoryOverride().Get();
    // Returns true only when an override is active and did not ask for the real layout rule.
    return chosen && !chosen->decideLayout;
}

ScopedProgramDirectory::ScopedProgramDirectory(std::string gbkDirectoryWithSlash, bool decideLayout)
    : scope_(ProgramDirectoryOverride(), {std::move(gbkDirectoryWithSlash), decideLayout}) {}

}  // namespace velomaris
