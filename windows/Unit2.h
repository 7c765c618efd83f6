// FTP and site settings window: the FTP connection data and the page to convert, each tab saved
// on its own into setfile.ini, after which the main window re-reads its settings.
#pragma once

#include <utility>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace velomaris {

class TForm2 : public TForm {
public:
    // mainReload is the main window's hidden reload button; a save clicks it so the next
    // login and conversion use the new values.
    TForm2(TApplication& app, TButton& mainReload);

    TPageControl sPageControl1;

    // Tab "FTP信息设置".
    TLabel sLabel1;    // "FTP地址："
    TEdit sEdit1;      // ftpaddr
    TLabel sLabel2;    // "FTP用户名称："
    TEdit sEdit2;      // ftpuser
    TLabel sLabel3;    // "FTP密码："
    TEdit sEdit3;      // ftppass, shown as "*"
    TLabel sLabel4;    // "FTP目录："
    TEdit sEdit4;      // ftpdir
    TLabel sLabel5;    // note on the FTP directory
    TButton sBitBtn1;  // "保存"
    TButton sBitBtn2;  // "关闭"
    // Below the FTP boxes: passive mode, TLS, the pinned certificate and safe upload.
    TCheckBox sCheckBox1;  // ftppasv: "使用被动模式(PASV)"
    TCheckBox sCheckBox2;  // ftptls: "使用加密连接(FTPS)"
    TLabel sLabel11;       // "证书指纹"
    TEdit sEdit7;          // ftpcert
    TCheckBox sCheckBox3;  // ftpsafe: "安全上传"
    // Above the FTP boxes: the protocol, stored as the form of ftpaddr ("sftp://" for SFTP).
    TLabel sLabel12;             // "传输协议："
    TRadioButton sRadioButton1;  // "FTP"
    TRadioButton sRadioButton2;  // "SFTP"
    // Below the certificate: the SFTP server's pinned host key.
    TLabel sLabel13;  // "主机密钥指纹"
    TEdit sEdit8;     // ftphostkey

    // Tab "网站主页设置".
    TLabel sLabel6;   // "网站主页名称："
    TEdit sEdit5;     // webfile
    TLabel sLabel7;   // "网站动态主页地址："
    TEdit sEdit6;     // webmain
    TLabel sLabel8;   // note on the page name
    TLabel sLabel9;   // example page name
    TLabel sLabel10;  // example page address
    // Below them, what a fetched page must be to be published and the noise the differential
    // update leaves out of its comparison (each optional; an empty box sets no rule).
    TLabel sLabel20;   // "页面必须包含："
    TEdit sEdit20;     // webmark
    TLabel sLabel21;   // "页面不能包含："
    TEdit sEdit21;     // webrefuse
    TLabel sLabel22;   // "页面最少字节："
    TEdit sEdit22;     // webminsize
    TLabel sLabel23;   // "比较时忽略："
    TEdit sEdit23;     // diffignore (a regular expression)
    TButton sBitBtn3;  // "保存"
    TButton sBitBtn4;  // "关闭"

    // The controls of a tab (0: FTP, 1: web) in the order the Tab key visits them.
    std::vector<TControl*> TabOrder(int tab);

    void FormShow();
    void sBitBtn1Click();  // saves the FTP tab
    void sBitBtn3Click();  // saves the web tab
    void sBitBtn2Click();  // closes
    void sBitBtn4Click();  // closes
    // Checks the protocol's radio button and enables the boxes that apply to it (passive
    // mode, FTPS and the certificate for FTP, the host key for SFTP).
    void SelectProtocol(bool sftp);

private:
    // The boxes of the publishing rules and their keys in the web section.
    std::vector<std::pair<TEdit*, const char*>> PublishRuleBoxes();

    TButton& mainReload_;
};

}  // namespace velomaris
