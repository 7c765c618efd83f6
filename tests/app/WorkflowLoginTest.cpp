// FTP login and the mode switches against a real FTP server.
#include <gtest/gtest.h>

#include "publish/PageAddresses.h"
#include "tests/app/WorkflowFixture.h"

namespace velomaris {
namespace {

// The exact message-box text a successful login produces; the tests compare it byte for byte, so
// any change to the form's wording must be made here too.
const char kLoginOk[] = "FTP登录成功，现在您可以进行网站首页的转换";
const char kLoginBad[] = "FTP登录失败，请检查网络是正常，FTP设置是否正常";

// The enabled state of the four buttons, in the order Button4, Button1, Button6, Button7, so a
// brace list such as {true, false, false, false} reads position by position in that order.
struct BarState {
    bool button4, button1, button6, button7;
};

// Uses EXPECT rather than ASSERT so that every wrong button is reported, each tagged with the
// `when` text that names the step being checked.
void ExpectBar(const TForm1& form, BarState expected, const char* when) {
    EXPECT_EQ(form.Button4.Enabled(), expected.button4) << when;
    EXPECT_EQ(form.Button1.Enabled(), expected.button1) << when;
    EXPECT_EQ(form.Button6.Enabled(), expected.button6) << when;
    EXPECT_EQ(form.Button7.Enabled(), expected.button7) << when;
}

// SplitFtpAddress either returns a host and port or throws; when no port is taken, the whole text
// stays the host and the port is the default passed as the second argument.
TEST(FtpAddressTest, APortIsTakenOnlyFromDigitsInRangeAfterTheOnlyColon) {
    struct Row {
        const char* text;
        TFtpEndpoint expected;
    };
    // For example, "host:00021" keeps the leading zeros and gives port 21. In "host:21a", "host:
    // 21" and "a:b:21" there is not one colon followed only by digits, so the text is left whole.
    // "[::1]:2121" loses its brackets, while "[::1]:" keeps them because nothing follows the
    // colon.
    const Row rows[] = {
        {"ftp.example.net", {"ftp.example.net", 21}},
        {"127.0.0.1:2121", {"127.0.0.1", 2121}},
        {"host:1", {"host", 1}},
        {"host:65535", {"host", 65535}},
        {"host:00021", {"host", 21}},
        {"host:", {"host:", 21}},
        {":2121", {":2121", 21}},
        {"host:21a", {"host:21a", 21}},
        {"host:+21", {"host:+21", 21}},
        {"host:-21", {"host:-21", 21}},
        {"host: 21", {"host: 21", 21}},
        {"a:b:21", {"a:b:21", 21}},
        {"::1", {"::1", 21}},
        {"[::1]:2121", {"::1", 2121}},
        {"[2001:db8::1]", {"2001:db8::1", 21}},
        {"[::1]:", {"[::1]:", 21}},
        {"[host]:21", {"[host]", 21}},
        {"主机:2121", {"主机", 2121}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SplitFtpAddress(row.text, 21), row.expected) << row.text;
    }
    // A number that cannot be a port is refused instead of becoming part of the host name.
    for (const char* text : {"host:0", "host:65536", "host:70000", "host:99999999999999999999",
                             "[::1]:0", "[::1]:65536"}) {
        // Digits that are present but outside 1..65535 throw EIdInvalidPort rather than falling
        // back to the default port. The rows above fall back only when the text after the colon is
        // not all digits.
        EXPECT_THROW(SplitFtpAddress(text, 21), EIdInvalidPort) << text;
    }
}

// An empty subclass, so these tests get their own suite name while sharing the WorkflowTest
// members: form, harness, ftp, dir and the settings helpers.
class WorkflowLoginTest : public WorkflowTest {};

TEST_F(WorkflowLoginTest, LoginWithAPortEnablesTheConversionButtonsAndUploadsLandInTheDirectory) {
    // Blanks and control characters around host and directory are trimmed; the port rides on
    // the host.
    WriteSetting(kSectionFtp, "ftpaddr", " 127.0.0.1:" + std::to_string(ftp.Port()) + "\t");
    WriteSetting(kSectionFtp, "ftpdir", " site ");
    ShowMainWindow();
    // Before any login, only the browse button is usable.
    ExpectBar(*form, {true, false, false, false}, "before the login");

    harness.UserClick(form->Button2);
    // ASSERT, because the checks after it mean nothing if the login failed. The success message is
    // shown with the warning icon.
    ASSERT_EQ(harness.Messages(),
              (std::vector<TMessageBoxRecord>{
                  {TMessageKind::mkMessageBox, kLoginOk, "提示", TMessageBoxIcon::mbWarning}}));
    ExpectBar(*form, {true, true, true, true}, "after the login");
    // Host and port read back separately, which shows the trimmed text was split at its colon.
    EXPECT_EQ(form->IdFTP1.Host(), "127.0.0.1");
    EXPECT_EQ(form->IdFTP1.Port(), ftp.Port());
    EXPECT_TRUE(form->IdFTP1.IsConnected());

    // The connection is in the configured directory.
    dir.Write("probe.html", "probe");
    // Stored under a bare name, the file can only appear in site/ if the login changed into the
    // configured directory.
    form->IdFTP1.StoreFile(dir.File("probe.html"), "probe.html", false);
    EXPECT_EQ(ReadWholeFile(ftp.Home() + "site/probe.html"), "probe");
}

TEST_F(WorkflowLoginTest, EveryKindOfLoginFailureGivesTheSameMessageAndClosesTheConversion) {
    struct Row {
        const char* what;
        std::string setting;
        std::string value;
    };
    // Each row breaks exactly one setting. The end of the loop restores it, so the next row fails
    // for its own reason only.
    const Row rows[] = {
        {"wrong password", "ftppass", EncodePassword("wrong")},
        {"missing directory", "ftpdir", "no-such-directory"},
        {"refused port", "ftpaddr", "127.0.0.1:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteSetting(kSectionFtp, row.setting.c_str(), row.value);
        // The first row opens the window, which reads the settings. Later rows reload them from
        // the file with sButton1.
        if (!form->Visible()) {
            ShowMainWindow();
        } else {
            form->sButton1.Click();
        }
        // A working login first, so the failure has something to take away.
        form->Edit1.SetText("127.0.0.1:" + std::to_string(ftp.Port()));
        form->Edit3.SetText(ftp.Password());
        form->Edit4.SetText("site");
        harness.UserClick(form->Button2);
        form->sButton1.Click();  // back to the failing settings
        harness.ClearMessages();

        harness.UserClick(form->Button2);
        EXPECT_EQ(harness.Messages(), (std::vector<TMessageBoxRecord>{ErrorBox(kLoginBad)}));
        harness.ClearMessages();
        ExpectBar(*form, {true, false, false, false}, row.what);
        // Both mode flags (Edit5 and Edit6) read 0 after a failed login.
        EXPECT_EQ(form->Edit5.Text(), "0");
        EXPECT_EQ(form->Edit6.Text(), "0");
        // No connection stays open: the old one was closed before the attempt.
        EXPECT_FALSE(form->IdFTP1.IsConnected());
        // The login button itself stays usable, so the user can try again.
        EXPECT_TRUE(form->Button2.Enabled());
        WriteSetting(kSectionFtp, row.setting.c_str(),
                     row.setting == "ftppass"  ? EncodePassword(ftp.Password())
                     : row.setting == "ftpdir" ? "site"
                                               : "127.0.0.1:" + std::to_string(ftp.Port()));
    }
}

// The server refused only the directory: the fresh connection it logged in must not stay open
// in its home directory, or an upload still under way would land there.
TEST_F(WorkflowLoginTest, ALoginRefusedAtTheDirectoryLeavesNoConnectionForAnUploadUnderWay) {
    ShowAndLogIn();
    BrowserShows(kRealPageHtml);
    // Starts a single-page conversion and advances 1000 ms into its delay, so the relogin below
    // happens while an upload is still pending.
    harness.UserClick(form->Button1);
    harness.Advance(1000);
    form->Edit4.SetText("no-such-directory");
    harness.UserClick(form->Button2);
    EXPECT_FALSE(form->IdFTP1.IsConnected());
    // Lets the pending conversion finish. Its upload must fail with a dialog, because no
    // connection is left to carry it.
    harness.Advance(3000);
    EXPECT_EQ(harness.Messages(), (std::vector<TMessageBoxRecord>{ErrorBox(kLoginBad),
                                                                  PlainDialog(kUploadFailedText)}));
    EXPECT_FALSE(FileExists(ftp.Home() + "index.html"));
    EXPECT_FALSE(FileExists(RemotePage()));
}

TEST_F(WorkflowLoginTest, AnAddressWithoutAPortGoesBackToTheDefaultPort) {
    ShowAndLogIn();
    EXPECT_EQ(form->IdFTP1.Port(), ftp.Port());
    // Nothing listens on port 21 of the loopback in the test machine, or something that is not
    // this server does: either way the login fails and the port is 21 again.
    form->Edit1.SetText("127.0.0.1");
    harness.UserClick(form->Button2);
    // The port is 21 even though this login failed, so a failed attempt does not keep the previous
    // port.
    EXPECT_EQ(form->IdFTP1.Port(), 21);
    EXPECT_EQ(harness.Messages(), (std::vector<TMessageBoxRecord>{ErrorBox(kLoginBad)}));
}

// Both modes behave alike: a login while the mode runs never stops it, and a failed one turns
// its flag off while the button keeps reading "stop", so the first click after the next login
// only resets the caption and the second starts the mode again.
TEST_F(WorkflowLoginTest, LoginSuccessAndFailureWhileAModeRuns) {
    // Pointers to members let one loop body drive both modes; `otherFlag` checks that starting one
    // mode leaves the other mode's flag at 0.
    struct Mode {
        const char* name;
        TButton TForm1::*button;
        TEdit TForm1::*flag;
        TEdit TForm1::*otherFlag;
        const char* running;
        const char* stopped;
    };
    const Mode modes[] = {
        {"differential", &TForm1::Button6, &TForm1::Edit5, &TForm1::Edit6, "停止差异更新",
         "启动差异更新"},
        {"timed", &TForm1::Button7, &TForm1::Edit6, &TForm1::Edit5, "停止定时更新", "启动定时更新"},
    };
    ShowAndLogIn();
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        TButton& button = form->*mode.button;
        TEdit& flag = form->*mode.flag;
        harness.UserClick(button);
        ASSERT_EQ(button.Caption(), mode.running);
        ASSERT_EQ(flag.Text(), "1");
        EXPECT_EQ((form->*mode.otherFlag).Text(), "0");

        harness.UserClick(form->Button2);
        EXPECT_EQ(harness.Messages().size(), 1u);
        // While a mode runs, a successful login keeps the browse button disabled and enables the
        // other three.
        ExpectBar(*form, {false, true, true, true}, "login while running");
        EXPECT_EQ(button.Caption(), mode.running);
        EXPECT_EQ(flag.Text(), "1");

        form->Edit3.SetText("wrong");
        harness.UserClick(form->Button2);
        EXPECT_EQ(harness.Messages().back(), ErrorBox(kLoginBad));
        EXPECT_EQ(form->Edit5.Text(), "0");
        EXPECT_EQ(form->Edit6.Text(), "0");
        EXPECT_EQ(button.Caption(), mode.running);
        // A failed login while running disables all four buttons, though the caption still reads
        // as running.
        ExpectBar(*form, {false, false, false, false}, "failed login while running");

        form->Edit3.SetText(ftp.Password());
        harness.UserClick(form->Button2);
        harness.UserClick(button);
        EXPECT_EQ(button.Caption(), mode.stopped);
        EXPECT_EQ(flag.Text(), "0");
        harness.UserClick(button);
        EXPECT_EQ(button.Caption(), mode.running);
        EXPECT_EQ(flag.Text(), "1");
        // Stops the mode so that the next row starts from the stopped state.
        harness.UserClick(button);  // stopped for the next mode
        harness.ClearMessages();
    }
}

TEST_F(WorkflowLoginTest, TheModeSwitchesFollowTheButtonTable) {
    ShowAndLogIn();
    harness.UserClick(form->Button6);
    ExpectBar(*form, {false, false, true, false}, "differential started");
    EXPECT_EQ(form->Edit5.Text(), "1");
    EXPECT_EQ(form->Edit6.Text(), "0");
    // Starting the differential mode enables Timer2; starting the timed mode below enables Timer3.
    EXPECT_TRUE(form->Timer2.Enabled());
    harness.UserClick(form->Button6);
    ExpectBar(*form, {true, true, true, true}, "differential stopped");
    EXPECT_EQ(form->Edit5.Text(), "0");
    EXPECT_EQ(form->Button6.Caption(), "启动差异更新");
    // Stopping leaves the period timer running without effect.
    EXPECT_TRUE(form->Timer2.Enabled());

    harness.UserClick(form->Button7);
    ExpectBar(*form, {false, false, false, true}, "timed started");
    EXPECT_EQ(form->Edit6.Text(), "1");
    EXPECT_EQ(form->Edit5.Text(), "0");
    EXPECT_TRUE(form->Timer3.Enabled());
    harness.UserClick(form->Button7);
    ExpectBar(*form, {true, true, true, true}, "timed stopped");
    EXPECT_EQ(form->Button7.Caption(), "启动定时更新");
    EXPECT_TRUE(form->Timer3.Enabled());

    // A single-page conversion disables all four buttons, enables Timer5 and shows no message.
    harness.UserClick(form->Button1);
    ExpectBar(*form, {false, false, false, false}, "single-page conversion started");
    EXPECT_TRUE(form->Timer5.Enabled());
    EXPECT_TRUE(harness.Messages().empty());
}

TEST_F(WorkflowLoginTest, StartUpLoginStartsTheModeThreeSecondsLaterWithoutAMessage) {
    struct Row {
        const char* key;
        TButton TForm1::*button;
        const char* running;
        TTimer TForm1::*watch;
        BarState bar;
    };
    const Row rows[] = {
        {"diff", &TForm1::Button6, "停止差异更新", &TForm1::Timer2, {false, false, true, false}},
        {"time", &TForm1::Button7, "停止定时更新", &TForm1::Timer3, {false, false, false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // A separate harness and set of forms, so that the auto-start settings written below are
        // read when this form is first shown.
        HeadlessHarness startHarness;
        CreateForms(startHarness.App());
        TForm1& start = startHarness.App().Form<TForm1>();
        start.WebBrowser2.UseEngine(std::make_unique<TScriptedBrowserEngine>(startHarness.App()));
        // Both keys are cleared before one is set, so exactly one mode is due to start in each
        // row.
        WriteSetting(kSectionAutoStart, "diff", "0");
        WriteSetting(kSectionAutoStart, "time", "0");
        WriteSetting(kSectionAutoStart, row.key, "1");
        startHarness.App().Deliver([&start] { start.Show(); });
        // The login ran during Show and shows no message, unlike a login started by the user's
        // click.
        EXPECT_TRUE(start.IdFTP1.IsConnected());
        EXPECT_TRUE(startHarness.Messages().empty());
        ExpectBar(start, {true, false, false, false}, "logged in, mode not started yet");

        // Advancing 2999 ms and then 1 ms pins the mode start to exactly 3000 ms after Show.
        startHarness.Advance(2999);
        EXPECT_NE((start.*row.button).Caption(), row.running);
        startHarness.Advance(1);
        EXPECT_EQ((start.*row.button).Caption(), row.running);
        ExpectBar(start, row.bar, "mode started");
        EXPECT_TRUE((start.*row.watch).Enabled());
        EXPECT_FALSE(start.Timer8.Enabled());
        EXPECT_FALSE(start.Timer9.Enabled());
        EXPECT_TRUE(startHarness.Messages().empty());
    }
}

TEST_F(WorkflowLoginTest, AFailedStartUpLoginReportsAndStartsNothing) {
    WriteSetting(kSectionFtp, "ftppass", EncodePassword("wrong"));
    WriteSetting(kSectionAutoStart, "diff", "1");
    ShowMainWindow();
    EXPECT_EQ(harness.Messages(), (std::vector<TMessageBoxRecord>{ErrorBox(kLoginBad)}));
    // 10000 ms is well past the 3000 ms start delay, so the mode would have started by now if it
    // were going to.
    harness.Advance(10000);
    EXPECT_EQ(form->Button6.Caption(), "启动差异更新");
    EXPECT_EQ(form->Edit5.Text(), "0");
    EXPECT_FALSE(form->Timer2.Enabled());
}

TEST_F(WorkflowLoginTest, BrowsingShowsTheStatusLineAndKeepsItsTextUntilTheNewPageCompletes) {
    ShowMainWindow();
    // A known caption is set first, so the test can see when the status line changes.
    form->Label7.SetCaption(kSiteOpenSucceeded);
    BrowserShows(ErrorPage(), 500);
    // Browsing navigates to the test page on the local HTTP server and shows the status line at
    // once.
    harness.UserClick(form->Button4);
    EXPECT_TRUE(form->Label7.Visible());
    EXPECT_EQ(page->Navigations(), (std::vector<std::string>{http.Url(kPagePath)}));
    // At 499 ms the old text is still shown. At 500 ms the error page completes and the caption
    // switches to the failure text.
    harness.Advance(499);
    EXPECT_EQ(form->Label7.Caption(), kSiteOpenSucceeded);
    harness.Advance(1);
    EXPECT_EQ(form->Label7.Caption(), kSiteOpenFailed);
}

}  // namespace
}  // namespace velomaris
