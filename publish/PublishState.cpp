#include "publish/PublishState.h"

#include <sstream>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/LossyText.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace velomaris {

namespace {

// One line per value: line breaks inside a text become blanks.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

std::int64_t ToInt64(const std::string& text) {
    return TryParseDecimalInt64(text).value_or(0);
}

}  // namespace

TPublishState ReadPublishState(const std::string& gbkPath) {
    TPublishState state;
    if (!FileExists(gbkPath)) {
        return state;
    }
    std::istringstream lines(ReadWholeFile(gbkPath));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "mode") {
            state.mode = value;
        } else if (key == "last_check_utc_ms") {
            state.lastCheckUtcMs = ToInt64(value);
        } else if (key == "last_check_ok") {
            state.lastCheckOk = value == "1";
        } else if (key == "last_upload_utc_ms") {
            state.lastUploadUtcMs = ToInt64(value);
        } else if (key == "last_upload_bytes") {
            state.lastUploadBytes = ToInt64(value);
        } else if (key == "last_upload_sha256") {
            state.lastUploadSha256 = value;
        } else if (key == "last_upload_where") {
            state.lastUploadWhere = value;
        } else if (key == "last_failure_utc_ms") {
            state.lastFailureUtcMs = ToInt64(value);
        } else if (key == "last_failure_cause") {
            state.lastFailureCause = value;
        } else if (key == "consecutive_failures") {
            state.consecutiveFailures = ToInt64(value);
        } else if (key == "last_run") {
            state.lastRun = value;
        } else if (key == "last_run_utc_ms") {
            state.lastRunUtcMs = ToInt64(value);
        } else if (key == "next_run_utc_ms") {
            state.nextRunUtcMs = ToInt64(value);
        }
    }
    return state;
}

void WritePublishState(const std::string& gbkPath, const TPublishState& state) {
    std::string text =
        "# Velomaris state: written by the program after every event; do not edit.\n";
    auto put = [&text](const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += OneLine(value);
        text += '\n';
    };
    put("mode", state.mode);
    put("last_check_utc_ms", std::to_string(state.lastCheckUtcMs));
    put("last_check_ok", state.lastCheckOk ? "1" : "0");
    put("last_upload_utc_ms", std::to_string(state.lastUploadUtcMs));
    put("last_upload_bytes", std::to_string(state.lastUploadBytes));
    put("last_upload_sha256", state.lastUploadSha256);
    put("last_upload_where", state.lastUploadWhere);
    put("last_failure_utc_ms", std::to_string(state.lastFailureUtcMs));
    put("last_failure_cause", state.lastFailureCause);
    put("consecutive_failures", std::to_string(state.consecutiveFailures));
    put("last_run", state.lastRun);
    put("last_run_utc_ms", std::to_string(state.lastRunUtcMs));
    put("next_run_utc_ms", std::to_string(state.nextRunUtcMs));
    TReplacingFileStream file(gbkPath, 0644, TReplacement::Durable);
    file.WriteString(text);
    file.Commit();
}

void ApplyPublishEvent(TPublishState& state, const TPublishEvent& event) {
    switch (event.kind) {
        case TPublishEventKind::ModeChanged:
            state.mode = event.mode;
            break;
        case TPublishEventKind::SiteChecked:
            state.lastCheckUtcMs = event.utcMs;
            state.lastCheckOk = event.ok;
            break;
        case TPublishEventKind::Uploaded:
            state.lastUploadUtcMs = event.utcMs;
            state.lastUploadBytes = event.bytes;
            state.lastUploadSha256 = event.sha256;
            state.lastUploadWhere = OneLine(GbkToUtf8Lossy(event.where));
            break;
        case TPublishEventKind::RunSucceeded:
            state.lastRun = "ok";
            state.lastRunUtcMs = event.utcMs;
            state.consecutiveFailures = 0;
            break;
        case TPublishEventKind::RunFailed:
            state.lastRun = "failed";
            state.lastRunUtcMs = event.utcMs;
            state.lastFailureUtcMs = event.utcMs;
            state.lastFailureCause = OneLine(GbkToUtf8Lossy(event.cause));
            ++state.consecutiveFailures;
            break;
        case TPublishEventKind::Scheduled:
            state.nextRunUtcMs = event.nextRunUtcMs;
            break;
    }
}

TPublishStateFile::TPublishStateFile(std::string gbkPath) : path_(std::move(gbkPath)) {
    existed_ = FileExists(path_);
    try {
        state_ = ReadPublishState(path_);
    } catch (const std::exception& e) {
        LogEvent("the state file cannot be read, starting afresh: " + DescribeFailure(e));
    }
}

void TPublishStateFile::OnPublishEvent(const TPublishEvent& event) {
    ApplyPublishEvent(state_, event);
    try {
        WritePublishState(path_, state_);
        failureLogged_ = false;
    } catch (const std::exception& e) {
        // The state is only a record: a run goes on without it.
        if (!failureLogged_) {
            LogEvent("the state file cannot be written: " + DescribeFailure(e));
            failureLogged_ = true;
        }
    }
}

}  // namespace velomaris
