#include "windows/Unit2.h"

#include "platform/Text.h"
#include "platform/ui/Application.h"
#include "publish/NoiseFilter.h"
#include "settings/FtpAddress.h"
#include "settings/PageFileName.h"
#include "settings/PasswordCodec.h"
#include "settings/ProfileFile.h"
#include "windows/SecureFtpSettings.h"
#include "windows/SetFileSections.h"

namespace velomaris {

namespace {

constexpr char kTitle[] = "提示";
constexpr char kSaved[] = "信息保存成功";
constexpr char kSaveFailed[] = "信息保存失败,请检查是否缺少必要的文件";
// The page name becomes a file name beside the program and on the server: one that could
// name another directory is refused before anything is written.
constexpr char kMinSizeRefused[] = "信息保存失败,页面最少字节只能是一个整数";
constexpr char kNoisePatternRefused[] = "信息保存失败,比较时忽略的正则表达式无效：";
constexpr char kPageNameRefused[] =
    "信息保存失败,网站主页名称只能是一个文件名(不能为空,不能是.或..,不能含有/、\\或控制字符)";

}  // namespace

TForm2::TForm2(TApplication& app, TButton& mainReload)
    : TForm(app, "Form2", "FTP/网站主页名称设置"),
      sPageControl1(this, "sPageControl1", {"FTP信息设置", "网站主页设置"}),
      sLabel1(this, "sLabel1", "FTP地址："),
      sEdit1(this, "sEdit1"),
      sLabel2(this, "sLabel2", "FTP用户名称："),
      sEdit2(this, "sEdit2"),
      sLabel3(this, "sLabel3", "FTP密码："),
      sEdit3(this, "sEdit3"),
      sLabel4(this, "sLabel4", "FTP目录："),
      sEdit4(this, "sEdit4"),
      sLabel5(this, "sLabel5",
              "请认真填写【FTP目录】，此目录应该是放网站的根目录，软件把网站主页转成静态后，"
              "会自动上传到此目录。比如：myweb"),
      sBitBtn1(this, "sBitBtn1", "保存"),
      sBitBtn2(this, "sBitBtn2", "关闭"),
      sCheckBox1(this, "sCheckBox1", "使用被动模式(PASV)"),
      sCheckBox2(this, "sCheckBox2", "使用加密连接(FTPS)"),
      sLabel11(this, "sLabel11", "证书指纹"),
      sEdit7(this, "sEdit7"),
      sCheckBox3(this, "sCheckBox3", "安全上传"),
      sLabel12(this, "sLabel12", "传输协议："),
      sRadioButton1(this, "sRadioButton1", "FTP"),
      sRadioButton2(this, "sRadioButton2", "SFTP"),
      sLabel13(this, "sLabel13", "主机密钥指纹"),
      sEdit8(this, "sEdit8"),
      sLabel6(this, "sLabel6", "网站主页名称："),
      sEdit5(this, "sEdit5"),
      sLabel7(this, "sLabel7", "网站动态主页地址："),
      sEdit6(this, "sEdit6"),
      sLabel8(this, "sLabel8",
              "请认真填写【网站主页名称】，软件把网站主页转成静态后，将以这个名称命名文件，"
              "并把此文件上传到FTP指定的目录。此文件名称应该是您网站的默认主页名称。"
              "输入主页名称时，请不要输入任何扩展名。比如："),
      sLabel9(this, "sLabel9", "网站主页名称：index"),
      sLabel10(this, "sLabel10", "网站主页地址:http://www.example.com/main.aspx"),
      sLabel20(this, "sLabel20", "页面必须包含："),
      sEdit20(this, "sEdit20"),
      sLabel21(this, "sLabel21", "页面不能包含："),
      sEdit21(this, "sEdit21"),
      sLabel22(this, "sLabel22", "页面最少字节："),
      sEdit22(this, "sEdit22"),
      sLabel23(this, "sLabel23", "比较时忽略："),
      sEdit23(this, "sEdit23"),
      sBitBtn3(this, "sBitBtn3", "保存"),
      sBitBtn4(this, "sBitBtn4", "关闭"),
      mainReload_(mainReload) {
    sEdit3.SetPasswordChar('*');
    sCheckBox3.SetHint("先上传到临时文件，检查大小后再改名为主页文件，访问者不会看到不完整的主页");
    OnShow = [this] { FormShow(); };
    sBitBtn1.OnClick = [this] { sBitBtn1Click(); };
    sBitBtn2.OnClick = [this] { sBitBtn2Click(); };
    sBitBtn3.OnClick = [this] { sBitBtn3Click(); };
    sBitBtn4.OnClick = [this] { sBitBtn4Click(); };
    sRadioButton1.OnClick = [this] { SelectProtocol(false); };
    sRadioButton2.OnClick = [this] { SelectProtocol(true); };
    SelectProtocol(false);
}

std::vector<TControl*> TForm2::TabOrder(int tab) {
    if (tab == 0) {
        return {&sRadioButton1, &sRadioButton2, &sEdit1,     &sEdit2, &sEdit3,   &sEdit4,
                &sCheckBox1,    &sCheckBox2,    &sEdit7,     &sCheckBox3, &sEdit8, &sBitBtn1,
                &sBitBtn2};
    }
    return {&sEdit5, &sEdit6, &sEdit20, &sEdit21, &sEdit22, &sEdit23, &sBitBtn3, &sBitBtn4};
}

void TForm2::FormShow() {
    // Both tabs are filled whichever is on top; each reader passes this window's own defaults.
    const TProfileFile profile(SettingsFilePath());
    // "sftp://host" shows as the host with SFTP chosen; any other address as it stands.
    const std::string address = profile.ReadString(kSectionFtp, "ftpaddr", "127.0.0.1");
    const bool sftp = IsSftpAddress(Trim(address));
    SelectProtocol(sftp);
    sEdit1.SetText(sftp ? std::string(WithoutSftpScheme(Trim(address))) : address);
    sEdit2.SetText(profile.ReadString(kSectionFtp, "ftpuser", "kq"));
    sEdit3.SetText(DecodePassword(profile.ReadString(kSectionFtp, "ftppass", "kq")));
    sEdit4.SetText(profile.ReadString(kSectionFtp, "ftpdir", "kq"));
    const TSecureFtpSettings secure = ReadSecureFtpSettings(profile);
    sCheckBox1.SetChecked(secure.passive);
    sCheckBox2.SetChecked(secure.tls);
    sEdit7.SetText(secure.certificatePin);
    sCheckBox3.SetChecked(secure.safeUpload);
    sEdit8.SetText(ReadSftpSettings(profile).hostKeyPin);
    sEdit5.SetText(profile.ReadString(kSectionWeb, "webfile", "kq"));
    sEdit6.SetText(profile.ReadString(kSectionWeb, "webmain", "kq"));
    for (const auto& [edit, key] : PublishRuleBoxes()) {
        edit->SetText(profile.ReadString(kSectionWeb, key, ""));
    }
}

std::vector<std::pair<TEdit*, const char*>> TForm2::PublishRuleBoxes() {
    return {{&sEdit20, "webmark"},
            {&sEdit21, "webrefuse"},
            {&sEdit22, "webminsize"},
            {&sEdit23, "diffignore"}};
}

void TForm2::sBitBtn1Click() {
    // The password is stored exactly as typed: blanks at its ends may belong to it.
    const std::string stored = EncodePassword(sEdit3.Text());
    try {
        const TProfileFile profile(SettingsFilePath());
        // The choice decides the protocol: an "sftp://" typed into the box is not kept twice.
        const std::string host(WithoutSftpScheme(Trim(sEdit1.Text())));
        profile.WriteString(kSectionFtp, "ftpaddr",
                            sRadioButton2.Checked() ? std::string(kSftpScheme) + host : host);
        profile.WriteString(kSectionFtp, "ftpuser", Trim(sEdit2.Text()));
        profile.WriteString(kSectionFtp, "ftppass", stored);
        profile.WriteString(kSectionFtp, "ftpdir", Trim(sEdit4.Text()));
        WriteSecureFtpSettings(profile, {sCheckBox1.Checked(), sCheckBox2.Checked(),
                                         Trim(sEdit7.Text()), sCheckBox3.Checked()});
        WriteSftpHostKey(profile, Trim(sEdit8.Text()));
        // The main window keeps its old values until the box is closed.
        Application().MessageBox(kSaved, kTitle, TMessageBoxIcon::mbWarning);
        mainReload_.Click();
    } catch (const std::exception&) {
        // The window's own message stands for every failure of the save; values written
        // before it stay in the file.
        Application().MessageBox(kSaveFailed, kTitle, TMessageBoxIcon::mbError);
    }
}

void TForm2::sBitBtn3Click() {
    if (!IsPlainFileName(Trim(sEdit5.Text()))) {
        Application().MessageBox(kPageNameRefused, kTitle, TMessageBoxIcon::mbError);
        return;
    }
    // A size is digits or nothing, and an expression one the comparison can use: either refused
    // before anything is written.
    const std::string minSize = Trim(sEdit22.Text());
    if (!minSize.empty() && !TryStrToInt(minSize)) {
        Application().MessageBox(kMinSizeRefused, kTitle, TMessageBoxIcon::mbError);
        return;
    }
    if (std::string why; !sEdit23.Text().empty() && !IsValidNoisePattern(sEdit23.Text(), why)) {
        Application().MessageBox(kNoisePatternRefused + why, kTitle, TMessageBoxIcon::mbError);
        return;
    }
    try {
        const TProfileFile profile(SettingsFilePath());
        profile.WriteString(kSectionWeb, "webfile", Trim(sEdit5.Text()));
        profile.WriteString(kSectionWeb, "webmain", Trim(sEdit6.Text()));
        for (const auto& [edit, key] : PublishRuleBoxes()) {
            // The texts are kept as typed (blanks may belong to a mark); an empty box writes
            // nothing unless the file already holds the key, so a file that never used these
            // rules stays as it was.
            const std::string value = key == std::string("webminsize") ? minSize : edit->Text();
            if (!value.empty() || profile.ReadString(kSectionWeb, key, "\x01") != "\x01") {
                profile.WriteString(kSectionWeb, key, value);
            }
        }
        Application().MessageBox(kSaved, kTitle, TMessageBoxIcon::mbWarning);
        mainReload_.Click();
    } catch (const std::exception&) {
        Application().MessageBox(kSaveFailed, kTitle, TMessageBoxIcon::mbError);
    }
}

void TForm2::sBitBtn2Click() {
    Hide();
}

void TForm2::sBitBtn4Click() {
    Hide();
}

void TForm2::SelectProtocol(bool sftp) {
    sRadioButton1.SetChecked(!sftp);
    sRadioButton2.SetChecked(sftp);
    for (TControl* ftpOnly :
         {static_cast<TControl*>(&sCheckBox1), static_cast<TControl*>(&sCheckBox2),
          static_cast<TControl*>(&sEdit7)}) {
        ftpOnly->SetEnabled(!sftp);
    }
    sEdit8.SetEnabled(sftp);
}

}  // namespace velomaris
