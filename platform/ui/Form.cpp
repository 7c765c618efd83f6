/*
 * Implements a form's visibility, close request and message delivery on top of its application.
 * Show, Hide and an accepted Close all go through SetVisible, which runs OnShow or OnHide and then
 * notifies the backend. Changes to the form's controls are passed to the same backend, and
 * components are kept by pointer in the order they were added.
 */
#include "platform/ui/Form.h"

#include <algorithm>

#include "platform/ui/UiBackend.h"

namespace velomaris {

TForm::TForm(TApplicationServices& app, std::string name, std::string caption)
    : TControl(nullptr, std::move(name), std::move(caption)), app_(app) {
    // Starts hidden whatever TControl set, so the first Show counts as a change and runs OnShow.
    visible_ = false;
}

TForm::~TForm() = default;

void TForm::Show() {
    SetVisible(true);
}

void TForm::Hide() {
    SetVisible(false);
}

void TForm::SetVisible(bool visible) {
    // Showing an already visible form runs no handler but still notifies the backend, which may
    // raise the window.
    if (visible == visible_) {
        if (visible) {
            app_.Backend().FormVisibilityChanged(*this);
        }
        return;
    }
    visible_ = visible;
    if (visible) {
        if (OnShow) {
            OnShow();
        }
    } else if (OnHide) {
        OnHide();
    }
    app_.Backend().FormVisibilityChanged(*this);
}

bool TForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(canClose);
    }
    if (canClose) {
        Hide();
    }
    return canClose;
}

void TForm::BringToFront() {
    app_.SetForegroundForm(*this);
    app_.Backend().BringToFront(*this);
}

std::intptr_t TForm::Perform(std::uint32_t msg, std::intptr_t wParam, std::intptr_t lParam) {
    TMessage message{msg, wParam, lParam};
    WndProc(message);
    return message.Result;
}

TComponent* TForm::FindComponent(const std::string& name) const {
    auto it = std::find_if(components_.begin(), components_.end(),
                           [&](const TComponent* c) { return c->Name() == name; });
    return it == components_.end() ? nullptr : *it;
}

void TForm::RemoveComponent(TComponent& component) {
    std::erase(components_, &component);
}

void TForm::ControlChanged(TControl& control, TChange what) {
    app_.Backend().ControlChanged(control, what);
}

}  // namespace velomaris
