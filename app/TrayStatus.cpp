/*
 * Turns publish events into the tray icon's status text: the last result and the next scheduled
 * check or run, joined by " · ". Events update mode_, last_ and next_, and every kind except
 * ModeChanged and SiteChecked then rewrites the text through Show. uploadedThisRun_ ties an
 * Uploaded event to the RunSucceeded that closes the same run, so the "unchanged" text cannot
 * replace the upload's text.
 */
#include "app/TrayStatus.h"

#include "app/MainWindowTexts.h"

namespace velomaris {

namespace {

// Keeps only the last two digits: 7 gives "07" and 123 gives "23".
std::string TwoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

}  // namespace

std::string TTrayStatus::LocalClock(std::int64_t utcMs) const {
    const TDateTimeParts parts = LocalPartsAt(clock_, utcMs);
    return TwoDigits(parts.hour) + ":" + TwoDigits(parts.minute);
}

void TTrayStatus::OnPublishEvent(const TPublishEvent& event) {
    switch (event.kind) {
        case TPublishEventKind::ModeChanged:
            mode_ = event.mode;
            return;
        case TPublishEventKind::Uploaded:
            last_ = "上次上传 " + LocalClock(event.utcMs) + " 成功";
            uploadedThisRun_ = true;
            break;
        case TPublishEventKind::RunSucceeded:
            // A run with no upload says the page did not change. The flag is cleared either way
            // for the next run.
            if (!uploadedThisRun_) {
                last_ = "上次检查 " + LocalClock(event.utcMs) + " 网页未变化";
            }
            uploadedThisRun_ = false;
            break;
        case TPublishEventKind::RunFailed:
            last_ = "上次运行 " + LocalClock(event.utcMs) + " 失败";
            uploadedThisRun_ = false;
            // Nobody sees a box behind a hidden window: the desktop's notification says it too.
            if (!window_.Visible()) {
                icon_.Notify(
                    {kMainCaption, "网站转换失败：" + event.cause, TMessageBoxIcon::mbError});
            }
            break;
        case TPublishEventKind::Scheduled:
            // A next run time of 0 clears the next part, so only last_ is shown.
            next_ = event.nextRunUtcMs == 0 ? std::string()
                                            : (mode_ == "timed" ? "下次运行 " : "下次检查 ") +
                                                  LocalClock(event.nextRunUtcMs);
            break;
        case TPublishEventKind::SiteChecked:
            return;
    }
    Show();
}

void TTrayStatus::Show() {
    std::string status = last_;
    if (!next_.empty()) {
        status += (status.empty() ? "" : " · ") + next_;
    }
    icon_.SetStatusText(status);
}

}  // namespace velomaris
