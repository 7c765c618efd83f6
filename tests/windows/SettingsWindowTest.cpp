// The FTP and site settings window TForm2.
#include "windows/Unit2.h"

#include <sys/stat.h>

#include "platform/Text.h"
#include "settings/PasswordCodec.h"
#include "tests/windows/WindowTestFixture.h"
#include "windows/SetFileSections.h"

namespace velomaris {
namespace {

// This box follows a successful save from either tab, and it carries the warning icon.
const TMessageBoxRecord kSaved = Box("信息保存成功", "提示", TMessageBoxIcon::mbWarning);
// This box is shown when the settings file cannot be written, and also after the success box when
// the reload throws.
const TMessageBoxRecord kFailed =
    Box("信息保存失败,请检查是否缺少必要的文件", "提示", TMessageBoxIcon::mbError);

// The refusal text lists the page-name rules that the test further down checks one by one.
const TMessageBoxRecord kPageNameRefused =
    Box("信息保存失败,网站主页名称只能是一个文件名(不能为空,不能是.或..,不能含有/、\\或控制字符)",
        "提示", TMessageBoxIcon::mbError);

class SettingsWindowTest : public WindowTest {
protected:
    // The window is given the fixture's reload control; after a successful save its click handler
    // runs once the box has closed, as the event order shows.
    TForm2& form = harness.App().CreateForm<TForm2>(reload);
};

TEST_F(SettingsWindowTest, TheWindowHoldsItsTabsBoxesNotesAndButtonsInTabOrder) {
    EXPECT_EQ(form.Caption(), "FTP/网站主页名称设置");
    EXPECT_EQ(form.sPageControl1.PageCaption(0), "FTP信息设置");
    EXPECT_EQ(form.sPageControl1.PageCaption(1), "网站主页设置");
    // The tab order is kept per page: page 0 holds the FTP controls and both of its buttons, page
    // 1 the site boxes and both of its buttons.
    EXPECT_EQ(Names(form.TabOrder(0)),
              (std::vector<std::string>{"sRadioButton1", "sRadioButton2", "sEdit1", "sEdit2",
                                        "sEdit3", "sEdit4", "sCheckBox1", "sCheckBox2", "sEdit7",
                                        "sCheckBox3", "sEdit8", "sBitBtn1", "sBitBtn2"}));
    EXPECT_EQ(Names(form.TabOrder(1)),
              (std::vector<std::string>{"sEdit5", "sEdit6", "sEdit20", "sEdit21", "sEdit22",
                                        "sEdit23", "sBitBtn3", "sBitBtn4"}));
    // Only the password box masks its input.
    EXPECT_EQ(form.sEdit3.PasswordChar(), '*');
    EXPECT_EQ(form.sEdit1.PasswordChar(), '\0');
    const std::vector<std::pair<TControl*, std::string>> captions = {
        {&form.sLabel1, "FTP地址："},
        {&form.sLabel2, "FTP用户名称："},
        {&form.sLabel3, "FTP密码："},
        {&form.sLabel4, "FTP目录："},
        {&form.sLabel5,
         "请认真填写【FTP目录】，此目录应该是放网站的根目录，软件把网站主页转成静态后，会自动上传到"
         "此目录。比如：myweb"},
        {&form.sCheckBox1, "使用被动模式(PASV)"},
        {&form.sCheckBox2, "使用加密连接(FTPS)"},
        {&form.sLabel11, "证书指纹"},
        {&form.sCheckBox3, "安全上传"},
        {&form.sLabel12, "传输协议："},
        {&form.sRadioButton1, "FTP"},
        {&form.sRadioButton2, "SFTP"},
        {&form.sLabel13, "主机密钥指纹"},
        {&form.sBitBtn1, "保存"},
        {&form.sBitBtn2, "关闭"},
        {&form.sLabel6, "网站主页名称："},
        {&form.sLabel7, "网站动态主页地址："},
        {&form.sLabel8,
         "请认真填写【网站主页名称】，软件把网站主页转成静态后，将以这个名称命名文件，并把此文件上"
         "传到FTP指定的目录。此文件名称应该是您网站的默认主页名称。输入主页名称时，请不要输入任何"
         "扩展名。比如："},
        {&form.sLabel9, "网站主页名称：index"},
        {&form.sBitBtn3, "保存"},
        {&form.sBitBtn4, "关闭"},
    };
    // The control's name is printed on failure, since several captions are the same, such as the
    // two save buttons.
    for (const auto& [control, caption] : captions) {
        EXPECT_EQ(control->Caption(), caption) << control->Name();
    }
    const std::string example = form.sLabel10.Caption();
    // Only the fixed prefix and the "/main.aspx" ending are checked; the host part between them is
    // not fixed by this check.
    EXPECT_EQ(example.rfind("网站主页地址:http://", 0), 0u);
    EXPECT_EQ(example.substr(example.size() - 10), "/main.aspx");
}

TEST_F(SettingsWindowTest, ShowingWithoutASettingsFileFillsTheWindowsOwnDefaults) {
    // A leftover value is put in first to prove that Show overwrites the box rather than keeping
    // what it held.
    form.sEdit3.SetText("left over");
    form.Show();
    EXPECT_EQ(form.sEdit1.Text(), "127.0.0.1");
    EXPECT_EQ(form.sEdit2.Text(), "kq");
    EXPECT_EQ(form.sEdit3.Text(), "");  // the two-byte default decodes to no password
    EXPECT_EQ(form.sEdit4.Text(), "kq");
    EXPECT_EQ(form.sEdit5.Text(), "kq");
    EXPECT_EQ(form.sEdit6.Text(), "kq");
    EXPECT_FALSE(FileExists(SettingsFile())) << "showing never creates the file";
}

// Show fills both tabs from the file, whichever page is active, but only when the window changes
// from hidden to visible.
TEST_F(SettingsWindowTest, ShowingFillsBothTabsOnlyWhenTheWindowBecomesVisible) {
    Write(kSectionFtp, "ftpaddr", "ftp.example.net");
    Write(kSectionFtp, "ftpuser", "用户");
    // Blanks, ';' and '=' inside the password survive encoding and the file's key=value form.
    Write(kSectionFtp, "ftppass", EncodePassword(" 密 码;= "));
    Write(kSectionFtp, "ftpdir", "");
    Write(kSectionWeb, "webfile", "home");
    Write(kSectionWeb, "webmain", "http://host/dir/main.aspx");
    // The web page is made active, so the FTP boxes are shown to be filled even though their page
    // is not visible.
    form.sPageControl1.SetActivePageIndex(1);
    form.Show();
    EXPECT_EQ(form.sEdit1.Text(), "ftp.example.net");
    EXPECT_EQ(form.sEdit2.Text(), "用户");
    EXPECT_EQ(form.sEdit3.Text(), " 密 码;= ");
    EXPECT_EQ(form.sEdit4.Text(), "") << "an empty value is no missing key";
    EXPECT_EQ(form.sEdit5.Text(), "home");
    EXPECT_EQ(form.sEdit6.Text(), "http://host/dir/main.aspx");

    // Shown again while visible (a menu item switching the tab): the boxes keep their edits.
    form.sEdit1.SetText("edited");
    // A Show while the window is already visible does not read the file again, so the edit stays.
    form.Show();
    EXPECT_EQ(form.sEdit1.Text(), "edited");
    form.sBitBtn2.Click();
    EXPECT_FALSE(form.Visible());
    // After the close button hides the window, the next Show reads the file again and drops the
    // unsaved edit.
    form.Show();
    EXPECT_EQ(form.sEdit1.Text(), "ftp.example.net");
}

TEST_F(SettingsWindowTest, SavingTheFtpTabCreatesTheSectionWithItsKeysInOrder) {
    form.Show();
    form.sEdit1.SetText("  ftp.example.net\t");
    // Blanks and control bytes at both ends are trimmed, so only "user" is stored; the password
    // below is not trimmed.
    form.sEdit2.SetText("\x01 user \r\n");
    form.sEdit3.SetText(" pass word ");
    form.sEdit4.SetText(" www ");
    form.sBitBtn1.Click();
    // The box comes first and the reload only after it has closed.
    EXPECT_EQ(events, (std::vector<std::string>{"box 信息保存成功", "reload"}))
        << "the main window reloads only after the box is closed";
    EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kSaved});

