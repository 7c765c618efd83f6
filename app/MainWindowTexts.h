// The main window's fixed texts and values: its caption, the status line's three texts, the
// tray tip, the start-up messages and the files beside the program.
#pragma once

#include <cstdint>
#include <string>

namespace velomaris {

// The values the publisher chooses: the page converted when setfile.ini names none, the page
// the side browser shows, and where users write for help.
inline constexpr char kDefaultWebMain[] = "http://www.example.com/index.php";
inline constexpr char kSidePageAddress[] = "http://www.example.org/";
inline constexpr char kSupportEmail[] = "support@example.com";

// The caption is also the program's name in the list of programs started at log-on, so it
// never changes.
inline constexpr char kMainCaption[] = "VelomarisV3.0";

// The three texts of the status line Label7; the workflows compare its caption with them.
inline constexpr char kSiteOpening[] = "正在打开网站，请稍后....";
inline constexpr char kSiteOpenFailed[] = "网站打开失败,请检查网络是否正常";
inline constexpr char kSiteOpenSucceeded[] =
    "网站打开成功，请检查网站界面，是否是你想要的界面，如果不是请重新再次打开主页";

inline constexpr char kTitleNotice[] = "提示";
inline constexpr char kTrayTip[] = "双击显示主界面";
// The message the tray icon sends to the main window for mouse events on it.
inline constexpr std::uint32_t kTrayCallbackMessage = 3000;
inline constexpr char kShortcutCreated[] = "已经在桌面上成功添加快捷方式";
// The missing-files message of the start-up sequence, before the support address.
inline constexpr char kMissingFilesText[] = "软件缺少必要文件，无法启动\r在线帮助：";

// The error-page templates beside the program.
inline constexpr char kTemplateFile1[] = "checkweb.html";
inline constexpr char kTemplateFile2[] = "checkweb2.html";
// The log, beside the settings file.
inline constexpr char kLogFileName[] = "velomaris.log";
// The lock that keeps a second program off the same settings file, beside it.
inline constexpr char kLockFileName[] = "velomaris.lock";

}  // namespace velomaris
