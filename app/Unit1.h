// The main window: the console of the whole tool. It holds the settings read from setfile.ini,
// the hidden login fields and mode flags, the buffers, the step triggers and timers of the
// workflows, the two browsers, the menus and the tray icon.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/ConversionCycle.h"
#include "app/DailyClockWatch.h"
#include "app/FailureReport.h"
#include "app/MainSettings.h"
#include "app/MainWindowTexts.h"
#include "app/PublishListeners.h"
#include "app/TrayStatus.h"
#include "http/IdHTTP.h"
#include "net/IdFTP.h"
#include "net/IdSSLOpenSSL.h"
#include "platform/browser/WebBrowser.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Timer.h"
#include "publish/PagePublisher.h"
#include "publish/PublishEvents.h"
#include "publish/SiteUploadTarget.h"

namespace velomaris {

// The settings in memory are the window's own members (TMainSettings).
class TForm1 : public TForm, public TMainSettings {
public:
    explicit TForm1(TApplication& app);
    ~TForm1() override;

    // Visible controls of the button bar and the browser frame.
    TLabel sLabel1{this, "sLabel1", "在转网站之前必须先成功打开FTP"};
    TButton Button2{this, "Button2", "登录FTP"};
    TButton Button4{this, "Button4", "浏览主页"};
    TButton Button1{this, "Button1", "开始转换"};
    TButton Button6{this, "Button6", "启动差异更新"};  // "启动差异更新" / "停止差异更新"
    TButton Button7{this, "Button7", "启动定时更新"};  // "启动定时更新" / "停止定时更新"
    TWebBrowser WebBrowser1{
        *this, "WebBrowser1"};  // the page browser; its document-complete runs the site check
    TWebBrowser WebBrowser2{*this, "WebBrowser2"};  // the side browser, navigated once at start-up
    TLabel Label7{this, "Label7",
                  kSiteOpening};  // the status line: the result of the last site check

    // Hidden fields: the login values and the two mode flags (on only when exactly "1").
    TEdit Edit1{this, "Edit1"};            // FTP host
    TEdit Edit2{this, "Edit2"};            // user name
    TEdit Edit3{this, "Edit3"};            // password
    TEdit Edit4{this, "Edit4"};            // remote directory
    TEdit Edit5{this, "Edit5", "差异值"};  // differential-update flag
    TEdit Edit6{this, "Edit6", "定时值"};  // timed-update flag

    // Hidden text buffers.
    // The first error-page template. Its text before loading is one no page's HTML equals, so a
    // template that failed to load matches nothing.
    TMemo Memo5{this, "Memo5", "Memo5"};
    TMemo Memo6{this, "Memo6"};  // second error-page template
    TMemo Memo7{this, "Memo7"};  // HTML read back from WebBrowser1
    TMemo Memo3{this, "Memo3"};  // freshly fetched page (differential cycle)
    TMemo Memo4{this, "Memo4"};  // last stored page (differential cycle)

    // Hidden step triggers of the workflows.
    TButton Button10{this, "Button10", "差异转换"};
    TButton Button11{this, "Button11", "检查网站是否正常打开"};
    TButton Button12{this, "Button12", "差异上传"};
    TButton Button13{this, "Button13", "单页转换"};
    TButton Button14{this, "Button14", "单页上传"};
    TButton Button16{this, "Button16", "定时转换"};
    TButton Button17{this, "Button17", "定时上传"};
    TButton sBitBtn1{this, "sBitBtn1", "登录FTP差异更新"};
    TButton sButton2{this, "sButton2", "登录FTP定时更新"};
    TButton sButton1{this, "sButton1", "sButton1"};  // reload the settings

    TTimer Timer2{*this, "Timer2"};        // period of the differential update (difftime)
    TTimer Timer3{*this, "Timer3", 10};    // clock watch of the timed update
    TTimer Timer4{*this, "Timer4", 5000};  // waits for the site check, differential cycle
    TTimer Timer5{*this, "Timer5", 1000};  // delay before a single-page conversion opens the site
    TTimer Timer6{*this, "Timer6", 3000};  // waits for the site check, single-page conversion
    TTimer Timer7{*this, "Timer7", 1000};  // waits for the site check, timed cycle
    TTimer Timer8{*this, "Timer8", 3000};  // start-up login -> differential update
    TTimer Timer9{*this, "Timer9", 3000};  // start-up login -> timed update

    TMenu MainMenu1{this, "MainMenu1"};
    TMenuItem FTP1{this, "FTP1", "FTP设置"};
    TMenuItem N1{this, "N1", "网站设置"};
    TMenuItem N3{this, "N3", "更新设置"};
    TMenuItem N8{this, "N8", "差异更新设置"};
    TMenuItem N9{this, "N9", "定时更新设置"};
    TMenuItem N11{this, "N11", "启动设置"};
    TMenuItem N7{this, "N7", "创建快捷方式"};
    TMenuItem N2{this, "N2", "在线帮助"};

    TMenu PopupMenu1{this, "PopupMenu1"};  // the tray menu
    TMenuItem N4{this, "N4", "显示主界面"};
    TMenuItem N5{this, "N5", "-"};
    TMenuItem N10{this, "N10", "在线帮助"};
    TMenuItem N6{this, "N6", "退出软件"};

    TTrayIcon TrayIcon1{this, "TrayIcon1"};

    TIdFTP IdFTP1;  // one control connection for every upload
    // TLS for https pages; declared before IdHTTP1, which uses it until its own end.
    TIdSSLIOHandlerSocketOpenSSL IdSSLIOHandlerSocket1;
    TIdHTTP IdHTTP1;  // every page fetch

    std::int32_t RetryCount = 0;
    std::int32_t SingleCheckCount = 0;

    // What the conversions did, for whoever listens (the state file, alerts, the tray icon).
    TPublishEvents Events;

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
    // The bar's conversion buttons ("开始转换" and the two mode switches), and "浏览主页" with
    // them when withBrowse.
    void EnableBarButtons(bool enabled, bool withBrowse = true);
    void EndSingleConversion(bool uploaded);

    bool startupDone_ = false;
    TFailureReport failures_{Application()};
    TTrayStatus trayStatus_{*this};
    // FTP, or SFTP when ftpaddr reads "sftp://...".
    TSiteUploadTarget uploadTarget_{IdFTP1};
    TPagePublisher publisher_;
    TConversionCycle singleCycle_;
    TConversionCycle differentialCycle_;
    TConversionCycle timedCycle_;
    TDailyClockWatch clockWatch_;
    // Last, so the log it opened is closed after everything else has gone.
    TPublishListeners listeners_;
};

}  // namespace velomaris
