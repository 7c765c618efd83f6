// Base models of the component layer: a named component owned by a form, and a control with
// the properties the workflows read and write. Form.h includes this header, so a component
// knows its form only as a TComponentOwner.
#pragma once

#include <functional>
#include <string>

namespace velomaris {

class TComponent;
class TControl;
class TForm;

// What about a control changed, as the backend is told.
enum class TChange {
    chText,  // Caption / Text
    chEnabled,
    chVisible,
    chHint,
    chChecked,     // check boxes and radio buttons
    chItems,       // the list of a combo box
    chItemIndex,   // the selected item of a combo box
    chActivePage,  // the tab on top of a page control
};

// What a component asks of the form that owns it. TForm is the one owner; a form passes itself
// (this) to its components, which reach it as a TForm through AsForm.
class TComponentOwner {
public:
    virtual TForm& AsForm() = 0;

protected:
    TComponentOwner() = default;
    ~TComponentOwner() = default;
    TComponentOwner(const TComponentOwner&) = delete;
    TComponentOwner& operator=(const TComponentOwner&) = delete;

private:
    friend class TComponent;
    friend class TControl;
    // A component enters the owner's list when it is created and leaves it when destroyed.
    virtual void AddComponent(TComponent& component) = 0;
    virtual void RemoveComponent(TComponent& component) = 0;
    // A property of one of the owner's controls (or of the owner itself) changed.
    virtual void ControlChanged(TControl& control, TChange what) = 0;
};

// A named part of a form. Components are members of their form and register with it, so the
// form can list them in creation order and find them by name.
class TComponent {
public:
    // owner is null only for forms and for components that belong to no form.
    TComponent(TComponentOwner* owner, std::string name);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    TForm* Owner() const { return owner_ != nullptr ? &owner_->AsForm() : nullptr; }

protected:
    TComponentOwner* ComponentOwner() const { return owner_; }

private:
    TComponentOwner* owner_;
    std::string name_;
};

// The mouse cursor a control shows while the mouse rests on it.
enum class TCursor {
    crDefault,
    crHandPoint,  // a link
};

// A control: one text (called Caption on buttons and labels, Text on edits), enabled and
// visible states, a hint and a click handler.
class TControl : public TComponent {
public:
    TControl(TComponentOwner* owner, std::string name, std::string caption = {});

    const std::string& Caption() const { return text_; }
    void SetCaption(std::string caption) { SetText(std::move(caption)); }
    const std::string& Text() const { return text_; }
    void SetText(std::string text);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }

    std::function<void()> OnClick;
    // Runs the click handler, whether or not the control is enabled or visible: the workflows
    // invoke hidden, disabled step buttons directly. Exceptions reach the caller.
    void Click();

    // The form the control sits in (the form itself for a form); null for a control that
    // belongs to no form.
    TForm* ParentForm();

protected:
    // Tells the backend of the control's form what changed, so a window redraws only that.
    void Changed(TChange what);

    bool visible_ = true;

private:
    // The owner of a control of a form, the form itself for a form; null for a control that
    // belongs to no form.
    TComponentOwner* FormOwner();

    std::string text_;
    bool enabled_ = true;
    std::string hint_;
    TCursor cursor_ = TCursor::crDefault;
};

}  // namespace velomaris
