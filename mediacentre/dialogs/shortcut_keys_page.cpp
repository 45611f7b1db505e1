/*
 * Keeps an editable copy of the shortcut table and feeds it to the shared shortcut page.
 * Construction migrates the settings and fills the copy; edits, resets and conflict checks then
 * work on that copy, and apply writes it back to the user data. MediaShortcutModel adapts the copy
 * to the interface the shared page expects, while shortcut_refusal judges typed text on its own,
 * without looking at other actions. The row order of shortcut_actions() ties the list on the page
 * to the actions behind it.
 */
#include "mediacentre/dialogs/shortcut_keys_page.h"

#include <algorithm>

#include <wx/listbox.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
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
        // A stored object replaces the default as a whole, not field by field: {"global": true}
        // without a shortcut gives an empty shortcut that is global, not the default key. Only an
        // action with no object in the settings keeps its default.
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
    // set stores the text as it was given, so it is brought to the normal form on the way out.
    // Readers should come through here and not use entries_ directly.
    if (auto it = entries_.find(key); it != entries_.end())
        return {normalize_shortcut_text(it->second.shortcut), it->second.global};
    if (const ShortcutAction* action = shortcut_action_by_key(key)) return default_entry(*action);
    return {};
}

void ShortcutWorkingCopy::set(std::string_view key, const ShortcutEntry& entry) {
    entries_[std::string(key)] = entry;
}

void ShortcutWorkingCopy::reset(std::string_view key) {
    // An unknown key leaves the copy untouched.
    if (const ShortcutAction* action = shortcut_action_by_key(key))
        entries_[std::string(key)] = default_entry(*action);
}

void ShortcutWorkingCopy::restore_defaults() {
    // Clearing first also drops entries that were set under keys outside shortcut_actions().
    entries_.clear();
    for (const auto& action : shortcut_actions()) entries_[action.key] = default_entry(action);
}

std::string ShortcutWorkingCopy::conflict(std::string_view key, std::string_view shortcut,
                                          bool global) const {
    // An empty shortcut clashes with nothing, so any number of actions may be left without a key.
    if (shortcut.empty()) return {};
    const ShortcutAction* self = shortcut_action_by_key(key);
    // For an unknown key the scope is empty, and an app-only shortcut then clashes with app-only
    // actions of scope "both" or of an equally empty scope.
    const std::string own_scope = self ? self->scope : std::string();
    for (const auto& other : shortcut_actions()) {
        if (other.key == key) continue;
        const ShortcutEntry entry = entry_of(other.key);
        // Only the other action's text is normalized here. The shortcut argument is compared as
        // passed, apart from ASCII case, so callers should hand in the normal form.
        if (entry.shortcut.empty() || !base::iequals_ascii(entry.shortcut, shortcut)) continue;
        // One global side is enough for a clash, whatever the two scopes are.
        if (entry.global || global) return other.name;
        // App-only keys clash only where both actions can fire in the same window.
        if (own_scope == "both" || other.scope == "both" || own_scope == other.scope)
            return other.name;
    }
    return {};
}

std::string ShortcutWorkingCopy::list_line(const ShortcutAction& action) const {
    const ShortcutEntry entry = entry_of(action.key);
    return shell::shortcut_list_line(action.name, {entry.shortcut, entry.global});
}

void ShortcutWorkingCopy::write_to(UserData& data) const {
    // Both objects are built from nothing and replace the old ones, so a key that is not in the
    // table does not survive a save.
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
    // Text that normalizes to nothing is refused, but blank input is not: it passes as a request
    // for no shortcut. normal is filled in before the checks, so a caller must look at the
    // returned message before using it.
    if (!text.empty() && normal.empty())
        return "That shortcut key was not understood. Type something like Control+Alt+P, "
               "Shift+F6, or Alt+Left.";
    if (normal.empty()) return {};
    // Global and app-only keys go through different parsers, so a text accepted for one may be
    // refused for the other. Switching the global flag therefore calls for a new check of the same
    // text.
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

MediaShortcutModel::MediaShortcutModel(UserData& data) : copy(data) {
    // Keeps the order of shortcut_actions(), which selected_action depends on when it turns a list
    // row into an action.
    for (const auto& action : shortcut_actions())
        actions_.push_back({action.key, action.name, action.description});
}

shell::ShortcutPageEntry MediaShortcutModel::entry_of(std::string_view key) const {
    const ShortcutEntry entry = copy.entry_of(key);
    return {entry.shortcut, entry.global};
}

void MediaShortcutModel::set(std::string_view key, const shell::ShortcutPageEntry& entry) {
    copy.set(key, {entry.shortcut, entry.global});
}

namespace {

shell::ShortcutPageTexts media_page_texts(wxWindow* speech_parent) {
    shell::ShortcutPageTexts texts;
    texts.shortcut_tooltip = "Type a shortcut such as Control+Alt+P, Shift+F6, or Alt+Left";
    texts.box_title = BOX_TITLE;
    texts.cleared = "Shortcut cleared.";
    texts.reset = "Shortcut reset.";
    texts.restored = "Shortcut defaults restored.";
    // The callback holds a plain pointer, so the speech parent must outlive the page's use of
    // these texts.
    texts.say = [speech_parent](const std::string& message) {
        shell::say_through_parent(speech_parent, message);
    };
    return texts;
}

}  // namespace

ShortcutKeysPage::ShortcutKeysPage(wxWindow* parent, UserData& data, wxWindow* speech_parent)
    : ShortcutKeysPage(parent, std::make_unique<MediaShortcutModel>(data), speech_parent) {}

// The model parameter keeps the object alive while the base page builds itself from it. model_ has
// to be declared before owned_ in the class: members are initialized in that order, and after the
// move model.get() would return null.
ShortcutKeysPage::ShortcutKeysPage(wxWindow* parent, std::unique_ptr<MediaShortcutModel> model,
                                   wxWindow* speech_parent)
    : shell::ShortcutKeysPage(parent, *model, media_page_texts(speech_parent)),
      model_(model.get()),
      owned_(std::move(model)) {}

const ShortcutAction* ShortcutKeysPage::selected_action() const {
    const int index = actions_list->GetSelection();
    const auto& actions = shortcut_actions();
    // The row number is used directly as an index into shortcut_actions(), so the bound is checked
    // as well as the missing selection.
    if (index == wxNOT_FOUND || index >= static_cast<int>(actions.size())) return nullptr;
    return &actions[static_cast<size_t>(index)];
}

void ShortcutKeysPage::take_cart_entry(UserData& data) {
    const ShortcutEntry cart = shortcut_entry(data, "global_cart");
    // The entry is made global whatever flag the settings hold. Only this one action changes, so
    // other edits not yet applied stay in the copy.
    model_->copy.set("global_cart", {normalize_shortcut_text(cart.shortcut), true});
    refresh_list();
}

void ShortcutKeysPage::apply(UserData& data) const { model_->copy.write_to(data); }

}  // namespace quilmo::media
