// velomaris.state, beside the settings file: what the program last did, for the program itself
// after a restart (is the page on disk the one the server has?) and for people and monitors
// (velomaris-headless --status). One "key=value" line per field, UTF-8, written whole or not at
// all after every event:
//
//   mode=differential               the mode on: differential, timed, single or none
//   last_check_utc_ms=...           the last site check (0: none yet) ...
//   last_check_ok=1                 ... and whether the site answered with a page
//   last_upload_utc_ms=...          the last successful upload (0: none yet) ...
//   last_upload_bytes=...           ... its size,
//   last_upload_sha256=...          ... the SHA-256 of the page (lower-case hex),
//   last_upload_where=...           ... and where it went (server, directory, name)
//   last_failure_utc_ms=...         the last run that gave up (0: none yet) ...
//   last_failure_cause=...          ... and why, as the log says it
//   consecutive_failures=0          runs given up in a row since the last that worked
//   last_run=ok                     how the last run ended: ok, failed, or empty before any
//   last_run_utc_ms=...
//   next_run_utc_ms=...             when the next check or run is due (0: none planned)
//
// Lines starting with "#" and unknown keys are skipped, so later versions may add fields.
#pragma once

#include <cstdint>
#include <string>

#include "publish/PublishEvents.h"

namespace velomaris {

inline constexpr char kStateFileName[] = "velomaris.state";

struct TPublishState {
    std::string mode = "none";
    std::int64_t lastCheckUtcMs = 0;
    bool lastCheckOk = false;
    std::int64_t lastUploadUtcMs = 0;
    std::int64_t lastUploadBytes = 0;
    std::string lastUploadSha256;
    std::string lastUploadWhere;  // UTF-8
    std::int64_t lastFailureUtcMs = 0;
    std::string lastFailureCause;  // UTF-8
    std::int64_t consecutiveFailures = 0;
    std::string lastRun;  // "ok", "failed", or empty
    std::int64_t lastRunUtcMs = 0;
    std::int64_t nextRunUtcMs = 0;

    bool operator==(const TPublishState&) const = default;
};

// The state in the file (GBK path); a file that does not exist gives the state of a program that
// has done nothing yet. A file that exists but cannot be read raises EFOpenError or EReadError.
TPublishState ReadPublishState(const std::string& gbkPath);
// Replaces the file with the state, whole or not at all (EFCreateError).
void WritePublishState(const std::string& gbkPath, const TPublishState& state);
// The state after an event (texts of the event are GBK; the state keeps UTF-8).
void ApplyPublishEvent(TPublishState& state, const TPublishEvent& event);

// Keeps the state file up to date with every event. A file that cannot be written is logged,
// once until a write works again, and never stops a run.
class TPublishStateFile : public TPublishListener {
public:
    // Reads the file as it stands (an unreadable one counts as empty, and is logged).
    explicit TPublishStateFile(std::string gbkPath);

    const TPublishState& State() const { return state_; }
    // Whether the file was there when the program started: a page file from before any state
    // file was kept counts as published, as it did before.
    bool Existed() const { return existed_; }
    const std::string& Path() const { return path_; }
    void OnPublishEvent(const TPublishEvent& event) override;

private:
    std::string path_;
    TPublishState state_;
    bool existed_ = false;
    bool failureLogged_ = false;
};

}  // namespace velomaris
