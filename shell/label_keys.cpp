#include "shell/label_keys.h"

#include <algorithm>
#include <cwctype>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <quilmo/platform/accessibility.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/weakref.h>

#include "base/text.h"

namespace quilmo::shell {

namespace {

std::map<wxWindow*, wxWeakRef<wxWindow>>& linked_labels() {
    static std::map<wxWindow*, wxWeakRef<wxWindow>> map;
    return map;
}

// Keys compare case-folded, whatever the locale: Alt+É is Alt+é.
wchar_t folded(wchar_t key) {
    const wxString text = wxString::FromUTF8(base::casefold(wxString(key).utf8_string()));
    return text.empty() ? key : static_cast<wchar_t>(text[0].GetValue());
}

// What Alt and `key` reach in the window, in the window's order: the control of
// each label carrying the key, and each button, check box or radio button carrying
// it; only what is shown and enabled counts, a greyed control's key being off.
struct KeyTarget {
    wxWindow* control;
    bool labelled;  // reached through a label, not a control's own text
};

void collect_targets(wxWindow* w, wchar_t key, std::vector<KeyTarget>& out) {
    for (wxWindow* child : w->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShownOnScreen()) continue;
        if (dynamic_cast<wxStaticText*>(child)) {
            auto it = linked_labels().find(child);
            wxWindow* control = it == linked_labels().end() ? nullptr : it->second.get();
            if (control && child->IsEnabled() && control->IsShownOnScreen() &&
                control->IsEnabled() && access_key_of(child->GetLabel()) == key)
                out.push_back({control, true});
        } else if ((dynamic_cast<wxAnyButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                    dynamic_cast<wxRadioButton*>(child)) &&
                   child->IsEnabled() && access_key_of(child->GetLabel()) == key) {
            out.push_back({child, false});
        }
        collect_targets(child, key, out);
    }
}

// Alt and a label's key move the focus to its control. The toolkit's own road
// for this (the label's mnemonic) does not reach every kind of control on GTK
// (a list's tree view never takes the focus that way), so the window does it.
// A key that several controls carry only moves the focus, each press on to the
// next of them, as the toolkit does for its own shared mnemonics; a button's own
// key alone is left to the toolkit, which presses it.
void on_label_key(wxWindow* window, wxKeyEvent& event) {
    if (event.GetModifiers() != wxMOD_ALT || event.GetUnicodeKey() == WXK_NONE) {
        event.Skip();
        return;
    }
    const wchar_t key = folded(static_cast<wchar_t>(event.GetUnicodeKey()));
    std::vector<KeyTarget> targets;
    collect_targets(window, key, targets);
    if (targets.empty() || (targets.size() == 1 && !targets.front().labelled)) {
        event.Skip();
        return;
    }
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* target = targets.front().control;
    for (size_t i = 0; i < targets.size(); ++i)
        if (focus && (focus == targets[i].control || targets[i].control->IsDescendant(focus)))
            target = targets[(i + 1) % targets.size()].control;
    target->SetFocus();
}

void bind_label_keys(wxWindow* window) {
    static std::set<wxWindow*> bound;
    if (!window || !bound.insert(window).second) return;
    window->Bind(wxEVT_CHAR_HOOK, [window](wxKeyEvent& event) { on_label_key(window, event); });
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) bound.erase(window);
        event.Skip();
    });
}

// A control or menu title with an access key, and where in the window it sits.
struct KeyHolder {
    wchar_t key;
    std::string text;
    std::vector<std::pair<wxWindow*, wxWindow*>> pages;  // (notebook, page) it is on
};

// The texts of a control that can carry access keys: its label, and a radio
// box's items too.
std::vector<wxString> key_texts(wxWindow* w) {
    if (auto* box = dynamic_cast<wxRadioBox*>(w)) {
        std::vector<wxString> texts{box->GetLabel()};
        for (unsigned i = 0; i < box->GetCount(); ++i) texts.push_back(box->GetString(i));
        return texts;
    }
    if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxAnyButton*>(w) ||
        dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) ||
        dynamic_cast<wxStaticBox*>(w))
        return {w->GetLabel()};
    return {};
}

// Whether a press of the holder's key would reach it now.
bool live_holder(wxWindow* w) {
    if (!w->IsEnabled()) return false;
    if (!dynamic_cast<wxStaticText*>(w)) return true;
    wxWindow* control = labelled_control(w);
    return !control || control->IsEnabled();
}

void collect(wxWindow* w, std::vector<std::pair<wxWindow*, wxWindow*>> pages, bool live,
             std::vector<KeyHolder>& out) {
    if (!live || live_holder(w))
        for (const wxString& text : key_texts(w))
            if (const wchar_t key = access_key_of(text))
                out.push_back({key, text.utf8_string(), pages});
    for (wxWindow* child : w->GetChildren()) {
        if (child->IsTopLevel()) continue;
        auto* book = dynamic_cast<wxBookCtrlBase*>(w);
        // Pages of a notebook are hidden and shown by the notebook: each is looked at.
        if (!child->IsShown() && !(book && book->FindPage(child) != wxNOT_FOUND)) continue;
        auto inner = pages;
        if (book && book->FindPage(child) != wxNOT_FOUND) inner.emplace_back(book, child);
        collect(child, std::move(inner), live, out);
    }
}

bool on_different_pages(const KeyHolder& a, const KeyHolder& b) {
    for (const auto& [book, page] : a.pages)
        for (const auto& [other_book, other_page] : b.pages)
            if (book == other_book && page != other_page) return true;
    return false;
}

std::string key_name(wchar_t key) {
    return "Alt+" + wxString(static_cast<wxChar>(std::towupper(key))).utf8_string();
}

}  // namespace

wchar_t access_key_of(const wxString& label) {
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        return folded(static_cast<wchar_t>(label[i + 1].GetValue()));
    }
    return 0;
}

void link_label(wxStaticText* label, wxWindow* control) {
    if (!label || !control) return;
    platform::set_label_target(label, control);
    bind_label_keys(wxGetTopLevelParent(label));
    const bool known = linked_labels().count(label) > 0;
    linked_labels()[label] = control;
    if (known) return;
    label->Bind(wxEVT_DESTROY, [label](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == label) linked_labels().erase(label);
        event.Skip();
    });
}

wxWindow* labelled_control(wxWindow* label) {
    auto it = linked_labels().find(label);
    return it == linked_labels().end() ? nullptr : it->second.get();
}

std::vector<std::string> shared_access_keys(wxWindow* window, bool live) {
    std::vector<KeyHolder> holders;
    if (!window) return {};
    if (auto* frame = dynamic_cast<wxFrame*>(window); frame && frame->GetMenuBar()) {
        wxMenuBar* bar = frame->GetMenuBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            if (const wchar_t key = access_key_of(bar->GetMenuLabel(i)))
                holders.push_back({key, bar->GetMenuLabel(i).utf8_string(), {}});
    }
    collect(window, {}, live, holders);

    std::vector<std::string> warnings;
    std::vector<bool> reported(holders.size(), false);
    for (size_t i = 0; i < holders.size(); ++i) {
        if (reported[i]) continue;
        std::string line;
        for (size_t j = i + 1; j < holders.size(); ++j) {
            if (reported[j] || holders[j].key != holders[i].key ||
                on_different_pages(holders[i], holders[j]))
                continue;
            reported[j] = true;
            line +=
                (line.empty() ? key_name(holders[i].key) + ": \"" + holders[i].text + "\"" : "") +
                " and \"" + holders[j].text + "\"";
        }
        if (!line.empty()) warnings.push_back(line);
    }
    return warnings;
}

}  // namespace quilmo::shell
