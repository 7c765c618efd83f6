/*
 * Tests the desktop shortcut and the entry details it shares with autostart. DesktopDirectory
 * reads XDG_DESKTOP_DIR from the config home's user-dirs.dirs, or falls back to HOME/Desktop.
 * ShortcutFileName derives the file name from the executable, and CreateDesktopShortcut writes an
 * executable entry into that directory and returns its path. ProgramIconValue and
 * ExecutableFileName decide the icon and the executable path that both the shortcut and the
 * autostart entry name. The fixture uses a temporary HOME with XDG_CONFIG_HOME unset and an
 * existing .config directory.
 */
#include "platform/shell/DesktopShortcut.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/XdgDirectories.h"
#include "platform/shell/Autorun.h"
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/ExecutablePath.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

using testing::FileMode;
using testing::ReadBytes;
using testing::WriteBytes;

class DesktopShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.Set("HOME", home_.Directory());
        env_.Set("XDG_CONFIG_HOME", std::nullopt);
        // .config exists beforehand so that tests can write user-dirs.dirs directly with
        // WriteBytes.
        std::filesystem::create_directories(home_.File(".config"));
    }
    std::string Home() const { return home_.Directory(); }

    TempDir home_;
    testing::ScopedEnvironment env_;
};

TEST_F(DesktopShortcutTest, TheDesktopComesFromUserDirsOrIsDesktopInHome) {
    struct Row {
        const char* why;
        std::optional<std::string> userDirs;
        std::string expected;
    };
    const std::string home = Home();
    // A value counts only when it is double-quoted and either absolute or starting with $HOME
    // followed by a slash or the end. Otherwise the result is HOME/Desktop. Escaped quotes are
    // unescaped, a trailing CR is dropped, blanks around the key and the equals sign are allowed,
    // and the last line wins. "$HOME/" yields the home directory without a trailing slash.
    const Row rows[] = {
        {"no user-dirs.dirs", std::nullopt, home + "/Desktop"},
        {"relative to home", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home + "/Schreibtisch"},
        {"absolute, with comments and other dirs",
         "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n"
         "XDG_DESKTOP_DIR=\"/srv/desk\"\n",
         "/srv/desk"},
        {"escaped quote and CR LF", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\r\n", home + "/a\"b"},
        {"the last line wins", "XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"\n",
         home + "/two"},
        {"home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", home},
        {"relative without $HOME is invalid", "XDG_DESKTOP_DIR=\"Desk\"\n", home + "/Desktop"},
        {"unquoted is invalid", "XDG_DESKTOP_DIR=$HOME/Desk\n", home + "/Desktop"},
        {"$HOMEX is no home", "XDG_DESKTOP_DIR=\"$HOMEX\"\n", home + "/Desktop"},
        {"unterminated is invalid", "XDG_DESKTOP_DIR=\"$HOME/Desk\n", home + "/Desktop"},
        {"blanks around", "  XDG_DESKTOP_DIR = \"$HOME/Desk\"\n", home + "/Desk"},
    };
    for (const Row& row : rows) {
        // The file is removed first, so a row without user-dirs.dirs never sees the previous row's
        // file.
        std::filesystem::remove(home_.File(".config/user-dirs.dirs"));
        if (row.userDirs) {
            WriteBytes(home_.File(".config/user-dirs.dirs"), *row.userDirs);
        }
        EXPECT_EQ(DesktopDirectory(), row.expected) << row.why;
    }
}

TEST_F(DesktopShortcutTest, TheShortcutIsNamedAfterTheExecutableWithoutItsExtension) {
    struct Row {
        const char* executable;
        const char* expected;
    };
    // Only the last extension of the file name is dropped, so "a.b.c" gives "a.b". Dots in
    // directory names don't count, and a name that is just a leading dot plus text keeps it. A
    // path ending in a slash has no file name and throws.
    const Row rows[] = {
        {"/opt/tool.exe", "tool.desktop"},
        {"/opt/velomaris", "velomaris.desktop"},
        {"/opt/velomaris-headless", "velomaris-headless.desktop"},
        {"/opt/v3.0/velomaris", "velomaris.desktop"},
        {"/opt/a.b.c", "a.b.desktop"},
        {"/opt/.hidden", ".hidden.desktop"},
        {"tool.sh", "tool.desktop"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ShortcutFileName(row.executable), row.expected) << row.executable;
    }
    EXPECT_THROW(ShortcutFileName("/opt/"), Exception);
}

