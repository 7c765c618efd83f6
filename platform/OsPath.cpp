/*
 * Translates between the program's GBK paths and the UTF-8 names the file system uses. A directory
 * whose UTF-8 name has no GBK form gets a "/proc/self/fd/N/" name from a descriptor opened once
 * and never closed. One mutex guards the map from those names to the directories:
 * ProgramNameForDirectory adds entries, and DisplayPath reads them to show people the directory's
 * own name.
 */
#include "platform/OsPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace velomaris {

namespace {

std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

// Handle names and the directories they stand for, both with a trailing "/".
std::map<std::string, std::string>& KeptHandles() {
    static std::map<std::string, std::string> handles;
    return handles;
}

}  // namespace

std::string OsPath(const std::string& gbkPath) {
    return GbkToUtf8(gbkPath);
}

std::string ProgramNameForDirectory(const std::string& osDirectoryWithSlash) {
    try {
        return Utf8ToGbk(osDirectoryWithSlash);
    } catch (const ETextConversionError&) {
        // Named by the bytes the system gave; only the handle's number is ours.
    }
    std::lock_guard<std::mutex> lock(Mutex());
    // An existing handle for the same directory is reused, so repeated calls do not open another
    // descriptor each time; the match is on the exact string.
    for (const auto& [handleName, directory] : KeptHandles()) {
        if (directory == osDirectoryWithSlash) {
            return handleName;
        }
    }
    // O_PATH only names the directory and needs no read permission; O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int fd = ::open(osDirectoryWithSlash.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw Exception("Cannot open the directory " + std::string(std::strerror(errno)));
    }
    // Descriptor 7 gives "/proc/self/fd/7/", which is plain ASCII and so always has a GBK form.
    std::string handleName = "/proc/self/fd/" + std::to_string(fd) + "/";
    KeptHandles()[handleName] = osDirectoryWithSlash;
    return handleName;
}

std::string DisplayPath(const std::string& gbkPath) {
    {
        std::lock_guard<std::mutex> lock(Mutex());
        for (const auto& [handleName, directory] : KeptHandles()) {
            // For "/proc/self/fd/7/a.txt", only "a.txt" is converted and put behind the kept
            // directory's own bytes.
            if (gbkPath.compare(0, handleName.size(), handleName) == 0) {
                try {
                    return directory + GbkToUtf8(gbkPath.substr(handleName.size()));
                } catch (const ETextConversionError&) {
                    return gbkPath;
                }
            }
        }
    }
    try {
        return GbkToUtf8(gbkPath);
    } catch (const ETextConversionError&) {
        return gbkPath;
    }
}

}  // namespace velomaris
