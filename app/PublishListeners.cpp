/*
 * Owns the program log (when none was open yet), the publish state file and the alerts, and ties
 * the last two to the window's publish events. Open creates the state file first, because both the
 * publisher's record and the alerts' starting failure count come from it. ConfigureAlerts does
 * nothing until Open has run. The destructor unsubscribes both and drops the alerts before it
 * writes the end line and closes the log.
 */
#include "app/PublishListeners.h"

#include "app/MainWindowTexts.h"
#include "platform/DataDirectory.h"
#include "platform/Log.h"
#include "platform/OsPath.h"
#include "settings/ProfileFile.h"
#include "windows/SetFileSections.h"

namespace velomaris {

TPublishListeners::TPublishListeners(TPublishEvents& events, const Clock& clock)
    : events_(events), clock_(clock) {}

TPublishListeners::~TPublishListeners() {
    if (stateFile_) {
        events_.Unsubscribe(*stateFile_);
    }
    if (alerts_) {
        events_.Unsubscribe(*alerts_);
        alerts_.reset();  // a delivery under way ends (within its bound) while the log is open
    }
    if (openedLog_) {
        LogEvent("Velomaris ends");
        ProgramLog().OpenFile(std::string());
        ProgramLog().SetClock(nullptr);
    }
}

void TPublishListeners::Open(const std::string& dataDirectory, const std::string& settingsPath,
                             TPagePublisher& publisher) {
    // A log that is already open is left as it is, and openedLog_ stays false, so the destructor
    // leaves that log open too.
    if (!ProgramLog().HasFile()) {
        ProgramLog().OpenFile(OsPath(dataDirectory + kLogFileName));
        ProgramLog().SetClock(&clock_);
        openedLog_ = true;
    }
    stateFile_ = std::make_unique<TPublishStateFile>(dataDirectory + kStateFileName);
    events_.Subscribe(*stateFile_);
    // The publisher gets a record only when the state file already existed.
    publisher.SetRecord(stateFile_->Existed() ? &stateFile_->State() : nullptr);
    alerts_ = std::make_unique<TAlerts>(clock_, stateFile_->State().consecutiveFailures);
    events_.Subscribe(*alerts_);
    ProgramLog().WriteUtf8("Velomaris starts, settings file " + DisplayPath(settingsPath) + " (" +
                           DescribeProgramPlaces() + ")");
}

void TPublishListeners::ConfigureAlerts(const std::string& settingsPath,
                                        const std::string& gbkSite) {
    if (alerts_) {
        alerts_->Configure(ReadAlertSettings(TProfileFile(settingsPath), kSectionNotify), gbkSite,
                           DisplayPath(settingsPath));
    }
}

}  // namespace velomaris