TEST_F(DesktopShortcutTest, TheShortcutStartsTheExecutableInTheProgramDirectory) {
    std::filesystem::create_directories(home_.File("Desktop"));
    // The GBK bytes of the path appear in UTF-8 form in both Exec and Path. Exec is quoted, while
    // Path is written as given, with its trailing slash and without quotes.
    const std::string path =
        CreateDesktopShortcut("/opt/\xC8\xED\xBC\xFE dir/velomaris", "/opt/\xC8\xED\xBC\xFE dir/");
    EXPECT_EQ(path, Home() + "/Desktop/velomaris.desktop");
    EXPECT_EQ(ReadBytes(path),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=velomaris\n"
              "Exec=\"/opt/\xE8\xBD\xAF\xE4\xBB\xB6 dir/velomaris\"\n"
              "Path=/opt/\xE8\xBD\xAF\xE4\xBB\xB6 dir/\n"
              "Terminal=false\n");
    // The shortcut gets mode 0755, unlike the autostart entry's 0644.
    EXPECT_EQ(FileMode(path), 0755u);
}

// Both entries that start the program show its icon when the icon is installed beside it,
// by an absolute path; a directory named "velomaris.png" is no icon.
TEST_F(DesktopShortcutTest, EntriesCarryTheIconInstalledBesideTheProgram) {
    std::filesystem::create_directories(home_.File("Desktop"));
    TempDir install;
    // The leading blank in the directory name shows that the Icon value is written unquoted, even
    // with a space.
    const std::string programDirectory = install.File(" a dir") + "/";
    std::filesystem::create_directories(programDirectory);
    const std::string program = programDirectory + "velomaris";
    const std::string iconLine = "\nIcon=" + programDirectory + "velomaris.png\n";

    const std::string withoutIcon = ReadBytes(CreateDesktopShortcut(program, programDirectory));
    EXPECT_EQ(withoutIcon.find("Icon="), std::string::npos) << withoutIcon;

    // A directory at the icon's path is not taken as an icon.
    std::filesystem::create_directory(programDirectory + kProgramIconFileName);
    EXPECT_EQ(ReadBytes(CreateDesktopShortcut(program, programDirectory)).find("Icon="),
              std::string::npos);
    std::filesystem::remove(programDirectory + kProgramIconFileName);

    // Only the icon file's presence matters, so a few bytes are enough.
    WriteBytes(programDirectory + kProgramIconFileName, "\x89PNG");
    const std::string shortcut = ReadBytes(CreateDesktopShortcut(program, programDirectory));
    // In both entries the Icon line sits directly before Terminal=false.
    EXPECT_NE(shortcut.find(iconLine + "Terminal=false\n"), std::string::npos) << shortcut;
    SetRunValue("VelomarisV3.0", program);
    const std::string autostart = ReadBytes(home_.File(".config/autostart/VelomarisV3.0.desktop"));
    EXPECT_NE(autostart.find(iconLine + "Terminal=false\n"), std::string::npos) << autostart;
}

