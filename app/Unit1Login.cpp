// FTP login and the switches of the two update modes.
#include "app/Unit1.h"
#include "app/WorkflowMessages.h"
#include "platform/Log.h"
#include "platform/ui/Application.h"
#include "publish/PageAddresses.h"

namespace velomaris {

bool TForm1::LogIn() {
    SyncPublisher(*this);
    try {
        Publisher.LogIn();
    } catch (const std::exception&) {
        // Logged by the pipeline; the user is told below.
        LoginFailed();
        return false;
    }
    return true;
}

// After a failed login no connection is open: the modes stop acting (their flags go off) and
// the conversion buttons wait for a login that works. The mode buttons keep their captions.
void TForm1::LoginFailed() {
    EnableBarButtons(false, false);
    Edit5.SetText("0");
    Edit6.SetText("0");
    if (Failures.ProgramEnding()) {
        LogEvent("failure not shown, the program is ending: " + std::string(kLoginFailedText));
        return;
    }
    Application().MessageBox(kLoginFailedText, kTitleNotice, TMessageBoxIcon::mbError);
}

void TForm1::Button2Click() {
    if (!LogIn()) {
        return;
    }
    EnableBarButtons(true, false);
    Application().MessageBox(kLoginSucceeded, kTitleNotice, TMessageBoxIcon::mbWarning);
}

void TForm1::sBitBtn1Click() {
    if (LogIn()) {
        Timer8.SetEnabled(true);
    }
}

void TForm1::sButton2Click() {
    if (LogIn()) {
        Timer9.SetEnabled(true);
    }
}

void TForm1::LogInAndConvertOnce() {
    if (!LogIn()) {
        EndSingleConversion(false);
        return;
    }
    Button1Click();
}

void TForm1::Timer8Timer() {
    differentialCycle_.StartAfterLogin(Timer8);
}

void TForm1::Timer9Timer() {
    timedCycle_.StartAfterLogin(Timer9);
}

void TForm1::Button6Click() {
    differentialCycle_.Toggle();
}

void TForm1::Button7Click() {
    timedCycle_.Toggle();
}

void TForm1::Button1Click() {
    EnableBarButtons(false);
    Timer5.SetEnabled(true);
}

// Navigation returns at once; the site check runs when the page has loaded. The status line
// keeps its text until then.
void TForm1::Button4Click() {
    Label7.SetVisible(true);
    // The status line can only say that the site did not open; the log says why.
    if (!IsWebAddress(webmain)) {
        LogEvent("webmain is not an http:// or https:// address: " + webmain);
    }
    WebBrowser1.Navigate(webmain);
}

}  // namespace velomaris
