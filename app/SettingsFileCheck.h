// A settings file saved in UTF-8 (an editor's default) holds its sections under names the
// program does not read, so every read would give its default: the start-up tells the user.
#pragma once

#include <string>

namespace velomaris {

// True when the settings file holds its sections only in UTF-8.
bool SettingsFileIsUtf8Only();
// The message that tells the user how to convert it.
std::string Utf8SettingsMessage();

}  // namespace velomaris
