// The site check, and the polls of the single-page conversion that wait for it.
#include <utility>

#include "app/Unit1.h"
#include "app/WorkflowMessages.h"
#include "platform/Log.h"
#include "platform/ui/Application.h"

namespace velomaris {

// A page with frames completes once per frame and once as a whole; every run reads the current
// top-level document, so the last one decides.
void TForm1::WebBrowser1DocumentComplete() {
    Button11.Click();
}

void TForm1::Button11Click() {
    bool open = false;
    try {
        Memo7.SetText(WebBrowser1.DocumentHtml());
        // Only the browser's own error pages, byte for byte, count as failure.
        open = Memo7.Text() != Memo5.Text() && Memo7.Text() != Memo6.Text();
        LogEvent("site check: " + webmain +
                 (open ? " is open" : " shows the browser's error page"));
    } catch (const EWebBrowserError&) {
        // The browser holds no HTML document (a download, an image): the site did not answer
        // with a home page, which is what the failure text says.
        LogEvent("site check: " + webmain + " shows no HTML document");
    }
    Label7.SetCaption(open ? kSiteOpenSucceeded : kSiteOpenFailed);
    Events.Emit({.kind = TPublishEventKind::SiteChecked,
                 .utcMs = Application().GetClock().UtcNowMs(),
                 .ok = open});
}

void TForm1::Timer5Timer() {
    Timer5.SetEnabled(false);
    // Polling starts before the navigation, so a navigation the browser refuses still ends in
    // the give-up that re-enables the buttons.
    Timer6.SetEnabled(true);
    singleCycle_.SiteOpened();
    Button4.Click();
}

void TForm1::Timer6Timer() {
    singleCycle_.PollCheck();
}

void TForm1::Button13Click() {
    singleCycle_.Convert();
}

void TForm1::Button14Click() {
    singleCycle_.Upload();
}

}  // namespace velomaris
