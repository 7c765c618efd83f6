// Where the settings file and the files kept beside it (the page files, the log) live: the
// program directory, or the directory of a settings file chosen on the command line, so one
// installed copy can serve several sites. Paths handed out are GBK like every path of the
// program (see platform/OsPath.h for directories whose names GBK cannot hold).
#pragma once

#include <string>

#include "platform/OsPath.h"

namespace velomaris {

// Where a program keeps its files. A program whose directory holds an error-page template
// (checkweb.html, checkweb2.html) or a setfile.ini is a portable copy: its templates, settings,
// page files and log stay beside the executable. Any other program is installed: its templates
// come from share/velomaris/ beside the directory of its executable (/usr/bin/ gives
// /usr/share/velomaris/), and its settings, page files and log go to velomaris/ in the XDG
// config home (~/.config/velomaris/), made private (0700) when it is first needed. Whether a
// directory is writable decides nothing, so an installed program run as root never writes into
// /usr/bin. A settings file chosen with --config wins over both (UseSettingsFile).
enum class TProgramLayout { Portable, Installed };

struct TProgramPlaces {
    TProgramLayout layout = TProgramLayout::Portable;
    // Both as the system names them, with a trailing "/".
    std::string templateDirectory;
    std::string dataDirectory;  // where setfile.ini is unless another file was chosen
};

// True when the directory (trailing "/") holds one of the files that make a portable copy.
bool IsPortableCopy(const std::string& osProgramDirectory);

// The icon an installed program finds in the icon theme of its prefix:
// share/icons/hicolor/256x256/apps/velomaris.png beside the directory of its executable.
std::string InstalledIconFile(const std::string& osProgramDirectory);

// The rule above for a program in osProgramDirectory (trailing "/"), with osConfigHome the XDG
// config home (no trailing "/"); looks at the directory, creates nothing.
TProgramPlaces DecideProgramPlaces(const std::string& osProgramDirectory,
                                   const std::string& osConfigHome);

// The rule for the running program (or the directory a test put it in). Raises when the
// program is installed and no home directory can be found.
TProgramPlaces ProgramPlaces();

// The directory the error-page templates are loaded from, with a trailing "/", named as
// ProgramNameForDirectory names it.
std::string TemplateDirectory();

// One UTF-8 sentence for people (the log's first line, --help): which rule holds and the
// directories it chose. Creates nothing; never raises.
std::string DescribeProgramPlaces();

// The directory holding the settings file, with a trailing "/". For an installed program it is
// created (mode 0700, missing parents too) when it does not exist yet; raises Exception when
// that fails.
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