    EXPECT_EQ(Read(kSectionFtp, "ftpaddr"), "ftp.example.net");
    EXPECT_EQ(Read(kSectionFtp, "ftpuser"), "user");
    EXPECT_EQ(Read(kSectionFtp, "ftpdir"), "www");
    const std::string stored = Read(kSectionFtp, "ftppass");
    // The stored form is 16 bytes longer than the password: 11 bytes become 27.
    EXPECT_EQ(stored.size(), std::string(" pass word ").size() + 16);
    EXPECT_EQ(DecodePassword(stored), " pass word ") << "the password keeps its blanks";

    // One section, four keys, in the order they were written.
    const std::string file = FileBytes();
    // A prefix match, rfind at 0, checks the section header and the first three keys in the order
    // they were written.
    EXPECT_EQ(file.rfind("[FTP参数]\r\nftpaddr=ftp.example.net\r\nftpuser=user\r\nftppass=", 0),
              0u);
    EXPECT_TRUE(file.ends_with("\r\nftpdir=www\r\n")) << GbkToUtf8(file);
    // An FTP save does not create the web section.
    EXPECT_EQ(file.find("[WEB参数]"), std::string::npos);
}

TEST_F(SettingsWindowTest, PassiveTlsPinAndSafeUploadAreLoadedAndSavedWithTheFtpValues) {
    // Only "1" switches a mode on.
    const std::pair<std::string, bool> values[] = {{"1", true}, {"0", false}, {"yes", false}};
    // The window is hidden after each value so that the next Show reads the file again.
    for (const auto& [value, on] : values) {
        Write(kSectionFtp, "ftppasv", value);
        Write(kSectionFtp, "ftptls", value);
        Write(kSectionFtp, "ftpcert", "AB:CD");
        Write(kSectionFtp, "ftpsafe", value);
        form.Show();
        EXPECT_EQ(form.sCheckBox1.Checked(), on) << value;
        EXPECT_EQ(form.sCheckBox2.Checked(), on) << value;
        EXPECT_EQ(form.sEdit7.Text(), "AB:CD");
        EXPECT_EQ(form.sCheckBox3.Checked(), on) << value;
        form.Hide();
    }

    form.Show();
    form.sCheckBox1.SetChecked(true);
    form.sCheckBox2.SetChecked(false);
    // The certificate pin is trimmed like the other boxes and is stored as "0011".
    form.sEdit7.SetText(" 0011 ");
    form.sCheckBox3.SetChecked(true);
    form.sBitBtn1.Click();
    EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kSaved});
    EXPECT_EQ(Read(kSectionFtp, "ftppasv"), "1");
    EXPECT_EQ(Read(kSectionFtp, "ftptls"), "0") << "a mode turned off is stored as off";
    EXPECT_EQ(Read(kSectionFtp, "ftpcert"), "0011");
    EXPECT_EQ(Read(kSectionFtp, "ftpsafe"), "1");
    form.sCheckBox3.SetChecked(false);
    form.sBitBtn1.Click();
    // Clearing the box stores "0", not nothing, once the key is in the file.
    EXPECT_EQ(Read(kSectionFtp, "ftpsafe"), "0");
}

