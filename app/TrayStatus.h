// What the tray icon tells about a program running hidden: its tooltip keeps "双击显示主界面"
// first and adds the last result and the next check or run; a run that fails while the main
// window is hidden also shows a desktop notification, besides the failure box.
#pragma once

#include <string>

#include "publish/PublishEvents.h"

namespace velomaris {

class TForm1;

class TTrayStatus : public TPublishListener {
public:
    explicit TTrayStatus(TForm1& form) : form_(form) {}
    void OnPublishEvent(const TPublishEvent& event) override;

private:
    // "HH:MM" of a UTC time in local time.
    std::string LocalClock(std::int64_t utcMs) const;
    void Show();

    TForm1& form_;
    std::string mode_ = "none";
    std::string last_;
    std::string next_;
    bool uploadedThisRun_ = false;
};

}  // namespace velomaris
