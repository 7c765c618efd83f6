// File-system helpers for GBK file names, the program directory and atomic replacement.
#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>

#include "platform/OsPath.h"
#include "platform/TestOverride.h"

namespace velomaris {

bool FileExists(const std::string& gbkPath);

// Replaces the file's content as one step: the bytes go to a temporary file in the same
// directory, are flushed to disk and renamed over the target, so a crash leaves either the
// old or the new content, never a mix. A new file gets newFileMode; an existing one keeps its
// mode. Raises on failure, leaving the old file: EFCreateError "Cannot create file "%s". %s"
// when the file cannot be made or put in place, EWriteError "Cannot write file "%s". %s" (a full
// disk: "No space left on device") when its bytes cannot be written.
void ReplaceFileAtomically(const std::string& gbkPath, std::string_view bytes,
                           mode_t newFileMode = 0644);

// The running executable's file as the system names it (the target of /proc/self/exe, UTF-8),
// whatever a test has overridden; std::nullopt with errno set when it cannot be read.
std::optional<std::string> RunningExecutableOsPath();

// The directory of the running executable, with a trailing "/", as ProgramNameForDirectory
// names it.
std::string ProgramDirectory();

// The same directory as the system names it (UTF-8, trailing "/").
std::string OsProgramDirectory();

// True while a test has put the program directory somewhere and asked for a portable copy
// there whatever the directory holds (see ScopedProgramDirectory).
bool ProgramDirectoryIsPinnedPortable();

// Points ProgramDirectory() somewhere else for as long as it lives (tests only). The program
// there is a portable copy, as the tests that move it expect, unless decideLayout asks for the
// rule a real program follows (see ProgramPlaces() in platform/DataDirectory.h).
struct TProgramDirectoryOverride {
    std::string gbkDirectory;
    bool decideLayout = false;
};

class ScopedProgramDirectory {
public:
    explicit ScopedProgramDirectory(std::string gbkDirectoryWithSlash, bool decideLayout = false);

private:
    TTestOverride<TProgramDirectoryOverride>::TScope scope_;
};

}  // namespace velomaris