// Keys that are absent, with unchecked boxes and an empty pin, stay absent after a save; they are
// not written as "0" or as empty.
TEST_F(SettingsWindowTest, AFileWithoutTheSecureFtpKeysGetsNoneOfThemFromASave) {
    Write(kSectionFtp, "ftpaddr", "ftp.example.net");
    form.Show();
    EXPECT_FALSE(form.sCheckBox1.Checked());
    EXPECT_FALSE(form.sCheckBox2.Checked());
    EXPECT_EQ(form.sEdit7.Text(), "");
    form.sBitBtn1.Click();
    const std::string file = FileBytes();
    EXPECT_FALSE(form.sCheckBox3.Checked());
    // ftpverify is not written by this window in any case.
    for (const char* key : {"ftppasv", "ftptls", "ftpcert", "ftpsafe", "ftpverify"}) {
        EXPECT_EQ(file.find(key), std::string::npos) << key;
    }
    // Checked later, they are added after the four FTP keys.
    form.sCheckBox2.SetChecked(true);
    form.sCheckBox3.SetChecked(true);
    form.sBitBtn1.Click();
    // ftpdir is "kq" because the file held only ftpaddr, so Show filled the default. The passive
    // key and the empty pin are still left out.
    EXPECT_TRUE(FileBytes().ends_with("ftpdir=kq\r\nftptls=1\r\nftpsafe=1\r\n"))
        << GbkToUtf8(FileBytes());
}

