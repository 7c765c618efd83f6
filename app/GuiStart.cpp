#include "app/GuiStart.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <cstdlib>
#include <cstring>

#include "browser/QtBrowserEngine.h"
#include "platform/DataDirectory.h"
#include "platform/Files.h"
#include "platform/browser/WebBrowser.h"
#include "platform/ui/WebEngineEnvironment.h"

namespace velomaris {

namespace {

bool SidePageOff() {
    const char* value = std::getenv("VELOMARIS_SIDE_PAGE");
    return value != nullptr && std::strcmp(value, "off") == 0;
}

}  // namespace

std::unique_ptr<TQtBackend> MakeDesktopBackend(int& argc, char** argv, Clock& clock) {
    PrepareWebEngineEnvironment();
    // QtWebEngine shares its GL contexts with the widgets; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto backend = std::make_unique<TQtBackend>(argc, argv, clock);
    // The icon compiled into the program, unless a portable copy has one beside it or an
    // installed program finds one in its prefix's icon theme.
    const std::string icon = ProgramPlaces().layout == TProgramLayout::Installed
                                 ? InstalledIconFile(OsProgramDirectory())
                                 : OsPath(ProgramDirectory() + kProgramIconFileName);
    const QString iconFile = QString::fromStdString(icon);
    if (QFileInfo(iconFile).isFile()) {
        backend->SetApplicationIcon(QIcon(iconFile));
    }
    const std::string directory = TemplateDirectory();
    const bool sidePageOff = SidePageOff();
    backend->SetBrowserEngineFactory(
        [directory, sidePageOff](TWebBrowser& browser) -> std::unique_ptr<TBrowserEngine> {
            if (sidePageOff && browser.Name() == "WebBrowser2") {
                return nullptr;
            }
            return std::make_unique<TQtBrowserEngine>(directory);
        });
    return backend;
}

TProgramStart DesktopProgramStart(int& argc, char** argv) {
    TProgramStart start;
    start.programName = "velomaris";
    start.boxWhenAlreadyRunning = true;
    start.makeBackend = [&argc, argv](Clock& clock) -> std::unique_ptr<TUiBackend> {
        return MakeDesktopBackend(argc, argv, clock);
    };
    return start;
}

}  // namespace velomaris
