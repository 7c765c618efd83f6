// What the tray icon tells about a program running hidden: its tooltip keeps "双击显示主界面"
// first and adds the last result and the next check or run; a run that fails while the main
// window is hidden also shows a desktop notification, besides the failure box.
#pragma once

#include <string>

#include "platform/Clock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "publish/PublishEvents.h"

namespace velomaris {

class TTrayStatus : public TPublishListener {
public:
    // window: whose hiding calls for a notification; icon: the window's tray icon.
    TTrayStatus(const TForm& window, TTrayIcon& icon, const Clock& clock)
        : window_(window), icon_(icon), clock_(clock) {}
    void OnPublishEvent(const TPublishEvent& event) override;

private:
    // "HH:MM" of a UTC time in local time.
    std::string LocalClock(std::int64_t utcMs) const;
    void Show();

    const TForm& window_;
    TTrayIcon& icon_;
    const Clock& clock_;
    std::string mode_ = "none";
    std::string last_;
    std::string next_;
    bool uploadedThisRun_ = false;
};

}  // namespace velomaris
