/*
 * Turns shortcut texts into wx key codes and runs commands from a window's char hook when such a
 * key is pressed. Texts are parsed once, at binding; a key event is then reduced to the same form,
 * so that the two compare equal. A match runs its command unless the focused control needs that
 * key, in which case the event goes on to the control. Separately, a walk over a frame's menus
 * lists the rows with no handler bound for their own id.
 */
#include "shell/command_keys.h"

#include <memory>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "base/text.h"

namespace quilmo::shell {

namespace {

struct NamedKey {
    const char* name;
    int code;
};

// Names as the tables write them, compared case-folded and without blanks.
const NamedKey NAMED_KEYS[] = {
    {"comma", ','},
    {"period", '.'},
    {"dot", '.'},
    {"slash", '/'},
    {"backslash", '\\'},
    {"semicolon", ';'},
    {"minus", '-'},
    {"plus", '+'},
    {"equals", '='},
    {"space", WXK_SPACE},
    {"enter", WXK_RETURN},
    {"return", WXK_RETURN},
    {"numpadenter", WXK_NUMPAD_ENTER},
    {"escape", WXK_ESCAPE},
    {"esc", WXK_ESCAPE},
    {"delete", WXK_DELETE},
    {"del", WXK_DELETE},
    {"insert", WXK_INSERT},
    {"ins", WXK_INSERT},
    {"backspace", WXK_BACK},
    {"tab", WXK_TAB},
    {"home", WXK_HOME},
    {"end", WXK_END},
    {"pageup", WXK_PAGEUP},
    {"pagedown", WXK_PAGEDOWN},
    {"up", WXK_UP},
    {"down", WXK_DOWN},
    {"left", WXK_LEFT},
    {"right", WXK_RIGHT},
    {"uparrow", WXK_UP},
    {"downarrow", WXK_DOWN},
    {"leftarrow", WXK_LEFT},
    {"rightarrow", WXK_RIGHT},
};

// Expects a name already case-folded and without blanks, as parse_shortcut passes it. Letters are
// raised to upper case ("n" gives 78, 'N') to match what key_of returns.
std::optional<int> key_code(const std::string& name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if (c > ' ' && c < 127) return c;
        return std::nullopt;
    }
    for (const auto& named : NAMED_KEYS)
        if (name == named.name) return named.code;
    // A lone "f" was already taken as the letter. "f12" gives n = 12 and so WXK_F1 + 11; "f0" and
    // "f25" fall outside the range and give nothing.
    if (name.size() >= 2 && name[0] == 'f') {
        int n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return std::nullopt;
            n = n * 10 + (name[i] - '0');
        }
        if (n >= 1 && n <= 24) return WXK_F1 + n - 1;
    }
    return std::nullopt;
}

// Climbs from the focus towards the top-level window, since the focus can sit on a child inside a
// composite control. The nearest match decides: a read-only text field or combo box ends the climb
// with false.
bool is_text_entry(wxWindow* focus) {
    for (wxWindow* w = focus; w && !w->IsTopLevel(); w = w->GetParent()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(w)) return text->IsEditable();
        if (auto* combo = dynamic_cast<wxComboBox*>(w)) return !combo->HasFlag(wxCB_READONLY);
        if (dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxSpinCtrlDouble*>(w)) return true;
    }
    return false;
}

// Not the plain opposite of is_text_entry: with no focus, or no text field on the way up, both are
// false.
bool is_read_only_text(wxWindow* focus) {
    for (wxWindow* w = focus; w && !w->IsTopLevel(); w = w->GetParent())
        if (auto* text = dynamic_cast<wxTextCtrl*>(w)) return !text->IsEditable();
    return false;
}

// Spin controls need no place here, as is_text_entry claims them first; a read-only combo box is
// refused there and is caught here.
bool moves_in_place(wxWindow* focus) {
    for (wxWindow* w = focus; w && !w->IsTopLevel(); w = w->GetParent())
        if (dynamic_cast<wxListBox*>(w) || dynamic_cast<wxDataViewCtrl*>(w) ||
            dynamic_cast<wxChoice*>(w) || dynamic_cast<wxComboBox*>(w) ||
            dynamic_cast<wxSlider*>(w))
            return true;
    return false;
}

bool is_moving_key(int code) {
    switch (code) {
        case WXK_UP:
        case WXK_DOWN:
        case WXK_LEFT:
        case WXK_RIGHT:
        case WXK_HOME:
        case WXK_END:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
            return true;
    }
    return false;
}

}  // namespace

std::optional<Key> parse_shortcut(std::string_view text) {
    const std::string trimmed = base::trim(text);
    if (trimmed.empty()) return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    // "Ctrl++" ends in the plus key itself.
    for (size_t i = 0; i < trimmed.size(); ++i) {
        // A plus separates only after some text: in "Ctrl++" the first one closes "Ctrl", and the
        // second meets an empty part and becomes its text.
        if (trimmed[i] == '+' && !part.empty()) {
            parts.push_back(part);
            part.clear();
        } else {
            part += trimmed[i];
        }
    }
    parts.push_back(part);
    Key key;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name;
        for (char c : base::casefold(parts[i]))
            if (c != ' ') name += c;
        // Each part before the last must be a modifier. "Alt+1 to Alt+4" splits into "Alt", "1 to
        // Alt" and "4", and the middle one rejects the whole text.
        if (i + 1 < parts.size()) {
            if (name == "control" || name == "ctrl")
                key.modifiers |= wxMOD_CONTROL;
            else if (name == "alt")
                key.modifiers |= wxMOD_ALT;
            else if (name == "shift")
                key.modifiers |= wxMOD_SHIFT;
            else
                return std::nullopt;  // Win and the like are no key of a window
            continue;
        }
        // A text such as "Ctrl+" leaves an empty last part, which has no code, so it gives
        // nothing.
        const auto code = key_code(name);
        if (!code) return std::nullopt;
        key.code = *code;
    }
    return key;
}

