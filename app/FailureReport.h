// How a failure of a conversion reaches the user: in a box, but never a second box while one is
// open (an unattended updater must not pile them up), and none once the program is ending.
#pragma once

#include <string>

namespace velomaris {

class TApplication;

class TFailureReport {
public:
    enum class TKind { ErrorBox, PlainDialog };

    explicit TFailureReport(TApplication& app) : app_(app) {}

    // Whether the program has been asked to end (a signal, the tray's exit item): every
    // network wait is then cut short, and what failed through that is no news for the user.
    bool ProgramEnding() const;
    // Shows the text (title "提示" and the error icon for an error box), or only logs it.
    void Show(TKind kind, const std::string& text);

private:
    TApplication& app_;
    bool boxOpen_ = false;
};

}  // namespace velomaris
