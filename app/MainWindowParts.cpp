/*
 * Sets up the window's parts as the window first shows them and hands the settings to the
 * publishing pipeline. The constructor sets the hints, disables every conversion button except
 * 浏览主页 until the settings are read, hides the fields, buffers and step triggers, and builds both
 * menus. SyncPublisher reads Edit1 to Edit4 at the moment it is called, so it belongs after those
 * fields are filled.
 */
#include "app/MainWindowParts.h"

#include "app/WorkflowMessages.h"
#include "platform/DataDirectory.h"
#include "platform/Log.h"

namespace velomaris {

TMainWindowParts::TMainWindowParts(TForm& window, const Clock& clock)
    : window_(window), clock_(clock) {
    Button2.SetHint("请先登录您网站的FTP，才能把转换好的静态网页上传上去");
    Button4.SetHint("打开要转换的网站主页");
    Button1.SetHint("把已经打开的动态主页转换成静态主页并上传到FTP服务器");
    Button6.SetHint("启动差异更新");
    N3.SetHint("差异更新/定时更新相关设置");

    // Only "浏览主页" works before the settings have been read.
    Button2.SetEnabled(false);
    Button1.SetEnabled(false);
    Button6.SetEnabled(false);
    Button7.SetEnabled(false);
    Label7.SetVisible(false);
    Edit3.SetPasswordChar('*');
    TrayIcon1.SetCallbackMessage(kTrayCallbackMessage);
    PopupMenu1.SetKind(TMenuKind::mkPopup);

    IdHTTP1.SetIOHandler(&IdSSLIOHandlerSocket1);
    // The clock watch sleeps from one minute to the next while nothing else happens.
    Timer3.SetMinuteWatch(true);

    // The hidden fields, buffers and step triggers lie outside the visible client area.
    for (TControl* hidden : std::initializer_list<TControl*>{
             &Edit1,    &Edit2,    &Edit3,    &Edit4,    &Edit5,    &Edit6,    &Memo5,
             &Memo6,    &Memo7,    &Memo3,    &Memo4,    &Button10, &Button11, &Button12,
             &Button13, &Button14, &Button16, &Button17, &sBitBtn1, &sButton2, &sButton1}) {
        hidden->SetVisible(false);
    }

    // Items are added in this order; N8 and N9 then go under N3.
    for (TMenuItem* item : {&FTP1, &N1, &N3, &N11, &N7, &N2}) {
        MainMenu1.Add(*item);
    }
    N3.Add(N8);
    N3.Add(N9);
    for (TMenuItem* item : {&N4, &N5, &N10, &N6}) {
        PopupMenu1.Add(*item);
    }
}

void TMainWindowParts::SyncPublisher(const TMainSettings& settings) {
    const TMainSettings& s = settings;
    // DataDirectory() serves both as the source's directory and, joined with kFetchFileName, as
    // the fetched file's path.
    Publisher.SetSource({s.webmain,
                         s.webfile,
                         DataDirectory(),
                         DataDirectory() + kFetchFileName,
                         {s.webmark, s.webrefuse, s.webminsize},
                         s.diffignore});
    // ftpsafe is passed twice: once to the FTP login and once to the SFTP settings.
    UploadTarget.SetLogin({Edit1.Text(), Edit2.Text(), Edit3.Text(), Edit4.Text(), s.ftppasv,
                           s.ftptls, s.ftpcert, s.ftputf8, s.ftpsafe, s.ftpverify},
                          {s.ftphostkey, s.ftpkey, s.ftpsafe});
}

void TMainWindowParts::EnableBarButtons(bool enabled, bool withBrowse) {
    for (TButton* button : {&Button1, &Button6, &Button7}) {
        button->SetEnabled(enabled);
    }
    // EnableBarButtons(false, false) greys the three conversion buttons but leaves 浏览主页 as it was.
    if (withBrowse) {
        Button4.SetEnabled(enabled);
    }
}

void TMainWindowParts::EndSingleConversion(bool uploaded) {
    LogEvent(uploaded ? "single conversion done" : "single conversion failed");
    // The headless program sets this callback for a single conversion to choose its exit status.
    if (OnSingleConversionEnd) {
        OnSingleConversionEnd(uploaded);
    }
}

}  // namespace velomaris
