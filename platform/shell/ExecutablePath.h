// The full path of the running executable, as autorun entries and shortcuts name it.
#pragma once

#include <string>

#include "platform/TestOverride.h"

namespace velomaris {

// The target of /proc/self/exe, in GBK (see ExecutableFileName).
std::string ExecutablePath();

// The file an entry must name for the link target of /proc/self/exe (as the system names it).
// When a package upgrade has replaced the running program, the link reads "PATH (deleted)";
// the installed program is then PATH again, and that is the name to keep, so an autostart entry
// or a shortcut made afterwards still starts it. Any other target is returned as it is.
std::string ExecutableFileName(const std::string& osLinkTarget);

// Makes ExecutablePath() give another path for as long as it lives (tests only: they move
// the executable without moving the test binary).
class ScopedExecutablePath {
public:
    explicit ScopedExecutablePath(std::string gbkPath);

private:
    TTestOverride<std::string>::TScope scope_;
};

}  // namespace velomaris
