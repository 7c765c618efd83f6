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
      TMainWindowParts(*this, app.GetClock()),
      trayStatus_(*this, TrayIcon1, app.GetClock()),
      singleCycle_(TConversionCycle::Single(*this, *this)),
      differentialCycle_(TConversionCycle::Differential(*this, *this)),
      timedCycle_(TConversionCycle::Timed(*this, *this)),
      listeners_(Events, app.GetClock()) {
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

    listeners_.Open(DataDirectory(), SettingsFilePath(), Publisher);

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
    SyncPublisher(*this);
    listeners_.ConfigureAlerts(SettingsFilePath(), webmain);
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
