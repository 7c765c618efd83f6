// The state in words: the report of velomaris-headless --status (plain or JSON, with its exit
// status) and the one line the service manager shows (systemctl status), kept up to date by a
// listener of the pipeline's events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Clock.h"
#include "publish/PublishEvents.h"
#include "publish/PublishState.h"

namespace velomaris {

// Exit statuses of --status: the last run worked (or none ran yet), it failed.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailed = 1;

// The local clock of an instant, "08:05:02" (LocalIsoTime in platform/Clock.h gives it whole).
std::string LocalClockTime(const Clock& clock, std::int64_t utcMs);

int StatusExitCode(const TPublishState& state);
// Several lines of plain words (UTF-8), each ending in a line break.
std::string DescribeStatus(const TPublishState& state, const std::string& settingsFile,
                           const Clock& clock);
// The same as one JSON object (see the README, "Status").
std::string StatusJson(const TPublishState& state, const std::string& settingsFile,
                       const Clock& clock);
// One short line: "last upload 08:05:02, next check 08:06:02".
std::string StatusLine(const TPublishState& state, const Clock& clock);

// Keeps a state of its own up to date with the events and hands the status line to the sink
// after each of them (the service manager's STATUS=).
class TStatusLine : public TPublishListener {
public:
    TStatusLine(const Clock& clock, TPublishState initial,
                std::function<void(const std::string& line)> sink);
    void OnPublishEvent(const TPublishEvent& event) override;
    const TPublishState& State() const { return state_; }

private:
    const Clock& clock_;
    TPublishState state_;
    std::function<void(const std::string&)> sink_;
};

}  // namespace velomaris
