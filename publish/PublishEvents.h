// What the publishing pipeline and the conversion chains tell whoever listens: the state file,
// the alerts, the tray icon's tooltip and the service manager's status line all hear the same
// events, so none of them needs a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velomaris {

enum class TPublishEventKind {
    ModeChanged,   // mode: the mode now on ("differential", "timed", or "none")
    SiteChecked,   // ok: whether the site answered with a page
    Uploaded,      // bytes, sha256, where: a page reached the server
    RunSucceeded,  // a run ended well (uploaded, or nothing to upload)
    RunFailed,     // a run gave up; cause: why, as the log has it
    Scheduled,     // nextRunUtcMs: when the next check or run is due (0: none)
};

struct TPublishEvent {
    TPublishEventKind kind = TPublishEventKind::RunSucceeded;
    std::int64_t utcMs = 0;
    // The mode the event belongs to: "single", "differential", "timed" (or "none").
    std::string mode{};
    bool ok = true;
    std::string cause{};
    std::int64_t bytes = 0;
    std::string sha256{};  // lower-case hex
    std::string where{};   // the server and remote path the page went to
    std::int64_t nextRunUtcMs = 0;
};

class TPublishListener {
public:
    virtual ~TPublishListener() = default;
    // Must not throw, and must not block for long: it runs inside a conversion's step.
    virtual void OnPublishEvent(const TPublishEvent& event) = 0;
};

// The listeners of one program; events go to each in the order they subscribed.
class TPublishEvents {
public:
    void Subscribe(TPublishListener& listener);
    void Unsubscribe(TPublishListener& listener);
    void Emit(const TPublishEvent& event) const;

private:
    std::vector<TPublishListener*> listeners_;
};

}  // namespace velomaris
