// Alerts: telling the owner when runs fail and when they work again, and, if asked, of every
// upload. They go to a webhook (an HTTP(S) POST of a small JSON document) and/or a command run
// without a shell (the event in environment variables). Both are optional; with neither set
// nothing is sent and nothing else changes.
//
// The listener decides on the loop thread and hands the alert to a thread of its own, so a
// run never waits for an alert: each delivery has its own bound, is logged when it fails and
// is then dropped; nothing is ever sent again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "publish/PublishEvents.h"

namespace velomaris {

class TProfileFile;

// The keys of the alerts' section of the settings file. Texts are GBK as read.
struct TAlertSettings {
    std::string url;         // notifyurl: the webhook (http:// or https://)
    std::string command;     // notifycmd: the command line
    bool uploads = false;    // notifyupload=1: an alert for every upload too
    std::int64_t after = 1;  // notifyafter: the failed runs in a row that make a failure alert

    bool Enabled() const { return !url.empty() || !command.empty(); }
};

// Reads the section (its name as the settings file carries it); a notifyafter below 1 counts
// as 1.
TAlertSettings ReadAlertSettings(const TProfileFile& profile, std::string_view section);

// One alert, every text in UTF-8.
struct TAlert {
    std::string event;     // "failure", "recovery" or "upload"
    std::string site;      // the page's address (webmain), without any user name or password
    std::string settings;  // the settings file
    std::string mode;      // "single", "differential" or "timed"
    std::int64_t utcMs = 0;
    std::string time;           // the same instant, local time in ISO 8601 with the UTC offset
    std::int64_t failures = 0;  // failed runs in a row (0 for an upload)
    std::string cause;          // failure: why the last run failed, as the log says it
    std::int64_t bytes = 0;     // upload: the page's size,
    std::string sha256;         // its SHA-256 (lower-case hex),
    std::string where;          // and the server and remote path it went to
};

// The webhook's body: a JSON object with the fields above (see the README, "Alerts").
std::string AlertJson(const TAlert& alert);
// The environment entries ("VELOMARIS_EVENT=failure", ...) the command gets on top of the
// program's own environment.
std::vector<std::string> AlertEnvironment(const TAlert& alert);

// Splits a command line into words as a shell would without expanding anything: blanks
// separate words; '...' keeps everything literally; "..." keeps everything but \" \\ \$ \`;
// a backslash outside quotes keeps the next character. An unclosed quote or a trailing
// backslash raises Exception.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The address without "user:password@" (a page address may carry the site's credentials).
std::string WithoutCredentials(std::string_view address);

// Runs argv[0] (searched in PATH) with the extra environment entries, stdin from /dev/null,
// in a process group of its own; waits at most boundMs, then kills the group. Returns how
// it ended in a few words ("exit status 0", "killed after 10 s", ...); raises Exception when
// it cannot be started.
std::string RunAlertCommand(const std::vector<std::string>& argv,
                            const std::vector<std::string>& environment, std::int32_t boundMs);

class TAlerts : public TPublishListener {
public:
    // Each delivery (the POST, the command) must end within this.
    static constexpr std::int32_t kBoundMs = 10000;
    // Alerts waiting for the delivery thread beyond this are dropped (and logged).
    static constexpr std::size_t kMaxWaiting = 16;

    // failuresSoFar: the failed runs in a row the state file remembers, so that an alert sent
    // before a restart is followed by its recovery after it.
    TAlerts(const Clock& clock, std::int64_t failuresSoFar);
    // Waits for the delivery under way (at most its bound); alerts still waiting are dropped.
    ~TAlerts() override;
    TAlerts(const TAlerts&) = delete;
    TAlerts& operator=(const TAlerts&) = delete;

    // The settings (read anew with the others), the site (GBK) and the settings file (UTF-8).
    // Texts that leave in an alert are redacted as the log's lines are (the FTP password).
    void Configure(TAlertSettings settings, std::string gbkSite, std::string settingsFile);
    void SetBoundMs(std::int32_t boundMs);

    void OnPublishEvent(const TPublishEvent& event) override;

    // Waits until every alert handed over so far has been delivered or dropped.
    void Flush();

private:
    TAlert Make(const char* kind, const TPublishEvent& event) const;
    void Send(TAlert alert);
    void Deliver(const TAlert& alert, const TAlertSettings& settings, std::int32_t boundMs);
    void Work();

    const Clock& clock_;
    std::int64_t failures_ = 0;
    bool failureSent_ = false;
    bool configured_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    TAlertSettings settings_;
    std::string site_;
    std::string settingsFile_;
    std::int32_t boundMs_ = kBoundMs;
    // Each alert with the settings and bound of the moment it was made.
    struct TWaiting {
        TAlert alert;
        TAlertSettings settings;
        std::int32_t boundMs;
    };
    std::deque<TWaiting> waiting_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace velomaris
