// The main window's parts: its controls, hidden fields and buffers, step triggers, timers,
// menus, tray icon, network components, retry counters and the publishing pipeline they drive.
// The window (TForm1) derives from this and adds the handlers; the conversion chains act on
// these parts and never on the window itself. Every part is named as the window's handlers name
// it, and is set up here as the window first shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/DailyClockWatch.h"
#include "app/FailureReport.h"
#include "app/MainSettings.h"
#include "app/MainWindowTexts.h"
#include "http/IdHTTP.h"
#include "net/IdFTP.h"
#include "net/IdSSLOpenSSL.h"
#include "platform/Clock.h"
#include "platform/browser/WebBrowser.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Timer.h"
#include "publish/PagePublisher.h"
#include "publish/PublishEvents.h"
#include "publish/SiteUploadTarget.h"

namespace velomaris {

class TMainWindowParts {
public:
    // window: the form the parts belong to, constructed before them.
    TMainWindowParts(TForm& window, const Clock& clock);
    TMainWindowParts(const TMainWindowParts&) = delete;
    TMainWindowParts& operator=(const TMainWindowParts&) = delete;

private:
    TForm& window_;  // first: every control below registers with it
    const Clock& clock_;

public:
    // Visible controls of the button bar and the browser frame.
    TLabel sLabel1{&window_, "sLabel1", "在转网站之前必须先成功打开FTP"};
    TButton Button2{&window_, "Button2", "登录FTP"};
    TButton Button4{&window_, "Button4", "浏览主页"};
    TButton Button1{&window_, "Button1", "开始转换"};
    TButton Button6{&window_, "Button6", "启动差异更新"};  // "启动差异更新" / "停止差异更新"
    TButton Button7{&window_, "Button7", "启动定时更新"};  // "启动定时更新" / "停止定时更新"
    TWebBrowser WebBrowser1{
        window_, "WebBrowser1"};  // the page browser; its document-complete runs the site check
    TWebBrowser WebBrowser2{window_,
                            "WebBrowser2"};  // the side browser, navigated once at start-up
    TLabel Label7{&window_, "Label7",
                  kSiteOpening};  // the status line: the result of the last site check

    // Hidden fields: the login values and the two mode flags (on only when exactly "1").
    TEdit Edit1{&window_, "Edit1"};            // FTP host
    TEdit Edit2{&window_, "Edit2"};            // user name
    TEdit Edit3{&window_, "Edit3"};            // password
    TEdit Edit4{&window_, "Edit4"};            // remote directory
    TEdit Edit5{&window_, "Edit5", "差异值"};  // differential-update flag
    TEdit Edit6{&window_, "Edit6", "定时值"};  // timed-update flag

    // Hidden text buffers.
    // The first error-page template. Its text before loading is one no page's HTML equals, so a
    // template that failed to load matches nothing.
    TMemo Memo5{&window_, "Memo5", "Memo5"};
    TMemo Memo6{&window_, "Memo6"};  // second error-page template
    TMemo Memo7{&window_, "Memo7"};  // HTML read back from WebBrowser1
    TMemo Memo3{&window_, "Memo3"};  // freshly fetched page (differential cycle)
    TMemo Memo4{&window_, "Memo4"};  // last stored page (differential cycle)

    // Hidden step triggers of the workflows.
    TButton Button10{&window_, "Button10", "差异转换"};
    TButton Button11{&window_, "Button11", "检查网站是否正常打开"};
    TButton Button12{&window_, "Button12", "差异上传"};
    TButton Button13{&window_, "Button13", "单页转换"};
    TButton Button14{&window_, "Button14", "单页上传"};
    TButton Button16{&window_, "Button16", "定时转换"};
    TButton Button17{&window_, "Button17", "定时上传"};
    TButton sBitBtn1{&window_, "sBitBtn1", "登录FTP差异更新"};
    TButton sButton2{&window_, "sButton2", "登录FTP定时更新"};
    TButton sButton1{&window_, "sButton1", "sButton1"};  // reload the settings

    TTimer Timer2{window_, "Timer2"};        // period of the differential update (difftime)
    TTimer Timer3{window_, "Timer3", 10};    // clock watch of the timed update
    TTimer Timer4{window_, "Timer4", 5000};  // waits for the site check, differential cycle
    TTimer Timer5{window_, "Timer5", 1000};  // delay before a single-page conversion opens the site
    TTimer Timer6{window_, "Timer6", 3000};  // waits for the site check, single-page conversion
    TTimer Timer7{window_, "Timer7", 1000};  // waits for the site check, timed cycle
    TTimer Timer8{window_, "Timer8", 3000};  // start-up login -> differential update
    TTimer Timer9{window_, "Timer9", 3000};  // start-up login -> timed update

    TMenu MainMenu1{&window_, "MainMenu1"};
    TMenuItem FTP1{&window_, "FTP1", "FTP设置"};
    TMenuItem N1{&window_, "N1", "网站设置"};
    TMenuItem N3{&window_, "N3", "更新设置"};
    TMenuItem N8{&window_, "N8", "差异更新设置"};
    TMenuItem N9{&window_, "N9", "定时更新设置"};
    TMenuItem N11{&window_, "N11", "启动设置"};
    TMenuItem N7{&window_, "N7", "创建快捷方式"};
    TMenuItem N2{&window_, "N2", "在线帮助"};

    TMenu PopupMenu1{&window_, "PopupMenu1"};  // the tray menu
    TMenuItem N4{&window_, "N4", "显示主界面"};
    TMenuItem N5{&window_, "N5", "-"};
    TMenuItem N10{&window_, "N10", "在线帮助"};
    TMenuItem N6{&window_, "N6", "退出软件"};

    TTrayIcon TrayIcon1{&window_, "TrayIcon1"};

    TIdFTP IdFTP1;  // one control connection for every upload
    // TLS for https pages; declared before IdHTTP1, which uses it until its own end.
    TIdSSLIOHandlerSocketOpenSSL IdSSLIOHandlerSocket1;
    TIdHTTP IdHTTP1;  // every page fetch

    std::int32_t RetryCount = 0;
    std::int32_t SingleCheckCount = 0;

    // What the conversions did, for whoever listens (the state file, alerts, the tray icon).
    TPublishEvents Events;

    // The failures of the conversions: shown in boxes, or only logged when the program ends.
    TFailureReport Failures{window_.Application()};
    // FTP, or SFTP when ftpaddr reads "sftp://...".
    TSiteUploadTarget UploadTarget{IdFTP1};
    TPagePublisher Publisher{IdHTTP1, UploadTarget, clock_};
    // Which minute of the day the timed update last ran in.
    TDailyClockWatch ClockWatch;

    // Called when a single-page conversion ends: true once the page is on the server, false
    // when the conversion gave up. Unset: nothing is called.
    std::function<void(bool uploaded)> OnSingleConversionEnd;

    TApplication& App() const { return window_.Application(); }
    // Hands the settings and the login fields to the publishing pipeline.
    void SyncPublisher(const TMainSettings& settings);
    // The bar's conversion buttons ("开始转换" and the two mode switches), and "浏览主页" with
    // them when withBrowse.
    void EnableBarButtons(bool enabled, bool withBrowse = true);
    // Logs how the single conversion ended and tells OnSingleConversionEnd.
    void EndSingleConversion(bool uploaded);
};

}  // namespace velomaris
