// The main window: the console of the whole tool. Its parts (controls, hidden fields, buffers,
// step triggers, timers, browsers, menus, tray icon, the publishing pipeline) are
// TMainWindowParts, its settings TMainSettings; the window adds the handlers that the buttons,
// timers, menus and browsers call, and the start-up sequence.
#pragma once

#include "app/ConversionCycle.h"
#include "app/MainSettings.h"
#include "app/MainWindowParts.h"
#include "app/PublishListeners.h"
#include "app/TrayStatus.h"
#include "platform/ui/Form.h"

namespace velomaris {

class TForm1 : public TForm, public TMainWindowParts, public TMainSettings {
public:
    explicit TForm1(TApplication& app);
    ~TForm1() override;

    // Set before the first showing: the start-up sequence then leaves the update modes of the
    // settings alone (a single conversion from the command line runs instead).
    bool SkipStartupModes = false;
    // Logs in as "登录FTP" does, without its success box, then starts a single-page conversion;
    // a failed login ends that conversion at once.
    void LogInAndConvertOnce();

    // Start-up and settings.
    void FormCreate();
    void FormShow();
    void sButton1Click();

    // Main menu.
    void FTP1Click();
    void N1Click();
    void N8Click();
    void N9Click();
    void N11Click();
    void N2Click();

    // FTP login and mode control.
    void Button2Click();
    void sBitBtn1Click();
    void sButton2Click();
    void Timer8Timer();
    void Timer9Timer();
    void Button6Click();
    void Button7Click();
    void Button1Click();
    void Button4Click();

    // Site check and single-page conversion.
    void WebBrowser1DocumentComplete();
    void Button11Click();
    void Timer5Timer();
    void Timer6Timer();
    void Button13Click();
    void Button14Click();

    // Differential update cycle.
    void Timer2Timer();
    void Timer4Timer();
    void Button10Click();
    void Button12Click();

    // Timed update cycle.
    void Timer3Timer();
    void Timer7Timer();
    void Button16Click();
    void Button17Click();

    // Tray icon, closing, desktop shortcut.
    void FormCloseQuery(bool& canClose);
    void N4Click();
    void N10Click();
    void N6Click();
    void N7Click();
    // The tray icon's callback message: a double-click brings the window back, a right-button
    // press pops up the tray menu.
    void WndProc(TMessage& message) override;

private:
    // The settings-reading steps shared by the start-up sequence and the reload.
    void ReadSettings();
    void ConnectHandlers();
    // Logs in with the login fields; a failure stops the modes, is reported, and gives false.
    bool LogIn();
    void LoginFailed();

    bool startupDone_ = false;
    TTrayStatus trayStatus_;
    TConversionCycle singleCycle_;
    TConversionCycle differentialCycle_;
    TConversionCycle timedCycle_;
    // Last, so the log it opened is closed after everything else has gone.
    TPublishListeners listeners_;
};

}  // namespace velomaris
