/*
 * Turns the argument lists of velomaris, velomaris-headless and velomaris-set-ftp-password into
 * command structs, and acts on the part the first two share. ParseProgramCommand handles --help,
 * --version and --config for both windowed and headless programs. It hands every other argument to
 * a per-program callback. The first error replaces the whole result with a fresh BadUsage command.
 * ActOnProgramCommand then prints help, version or the error, or loads the chosen settings file.
 * It returns no status only when the program should go on to run. The password tool has its own
 * parser and usage text.
 */
#include "app/CommandLine.h"

#include <iostream>

#include "platform/DataDirectory.h"
#include "platform/Exception.h"

namespace velomaris {

namespace {

// Parses the shared options; every other argument goes to takeOther, which returns an error
// text when the program has no use for it.
template <class Command, class TakeOther>
Command ParseProgramCommand(const std::vector<std::string>& arguments, TakeOther takeOther) {
    // Fields the callback sets (once, toolkitArguments) are filled in here as arguments arrive;
    // they are dropped if any argument fails.
    Command command;
    bool help = false;
    bool version = false;
    std::optional<std::string> error;
    // Parsing stops at the first error, so later arguments, even --help, are never seen: "--bogus
    // --help" is BadUsage.
    for (std::size_t i = 0; i < arguments.size() && !error; ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--config" || argument.rfind("--config=", 0) == 0) {
            std::string path;
            if (argument == "--config") {
                // A trailing "--config" with no following argument leaves path empty and is
                // reported below as a missing path.
                if (i + 1 < arguments.size()) {
                    path = arguments[++i];
                }
            } else {
                // Nine is the length of "--config=", so "--config=a.ini" yields "a.ini" and a bare
                // "--config=" yields an empty path.
                path = argument.substr(9);
            }
            if (path.empty()) {
                error = "--config needs the path of a settings file";
            } else if (!command.configPath.empty()) {
                error = "--config may be given only once";
            } else {
                command.configPath = path;
            }
        } else {
            error = takeOther(argument, command);
        }
    }
    // A fresh command is returned so no partly parsed fields survive next to the error.
    if (error) {
        Command bad;
        bad.action = TProgramCommand::TAction::BadUsage;
        bad.error = *error;
        return bad;
    }
    // Help is tested first, so "--version --help" prints help; both only take effect when no
    // argument failed.
    if (help) {
        command.action = TProgramCommand::TAction::Help;
    } else if (version) {
        command.action = TProgramCommand::TAction::Version;
    }
    return command;
}

}  // namespace

std::optional<int> ActOnProgramCommand(const std::string& program, const TProgramCommand& command,
                                       const std::string& usage) {
    switch (command.action) {
        case TProgramCommand::TAction::Help:
            // Which directories this copy uses: beside itself, or those of an installed program.
            std::cout << usage << "\nFiles: " << DescribeProgramPlaces() << ".\n";
            return kExitOk;
        case TProgramCommand::TAction::Version:
            // VELOMARIS_VERSION must expand to a string literal, since it is joined to " " by
            // adjacent-literal concatenation.
            std::cout << program << " " VELOMARIS_VERSION << std::endl;
            return kExitOk;
        case TProgramCommand::TAction::BadUsage:
            // The error, a blank line and then the full usage go to stderr, and the exit status is
            // kExitUsage (2).
            std::cerr << program << ": " << command.error << "\n\n" << usage;
            return kExitUsage;
        case TProgramCommand::TAction::Run:
            break;
    }
    // Only a Run command reaches here; without --config nothing is loaded and the default settings
    // place applies.
    if (!command.configPath.empty()) {
        try {
            UseSettingsFile(command.configPath);
        } catch (const Exception& e) {
            // The message holds the path as the system names it.
            std::cerr << program << ": " << e.Message() << std::endl;
            // An unreadable or invalid settings file counts as bad usage, exit status 2, matching
            // the headless help text.
            return kExitUsage;
        }
    }
    // No status means the caller goes on to start the program.
    return std::nullopt;
}

THeadlessCommand ParseHeadlessCommandLine(const std::vector<std::string>& arguments) {
    THeadlessCommand command = ParseProgramCommand<THeadlessCommand>(
        arguments,
        [](const std::string& argument, THeadlessCommand& command) -> std::optional<std::string> {
            if (argument == "--once") {
                command.once = true;
            } else if (argument == "--status") {
                command.status = true;
            } else if (argument == "--json") {
                command.json = true;
            } else {
                return "unknown argument: " + argument;
            }
            return std::nullopt;
        });
    // The combination checks run for Run, Help and Version alike, so "--json" without "--status"
    // is BadUsage even beside --help.
    if (command.action != TProgramCommand::TAction::BadUsage) {
        std::optional<std::string> error;
        // --once converts and exits, --status only reports, so they cannot both be honoured.
        if (command.once && command.status) {
            error = "--once and --status cannot be given together";
        } else if (command.json && !command.status) {
            error = "--json is an option of --status";
        }
        if (error) {
            THeadlessCommand bad;
            bad.action = TProgramCommand::TAction::BadUsage;
            bad.error = *error;
            return bad;
        }
    }
    return command;
}

