/*
 * Turns a TPublishState into words for people and monitors: a multi-line report, a JSON object and
 * an exit status for the status command, and one short line. Times are kept as UTC milliseconds,
 * with 0 meaning none yet, and are shown in local time through the clock. TStatusLine keeps its
 * own copy of the state. It folds each event into that copy with ApplyPublishEvent and hands the
 * new line to its sink, so it needs no state file.
 */
#include "publish/PublishStatus.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

namespace velomaris {

namespace {

// "2026-12-13 08:05:02", the way people read a time.
std::string LocalReadable(const Clock& clock, std::int64_t utcMs) {
    const TDateTimeParts local = LocalPartsAt(clock, utcMs);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second);
    return text;
}

// In differential mode the due time is a site check; in the other modes it is a run, so the
// wording follows the mode.
const char* NextWord(const TPublishState& state) {
    return state.mode == "differential" ? "next check" : "next run";
}

// A zero instant means "none yet", which JSON shows as null rather than as a time at the epoch.
nlohmann::ordered_json TimeOrNull(const Clock& clock, std::int64_t utcMs) {
    return utcMs != 0 ? nlohmann::ordered_json(LocalIsoTime(clock, utcMs))
                      : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string LocalClockTime(const Clock& clock, std::int64_t utcMs) {
    const TDateTimeParts local = LocalPartsAt(clock, utcMs);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.hour, local.minute, local.second);
    return text;
}

int StatusExitCode(const TPublishState& state) {
    // An empty lastRun (nothing has run yet) counts as OK just like "ok"; only "failed" gives
    // kStatusFailed.
    return state.lastRun == "failed" ? kStatusFailed : kStatusOk;
}

std::string DescribeStatus(const TPublishState& state, const std::string& settingsFile,
                           const Clock& clock) {
    std::string text = "settings: " + settingsFile + "\n";
    // A bare "none" would read oddly after "mode:", so it is shown as "none on".
    text += "mode: " + (state.mode == "none" ? std::string("none on") : state.mode) + "\n";
    if (state.lastRun.empty()) {
        text += "last run: none yet\n";
    } else {
        text += "last run: " + std::string(state.lastRun == "ok" ? "worked" : "failed") + ", " +
                LocalReadable(clock, state.lastRunUtcMs) + "\n";
    }
    if (state.consecutiveFailures > 0) {
        text += "failed runs in a row: " + std::to_string(state.consecutiveFailures) + "\n";
    }
    if (state.lastFailureUtcMs != 0) {
        text += "last failure: " + LocalReadable(clock, state.lastFailureUtcMs) + ", " +
                state.lastFailureCause + "\n";
    }
    if (state.lastCheckUtcMs != 0) {
        text += "last site check: " + LocalReadable(clock, state.lastCheckUtcMs) +
                (state.lastCheckOk ? ", the site answered" : ", the site did not answer") + "\n";
    }
    // Unlike the other optional lines, the upload line always appears, and says "none yet" while
    // lastUploadUtcMs is 0.
    if (state.lastUploadUtcMs != 0) {
        text += "last upload: " + LocalReadable(clock, state.lastUploadUtcMs) + ", " +
                std::to_string(state.lastUploadBytes) + " bytes to " + state.lastUploadWhere +
                " (SHA-256 " + state.lastUploadSha256 + ")\n";
    } else {
        text += "last upload: none yet\n";
    }
    if (state.nextRunUtcMs != 0) {
        text +=
            std::string(NextWord(state)) + ": " + LocalReadable(clock, state.nextRunUtcMs) + "\n";
    }
    return text;
}

std::string StatusJson(const TPublishState& state, const std::string& settingsFile,
                       const Clock& clock) {
    nlohmann::ordered_json json;
    json["settings"] = settingsFile;
    json["status"] = StatusExitCode(state);
    json["mode"] = state.mode;
    json["last_run"] = state.lastRun.empty() ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json(state.lastRun);
    json["last_run_time"] = TimeOrNull(clock, state.lastRunUtcMs);
    json["consecutive_failures"] = state.consecutiveFailures;
    json["last_check_time"] = TimeOrNull(clock, state.lastCheckUtcMs);
    // lastCheckOk defaults to false, so before any check it would read as a failed check; null
    // keeps "never checked" apart from "the site did not answer".
    json["last_check_ok"] = state.lastCheckUtcMs != 0 ? nlohmann::ordered_json(state.lastCheckOk)
                                                      : nlohmann::ordered_json(nullptr);
    json["last_upload_time"] = TimeOrNull(clock, state.lastUploadUtcMs);
    json["last_upload_bytes"] = state.lastUploadBytes;
    json["last_upload_sha256"] = state.lastUploadSha256;
    json["last_upload_where"] = state.lastUploadWhere;
    json["last_failure_time"] = TimeOrNull(clock, state.lastFailureUtcMs);
    json["last_failure_cause"] = state.lastFailureCause;
    json["next_run_time"] = TimeOrNull(clock, state.nextRunUtcMs);
    // Indents by two spaces and keeps non-ASCII text as UTF-8. Bytes that are not valid UTF-8
    // become U+FFFD instead of making dump throw.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string StatusLine(const TPublishState& state, const Clock& clock) {
    std::string line;
    // Each part after the first is preceded by ", ", in a fixed order: failed run, last upload,
    // then next. For example: "last run failed 08:04:00 (3 in a row), last upload 07:50:12, next
    // run 08:09:00".
    auto add = [&line](const std::string& part) { line += (line.empty() ? "" : ", ") + part; };
    if (state.lastRun == "failed") {
        add("last run failed " + LocalClockTime(clock, state.lastRunUtcMs) + " (" +
            std::to_string(state.consecutiveFailures) + " in a row)");
    }
    if (state.lastUploadUtcMs != 0) {
        add("last upload " + LocalClockTime(clock, state.lastUploadUtcMs));
    }
    if (state.nextRunUtcMs != 0) {
        add(std::string(NextWord(state)) + " " + LocalClockTime(clock, state.nextRunUtcMs));
    }
    // With no failure, upload or plan to show, the line still says something: whether any mode is
    // on.
    if (line.empty()) {
        line = state.mode == "none" ? "no update mode on" : "waiting";
    }
    return line;
}

TStatusLine::TStatusLine(const Clock& clock, TPublishState initial,
                         std::function<void(const std::string&)> sink)
    : clock_(clock), state_(std::move(initial)), sink_(std::move(sink)) {}

void TStatusLine::OnPublishEvent(const TPublishEvent& event) {
    // The state is updated before the line is built, so the line already reflects this event. With
    // an empty sink the state is still kept for State().
    ApplyPublishEvent(state_, event);
    if (sink_) {
        sink_(StatusLine(state_, clock_));
    }
}

}  // namespace velomaris