TEST_F(SettingsWindowTest, AnUntouchedPasswordIsStoredAgainInANewForm) {
    Write(kSectionFtp, "ftppass", EncodePassword("secret"));
    const std::string before = Read(kSectionFtp, "ftppass");
    form.Show();
    EXPECT_EQ(form.sEdit3.Text(), "secret");
    // Encoding draws fresh keys; repeat until the stored form differs (it almost always does
    // at once), so the test does not depend on chance.
    std::string after = before;
    // The loop is bounded at 20 attempts so that it always ends.
    for (int attempt = 0; attempt < 20 && after == before; ++attempt) {
        form.sBitBtn1.Click();
        after = Read(kSectionFtp, "ftppass");
    }
    EXPECT_NE(after, before);
    // A different stored form still decodes to the same password.
    EXPECT_EQ(DecodePassword(after), "secret");
}

TEST_F(SettingsWindowTest, AnEmptyPasswordIsStoredAsItsSixteenByteForm) {
    form.Show();
    form.sBitBtn1.Click();
    const std::string stored = Read(kSectionFtp, "ftppass");
    // An empty password is stored as 16 bytes, never as an empty value.
    EXPECT_EQ(stored.size(), 16u);
    EXPECT_EQ(DecodePassword(stored), "");
    // Saving without a file writes the defaults that Show put into the boxes.
    EXPECT_EQ(Read(kSectionFtp, "ftpaddr"), "127.0.0.1");
    EXPECT_EQ(Read(kSectionFtp, "ftpuser"), "kq");
}

TEST_F(SettingsWindowTest, EachTabSavesOnlyItsOwnSection) {
    Write(kSectionWeb, "webfile", "home");
    Write(kSectionWeb, "webmain", "http://host/a.php");
    Write(kSectionFtp, "ftpaddr", "old.example.net");
    form.Show();
    // An edit on the web tab, which the FTP save must not store.
    form.sEdit5.SetText("unsaved");
    form.sEdit1.SetText("new.example.net");
    form.sBitBtn1.Click();
    EXPECT_EQ(Read(kSectionWeb, "webfile"), "home");
    EXPECT_EQ(Read(kSectionWeb, "webmain"), "http://host/a.php");
    EXPECT_EQ(Read(kSectionFtp, "ftpaddr"), "new.example.net");
    TakeBoxes();

    // A snapshot taken after the FTP save, so the web save can be shown to leave the FTP lines
    // untouched.
    const std::string afterFtpSave = FileBytes();
    form.sEdit1.SetText("not saved.example.net");
    form.sEdit3.SetText("changed");
    form.sEdit5.SetText(" page.html ");
    form.sEdit6.SetText("\thttp://host/b.aspx ");
    // The web save ignores the unsaved FTP edits made just before it.
    form.sBitBtn3.Click();
    EXPECT_EQ(events, (std::vector<std::string>{"box 信息保存成功", "reload"}));
    EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kSaved});
    // No validation: a page name with an extension is stored with it.
    EXPECT_EQ(Read(kSectionWeb, "webfile"), "page.html");
    EXPECT_EQ(Read(kSectionWeb, "webmain"), "http://host/b.aspx");
    // The FTP section's lines are byte for byte what the FTP save left.
    const std::string ftpSection = afterFtpSave.substr(afterFtpSave.find("[FTP参数]"));
    // The FTP section from the snapshot still appears whole in the file.
    EXPECT_NE(FileBytes().find(ftpSection), std::string::npos);
}

