// What keeps a record of the main window's conversions from its first showing on: the program
// log beside the settings file (unless a log is already set up), velomaris.state and the
// alerts of the notify section. They listen to the window's publish events until the window
// goes; the log is closed last, so what the alerts still have to say reaches it.
#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "publish/Alerts.h"
#include "publish/PagePublisher.h"
#include "publish/PublishEvents.h"
#include "publish/PublishState.h"

namespace velomaris {

class TPublishListeners {
public:
    TPublishListeners(TPublishEvents& events, const Clock& clock);
    // Unsubscribes, and ends the log it opened with "Velomaris ends".
    ~TPublishListeners();
    TPublishListeners(const TPublishListeners&) = delete;
    TPublishListeners& operator=(const TPublishListeners&) = delete;

    // The first showing: opens the log and the state file in dataDirectory (GBK) and starts
    // listening. What was last published survives a restart, so the publisher compares with
    // the state file's record: a version whose upload failed is sent again.
    void Open(const std::string& dataDirectory, const std::string& settingsPath,
              TPagePublisher& publisher);
    // Reads the notify section of the settings file again; nothing before Open.
    void ConfigureAlerts(const std::string& settingsPath, const std::string& gbkSite);

private:
    TPublishEvents& events_;
    const Clock& clock_;
    bool openedLog_ = false;
    std::unique_ptr<TPublishStateFile> stateFile_;
    std::unique_ptr<TAlerts> alerts_;
};

}  // namespace velomaris
