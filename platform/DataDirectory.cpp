/*
 * Decides where the program's templates and its settings, page files and log live, and lets a
 * settings file chosen on the command line override that choice. ProgramPlaces picks a portable
 * copy when the program directory holds one of the marker files or a test pinned it, and an
 * installed layout otherwise, with data under the XDG config home. The --config choice is kept in
 * one shared TChosenSettings guarded by Mutex(): UseSettingsFile sets it,
 * UseProgramDirectorySettings clears it, and DataDirectory, SettingsFileName and
 * DescribeProgramPlaces read it first. For an installed program, DataDirectory creates the data
 * directory (mode 0700) on each call where it is missing.
 */
#include "platform/DataDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/OsPath.h"
#include "platform/Text.h"
#include "platform/XdgDirectories.h"

namespace velomaris {

namespace {

// A function-local static, like Chosen(), so the mutex exists on first use whatever order static
// objects are initialised in.
std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty directory means no file was chosen; DataDirectory and DescribeProgramPlaces test
// exactly that.
struct TChosenSettings {
    std::string directory;  // GBK, trailing "/"; empty: the program directory
    std::string fileName = "setfile.ini";
};

TChosenSettings& Chosen() {
    static TChosenSettings chosen;
    return chosen;
}

// The files whose presence makes a portable copy.
constexpr const char* kPortableMarks[] = {"checkweb.html", "checkweb2.html", "setfile.ini"};

// Creates the directory (trailing "/") and its missing parents with mode 0700; directories that
// exist are left as they are.
void MakePrivateDirectories(const std::string& osDirectoryWithSlash) {
    // Each slash after the first byte ends one prefix, so "/home/u/.config/velomaris/" makes
    // "/home", "/home/u", "/home/u/.config" and then "/home/u/.config/velomaris". The last
    // component is made only because the argument ends in "/".
    for (std::size_t slash = osDirectoryWithSlash.find('/', 1); slash != std::string::npos;
         slash = osDirectoryWithSlash.find('/', slash + 1)) {
        const std::string prefix = osDirectoryWithSlash.substr(0, slash);
        struct stat st {};
        // Directories that already exist keep their mode and are not passed to chmod.
        if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0700) != 0) {
            const int error = errno;
            // EEXIST with a directory now in place means another process won the race. EEXIST with
            // a non-directory there is reported as ENOTDIR.
            if (error != EEXIST || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                std::string name;
                try {
                    name = Utf8ToGbk(prefix);
                } catch (const ETextConversionError&) {
                    name = "in the config home";  // messages are GBK; this name has no GBK form
                }
                throw Exception("Cannot create the settings directory " + name + ". " +
                                std::strerror(error == EEXIST ? ENOTDIR : error));
            }
            continue;  // made by someone else meanwhile: theirs to set up
        }
        // The umask may take bits from the mode given to mkdir, never add them; this is exact.
        ::chmod(prefix.c_str(), 0700);
    }
}

// An empty path becomes "/".
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// The directory above the one holding the executable ("/usr/bin/" gives "/usr/").
std::string InstallPrefix(const std::string& osProgramDirectory) {
    std::string prefix = osProgramDirectory;
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.pop_back();
    }
    // "/usr/bin" has its last "/" at index 4, so erasing from 5 leaves "/usr/". A program in "/"
    // strips down to "", finds no "/" and ends as "/".
    prefix.erase(prefix.rfind('/') == std::string::npos ? 0 : prefix.rfind('/') + 1);
    return WithSlash(prefix);
}

}  // namespace

bool IsPortableCopy(const std::string& osProgramDirectory) {
    for (const char* name : kPortableMarks) {
        struct stat st {};
        // Any entry of that name counts, a symbolic link whose target is gone too: the user put
        // it there for this copy.
        if (::lstat((osProgramDirectory + name).c_str(), &st) == 0) {
            return true;
        }
    }
    return false;
}

std::string InstalledIconFile(const std::string& osProgramDirectory) {
    return InstallPrefix(osProgramDirectory) + "share/icons/hicolor/256x256/apps/velomaris.png";
}

// The struct's default layout is Portable, so the portable branch returns without setting it.
TProgramPlaces DecideProgramPlaces(const std::string& osProgramDirectory,
                                   const std::string& osConfigHome) {
    TProgramPlaces places;
    if (IsPortableCopy(osProgramDirectory)) {
        places.templateDirectory = osProgramDirectory;
        places.dataDirectory = osProgramDirectory;
        return places;
    }
    places.layout = TProgramLayout::Installed;
    places.templateDirectory = InstallPrefix(osProgramDirectory) + "share/velomaris/";
    places.dataDirectory = WithSlash(osConfigHome) + "velomaris/";
    return places;
}