TEST_F(SettingsWindowTest, AFileThatCannotBeWrittenEndsTheSaveWithTheFailureMessage) {
    Write(kSectionFtp, "ftpaddr", "old.example.net");
    // The file is made read-only, so the write fails for both save buttons.
    ASSERT_EQ(::chmod(SettingsFile().c_str(), 0444), 0);
    const std::string before = FileBytes();
    form.Show();
    form.sEdit1.SetText("new.example.net");
    for (TButton* save : {&form.sBitBtn1, &form.sBitBtn3}) {
        save->Click();
        EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kFailed}) << save->Name();
        // A failed save leaves the file exactly as it was before.
        EXPECT_EQ(FileBytes(), before);
    }
    // After a failure the window stays open and keeps the typed values, so they are not lost.
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.sEdit1.Text(), "new.example.net");
}

// The page name becomes a file name beside the program and on the server: a name that could
// climb out of either directory or break a line is refused before anything is written.
TEST_F(SettingsWindowTest, APageNameThatIsNotAPlainFileNameIsRefusedWithNothingWritten) {
    Write(kSectionWeb, "webfile", "home");
    Write(kSectionWeb, "webmain", "http://host/a.php");
    const std::string before = FileBytes();
    form.Show();
    form.sEdit6.SetText("http://host/new.php");
    // The refused names cover path separators, "." and ".." (also with blanks around them), empty
    // or blank names, CR, LF, tab and DEL.
    for (const char* name : {"../escaped", "dir/index", "a\\b", ".", " .. ", "", "  ",
                             "line\r\nbreak", "tab\tname", "del\x7f"}) {
        // PrintToString escapes the control bytes so that the failing name can be read.
        SCOPED_TRACE(::testing::PrintToString(std::string(name)));
        form.sEdit5.SetText(name);
        form.sBitBtn3.Click();
        EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kPageNameRefused});
        EXPECT_EQ(FileBytes(), before);
        EXPECT_TRUE(form.Visible());
        // A refused name is left in its box, and the address box keeps its edit too.
        EXPECT_EQ(form.sEdit5.Text(), name);
        EXPECT_EQ(form.sEdit6.Text(), "http://host/new.php");
    }
    // Blanks and control bytes at the ends are trimmed before the check, as before the save;
    // a GBK name whose second byte is 5Ch is a name, not a path.
    for (const char* name : {"\t新页 ", "乗首页"}) {
        // The first name needs trimming and is then accepted; the second must not be taken for a
        // path because of its byte 5Ch.
        form.sEdit5.SetText(name);
        form.sBitBtn3.Click();
        EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kSaved});
        // What is stored is the trimmed name, compared through the same Trim.
        EXPECT_EQ(Read(kSectionWeb, "webfile"), Trim(name));
        EXPECT_EQ(Read(kSectionWeb, "webmain"), "http://host/new.php");
    }
}

