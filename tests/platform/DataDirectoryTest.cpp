/*
 * Tests how the program picks the directories it uses. ProgramNameForDirectory turns a directory
 * whose name cannot be written in GBK into a /proc/self/fd path that file functions can use.
 * UseSettingsFile and UseProgramDirectorySettings move the data directory and move it back, and a
 * refused choice leaves it where it was. DecideProgramPlaces chooses Portable or Installed only
 * from the entries in the program directory. The InstalledProgramTest fixture sets up an installed
 * tree, a fresh HOME and no XDG_CONFIG_HOME. The settings choice belongs to the whole process, so
 * TearDown resets it before the next test.
 */
#include "platform/DataDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

// "run-" and an emoji, which GBK cannot hold.
const std::string kEmojiName = "run-\xF0\x9F\x98\x80";

// A directory with such a name is reached through a /proc/self/fd path. Asking twice gives the
// same path back, so repeated calls do not open new handles.
TEST(DataDirectoryTest, ADirectoryGbkCannotNameIsReachedThroughAKeptHandle) {
    TempDir dir;
    const std::string os = dir.File(kEmojiName + "/");
    ASSERT_EQ(::mkdir(os.c_str(), 0755), 0);
    const std::string named = ProgramNameForDirectory(os);
    EXPECT_EQ(named.rfind("/proc/self/fd/", 0), 0u) << named;
    EXPECT_EQ(ProgramNameForDirectory(os), named);  // one handle per directory
    // A GBK name joined to it lands in the real directory, and atomic replacement works there.
    ReplaceFileAtomically(named + "index.html", "page");
    EXPECT_EQ(dir.Read(kEmojiName + "/index.html"), "page");
    EXPECT_TRUE(FileExists(named + "index.html"));
    // DisplayPath maps the handle path back to the directory's real name, for use in messages.
    EXPECT_EQ(DisplayPath(named + "index.html"), os + "index.html");
    // A name GBK can hold is kept as it is.
    EXPECT_EQ(ProgramNameForDirectory(dir.Path()), dir.Path());
    // A missing directory cannot be given a handle, so the call throws instead of returning its
    // name unchanged.
    EXPECT_THROW(ProgramNameForDirectory(dir.File("missing-\xF0\x9F\x98\x80/")), Exception);
}