TProgramPlaces ProgramPlaces() {
    const std::string programDirectory = OsProgramDirectory();
    // The pinned test case is checked first, so the marker files are not consulted. In the
    // installed case DecideProgramPlaces checks the marks again before choosing Installed.
    if (ProgramDirectoryIsPinnedPortable() || IsPortableCopy(programDirectory)) {
        TProgramPlaces places;
        places.templateDirectory = programDirectory;
        places.dataDirectory = programDirectory;
        return places;
    }
    // The home directory is looked for only when the program is installed.
    return DecideProgramPlaces(programDirectory, OsConfigHomeDirectory());
}

std::string TemplateDirectory() {
    const TProgramPlaces places = ProgramPlaces();
    if (places.layout == TProgramLayout::Portable) {
        // ProgramDirectory() is used rather than converting templateDirectory, so a test
        // override's GBK name is returned as the test gave it.
        return ProgramDirectory();
    }
    return ProgramNameForDirectory(places.templateDirectory);
}

std::string DescribeProgramPlaces() {
    try {
        const TProgramPlaces places = ProgramPlaces();
        std::string chosen;
        {
            // The lock is held only to copy the choice; ProgramPlaces has already run outside it.
            std::lock_guard<std::mutex> lock(Mutex());
            chosen = Chosen().directory;
        }
        if (!chosen.empty()) {
            return "settings file chosen with --config: the page files and velomaris.log are "
                   "kept in " +
                   DisplayPath(chosen) + ", the templates come from " + places.templateDirectory;
        }
        if (places.layout == TProgramLayout::Portable) {
            return "portable copy: setfile.ini, the page files and velomaris.log are kept beside "
                   "the program in " +
                   places.dataDirectory;
        }
        return "installed program: setfile.ini, the page files and velomaris.log are kept in " +
               places.dataDirectory + ", the templates come from " + places.templateDirectory;
    } catch (const Exception& e) {
        std::string reason;
        try {
            reason = GbkToUtf8(e.Message());
        } catch (const ETextConversionError&) {
            reason = "the reason cannot be shown";
        }
        return "the settings directory cannot be found: " + reason;
    }
}

std::string DataDirectory() {
    {
        std::lock_guard<std::mutex> lock(Mutex());
        // A --config choice wins and needs no directory to be created. The lock is released before
        // ProgramPlaces touches the file system.
        if (!Chosen().directory.empty()) {
            return Chosen().directory;
        }
    }
    const TProgramPlaces places = ProgramPlaces();
    if (places.layout == TProgramLayout::Portable) {
        return ProgramDirectory();
    }
    // This runs on every call; directories already present are skipped inside.
    MakePrivateDirectories(places.dataDirectory);
    return ProgramNameForDirectory(places.dataDirectory);
}

std::string SettingsFileName() {
    std::lock_guard<std::mutex> lock(Mutex());
    return Chosen().fileName;
}

void UseSettingsFile(const std::string& osPath) {
    // The path is split at its last "/": "conf/site.ini" gives "conf/" and "site.ini", "site.ini"
    // gives "." and "site.ini", and "conf/" gives an empty name, which is refused.
    const std::size_t slash = osPath.rfind('/');
    std::string directory = slash == std::string::npos ? "." : osPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? osPath : osPath.substr(slash + 1);
    if (name.empty()) {
        throw Exception("The settings file " + osPath + " names a directory, not a file");
    }
    // realpath makes the directory absolute and resolves links. Its result ends in "/" only for
    // the root, hence the check below.
    char resolved[PATH_MAX];
    struct stat st {};
    if (::realpath(directory.c_str(), resolved) == nullptr || ::stat(resolved, &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        throw Exception("The directory of the settings file " + osPath + " does not exist");
    }
    directory = resolved;
    if (directory.back() != '/') {
        directory += '/';
    }
    std::string gbkName;
    try {
        gbkName = Utf8ToGbk(name);
    } catch (const ETextConversionError&) {
        throw Exception("The settings file's name " + name +
                        " cannot be written in GBK; choose a name of letters, digits and GBK "
                        "characters");
    }
    // Both conversions happen before the lock is taken, so a failure leaves any earlier choice
    // unchanged. The two fields are then replaced together under the lock.
    std::string gbkDirectory = ProgramNameForDirectory(directory);
    std::lock_guard<std::mutex> lock(Mutex());
    Chosen().directory = std::move(gbkDirectory);
    Chosen().fileName = std::move(gbkName);
}

void UseProgramDirectorySettings() {
    std::lock_guard<std::mutex> lock(Mutex());
    // This restores the defaults: an empty directory and "setfile.ini".
    Chosen() = TChosenSettings();
}

}  // namespace velomaris
