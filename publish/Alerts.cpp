/*
 * Turns publish events into alerts and delivers them without holding up the thread that reports
 * the events. TAlerts counts failed runs in a row and decides which events become failure,
 * recovery or upload alerts. Accepted alerts go into waiting_ under mutex_, and a worker thread,
 * started by the first accepted alert, takes them one at a time. For each alert, Deliver posts
 * AlertJson to the webhook and runs the command through SplitCommandLine and RunAlertCommand with
 * AlertEnvironment. changed_ wakes the worker for new alerts and for stopping, and wakes Flush
 * when a delivery ends.
 */
#include "publish/Alerts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "http/IdHTTP.h"
#include "net/IdSSLOpenSSL.h"
#include "platform/Exception.h"
#include "platform/Log.h"
#include "platform/LossyText.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "publish/PublishStatus.h"
#include "settings/ProfileFile.h"

// The process's own environment, which RunAlertCommand copies as the base of the command's
// environment.
extern char** environ;

namespace velomaris {

namespace {

// The text as it leaves the program: the secret hidden, in UTF-8.
std::string Outgoing(std::string_view gbk) {
    // Redaction works on the GBK text, so it runs before the conversion to UTF-8.
    return GbkToUtf8Lossy(ProgramLog().Redact(gbk));
}

// Closes a descriptor when it goes.
struct FdCloser {
    int fd;
    ~FdCloser() {
        // A negative descriptor, as a failed pidfd_open gives, closes nothing.
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// For example, a command that calls exit(3) gives "exit status 3", and one ended by SIGKILL gives
// "ended by signal 9".
std::string DescribeWaitStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "ended by signal " + std::to_string(WTERMSIG(status));
    }
    return "ended";
}

}  // namespace

// Every value is trimmed. notifyupload is on only for exactly "1", so "yes" or "2" leave it off. A
// notifyafter of 0 or -5 becomes 1.
TAlertSettings ReadAlertSettings(const TProfileFile& profile, std::string_view section) {
    TAlertSettings settings;
    settings.url = Trim(profile.ReadString(section, "notifyurl", ""));
    settings.command = Trim(profile.ReadString(section, "notifycmd", ""));
    settings.uploads = Trim(profile.ReadString(section, "notifyupload", "0")) == "1";
    settings.after = std::max<std::int64_t>(1, profile.ReadInteger(section, "notifyafter", 1));
    return settings;
}

// ordered_json keeps the keys in insertion order, so the document always starts with event, site
// and settings. cause appears only for a failure, and bytes, sha256 and where appear only for an
// upload. An indent of -1 gives one compact line.
std::string AlertJson(const TAlert& alert) {
    nlohmann::ordered_json json;
    json["event"] = alert.event;
    json["site"] = alert.site;
    json["settings"] = alert.settings;
    json["mode"] = alert.mode;
    json["time"] = alert.time;
    json["utc_ms"] = alert.utcMs;
    json["failures"] = alert.failures;
    if (alert.event == "failure") {
        json["cause"] = alert.cause;
    }
    if (alert.event == "upload") {
        json["bytes"] = alert.bytes;
        json["sha256"] = alert.sha256;
        json["where"] = alert.where;
    }
    // A path that is not UTF-8 still gives a valid document (U+FFFD in its place).
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Every variable is set for every event and is empty where it does not apply. VELOMARIS_BYTES
// stays empty except for an upload, while VELOMARIS_FAILURES is always a number.
std::vector<std::string> AlertEnvironment(const TAlert& alert) {
    std::vector<std::string> environment = {
        "VELOMARIS_EVENT=" + alert.event,
        "VELOMARIS_SITE=" + alert.site,
        "VELOMARIS_SETTINGS=" + alert.settings,
        "VELOMARIS_MODE=" + alert.mode,
        "VELOMARIS_TIME=" + alert.time,
        "VELOMARIS_FAILURES=" + std::to_string(alert.failures),
        "VELOMARIS_CAUSE=" + alert.cause,
        "VELOMARIS_BYTES=" + (alert.event == "upload" ? std::to_string(alert.bytes) : ""),
        "VELOMARIS_SHA256=" + alert.sha256,
        "VELOMARIS_WHERE=" + alert.where,
        "VELOMARIS_JSON=" + AlertJson(alert),
    };
    return environment;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        // The flag is set before any quote is read, so a bare '' still yields an empty word: a ''
        // gives "a" and "".
        inWord = true;
        if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos) {
                throw Exception("notifycmd: a ' is not closed");
            }
            word.append(line.substr(i + 1, end - i - 1));
            // i lands on the closing quote, and the loop's ++i steps past it.
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= line.size()) {
                    throw Exception("notifycmd: a \" is not closed");
                }
                if (line[i] == '"') {
                    break;
                }
                // Any other backslash inside double quotes is kept, so "a\nb" keeps both the
                // backslash and the n.
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                word += line[i];
            }
        } else if (c == '\\') {
            if (i + 1 >= line.size()) {
                throw Exception("notifycmd: the line ends in a backslash");
            }
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

std::string WithoutCredentials(std::string_view address) {
    const std::size_t scheme = address.find("://");
    const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t hostEnd = address.find_first_of("/?#", hostStart);
    const std::string_view authority =
        address.substr(hostStart, hostEnd == std::string_view::npos ? std::string_view::npos
                                                                    : hostEnd - hostStart);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return std::string(address);
    }
    return std::string(address.substr(0, hostStart)) +
           std::string(address.substr(hostStart + at + 1));
}

