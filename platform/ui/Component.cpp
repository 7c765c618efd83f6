/*
 * Components join their owner's list when built and leave it when destroyed. Each control setter
 * passes a real change to Changed, which tells the owning form; that form is the component owner
 * or, for a form, the control itself.
 */
#include "platform/ui/Component.h"

namespace velomaris {

TComponent::TComponent(TComponentOwner* owner, std::string name)
    : owner_(owner), name_(std::move(name)) {
    if (owner_ != nullptr) {
        // Registration runs in the base constructor, before the derived parts of the component are
        // built.
        owner_->AddComponent(*this);
    }
}

TComponent::~TComponent() {
    if (owner_ != nullptr) {
        owner_->RemoveComponent(*this);
    }
}

TControl::TControl(TComponentOwner* owner, std::string name, std::string caption)
    : TComponent(owner, std::move(name)), text_(std::move(caption)) {}

void TControl::SetText(std::string text) {
    // Setting an equal value returns here, so the form hears only of real changes.
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    Changed(TChange::chText);
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    Changed(TChange::chEnabled);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    Changed(TChange::chVisible);
}

void TControl::SetHint(std::string hint) {
    if (hint == hint_) {
        return;
    }
    hint_ = std::move(hint);
    Changed(TChange::chHint);
}

TComponentOwner* TControl::FormOwner() {
    if (TComponentOwner* owner = ComponentOwner()) {
        return owner;
    }
    // With no owner, the control counts as its own owner when it implements TComponentOwner, as a
    // form does; otherwise the result is null.
    return dynamic_cast<TComponentOwner*>(this);
}

TForm* TControl::ParentForm() {
    TComponentOwner* owner = FormOwner();
    return owner != nullptr ? &owner->AsForm() : nullptr;
}

void TControl::Changed(TChange what) {
    if (TComponentOwner* owner = FormOwner()) {
        owner->ControlChanged(*this, what);
    }
}

void TControl::Click() {
    if (OnClick) {
        // A copy keeps the handler alive if it replaces itself while running.
        auto handler = OnClick;
        handler();
    }
}

}  // namespace velomaris
