/*
 * Picks a text for the focused window from an ordered table of tests and text functions. The add
 * overloads all end in add_if, which appends one pair and returns the table so that calls can be
 * chained. A lookup goes through the pairs in the order they were added, so specific entries must
 * come before general ones. bind_help_catalogue ties such a table to a window's help key.
 */
#include "shell/help_catalogue.h"

#include <memory>

#include <wx/window.h>

#include "shell/dialog_help.h"
#include "shell/help_text.h"

namespace quilmo::shell {

// Climbs from the focus through its parents and stops after the first top-level window, so a
// control in a dialog is not counted as inside the window that owns the dialog. A null focus gives
// false.
bool focus_within(wxWindow* focus, wxWindow* control) {
    if (!control) return false;
    for (wxWindow* w = focus; w; w = w->IsTopLevel() ? nullptr : w->GetParent())
        if (w == control) return true;
    return false;
}

FocusTextTable& FocusTextTable::add(wxWindow* control, std::string text) {
    return add(control, [text = std::move(text)](wxWindow*) { return text; });
}

FocusTextTable& FocusTextTable::add(wxWindow* control, Text text) {
    return add_if([control](wxWindow* focus) { return focus_within(focus, control); },
                  std::move(text));
}

FocusTextTable& FocusTextTable::add(std::initializer_list<wxWindow*> controls, Text text) {
    // Copied into a vector because the array behind an initializer_list is gone once the caller's
    // statement ends, while the test runs much later.
    std::vector<wxWindow*> list(controls);
    return add_if(
        [list](wxWindow* focus) {
            for (wxWindow* control : list)
                if (focus_within(focus, control)) return true;
            return false;
        },
        std::move(text));
}

FocusTextTable& FocusTextTable::add_if(Match match, Text text) {
    entries_.emplace_back(std::move(match), std::move(text));
    return *this;
}

FocusTextTable& FocusTextTable::otherwise(Text text) {
    return add_if([](wxWindow*) { return true; }, std::move(text));
}

std::string FocusTextTable::text_for(wxWindow* focus) const {
    for (const auto& [match, text] : entries_) {
        if (!match(focus)) continue;
        // An entry that has nothing to say now passes the focus on to the next.
        std::string result = text ? text(focus) : std::string();
        if (!result.empty()) return result;
    }
    return {};
}

std::string FocusTextTable::text_in(wxWindow* root) const {
    return text_for(focused_control_of(root));
}

std::string heading_and_body(const std::string& heading, const std::string& body) {
    return help_lines({heading, "", body});
}

void bind_help_catalogue(wxWindow* window, FocusTextTable catalogue, const ContextHelpVariant& v) {
    // Copies of the handler share this one table instead of duplicating its entries.
    auto table = std::make_shared<FocusTextTable>(std::move(catalogue));
    bind_context_help(
        window, [window, table] { return table->text_in(window); }, v);
}

}  // namespace quilmo::shell