std::string RunAlertCommand(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment, std::int32_t boundMs) {
    if (argv.empty()) {
        throw Exception("notifycmd names no command");
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // The pointers point into argv's strings, which the caller keeps alive until posix_spawnp
        // returns.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // The program's environment with the alert's entries in place of any of the same name.
    std::vector<std::string> keep;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The name keeps its '=', so VELOMARIS_SITE does not match VELOMARIS_SITEX. An entry with
        // no '=' gives npos + 1 = 0, an empty name that matches every alert entry, so that entry
        // is not kept.
        const std::string_view name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& own : environment) {
            replaced = replaced || own.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            keep.emplace_back(text);
        }
    }
    std::vector<char*> env;
    for (std::vector<std::string>* list :
         {&keep, const_cast<std::vector<std::string>*>(&environment)}) {
        for (std::string& entry : *list) {
            env.push_back(entry.data());
        }
    }
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdin is redirected; stdout and stderr are the program's own.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so a command that starts others can be ended whole; the signals
    // this program keeps for one thread of its own are the command's again.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
        sigaddset(&defaults, signal);
    }
    // A group of 0 makes the group id the child's pid, which is why kill(-pid) reaches the whole
    // group.
    posix_spawnattr_setpgroup(&attributes, 0);
    // An empty mask starts the child with no signal blocked, whatever the calling thread's mask
    // is.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        throw Exception("notifycmd: cannot run " + argv[0] + ": " + std::strerror(failed));
    }
    // A pidfd becomes readable when the process ends, so the poll waits for the end for at most
    // boundMs. A poll that times out returns 0 and leaves ended false. An interrupted poll starts
    // the full bound again.
    const FdCloser process{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};
    bool ended = false;
    if (process.fd >= 0) {
        pollfd ready{process.fd, POLLIN, 0};
        int polled;
        do {
            polled = ::poll(&ready, 1, boundMs);
        } while (polled < 0 && errno == EINTR);
        ended = polled > 0;
    }
    int status = 0;
    if (!ended) {
        ::kill(-pid, SIGKILL);
    }
    // The wait always reaps the child. After SIGKILL it returns soon.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) {
        char text[48];
        // A boundMs of 10000 gives "killed after 10.0 s".
        std::snprintf(text, sizeof text, "killed after %.1f s", boundMs / 1000.0);
        return text;
    }
    return DescribeWaitStatus(status);
}

TAlerts::TAlerts(const Clock& clock, std::int64_t failuresSoFar)
    : clock_(clock), failures_(failuresSoFar) {}

// Clearing the queue under the lock makes the worker return after the delivery under way. The
// notify wakes the worker if it is idle.
TAlerts::~TAlerts() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (!waiting_.empty()) {
            LogEvent("alerts: " + std::to_string(waiting_.size()) + " not sent, the program ends");
            waiting_.clear();
        }
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Only the first call sets failureSent_. With 3 remembered failures and notifyafter 2, it is true,
// so the next failure sends nothing and the next success sends a recovery. Later calls replace the
// settings, the site and the file but keep the counts.
void TAlerts::Configure(TAlertSettings settings, std::string gbkSite, std::string settingsFile) {
    std::lock_guard lock(mutex_);
    if (!configured_) {
        // The alert of failures counted before a restart was sent then.
        failureSent_ = failures_ >= settings.after;
        configured_ = true;
    }
    settings_ = std::move(settings);
    site_ = std::move(gbkSite);
    settingsFile_ = std::move(settingsFile);
}

void TAlerts::SetBoundMs(std::int32_t boundMs) {
    std::lock_guard lock(mutex_);
    boundMs_ = boundMs;
}

