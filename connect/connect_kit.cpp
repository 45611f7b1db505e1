/*
 * Gives the windows of the program their common behaviour, mostly by walking from a window out
 * through its parents to find who can speak or who owns the main commands. Key bindings look these
 * up when a key is pressed, so a dialog needs no pointer to the main window. The prompts return an
 * empty result when there is nothing to act on, and callers test for that.
 */
#include "connect/connect_kit.h"

#include <wx/dialog.h>
#include <wx/frame.h>

#include "base/text.h"
#include "connect/variant.h"
#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speaker_host.h"
#include "shell/speech.h"
#include "shell/where_am_i.h"

namespace quilmo::connect {

shell::Speaker* get_window_notifier(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->GetParent())
        if (shell::Speaker* speaker = shell::parent_speaker(w)) return speaker;
    return nullptr;
}

wxWindow* get_main_frame(wxWindow* window) {
    // A dialog is not a wxFrame, so the walk passes through nested dialogs and ends at the frame
    // that owns them.
    for (wxWindow* w = window; w; w = w->GetParent())
        if (dynamic_cast<wxFrame*>(w)) return w;
    return nullptr;
}

std::string label_text_to_name(const std::string& label) {
    std::string text = base::replace_all(base::replace_all(label, "&", ""), "...", "");
    std::string out;
    bool blank = false;
    // White space is only remembered here and written before the next visible character, which
    // joins a run into one space. "&Add   new..." becomes "Add new". Bytes of multi-byte UTF-8
    // characters fall outside the tested range and are copied unchanged.
    for (char c : base::python_strip(text)) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            blank = true;
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string button_name(wxWindow* control) {
    std::string name = shell::control_name(control);
    if (name.empty() && control) name = label_text_to_name(control->GetLabel().utf8_string());
    return name;
}

void bind_custom_field_shortcuts(wxWindow* window, std::function<void()> add_handler,
                                 std::function<void()> manage_handler) {
    // The top window's key hook sees the keys of every control in it, also of
    // controls added later.
    window->Bind(wxEVT_CHAR_HOOK, [add_handler, manage_handler](wxKeyEvent& event) {
        // A handled key is not skipped, so the focused control never sees it. An empty handler
        // lets its key pass on like any other.
        if (event.ControlDown() && event.ShiftDown()) {
            const int code = event.GetKeyCode();
            if ((code == 'A' || code == 'a') && add_handler) {
                add_handler();
                return;
            }
            if ((code == 'M' || code == 'm') && manage_handler) {
                manage_handler();
                return;
            }
        }
        event.Skip();
    });
}

void bind_main_window_custom_field_shortcuts(wxWindow* window) {
    auto commands = [window]() -> CustomFieldCommands* {
        // A cross-cast from the window to the command interface: it succeeds only if the frame's
        // class derives from both. With no such frame the result is null and the key is used up
        // without effect.
        return dynamic_cast<CustomFieldCommands*>(get_main_frame(window));
    };
    bind_custom_field_shortcuts(
        window,
        [commands] {
            if (auto* c = commands()) c->on_add_custom_field();
        },
        [commands] {
            if (auto* c = commands()) c->on_manage_custom_fields();
        });
}

void install_dialog_support(wxDialog* dialog, std::function<std::string()> where_am_i,
                            std::function<std::string()> help) {
    shell::bind_where_am_i(dialog, std::move(where_am_i), [dialog](const std::string& text) {
        // The notifier is looked up at each key press; without one the text is dropped.
        if (shell::Speaker* speaker = get_window_notifier(dialog)) speaker->say(text);
    });
    shell::bind_context_help(dialog, std::move(help), quilmo_connect_variant().context_help);
}

std::string prompt_for_custom_field_name(wxWindow* parent,
                                         const std::vector<std::string>& existing_names) {
    const std::optional<std::string> typed =
        shell::ask_text(parent, "Enter the name of the new field.", "Add custom field", "");
    if (!typed) return {};
    const std::string name = base::python_strip(*typed);
    if (name.empty()) {
        show_connect_error(parent, "The field name cannot be blank.");
        return {};
    }
    // Both sides are folded, so "nickname " typed beside an existing "Nickname" is refused. The
    // name is returned trimmed but with its letter case as typed.
    const std::string folded = base::casefold(name);
    for (const std::string& existing : existing_names)
        if (base::casefold(existing) == folded) {
            show_connect_error(parent, "That custom field already exists.");
            return {};
        }
    return name;
}

std::optional<std::string> choose_value(
    wxWindow* parent, const std::string& title, const std::string& prompt,
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> labels;
    for (const auto& pair : pairs) labels.push_back(pair.first);
    const std::optional<int> chosen = shell::prompts().choose_one(parent, prompt, title, labels);
    // The choice comes back as an index, so equal labels still lead to their own values. The range
    // test also covers an empty list of pairs.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(pairs.size())) return std::nullopt;
    return pairs[*chosen].second;
}

void show_connect_error(wxWindow* parent, const std::string& message) {
    shell::show_error_box(parent, message, APP_TITLE);
}

}  // namespace quilmo::connect
