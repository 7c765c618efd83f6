// Where the settings file and the files kept beside it (the page files, the log) live: the
// program directory, or the directory of a settings file chosen on the command line, so one
// installed copy can serve several sites. Paths handed out are GBK like every path of the
// program (see platform/OsPath.h for directories whose names GBK cannot hold).
#pragma once

#include <string>

#include "platform/OsPath.h"

namespace velomaris {

// The directory holding the settings file, with a trailing "/".
std::string DataDirectory();
// The settings file's name in that directory: "setfile.ini" unless one was chosen.
std::string SettingsFileName();

// Uses the settings file at this path (as the system names it; relative to the current
// directory or absolute) instead of setfile.ini in the program directory. The file itself need
// not exist yet. Raises Exception with a sentence for the user when its directory does not
// exist or its name cannot be written in GBK.
void UseSettingsFile(const std::string& osPath);

// Goes back to setfile.ini in the program directory; for tests.
void UseProgramDirectorySettings();

}  // namespace velomaris
