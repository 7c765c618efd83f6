/*
 * Decides whether a failure text reaches a box: it is only logged while the program ends or
 * another box is open; otherwise boxOpen_ stays set until MessageBox or ShowMessage returns or
 * throws.
 */
#include "app/FailureReport.h"

#include "app/MainWindowTexts.h"
#include "net/IdWait.h"
#include "platform/Log.h"
#include "platform/ui/Application.h"

namespace velomaris {

bool TFailureReport::ProgramEnding() const {
    return TerminationRequested() || app_.Terminated();
}

void TFailureReport::Show(TKind kind, const std::string& text) {
    if (ProgramEnding()) {
        LogEvent("failure not shown, the program is ending: " + text);
        return;
    }
    if (boxOpen_) {
        LogEvent("failure not shown, another failure box is open: " + text);
        return;
    }
    LogEvent("failure reported: " + text);
    boxOpen_ = true;
    try {
        if (kind == TKind::ErrorBox) {
            app_.MessageBox(text, kTitleNotice, TMessageBoxIcon::mbError);
        } else {
            app_.ShowMessage(text);
        }
    } catch (...) {
        // The flag is cleared before rethrowing, or one failed box would keep every later failure
        // from being shown.
        boxOpen_ = false;
        throw;
    }
    boxOpen_ = false;
}

}  // namespace velomaris
