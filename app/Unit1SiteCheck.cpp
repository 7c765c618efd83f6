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
    const auto checked = [this](bool ok) {
        TPublishEvent event;
        event.kind = TPublishEventKind::SiteChecked;
        event.utcMs = Application().GetClock().UtcNowMs();
        event.ok = ok;
        Events.Emit(event);
    };
    std::string html;
    try {
        html = WebBrowser1.DocumentHtml();
    } catch (const EWebBrowserError&) {
        // The browser holds no HTML document (a download, an image): the site did not answer
        // with a home page, which is what the failure text says.
        Label7.SetCaption(kSiteOpenFailed);
        LogEvent("site check: " + webmain + " shows no HTML document");
        checked(false);
        return;
    }
    Memo7.SetText(std::move(html));
    const std::string& shown = Memo7.Text();
    // Only the browser's own error pages, byte for byte, count as failure.
    if (shown == Memo5.Text() || shown == Memo6.Text()) {
        Label7.SetCaption(kSiteOpenFailed);
        LogEvent("site check: " + webmain + " shows the browser's error page");
        checked(false);
    } else {
        Label7.SetCaption(kSiteOpenSucceeded);
        LogEvent("site check: " + webmain + " is open");
        checked(true);
    }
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
    Timer6.SetEnabled(false);
    const bool succeeded = Label7.Caption() == kSiteOpenSucceeded;
    // Past the usual end (checkwait), a page that has finished loading is converted.
    if (SingleCheckCount > 3 && !(succeeded && singleCycle_.WaitingLonger())) {
        if (singleCycle_.WaitLonger(singleCycle_.StillLoading(), Timer6.Interval())) {
            Timer6.SetEnabled(true);
            return;
        }
        LogEvent("single conversion: " + webmain + " did not open, giving up");
        failures_.Show(TFailureReport::TKind::ErrorBox, kSiteGaveUp);
        SingleCheckCount = 0;
        EnableBarButtons();
        EndSingleConversion(false);
        return;
    }
    if (succeeded) {
        Button13.Click();
        SingleCheckCount = 0;
    } else {
        singleCycle_.StillLoading();
        Timer6.SetEnabled(true);
    }
    ++SingleCheckCount;
}

void TForm1::Button13Click() {
    singleCycle_.Convert();
}

void TForm1::Button14Click() {
    singleCycle_.Upload();
}

void TForm1::EnableBarButtons() {
    Button1.SetEnabled(true);
    Button6.SetEnabled(true);
    Button7.SetEnabled(true);
    Button4.SetEnabled(true);
}

void TForm1::EndSingleConversion(bool uploaded) {
    LogEvent(uploaded ? "single conversion done" : "single conversion failed");
    if (OnSingleConversionEnd) {
        OnSingleConversionEnd(uploaded);
    }
}

}  // namespace velomaris
