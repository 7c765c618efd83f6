// The main window: the console of the whole tool. It holds the settings read from setfile.ini,
// the hidden login fields and mode flags, the buffers, the step triggers and timers of the
// workflows, the two browsers, the menus and the tray icon.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "app/ConversionCycle.h"
#include "app/MainWindowTexts.h"
#include "http/IdHTTP.h"
#include "net/IdFTP.h"
#include "net/IdSSLOpenSSL.h"
#include "platform/browser/WebBrowser.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Timer.h"
#include "publish/FtpUploadTarget.h"
#include "publish/PagePublisher.h"

namespace velomaris {

class TForm1 : public TForm {
public:
    explicit TForm1(TApplication& app);
    ~TForm1() override;

    // Visible controls of the button bar and the browser frame.
    TLabel sLabel1;
    TButton Button2;          // "登录FTP"
    TButton Button4;          // "浏览主页"
    TButton Button1;          // "开始转换"
    TButton Button6;          // "启动差异更新" / "停止差异更新"
    TButton Button7;          // "启动定时更新" / "停止定时更新"
    TWebBrowser WebBrowser1;  // the page browser; its document-complete runs the site check
    TWebBrowser WebBrowser2;  // the side browser, navigated once at start-up
    TLabel Label7;            // the status line: the result of the last site check

    // Hidden fields: the login values and the two mode flags (on only when exactly "1").
    TEdit Edit1;  // FTP host
    TEdit Edit2;  // user name
    TEdit Edit3;  // password
    TEdit Edit4;  // remote directory
    TEdit Edit5;  // differential-update flag
    TEdit Edit6;  // timed-update flag

    // Hidden text buffers.
    TMemo Memo5;  // first error-page template
    TMemo Memo6;  // second error-page template
    TMemo Memo7;  // HTML read back from WebBrowser1
    TMemo Memo3;  // freshly fetched page (differential cycle)
    TMemo Memo4;  // last stored page (differential cycle)

    // Hidden step triggers of the workflows.
    TButton Button10;  // "差异转换"
    TButton Button11;  // "检查网站是否正常打开"
    TButton Button12;  // "差异上传"
    TButton Button13;  // "单页转换"
    TButton Button14;  // "单页上传"
    TButton Button16;  // "定时转换"
    TButton Button17;  // "定时上传"
    TButton sBitBtn1;  // "登录FTP差异更新"
    TButton sButton2;  // "登录FTP定时更新"
    TButton sButton1;  // reload the settings

    TTimer Timer2;  // period of the differential update (difftime)
    TTimer Timer3;  // clock watch of the timed update
    TTimer Timer4;  // waits for the site check, differential cycle
    TTimer Timer5;  // delay before a single-page conversion opens the site
    TTimer Timer6;  // waits for the site check, single-page conversion
    TTimer Timer7;  // waits for the site check, timed cycle
    TTimer Timer8;  // start-up login -> differential update
    TTimer Timer9;  // start-up login -> timed update

    TMenu MainMenu1;
    TMenuItem FTP1;
    TMenuItem N1;
    TMenuItem N3;
    TMenuItem N8;
    TMenuItem N9;
    TMenuItem N11;
    TMenuItem N7;
    TMenuItem N2;

    TMenu PopupMenu1;  // the tray menu
    TMenuItem N4;
    TMenuItem N5;
    TMenuItem N10;
    TMenuItem N6;

    TTrayIcon TrayIcon1;

    TIdFTP IdFTP1;  // one control connection for every upload
    // TLS for https pages; declared before IdHTTP1, which uses it until its own end.
    TIdSSLIOHandlerSocketOpenSSL IdSSLIOHandlerSocket1;
    TIdHTTP IdHTTP1;  // every page fetch

    // The settings held in memory; the workflows use only these.
    std::string ftpaddr;
    std::string ftpuser;
    std::string ftpdir;
    // Passive mode, explicit TLS and the pinned certificate of the FTP server (off and empty
    // when setfile.ini does not set them).
    bool ftppasv = false;
    bool ftptls = false;
    std::string ftpcert;
    std::string webmain;
    std::string webfile;
    std::string timingtime;
    std::int32_t difftime = 0;

    std::int32_t RetryCount = 0;
    std::int32_t SingleCheckCount = 0;

    // Called when a single-page conversion ends: true once the page is on the server, false
    // when the conversion gave up. Unset: nothing is called.
    std::function<void(bool uploaded)> OnSingleConversionEnd;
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
    friend class TConversionCycle;

    // The settings-reading steps shared by the start-up sequence and the reload.
    void ReadSettings();
    void ConnectHandlers();
    // Hands the settings in memory and the login fields to the publishing pipeline.
    void SyncPublisher();
    // Logs in with the login fields; a failure stops the modes, is reported, and gives false.
    bool LogIn();
    void LoginFailed();
    // Whether the program has been asked to end (a signal, the tray's exit item): every
    // network wait is then cut short, and what failed through that is no news for the user.
    bool ProgramEnding() const;
    // Shows a failure box, or only logs it while another failure box is still open, so an
    // unattended updater never piles up boxes, or once the program is ending.
    enum class TFailureKind { ErrorBox, PlainDialog };
    void ReportFailure(TFailureKind kind, const std::string& text);
    void EnableBarButtons();
    void EndSingleConversion(bool uploaded);
    // The next differential period, or the timed run of the next day, is armed while the mode
    // is on: a cycle that gave up does not stop the updater.
    void ArmNextDifferentialCycle();
    void ArmNextTimedRun();

    bool startupDone_ = false;
    bool failureBoxOpen_ = false;
    bool openedLog_ = false;
    TFtpUploadTarget ftpTarget_{IdFTP1};
    TPagePublisher publisher_;
    TConversionCycle singleCycle_;
    TConversionCycle differentialCycle_;
    TConversionCycle timedCycle_;
    // The local minute (minutes since 1970 in local time) of the last timed run: the clock
    // watch, armed again right after a run, never runs twice in one minute.
    std::int64_t lastTimedRunMinute_ = std::numeric_limits<std::int64_t>::min();
};

}  // namespace velomaris
