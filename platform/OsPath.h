// The bottom of the file helpers: between the GBK names the program uses for files and
// directories and the names the file system knows (UTF-8). A directory whose name GBK cannot
// hold is named through a handle the process keeps open on it, so nothing the program names
// there ever needs its bytes converted.
#pragma once

#include <string>

namespace velomaris {

// The UTF-8 name the file system knows for a GBK path; raises ETextConversionError when the
// name does not convert, so a file is never silently written under another name.
std::string OsPath(const std::string& gbkPath);

// The GBK name the program uses for a directory the system named (UTF-8, trailing "/"): its
// GBK form, or, when GBK cannot hold it, "/proc/self/fd/N/" of a handle opened on it once and
// kept for the life of the process. Raises Exception when neither works (the directory does
// not exist, for one).
std::string ProgramNameForDirectory(const std::string& osDirectoryWithSlash);

// The path as the file system names it, for people (the log, messages): a directory reached
// through a kept handle is shown by its own name.
std::string DisplayPath(const std::string& gbkPath);

}  // namespace velomaris
