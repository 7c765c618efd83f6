// What forms and timers ask of the application they belong to. TApplication is the one
// implementation; Form and Timer hold this instead of TApplication, since Application.h
// includes them (it owns the forms and runs the timers) and so they cannot include it.
#pragma once

namespace velomaris {

class TApplication;
class TForm;
class TTimerQueue;
class TUiBackend;

class TApplicationServices {
public:
    // The application itself, for code that includes Application.h.
    virtual TApplication& Application() = 0;
    // The backend that shows the application's windows.
    virtual TUiBackend& Backend() const = 0;
    // Notes the form last brought to the foreground (TForm::BringToFront).
    virtual void SetForegroundForm(TForm& form) = 0;
    // The timers of the message loop and their clock.
    virtual TTimerQueue& Timers() = 0;

protected:
    TApplicationServices() = default;
    ~TApplicationServices() = default;
    TApplicationServices(const TApplicationServices&) = delete;
    TApplicationServices& operator=(const TApplicationServices&) = delete;
};

}  // namespace velomaris