TEST_F(SettingsWindowTest, AFailingReloadAfterTheSuccessBoxShowsTheFailureMessageToo) {
    // A reload that throws after a successful write.
    reload.OnClick = [] { throw Exception("reload failed"); };
    form.Show();
    form.sBitBtn3.Click();
    // The success box is shown first, then the failure box for the reload.
    EXPECT_EQ(TakeBoxes(), (std::vector<TMessageBoxRecord>{kSaved, kFailed}));
    // "kq" is the default that Show filled, since no file existed; the write is not rolled back.
    EXPECT_EQ(Read(kSectionWeb, "webfile"), "kq") << "what was written stays";
}

// The publishing rules: written as typed when set, left out of a file that never had them, and
// refused (nothing written) when the size is no number or the expression is not one.
TEST_F(SettingsWindowTest, ThePublishingRulesAreSavedAndCheckedBeforeAnythingIsWritten) {
    form.Show();
    // The rule boxes start empty when there is no file.
    EXPECT_EQ(form.sEdit20.Text(), "");
    form.sEdit5.SetText("index");
    form.sBitBtn3.Click();
    TakeBoxes();
    // Empty rule boxes write no keys into a file that never had them.
    for (const char* key : {"webmark", "webrefuse", "webminsize", "diffignore"}) {
        EXPECT_EQ(FileBytes().find(key), std::string::npos) << key;
    }

    form.sEdit20.SetText("</html>");
    form.sEdit21.SetText("Fatal error");
    // The size is trimmed before it is checked and stored, so "512" is written.
    form.sEdit22.SetText(" 512 ");
    form.sEdit23.SetText("<!-- [0-9:]+ -->");
    form.sBitBtn3.Click();
    EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kSaved});
    EXPECT_EQ(Read(kSectionWeb, "webmark"), "</html>");
    EXPECT_EQ(Read(kSectionWeb, "webrefuse"), "Fatal error");
    EXPECT_EQ(Read(kSectionWeb, "webminsize"), "512");
    EXPECT_EQ(Read(kSectionWeb, "diffignore"), "<!-- [0-9:]+ -->");

    const std::string before = FileBytes();
    // A size that is not a whole number is refused with its own message.
    form.sEdit22.SetText("many");
    form.sBitBtn3.Click();
    EXPECT_EQ(TakeBoxes(),
              std::vector<TMessageBoxRecord>{Box("信息保存失败,页面最少字节只能是一个整数", "提示",
                                                 TMessageBoxIcon::mbError)});
    form.sEdit22.SetText("512");
    form.sEdit23.SetText("(unclosed");
    form.sBitBtn3.Click();
    const std::vector<TMessageBoxRecord> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Only the fixed prefix is checked; the regex library's error text follows it.
    EXPECT_EQ(boxes[0].text.rfind("信息保存失败,比较时忽略的正则表达式无效：", 0), 0u)
        << boxes[0].text;
    // Both refusals wrote nothing.
    EXPECT_EQ(FileBytes(), before);

    // Emptied boxes clear the rules the file holds.
    form.sEdit20.SetText("");
    form.sEdit23.SetText("");
    // Emptied rule boxes are stored as empty values; the keys stay in the file.
    form.sBitBtn3.Click();
    EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kSaved});
    EXPECT_EQ(Read(kSectionWeb, "webmark"), "");
    EXPECT_EQ(Read(kSectionWeb, "diffignore"), "");
    form.Hide();
    form.Show();
    // Rules that were not emptied are read back on the next Show.
    EXPECT_EQ(form.sEdit21.Text(), "Fatal error");
    EXPECT_EQ(form.sEdit22.Text(), "512");
}

}  // namespace
}  // namespace velomaris