TEST(DataDirectoryTest, AChosenSettingsFileMovesTheDataDirectory) {
    TempDir dir;
    // Until a settings file is chosen, the data directory is the program directory given here.
    ScopedProgramDirectory program(dir.Path());
    EXPECT_EQ(DataDirectory(), dir.Path());
    EXPECT_EQ(SettingsFileName(), "setfile.ini");

    ASSERT_EQ(::mkdir(dir.File("site").c_str(), 0755), 0);
    UseSettingsFile(dir.File("site/site.ini"));
    // The data directory becomes the chosen file's directory, with a trailing slash, and the
    // file's own name becomes SettingsFileName.
    EXPECT_EQ(DataDirectory(), dir.File("site/"));
    EXPECT_EQ(SettingsFileName(), "site.ini");
    UseProgramDirectorySettings();
    EXPECT_EQ(DataDirectory(), dir.Path());

    struct Row {
        std::string path;
        std::string message;
    };
    const Row refused[] = {
        {dir.File("missing/site.ini"), "does not exist"},
        {dir.File("site/"), "names a directory, not a file"},
        {dir.File("site/\xF0\x9F\x98\x80.ini"), "cannot be written in GBK"},
    };
    // Each row must throw with its message and leave the data directory as it was. ADD_FAILURE is
    // used rather than FAIL so the other rows still run.
    for (const Row& row : refused) {
        try {
            UseSettingsFile(row.path);
            ADD_FAILURE() << row.path;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(row.message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(DataDirectory(), dir.Path()) << row.path;
    }
}

// On a stat failure this records a test failure and returns 0, the bits of the zeroed struct.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A program directory <root>/usr/bin/ holding the given entries, made read-only when asked:
// only what it holds decides, never whether it can be written.
TEST(DataDirectoryTest, WhatTheProgramDirectoryHoldsDecidesPortableOrInstalled) {
    struct Row {
        const char* what;
        std::vector<std::string> files;
        const char* danglingLink;  // an entry that is a symbolic link to nothing, or null
        mode_t mode;
        TProgramLayout layout;
    };
    const Row rows[] = {
        {"writable, empty", {}, nullptr, 0755, TProgramLayout::Installed},
        {"read-only, empty", {}, nullptr, 0555, TProgramLayout::Installed},
        {"read-only with both templates",
         {"checkweb.html", "checkweb2.html"},
         nullptr,
         0555,
         TProgramLayout::Portable},
        {"writable with both templates",
         {"checkweb.html", "checkweb2.html"},
         nullptr,
         0755,
         TProgramLayout::Portable},
        {"only the second template left",
         {"checkweb2.html"},
         nullptr,
         0755,
         TProgramLayout::Portable},
        {"already holding setfile.ini", {"setfile.ini"}, nullptr, 0755, TProgramLayout::Portable},
        {"read-only, holding setfile.ini",
         {"setfile.ini"},
         nullptr,
         0555,
         TProgramLayout::Portable},
        {"setfile.ini a link to a file not there",
         {},
         "setfile.ini",
         0755,
         TProgramLayout::Portable},
        {"other files only",
         {"velomaris.png", "index.html", "velomaris.log"},
         nullptr,
         0755,
         TProgramLayout::Installed},
    };
    for (const Row& row : rows) {
        TempDir root;
        const std::string bin = root.File("usr/bin/");
        std::filesystem::create_directories(bin);
        for (const std::string& name : row.files) {
            root.Write("usr/bin/" + name, "x");
        }
        // A link whose target is missing still makes the copy Portable: only the entry's presence
        // counts, not whether it can be read.
        if (row.danglingLink != nullptr) {
            ASSERT_EQ(::symlink("/nonexistent/setfile.ini", (bin + row.danglingLink).c_str()), 0);
        }
        // The mode is set after the files are written, since nothing could be written into a 0555
        // directory.
        ASSERT_EQ(::chmod(bin.c_str(), row.mode), 0);

        const TProgramPlaces places = DecideProgramPlaces(bin, "/home/anna/.config");
        EXPECT_EQ(places.layout, row.layout) << row.what;
        // Portable keeps everything in bin. Installed takes templates from share/velomaris two
        // levels above bin and data from the config home's velomaris/.
        if (row.layout == TProgramLayout::Portable) {
            EXPECT_EQ(places.templateDirectory, bin) << row.what;
            EXPECT_EQ(places.dataDirectory, bin) << row.what;
        } else {
            EXPECT_EQ(places.templateDirectory, root.File("usr/share/velomaris/")) << row.what;
            EXPECT_EQ(places.dataDirectory, "/home/anna/.config/velomaris/") << row.what;
        }
        ::chmod(bin.c_str(), 0755);
    }
}

// The whole chain for an installed program: templates from share/velomaris/, the data directory
// made private in the config home on first use, the config home itself made when missing, and
// --config winning without the config home being touched.
class InstalledProgramTest : public ::testing::Test {
protected:
    // bin is left empty so the layout comes out Installed. With XDG_CONFIG_HOME unset, the config
    // home is HOME/.config.
    void SetUp() override {
        std::filesystem::create_directories(root_.File("usr/bin"));
        std::filesystem::create_directories(root_.File("usr/share/velomaris"));
        root_.Write("usr/share/velomaris/checkweb.html", "t1");
        environment_.Set("HOME", home_.Directory());
        environment_.Set("XDG_CONFIG_HOME", std::nullopt);
    }
    // Tests that call UseSettingsFile would otherwise leave their choice in force for the tests
    // after them.
    void TearDown() override { UseProgramDirectorySettings(); }

    TempDir root_;
    TempDir home_;
    testing::ScopedEnvironment environment_;
    // Declared after root_ because members are built in declaration order, so root_ exists when
    // its File is called here.
    ScopedProgramDirectory program_{root_.File("usr/bin/"), true};
};

TEST_F(InstalledProgramTest, ItsFilesGoToThePrivateConfigDirectory) {
    EXPECT_EQ(ProgramPlaces().layout, TProgramLayout::Installed);
    EXPECT_EQ(TemplateDirectory(), root_.File("usr/share/velomaris/"));
    // Nothing is made by looking.
    EXPECT_NE(DescribeProgramPlaces().find("installed program"), std::string::npos);
    EXPECT_NE(DescribeProgramPlaces().find(home_.File(".config/velomaris/")), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home_.File(".config")));

    // The mode is exact whatever the umask would take away.
    const mode_t umask = ::umask(0277);
    // This first call, not the lookups above, makes both .config and .config/velomaris.
    EXPECT_EQ(DataDirectory(), home_.File(".config/velomaris/"));
    ::umask(umask);
    EXPECT_EQ(ModeOf(home_.File(".config")), 0700u);
    EXPECT_EQ(ModeOf(home_.File(".config/velomaris")), 0700u);
    EXPECT_EQ(SettingsFileName(), "setfile.ini");
    // Nothing was written beside the program.
    EXPECT_TRUE(std::filesystem::is_empty(root_.File("usr/bin")));
}

TEST_F(InstalledProgramTest, XdgConfigHomeIsFollowedAndAnExistingDirectoryKeepsItsMode) {
    TempDir config;
    environment_.Set("XDG_CONFIG_HOME", config.Directory());
    // The directory already exists with 0750, and it is used as it is, without a new mode.
    ASSERT_EQ(::mkdir(config.File("velomaris").c_str(), 0750), 0);
    EXPECT_EQ(DataDirectory(), config.File("velomaris/"));
    EXPECT_EQ(ModeOf(config.File("velomaris")), 0750u);
    EXPECT_FALSE(std::filesystem::exists(home_.File(".config")));
}

TEST_F(InstalledProgramTest, AConfigHomeThatCannotBeMadeIsAnError) {
    // A regular file where the config home should be cannot become a directory, so DataDirectory
    // throws.
    home_.Write("not-a-directory", "");
    environment_.Set("XDG_CONFIG_HOME", home_.File("not-a-directory"));
    EXPECT_THROW(DataDirectory(), Exception);
}

TEST_F(InstalledProgramTest, AChosenSettingsFileWins) {
    ASSERT_EQ(::mkdir(home_.File("site").c_str(), 0755), 0);
    // Only the directory has to exist: setfile.ini is not there yet and the choice is still
    // accepted.
    UseSettingsFile(home_.File("site/setfile.ini"));
    EXPECT_EQ(DataDirectory(), home_.File("site/"));
    EXPECT_NE(DescribeProgramPlaces().find("chosen with --config"), std::string::npos);
    // The templates still come from the installation.
    EXPECT_EQ(TemplateDirectory(), root_.File("usr/share/velomaris/"));
    EXPECT_FALSE(std::filesystem::exists(home_.File(".config")));
}

TEST_F(InstalledProgramTest, AFileDroppedBesideTheProgramMakesItAPortableCopy) {
    // The file is written after the fixture set up the program directory, yet the next lookup
    // already sees it, so the layout is not fixed when the program directory is set.
    root_.Write("usr/bin/setfile.ini", "");
    EXPECT_EQ(DataDirectory(), root_.File("usr/bin/"));
    EXPECT_EQ(TemplateDirectory(), root_.File("usr/bin/"));
    EXPECT_NE(DescribeProgramPlaces().find("portable copy"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home_.File(".config")));
}

}  // namespace
}  // namespace velomaris
