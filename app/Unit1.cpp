#include "app/Unit1.h"

#include <utility>

#include "app/SettingsFileCheck.h"
#include "app/WorkflowMessages.h"

#include "platform/DataDirectory.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ui/Application.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsEncoding.h"
#include "windows/SetFileSections.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"
#include "windows/Unit4.h"
#include "windows/Unit9.h"

namespace velomaris {

namespace {

// Shows a settings window with one of its pages in front.
template <class TWindow>
void ShowOnPage(TApplication& app, int page) {
    auto& window = app.Form<TWindow>();
    window.sPageControl1.SetActivePageIndex(page);
    window.Show();
}

}  // namespace

TForm1::TForm1(TApplication& app)
    : TForm(app, "Form1", kMainCaption),
      publisher_(IdHTTP1, uploadTarget_, app.GetClock()),
      singleCycle_(TConversionCycle::Single(*this)),
      differentialCycle_(TConversionCycle::Differential(*this)),
      timedCycle_(TConversionCycle::Timed(*this)),
      listeners_(Events, app.GetClock()) {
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

    for (TMenuItem* item : {&FTP1, &N1, &N3, &N11, &N7, &N2}) {
        MainMenu1.Add(*item);
    }
    N3.Add(N8);
    N3.Add(N9);
    for (TMenuItem* item : {&N4, &N5, &N10, &N6}) {
        PopupMenu1.Add(*item);
    }

    ConnectHandlers();
    Events.Subscribe(trayStatus_);
    FormCreate();
}

TForm1::~TForm1() {
    Events.Unsubscribe(trayStatus_);
}

void TForm1::ConnectHandlers() {
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    WebBrowser1.OnDocumentComplete = [this] { WebBrowser1DocumentComplete(); };
    using THandler = void (TForm1::*)();
    const std::pair<TButton*, THandler> buttons[] = {
        {&Button2, &TForm1::Button2Click},   {&Button4, &TForm1::Button4Click},
        {&Button1, &TForm1::Button1Click},   {&Button6, &TForm1::Button6Click},
        {&Button7, &TForm1::Button7Click},   {&Button10, &TForm1::Button10Click},
        {&Button11, &TForm1::Button11Click}, {&Button12, &TForm1::Button12Click},
        {&Button13, &TForm1::Button13Click}, {&Button14, &TForm1::Button14Click},
        {&Button16, &TForm1::Button16Click}, {&Button17, &TForm1::Button17Click},
        {&sBitBtn1, &TForm1::sBitBtn1Click}, {&sButton2, &TForm1::sButton2Click},
        {&sButton1, &TForm1::sButton1Click}};
    for (const auto& [button, handler] : buttons) {
        button->OnClick = [this, handler] { (this->*handler)(); };
    }
    const std::pair<TMenuItem*, THandler> items[] = {
        {&FTP1, &TForm1::FTP1Click}, {&N1, &TForm1::N1Click},   {&N8, &TForm1::N8Click},
        {&N9, &TForm1::N9Click},     {&N11, &TForm1::N11Click}, {&N7, &TForm1::N7Click},
        {&N2, &TForm1::N2Click},     {&N4, &TForm1::N4Click},   {&N10, &TForm1::N10Click},
        {&N6, &TForm1::N6Click}};
    for (const auto& [item, handler] : items) {
        item->OnClick = [this, handler] { (this->*handler)(); };
    }
    const std::pair<TTimer*, THandler> timers[] = {
        {&Timer2, &TForm1::Timer2Timer}, {&Timer3, &TForm1::Timer3Timer},
        {&Timer4, &TForm1::Timer4Timer}, {&Timer5, &TForm1::Timer5Timer},
        {&Timer6, &TForm1::Timer6Timer}, {&Timer7, &TForm1::Timer7Timer},
        {&Timer8, &TForm1::Timer8Timer}, {&Timer9, &TForm1::Timer9Timer}};
    for (const auto& [timer, handler] : timers) {
        timer->OnTimer = [this, handler] { (this->*handler)(); };
    }
}

void TForm1::FormCreate() {
    // The browsers must never open dialog boxes of their own: the program runs unattended.
    WebBrowser1.SetSilent(true);
    WebBrowser2.SetSilent(true);
}

void TForm1::FormShow() {
    // Showing the window again from the tray must not restart anything.
    if (startupDone_) {
        return;
    }
    startupDone_ = true;

    listeners_.Open(DataDirectory(), SettingsFilePath(), publisher_);

    // Loading stops at the first file that fails: a missing first template leaves both
    // unloaded and the tray icon unregistered.
    bool filesMissing = false;
    try {
        const std::string directory = TemplateDirectory();
        Memo5.LoadFromFile(directory + kTemplateFile1);
        Memo6.LoadFromFile(directory + kTemplateFile2);
        TrayIcon1.Register(kTrayTip);  // a refusal by the shell is not reported
    } catch (const Exception&) {
        filesMissing = true;
    }
    if (filesMissing) {
        Application().MessageBox(std::string(kMissingFilesText) + kSupportEmail, kTitleNotice,
                                 TMessageBoxIcon::mbError);
    }

    // Reading stays as it is (every value its default); the user learns why.
    if (SettingsFileIsUtf8Only()) {
        LogEvent(Utf8SettingsMessage());
        Application().MessageBox(Utf8SettingsMessage(), kTitleNotice, TMessageBoxIcon::mbError);
    }

    ReadSettings();
    Button2.SetEnabled(true);

    const TProfileFile profile(SettingsFilePath());
    // The differential update wins: "time" is read only when "diff" is not set.
    if (SkipStartupModes) {
        // A single conversion from the command line runs instead.
    } else if (profile.ReadString(kSectionAutoStart, "diff", "0") == "1") {
        sBitBtn1.Click();
    } else if (profile.ReadString(kSectionAutoStart, "time", "0") == "1") {
        sButton2.Click();
    }

    WebBrowser2.Navigate(kSidePageAddress);
}

void TForm1::ReadSettings() {
    std::string password;
    static_cast<TMainSettings&>(*this) =
        ReadMainSettings(TProfileFile(SettingsFilePath()), password);
    Edit1.SetText(ftpaddr);
    Edit2.SetText(ftpuser);
    Edit3.SetText(password);
    Edit4.SetText(ftpdir);
    // A different interval restarts a running Timer2; the same one leaves it alone.
    Timer2.SetInterval(difftime);
    SyncPublisher();
    listeners_.ConfigureAlerts(SettingsFilePath(), webmain);
}

void TForm1::SyncPublisher() {
    publisher_.SetSource({webmain,
                          webfile,
                          DataDirectory(),
                          DataDirectory() + kFetchFileName,
                          {webmark, webrefuse, webminsize},
                          diffignore});
    uploadTarget_.SetLogin({Edit1.Text(), Edit2.Text(), Edit3.Text(), Edit4.Text(), ftppasv, ftptls,
                            ftpcert, ftputf8, ftpsafe, ftpverify},
                           {ftphostkey, ftpkey, ftpsafe});
}

void TForm1::sButton1Click() {
    ReadSettings();
}

void TForm1::FTP1Click() {
    ShowOnPage<TForm2>(Application(), 0);
}

void TForm1::N1Click() {
    ShowOnPage<TForm2>(Application(), 1);
}

void TForm1::N8Click() {
    ShowOnPage<TForm4>(Application(), 0);
}

void TForm1::N9Click() {
    ShowOnPage<TForm4>(Application(), 1);
}

void TForm1::N11Click() {
    Application().Form<TForm9>().Show();
}

void TForm1::N2Click() {
    Application().Form<TForm3>().Show();
}

}  // namespace velomaris
