/*
 * Control setters record a value and report it through Changed, while the menu and tray icon
 * forward to the backend when a form owns them. The combo box also models typing. CharacterRange
 * moves the selection to GBK character bounds, each byte passes OnKeyPress, MaxLength is enforced
 * in bytes, and the new cursor offset is returned.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <string>

#include "platform/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

namespace velomaris {

void TCheckableControl::SetChecked(bool checked) {
    if (checked == checked_) {
        return;
    }
    checked_ = checked;
    Changed(TChange::chChecked);
}

void TComboBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // New items always clear the selection and report chItems, even for an equal list; the text
    // stays.
    itemIndex_ = -1;
    Changed(TChange::chItems);
}

void TComboBox::SetItemIndex(int index) {
    // -1 is valid even for an empty list, and it reports only when a selection existed.
    if (index == -1) {
        if (itemIndex_ != -1) {
            itemIndex_ = -1;
            Changed(TChange::chItemIndex);
        }
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    itemIndex_ = index;
    SetText(items_[static_cast<size_t>(index)]);
    Changed(TChange::chItemIndex);
}

namespace {

// The start of the character that holds byte pos (pos itself when it starts one); the
// characters are walked from the start, since a trail byte of GBK may look like ASCII.
size_t CharacterStart(const std::string& text, size_t pos) {
    size_t start = 0;
    // Example: for "a" then lead byte L and trail T, pos 2 gives 1, as i steps 0, 1, then 3. A
    // lead byte in the last position counts as a single character.
    for (size_t i = 0; i < text.size() && i <= pos;) {
        start = i;
        const bool pair = IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
        i += pair ? 2 : 1;
    }
    return std::min(start, text.size());
}

// The selection [start, end) moved to character bounds and clipped to the text.
std::pair<size_t, size_t> CharacterRange(const std::string& text, size_t selStart,
                                         size_t selLength) {
    const size_t start = selStart >= text.size() ? text.size() : CharacterStart(text, selStart);
    if (selLength == 0) {
        return {start, start};
    }
    // Comparing with the remaining length clips a long selection to the end without adding a huge
    // selLength to selStart.
    size_t end = selLength >= text.size() - start ? text.size() : selStart + selLength;
    if (end < text.size() && CharacterStart(text, end) != end) {
        // Example: in "aLT" an end of 2 sits on the trail byte, so CharacterStart gives 1 and the
        // end moves to 3, taking the whole character.
        end = CharacterStart(text, end) + 2;  // the end falls inside a double-byte character
    }
    return {start, std::max(start, std::min(end, text.size()))};
}

}  // namespace

void TComboBox::TypeText(const std::string& gbk) {
    TypeTextAt(gbk, Text().size(), 0);
}

size_t TComboBox::TypeTextAt(const std::string& gbk, size_t selStart, size_t selLength) {
    auto [start, end] = CharacterRange(Text(), selStart, selLength);
    for (size_t i = 0; i < gbk.size();) {
        const bool pair = IsGbkLeadByte(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size();
        if (!pair) {
            const size_t before = Text().size();
            const size_t cursor = KeyPressAt(gbk[i], start, end - start);
            ++i;
            // A discarded or refused key changes neither text nor cursor, so the selection stays
            // for the next character to replace.
            if (cursor != start || Text().size() != before) {
                start = end = cursor;  // the character was taken
            }
            continue;
        }
        char lead = gbk[i];
        char trail = gbk[i + 1];
        i += 2;
        // OnKeyPress may rewrite either byte. A '\0' drops the whole character, and the trail byte
        // is not offered once the lead byte was dropped.
        if (OnKeyPress) {
            OnKeyPress(lead);
            if (lead == '\0') {
                continue;
            }
            OnKeyPress(trail);
            if (trail == '\0') {
                continue;
            }
        }
        const std::string& text = Text();
        // Both bytes must fit: with MaxLength 4, text "abc" and no selection, 3 + 2 = 5 exceeds 4,
        // so the character is skipped.
        if (maxLength_ > 0 && text.size() - (end - start) + 2 > static_cast<size_t>(maxLength_)) {
            continue;
        }
        SetText(text.substr(0, start) + lead + trail + text.substr(end));
        start = end = start + 2;
    }
    return start;
}

void TComboBox::KeyPress(char key) {
    KeyPressAt(key, Text().size(), 0);
}

size_t TComboBox::KeyPressAt(char key, size_t selStart, size_t selLength) {
    const auto [start, end] = CharacterRange(Text(), selStart, selLength);
    if (OnKeyPress) {
        OnKeyPress(key);
    }
    if (key == '\0') {
        return start;
    }
    std::string text = Text();
    if (key == kBackspaceKey) {
        if (end > start) {
            text.erase(start, end - start);
            SetText(std::move(text));
            return start;
        }
        if (start == 0) {
            return 0;
        }
        // CharacterStart steps back a whole character, landing on the lead byte when the previous
        // character has two bytes.
        const size_t previous = CharacterStart(text, start - 1);
        text.erase(previous, start - previous);
        SetText(std::move(text));
        return previous;
    }
    // The limit counts bytes after the selection is removed. With 5 bytes, 2 selected and
    // MaxLength 4, 5 - 2 + 1 = 4 is allowed.
    if (maxLength_ > 0 && text.size() - (end - start) + 1 > static_cast<size_t>(maxLength_)) {
        return start;
    }
    text.replace(start, end - start, 1, key);
    SetText(std::move(text));
    return start + 1;
}

TPageControl::TPageControl(TComponentOwner* owner, std::string name,
                           std::vector<std::string> pageCaptions)
    : TControl(owner, std::move(name)), pages_(std::move(pageCaptions)) {}

void TPageControl::SetActivePageIndex(int index) {
    if (index < 0 || index >= PageCount()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    if (index != activePage_) {
        activePage_ = index;
        Changed(TChange::chActivePage);
    }
}

void TMenu::Popup(TPoint at) {
    ++popupCount_;
    lastPopup_ = at;
    if (Owner() != nullptr) {
        Owner()->Application().Backend().PopupMenu(*this, at);
    }
}

void TTrayIcon::MouseEvent(std::intptr_t mouseMessage) {
    if (!registered_ || callbackMessage_ == 0 || Owner() == nullptr) {
        return;
    }
    Owner()->Perform(callbackMessage_, 0, mouseMessage);
}

bool TTrayIcon::Register(std::string tip) {
    tip_ = std::move(tip);
    registered_ = true;
    if (Owner() != nullptr) {
        Owner()->Application().Backend().TrayIconChanged(*this);
    }
    return true;
}

void TTrayIcon::SetStatusText(std::string text) {
    if (text == statusText_) {
        return;
    }
    statusText_ = std::move(text);
    if (registered_ && Owner() != nullptr) {
        Owner()->Application().Backend().TrayIconChanged(*this);
    }
}

std::string TTrayIcon::ToolTip() const {
    return statusText_.empty() ? tip_ : tip_ + "\r\n" + statusText_;
}

bool TTrayIcon::Notify(const TTrayNotification& notification) {
    if (!registered_ || Owner() == nullptr) {
        return false;
    }
    Owner()->Application().Backend().TrayNotify(*this, notification);
    return true;
}

void TTrayIcon::Delete() {
    // The flag is cleared before the backend is told, so the backend sees the icon as deleted.
    registered_ = false;
    if (Owner() != nullptr) {
        Owner()->Application().Backend().TrayIconChanged(*this);
    }
}

}  // namespace velomaris