TDesktopCommand ParseDesktopCommandLine(const std::vector<std::string>& arguments) {
    return ParseProgramCommand<TDesktopCommand>(
        arguments,
        [](const std::string& argument, TDesktopCommand& command) -> std::optional<std::string> {
            // --once is caught here rather than passed on to Qt, giving a hint toward the headless
            // program.
            if (argument == "--once") {
                return "--once is an option of velomaris-headless, which converts without "
                       "windows";
            }
            // Anything else, such as "-platform" and its value, is forwarded as separate entries
            // in the original order.
            command.toolkitArguments.push_back(argument);
            return std::nullopt;
        });
}

// Printed by ActOnProgramCommand for --help and after a usage error.
std::string DesktopUsage() {
    return "usage: velomaris [--config PATH] [Qt options]\n"
           "       velomaris --help | --version\n"
           "\n"
           "Keeps a static copy of a dynamic home page on an FTP server, as set up in\n"
           "setfile.ini: the desktop program, with its windows and tray icon. A portable\n"
           "copy keeps setfile.ini beside itself, an installed program in\n"
           "~/.config/velomaris/ (see Files below).\n"
           "\n"
           "  --config PATH  use this settings file; its directory holds the page files\n"
           "                 and velomaris.log\n"
           "  -h, --help     show this text\n"
           "  --version      show the version\n"
           "\n"
           "Every other argument goes to Qt (for example -platform NAME). SIGINT or SIGTERM\n"
           "ends the program like the tray menu's exit item. velomaris-headless runs the\n"
           "same program without windows.\n";
}

// The exit statuses described here are kExitOk, kExitFailed, kExitUsage and kExitAlreadyRunning (0
// to 3).
std::string HeadlessUsage() {
    return "usage: velomaris-headless [--config PATH] [--once]\n"
           "       velomaris-headless --status [--config PATH] [--json]\n"
           "       velomaris-headless --help | --version\n"
           "\n"
           "Keeps a static copy of a dynamic home page on an FTP server, as set up in\n"
           "setfile.ini. A portable copy keeps setfile.ini beside itself, an installed\n"
           "program in ~/.config/velomaris/ (see Files below).\n"
           "\n"
           "  --config PATH  use this settings file; its directory holds the page files,\n"
           "                 velomaris.log and velomaris.state\n"
           "  --once         convert and upload the page once, then exit:\n"
           "                 0 uploaded, 1 failed, 2 bad usage or settings\n"
           "  --status       print what the program last did (velomaris.state) and exit:\n"
           "                 0 the last run worked or none ran yet, 1 it failed,\n"
           "                 2 no settings file (or bad usage)\n"
           "  --json         with --status: print it as one JSON object\n"
           "  -h, --help     show this text\n"
           "  --version      show the version\n"
           "\n"
           "Exit status 3: another Velomaris is already running with this settings file\n"
           "(it holds velomaris.lock beside it); this one did not start.\n"
           "\n"
           "Without --once the start-up items of the settings file decide what runs; SIGINT\n"
           "or SIGTERM ends the program. Events are logged to velomaris.log and stderr.\n"
           "Started by systemd as a Type=notify service it reports ready, a status line\n"
           "after each event, the watchdog's keep-alive and its stop.\n";
}

TSetPasswordCommand ParseSetPasswordCommandLine(const std::vector<std::string>& arguments) {
    // The default action is BadUsage, so each early return that only sets error is a usage
    // failure.
    TSetPasswordCommand command;
    // Help is looked for among all arguments first, so "a b -h" asks for help despite the wrong
    // count.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            command.action = TSetPasswordCommand::TAction::Help;
            return command;
        }
    }
    // Zero arguments and two or more get different messages.
    if (arguments.size() != 1) {
        command.error =
            arguments.empty() ? "the settings file is missing" : "give exactly one settings file";
        return command;
    }
    // "-x" is refused with the hint "./-x"; an empty argument is refused too, so settingsPath is
    // never empty on Store.
    if (arguments[0].empty() || arguments[0][0] == '-') {
        command.error = "not a settings file: \"" + arguments[0] +
                        "\" (a path that starts with \"-\" can be given as ./" + arguments[0] + ")";
        return command;
    }
    command.action = TSetPasswordCommand::TAction::Store;
    command.settingsPath = arguments[0];
    return command;
}

// The tool reads the password from standard input, not from an argument.
std::string SetPasswordUsage() {
    return "usage: velomaris-set-ftp-password SETFILE.INI < password\n"
           "       velomaris-set-ftp-password --help\n"
           "\n"
           "Stores the FTP password, read from the first line of standard input (UTF-8), in\n"
           "the settings file as Velomaris keeps it (scrambled, key ftppass of the FTP\n"
           "section). Every other line of the file stays as it is; a missing file is created\n"
           "in an existing directory.\n"
           "\n"
           "  -h, --help     show this text\n";
}

}  // namespace velomaris