// An installed program (<prefix>/bin/velomaris) names its installed executable and the icon of
// its prefix's icon theme; an icon beside the executable still comes first.
TEST_F(DesktopShortcutTest, EntriesOfAnInstalledProgramNameItsExecutableAndThemeIcon) {
    std::filesystem::create_directories(home_.File("Desktop"));
    TempDir prefix;
    std::filesystem::create_directories(prefix.File("bin"));
    // With the program in the prefix's bin directory, the icon is looked up in the prefix's
    // hicolor 256x256 apps directory.
    const std::string icon = prefix.File("share/icons/hicolor/256x256/apps/velomaris.png");
    std::filesystem::create_directories(std::filesystem::path(icon).parent_path());
    WriteBytes(icon, "\x89PNG");
    const std::string program = prefix.File("bin/velomaris");

    const std::string shortcut = ReadBytes(CreateDesktopShortcut(program, prefix.File("bin/")));
    EXPECT_NE(shortcut.find("\nExec=\"" + program + "\"\nPath=" + prefix.File("bin/") +
                            "\nIcon=" + icon + "\nTerminal=false\n"),
              std::string::npos)
        << shortcut;
    SetRunValue("VelomarisV3.0", program);
    const std::string autostart = ReadBytes(home_.File(".config/autostart/VelomarisV3.0.desktop"));
    // The autostart entry has no Path line, so Icon follows Exec directly.
    EXPECT_NE(autostart.find("\nExec=\"" + program + "\"\nIcon=" + icon + "\n"), std::string::npos)
        << autostart;

    // Once an icon exists beside the executable, it wins over the theme icon.
    WriteBytes(prefix.File("bin/velomaris.png"), "\x89PNG");
    EXPECT_EQ(ProgramIconValue(program), prefix.File("bin/velomaris.png"));
}

// After a package upgrade replaced the running program, /proc/self/exe reads "PATH (deleted)":
// the entries name PATH, the upgraded program, as long as it is there.
TEST_F(DesktopShortcutTest, AReplacedProgramIsNamedByItsInstalledPath) {
    TempDir bin;
    const std::string program = bin.File("velomaris");
    struct Row {
        std::string linkTarget;
        bool installedFileThere;
        std::string expected;
    };
    // The " (deleted)" suffix is stripped only when a file exists at the path without the suffix.
    // A target that is nothing but the suffix stays as it is.
    const Row rows[] = {
        {program, true, program},
        {program + " (deleted)", true, program},
        {program + " (deleted)", false, program + " (deleted)"},
        {" (deleted)", false, " (deleted)"},
    };
    for (const Row& row : rows) {
        // Each row decides for itself whether the installed file exists.
        std::filesystem::remove(program);
        if (row.installedFileThere) {
            WriteBytes(program, "new");
        }
        EXPECT_EQ(ExecutableFileName(row.linkTarget), row.expected) << row.linkTarget;
    }
}

TEST_F(DesktopShortcutTest, AnExistingShortcutIsReplacedAndMadeExecutable) {
    std::filesystem::create_directories(home_.File("Desktop"));
    const std::string path = home_.File("Desktop/tool.desktop");
    WriteBytes(path, "old contents");
    ::chmod(path.c_str(), 0600);
    CreateDesktopShortcut("/usr/local/bin/tool.exe", "/usr/local/bin/");
    EXPECT_NE(ReadBytes(path).find("Exec=\"/usr/local/bin/tool.exe\"\n"), std::string::npos);
    EXPECT_EQ(FileMode(path), 0755u);
}

// A fresh account has no desktop directory until xdg-user-dirs makes it: the shortcut makes
// it (and its missing parents) the same way. A file in its place is a failure.
TEST_F(DesktopShortcutTest, AMissingDesktopIsMadeAndAFileInItsPlaceIsAFailure) {
    WriteBytes(home_.File(".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/my/desk\"\n");
    // The desktop directory named in user-dirs.dirs is created together with its missing parent.
    const std::string path = CreateDesktopShortcut("/usr/bin/velomaris", "/usr/bin/");
    EXPECT_EQ(path, Home() + "/my/desk/velomaris.desktop");
    EXPECT_NE(ReadBytes(path).find("Exec=\"/usr/bin/velomaris\"\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(home_.File("my/desk")));

    std::filesystem::remove(home_.File(".config/user-dirs.dirs"));
    // With user-dirs.dirs gone the fallback HOME/Desktop is used. Since a plain file sits there,
    // the call throws and leaves that file's contents untouched.
    WriteBytes(home_.File("Desktop"), "a file, not a directory");
    EXPECT_THROW(CreateDesktopShortcut("/usr/bin/velomaris", "/usr/bin/"), Exception);
    EXPECT_EQ(ReadBytes(home_.File("Desktop")), "a file, not a directory");
}

}  // namespace
}  // namespace velomaris