namespace velomaris {
namespace {

// The protocol choice is the form of ftpaddr: "sftp://" in front for SFTP, the address alone for
// FTP. The boxes that do not apply to the chosen protocol are disabled.
TEST_F(SettingsWindowTest, TheProtocolChoiceReadsAndWritesTheFormOfTheAddress) {
    struct Row {
        const char* stored;    // ftpaddr in the file
        bool sftpShown;        // the SFTP button is checked after showing
        const char* boxShown;  // sEdit1 after showing
        bool chooseSftp;       // the button clicked before saving
        const char* typed;     // sEdit1 before saving
        const char* saved;     // ftpaddr after saving
    };
    const Row rows[] = {
        {"ftp.example.net:2121", false, "ftp.example.net:2121", false, "ftp.example.net:2121",
         "ftp.example.net:2121"},
        {"ftp.example.net", false, "ftp.example.net", true, " host.example.net ",
         "sftp://host.example.net"},
        {"sftp://[::1]:2222", true, "[::1]:2222", true, "[::1]:2222", "sftp://[::1]:2222"},
        {" SFTP://host:22 ", true, "host:22", false, "host:22", "host:22"},
        // A typed prefix is not kept twice, and the choice decides.
        {"sftp://host", true, "host", true, "sftp://other", "sftp://other"},
        {"sftp://host", true, "host", false, "sftp://other", "other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        Write(kSectionFtp, "ftpaddr", row.stored);
        form.Show();
        EXPECT_EQ(form.sRadioButton2.Checked(), row.sftpShown);
        EXPECT_EQ(form.sRadioButton1.Checked(), !row.sftpShown);
        EXPECT_EQ(form.sEdit1.Text(), row.boxShown);
        (row.chooseSftp ? form.sRadioButton2 : form.sRadioButton1).Click();
        EXPECT_EQ(form.sRadioButton2.Checked(), row.chooseSftp);
        EXPECT_EQ(form.sRadioButton1.Checked(), !row.chooseSftp);
        // The passive, TLS and pin controls apply only to FTP and are disabled when SFTP is
        // chosen.
        for (TControl* ftpOnly :
             {static_cast<TControl*>(&form.sCheckBox1), static_cast<TControl*>(&form.sCheckBox2),
              static_cast<TControl*>(&form.sEdit7)}) {
            EXPECT_EQ(ftpOnly->Enabled(), !row.chooseSftp) << ftpOnly->Name();
        }
        // The host key box works the other way round: it is enabled only for SFTP.
        EXPECT_EQ(form.sEdit8.Enabled(), row.chooseSftp);
        form.sEdit1.SetText(row.typed);
        form.sBitBtn1.Click();
        EXPECT_EQ(TakeBoxes(), std::vector<TMessageBoxRecord>{kSaved});
        EXPECT_EQ(Read(kSectionFtp, "ftpaddr"), row.saved);
        // The window is hidden so that the next row's Show reads the newly written address.
        form.Hide();
    }
}

TEST_F(SettingsWindowTest, TheHostKeyIsLoadedAndSavedAndTheKeyFileLeftAsItIs) {
    Write(kSectionFtp, "ftpaddr", "ftp.example.net");
    form.Show();
    EXPECT_EQ(form.sEdit8.Text(), "");
    form.sBitBtn1.Click();
    // With no host key typed and none in the file, no key is written.
    EXPECT_EQ(FileBytes().find("ftphostkey"), std::string::npos) << "none set, none written";

    Write(kSectionFtp, "ftphostkey", "SHA256:abc");
    // A key file entry that the window has no box for.
    Write(kSectionFtp, "ftpkey", "/home/anna/.ssh/id_ed25519");
    form.Hide();
    form.Show();
    EXPECT_EQ(form.sEdit8.Text(), "SHA256:abc");
    // The host key is trimmed before it is stored.
    form.sEdit8.SetText(" SHA256:def ");
    form.sBitBtn1.Click();
    EXPECT_EQ(Read(kSectionFtp, "ftphostkey"), "SHA256:def");
    // A save leaves ftpkey exactly as it was in the file.
    EXPECT_EQ(Read(kSectionFtp, "ftpkey"), "/home/anna/.ssh/id_ed25519");
    // Cleared, the pin is stored as empty: known_hosts decides again.
    form.sEdit8.SetText("");
    form.sBitBtn1.Click();
    EXPECT_EQ(Read(kSectionFtp, "ftphostkey"), "");
}

}  // namespace
}  // namespace velomaris