// With after = 3, the first two failures send nothing, the third sends a failure alert and the
// fourth sends nothing. A success then sends a recovery and resets the count. Other kinds of event
// are ignored.
void TAlerts::OnPublishEvent(const TPublishEvent& event) {
    std::int64_t after;
    bool uploads;
    {
        std::lock_guard lock(mutex_);
        after = settings_.after;
        uploads = settings_.uploads;
    }
    switch (event.kind) {
        case TPublishEventKind::RunFailed:
            ++failures_;
            if (!failureSent_ && failures_ >= after) {
                failureSent_ = true;
                Send(Make("failure", event));
            }
            break;
        case TPublishEventKind::RunSucceeded:
            if (failureSent_) {
                Send(Make("recovery", event));
            }
            // A success after failures that never reached the threshold just clears the count,
            // with no alert.
            failureSent_ = false;
            failures_ = 0;
            break;
        case TPublishEventKind::Uploaded:
            if (uploads) {
                Send(Make("upload", event));
            }
            break;
        default:
            break;
    }
}

TAlert TAlerts::Make(const char* kind, const TPublishEvent& event) const {
    TAlert alert;
    alert.event = kind;
    {
        std::lock_guard lock(mutex_);
        // Credentials go first, while the address is still whole, then redaction and conversion.
        alert.site = Outgoing(WithoutCredentials(site_));
        alert.settings = settingsFile_;
    }
    alert.mode = event.mode;
    // A utcMs of 0 in the event means it carries no instant, so the clock's current time is used.
    alert.utcMs = event.utcMs != 0 ? event.utcMs : clock_.UtcNowMs();
    alert.time = LocalIsoTime(clock_, alert.utcMs);
    alert.failures = event.kind == TPublishEventKind::Uploaded ? 0 : failures_;
    if (event.kind == TPublishEventKind::RunFailed) {
        alert.cause = Outgoing(event.cause);
    }
    if (event.kind == TPublishEventKind::Uploaded) {
        alert.bytes = event.bytes;
        alert.sha256 = event.sha256;
        alert.where = Outgoing(event.where);
    }
    return alert;
}

// Alerts are dropped without a log line when nothing is configured or the destructor has begun. A
// full queue of kMaxWaiting (16) drops the new alert with a log line. Each entry keeps copies of
// settings_ and boundMs_, so a later Configure does not change alerts already queued.
void TAlerts::Send(TAlert alert) {
    std::lock_guard lock(mutex_);
    if (!settings_.Enabled() || stopping_) {
        return;
    }
    if (waiting_.size() >= kMaxWaiting) {
        LogEvent("alerts: too many waiting, the " + alert.event + " alert of " + alert.time +
                 " is dropped");
        return;
    }
    waiting_.push_back({std::move(alert), settings_, boundMs_});
    if (!worker_.joinable()) {
        worker_ = std::thread([this] { Work(); });
    }
    changed_.notify_all();
}

void TAlerts::Flush() {
    std::unique_lock lock(mutex_);
    // The empty queue alone is not enough: the worker pops an alert before delivering it, so busy_
    // covers the delivery under way.
    changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
}

void TAlerts::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The worker returns only once the queue is empty and stopping_ is set.
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return;
        }
        const TWaiting next = std::move(waiting_.front());
        waiting_.pop_front();
        busy_ = true;
        // The lock is released during delivery, so Send and Configure never wait for the network
        // or the command.
        lock.unlock();
        Deliver(next.alert, next.settings, next.boundMs);
        lock.lock();
        busy_ = false;
        // This wakes Flush and the destructor's join path once busy_ is false.
        changed_.notify_all();
    }
}

// The webhook and the command are tried independently: a failure of one is logged and does not
// stop the other. Neither is retried.
void TAlerts::Deliver(const TAlert& alert, const TAlertSettings& settings, std::int32_t boundMs) {
    const std::string what = alert.event + " alert";
    if (!settings.url.empty()) {
        try {
            // The TLS handler is always attached; the address's scheme decides whether it is used.
            TIdSSLIOHandlerSocketOpenSSL tls;
            TIdHTTP http;
            http.SetIOHandler(&tls);
            http.SetReadTimeout(boundMs);
            http.OperationTimeout = boundMs;
            TMemoryStream body(AlertJson(alert));
            TMemoryStream answer;
            http.PostFromStream(settings.url, body, "application/json", answer);
            http.CloseConnection();
            LogEvent(what + " sent to notifyurl");
        } catch (const std::exception& e) {
            LogEvent(what + " not sent to notifyurl, dropped: " + DescribeFailure(e));
        }
    }
    if (!settings.command.empty()) {
        try {
            // The command line is converted from GBK before splitting, so an unclosed quote raises
            // here and is logged as a dropped alert.
            const std::vector<std::string> argv = SplitCommandLine(GbkToUtf8(settings.command));
            const std::string ended = RunAlertCommand(argv, AlertEnvironment(alert), boundMs);
            LogEvent(what + ": notifycmd " + ended);
        } catch (const std::exception& e) {
            LogEvent(what + " not given to notifycmd, dropped: " + DescribeFailure(e));
        }
    }
}

}  // namespace velomaris