Key key_of(const wxKeyEvent& event) {
    Key key{event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT), event.GetKeyCode()};
    if (key.code >= 'a' && key.code <= 'z') key.code += 'A' - 'a';
    return key;
}

// Modifiers are compared as a whole, so a combination with Alt is left to the commands whatever
// has the focus. In a text field so are the function keys, whose codes lie above WXK_START, and
// Enter, Tab and Escape, which lie below the space.
bool focused_control_needs(wxWindow* focus, const Key& key) {
    const int m = key.modifiers;
    const int c = key.code;
    if (is_text_entry(focus) || is_read_only_text(focus)) {
        const bool editable = is_text_entry(focus);
        if (m == 0 || m == wxMOD_SHIFT) {
            if (is_moving_key(c)) return true;
            if (editable && (c == WXK_DELETE || c == WXK_BACK || c == WXK_INSERT)) return true;
            // Typed characters (and Shift+letters) go into the field.
            if (editable && c >= ' ' && c < WXK_START) return true;
        }
        if (m == wxMOD_CONTROL || m == (wxMOD_CONTROL | wxMOD_SHIFT)) {
            if (is_moving_key(c)) return true;
            if (c == 'A' || c == 'C' || c == WXK_INSERT) return true;
            if (editable &&
                (c == 'V' || c == 'X' || c == 'Z' || c == 'Y' || c == WXK_BACK || c == WXK_DELETE))
                return true;
        }
        return false;
    }
    return moves_in_place(focus) && (m == 0 || m == wxMOD_SHIFT) && is_moving_key(c);
}

// Copies of the handler share one table through the pointer. Binding again on the same window adds
// a second handler rather than replacing the first.
void bind_command_keys(wxWindow* window, std::vector<CommandKey> keys) {
    if (!window) return;
    auto table = std::make_shared<std::vector<CommandKey>>(std::move(keys));
    window->Bind(wxEVT_CHAR_HOOK, [table](wxKeyEvent& event) {
        const Key pressed = key_of(event);
        for (const CommandKey& entry : *table) {
            if (!(entry.key == pressed)) continue;
            // Leaving the loop reaches Skip below, which lets the key travel on to the focused
            // control. The return after a run does the opposite: the key is used up and the
            // control never sees it.
            if (focused_control_needs(wxWindow::FindFocus(), pressed)) break;
            if (entry.run) entry.run();
            return;
        }
        event.Skip();
    });
}

// The handler holds its own copies of the command and of `say`, so the table may go once this
// returns.
void bind_command_table_keys(wxWindow* window, const std::vector<CommandDefinition>& table,
                             std::function<void(const std::string&)> say) {
    std::vector<CommandKey> keys;
    for (const CommandDefinition& command : table)
        if (const auto key = parse_shortcut(command.shortcut))
            keys.push_back({*key, [command, say] { run_command(command, say); }});
    bind_command_keys(window, std::move(keys));
}

namespace {

// A handler bound for one id has wxID_ANY as its last id; one bound for 100 to 110 covers 105.
bool covers(int first, int last, int id) {
    if (first == wxID_ANY) return false;
    return last == wxID_ANY ? id == first : id >= first && id <= last;
}

// A menu command handler bound on `handler` (and the handlers pushed on it) for `id`.
bool binds_menu_id(wxEvtHandler* handler, int id) {
    for (wxEvtHandler* h = handler; h; h = h->GetNextHandler()) {
        size_t cookie = 0;
        for (wxDynamicEventTableEntry* e = h->GetFirstDynamicEntry(cookie); e;
             e = h->GetNextDynamicEntry(cookie))
            if (e->m_eventType == wxEVT_MENU && covers(e->m_id, e->m_lastId, id)) return true;
    }
    return false;
}

// The row's own menu is asked first, then the menus above it, then the frame with its pushed
// handlers. Rows that open a submenu are not reported themselves, only the rows inside.
void rows_without_handler(wxMenu* menu, wxFrame* frame, std::vector<std::string>& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (item->IsSubMenu()) {
            rows_without_handler(item->GetSubMenu(), frame, out);
            continue;
        }
        bool bound = false;
        for (wxMenu* m = menu; m && !bound; m = m->GetParent())
            bound = binds_menu_id(m, item->GetId());
        if (!bound) bound = binds_menu_id(frame->GetEventHandler(), item->GetId());
        if (!bound) out.push_back(item->GetItemLabelText().utf8_string());
    }
}

}  // namespace

// Sees only handlers bound at run time, so call it after the binding is done. A null frame or one
// without a menu bar gives an empty list.
std::vector<std::string> menu_rows_without_handler(wxFrame* frame) {
    std::vector<std::string> out;
    if (wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr)
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            rows_without_handler(bar->GetMenu(i), frame, out);
    return out;
}

}  // namespace quilmo::shell
