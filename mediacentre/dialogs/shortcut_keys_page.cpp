#include "mediacentre/dialogs/shortcut_keys_page.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/speaker_host.h"

namespace quilmo::media {

namespace {

constexpr const char* BOX_TITLE = "Shortcut Keys";

ShortcutEntry default_entry(const ShortcutAction& action) {
    return {normalize_shortcut_text(action.default_shortcut), action.default_global};
}

}  // namespace

ShortcutWorkingCopy::ShortcutWorkingCopy(UserData& data) {
    const nlohmann::ordered_json migrated = migrate_shortcut_settings(data, false);
    for (const auto& action : shortcut_actions()) {
        ShortcutEntry entry = default_entry(action);
        if (auto it = migrated.find(action.key); it != migrated.end() && it->is_object()) {
            const auto shortcut = it->find("shortcut");
            const auto global = it->find("global");
            entry.shortcut = shortcut != it->end() && shortcut->is_string()
                                 ? normalize_shortcut_text(shortcut->get<std::string>())
                                 : std::string();
            entry.global = global != it->end() && global->is_boolean() && global->get<bool>();
        }
        entries_[action.key] = entry;
    }
}

ShortcutEntry ShortcutWorkingCopy::entry_of(std::string_view key) const {
    if (auto it = entries_.find(key); it != entries_.end())
        return {normalize_shortcut_text(it->second.shortcut), it->second.global};
    if (const ShortcutAction* action = shortcut_action_by_key(key)) return default_entry(*action);
    return {};
}

void ShortcutWorkingCopy::set(std::string_view key, const ShortcutEntry& entry) {
    entries_[std::string(key)] = entry;
}

void ShortcutWorkingCopy::reset(std::string_view key) {
    if (const ShortcutAction* action = shortcut_action_by_key(key))
        entries_[std::string(key)] = default_entry(*action);
}

void ShortcutWorkingCopy::restore_defaults() {
    entries_.clear();
    for (const auto& action : shortcut_actions()) entries_[action.key] = default_entry(action);
}

std::string ShortcutWorkingCopy::conflict(std::string_view key, std::string_view shortcut,
                                          bool global) const {
    if (shortcut.empty()) return {};
    const ShortcutAction* self = shortcut_action_by_key(key);
    const std::string own_scope = self ? self->scope : std::string();
    for (const auto& other : shortcut_actions()) {
        if (other.key == key) continue;
        const ShortcutEntry entry = entry_of(other.key);
        if (entry.shortcut.empty() || !base::iequals_ascii(entry.shortcut, shortcut)) continue;
        if (entry.global || global) return other.name;
        // App-only keys clash only where both actions can fire in the same window.
        if (own_scope == "both" || other.scope == "both" || own_scope == other.scope)
            return other.name;
    }
    return {};
}

std::string ShortcutWorkingCopy::list_line(const ShortcutAction& action) const {
    const ShortcutEntry entry = entry_of(action.key);
    if (entry.shortcut.empty()) return action.name + ", no shortcut, unassigned";
    return action.name + ", " + entry.shortcut + ", " + (entry.global ? "global" : "app shortcut");
}

void ShortcutWorkingCopy::write_to(UserData& data) const {
    nlohmann::ordered_json shortcuts = nlohmann::ordered_json::object();
    nlohmann::ordered_json hotkeys = nlohmann::ordered_json::object();
    for (const auto& row : shortcut_action_table()) {
        const ShortcutEntry entry = entry_of(row.key);
        nlohmann::ordered_json value = nlohmann::ordered_json::object();
        value["shortcut"] = entry.shortcut;
        value["global"] = entry.global;
        shortcuts[row.key] = std::move(value);
        if (!row.legacy_global_key.empty()) hotkeys[row.legacy_global_key] = entry.shortcut;
    }
    data["shortcuts"] = std::move(shortcuts);
    data["global_hotkeys"] = std::move(hotkeys);
}

std::string shortcut_refusal(std::string_view typed, bool global, std::string& normal) {
    const std::string text = base::trim(typed);
    normal = normalize_shortcut_text(text);
    if (!text.empty() && normal.empty())
        return "That shortcut key was not understood. Type something like Control+Alt+P, "
               "Shift+F6, or Alt+Left.";
    if (normal.empty()) return {};
    if (global) {
        const auto hotkey = parse_hotkey(normal);
        if (!hotkey || hotkey->modifiers == 0)
            return "Global shortcut keys need at least one modifier, such as Control, Alt, Shift "
                   "or Windows.";
    } else if (!parse_accelerator(normal)) {
        return "That shortcut cannot be used as an app-only shortcut. Use Control, Alt or Shift, "
               "and do not use the Windows key.";
    }
    return {};
}

ShortcutKeysPage::ShortcutKeysPage(wxWindow* parent, UserData& data, wxWindow* speech_parent)
    : wxPanel(parent), copy_(data), speech_parent_(speech_parent) {
    shell::Form form = shell::Form::inside(this);
    // High enough for its scroll bar: squeezed below that, GTK complains.
    actions_list = form.list("Actions", {}, 120, 1);
    actions_list->SetToolTip("Actions");
    description_text = form.multiline("Description", "", 72, wxTE_READONLY);
    description_text->SetToolTip("Description");
    shortcut_text = form.text("Shortcut key");
    shortcut_text->SetToolTip("Type a shortcut such as Control+Alt+P, Shift+F6, or Alt+Left");
    global_check = form.check("Make this shortcut global");
    global_check->SetToolTip("Make this shortcut global");
    const auto buttons = form.buttons({{wxID_ANY, "&Assign", ""},
                                       {wxID_ANY, "C&lear", ""},
                                       {wxID_ANY, "&Reset", ""},
                                       {wxID_ANY, "Restore &Defaults", ""}},
                                      shell::ButtonRow::Left);
    assign_button = buttons[0];
    clear_button = buttons[1];
    reset_button = buttons[2];
    restore_button = buttons[3];
    form.finish();

    actions_list->Bind(wxEVT_LISTBOX, &ShortcutKeysPage::on_select, this);
    assign_button->Bind(wxEVT_BUTTON, &ShortcutKeysPage::on_assign, this);
    clear_button->Bind(wxEVT_BUTTON, &ShortcutKeysPage::on_clear, this);
    reset_button->Bind(wxEVT_BUTTON, &ShortcutKeysPage::on_reset, this);
    restore_button->Bind(wxEVT_BUTTON, &ShortcutKeysPage::on_restore_defaults, this);

    refresh_list();
    load_selected();
}

const ShortcutAction* ShortcutKeysPage::selected_action() const {
    const int index = actions_list->GetSelection();
    const auto& actions = shortcut_actions();
    if (index == wxNOT_FOUND || index >= static_cast<int>(actions.size())) return nullptr;
    return &actions[static_cast<size_t>(index)];
}

void ShortcutKeysPage::on_select(wxCommandEvent&) { load_selected(); }

void ShortcutKeysPage::load_selected() {
    const ShortcutAction* action = selected_action();
    if (!action) {
        description_text->ChangeValue("");
        shortcut_text->ChangeValue("");
        global_check->SetValue(false);
        return;
    }
    const ShortcutEntry entry = copy_.entry_of(action->key);
    description_text->ChangeValue(wxString::FromUTF8(action->description));
    shortcut_text->ChangeValue(wxString::FromUTF8(entry.shortcut));
    global_check->SetValue(entry.global);
}

void ShortcutKeysPage::refresh_list() {
    const auto& actions = shortcut_actions();
    const int previous = actions_list->GetSelection();
    wxArrayString lines;
    for (const auto& action : actions) lines.Add(wxString::FromUTF8(copy_.list_line(action)));
    if (actions_list->GetCount() == lines.size()) {
        for (unsigned i = 0; i < lines.size(); ++i)
            if (actions_list->GetString(i) != lines[i]) actions_list->SetString(i, lines[i]);
    } else {
        actions_list->Set(lines);
    }
    if (lines.empty()) return;
    const int count = static_cast<int>(lines.size());
    actions_list->SetSelection(previous == wxNOT_FOUND ? 0 : std::clamp(previous, 0, count - 1));
}

void ShortcutKeysPage::refuse(const std::string& message, bool information) {
    if (information)
        shell::show_information_box(this, message, BOX_TITLE);
    else
        shell::show_error_box(this, message, BOX_TITLE);
    shortcut_text->SetFocus();
}

void ShortcutKeysPage::say(const std::string& message) {
    shell::say_through_parent(speech_parent_, message);
}

void ShortcutKeysPage::on_assign(wxCommandEvent&) {
    const ShortcutAction* action = selected_action();
    if (!action) return;
    const bool global = global_check->GetValue();
    std::string normal;
    if (const std::string refusal =
            shortcut_refusal(shortcut_text->GetValue().utf8_string(), global, normal);
        !refusal.empty()) {
        refuse(refusal);
        return;
    }
    if (const std::string other = copy_.conflict(action->key, normal, global); !other.empty()) {
        refuse("That shortcut is already assigned to " + other + ".", true);
        return;
    }
    copy_.set(action->key, {normal, global});
    shortcut_text->ChangeValue(wxString::FromUTF8(normal));
    refresh_list();
    say(normal.empty() ? "Shortcut cleared." : "Shortcut assigned");
}

void ShortcutKeysPage::on_clear(wxCommandEvent& event) {
    shortcut_text->ChangeValue("");
    global_check->SetValue(false);
    on_assign(event);
}

void ShortcutKeysPage::on_reset(wxCommandEvent&) {
    const ShortcutAction* action = selected_action();
    if (!action) return;
    copy_.reset(action->key);
    load_selected();
    refresh_list();
    say("Shortcut reset.");
}

void ShortcutKeysPage::on_restore_defaults(wxCommandEvent&) {
    if (!shell::ask_yes_no(this, "Restore all shortcut keys to their defaults?",
                           "Restore Shortcut Defaults"))
        return;
    copy_.restore_defaults();
    load_selected();
    refresh_list();
    say("Shortcut defaults restored.");
}

void ShortcutKeysPage::take_cart_entry(UserData& data) {
    const ShortcutEntry cart = shortcut_entry(data, "global_cart");
    copy_.set("global_cart", {normalize_shortcut_text(cart.shortcut), true});
    refresh_list();
}

void ShortcutKeysPage::apply(UserData& data) const { copy_.write_to(data); }

}  // namespace quilmo::media
