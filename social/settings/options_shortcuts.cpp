/*
 * Lays a set of custom entries over a fixed list of actions, so an action without an entry falls
 * back to its default. Edits touch only custom_, while source_ and actions_ are filled once in the
 * constructor. conflict, command_shortcuts and global_shortcuts read through entry_of, so they
 * work with the same normalised text. set does no checking of its own, so a caller runs refusal
 * and conflict first.
 */
#include "social/settings/options_shortcuts.h"

#include "base/text.h"
#include "social/core/constants.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

namespace {

using Json = nlohmann::ordered_json;

Json entry_json(const std::string& shortcut, bool global) {
    Json entry = Json::object();
    entry["shortcut"] = shortcut;
    entry["global"] = global;
    return entry;
}

}  // namespace

SocialShortcutModel::SocialShortcutModel(const std::vector<ShortcutAction>& actions,
                                         const Json& custom)
    : source_(actions) {
    for (const auto& action : actions)
        actions_.push_back({action.key, action.name, action.description});
    // Without an object here, custom_ keeps its empty initial value and every action shows its
    // default.
    if (!custom.is_object()) return;
    for (const auto& [key, value] : custom.items()) {
        if (!value.is_object()) {
            custom_[key] = Json::object();
            continue;
        }
        custom_[key] = value;
    }
}

shell::ShortcutPageEntry SocialShortcutModel::entry_of(std::string_view key) const {
    // An entry counts as an override even when it holds nothing: {"global": true} gives an empty
    // shortcut with global scope, not the default. The type tests come before get, which throws on
    // a mismatch.
    if (const auto it = custom_.find(std::string(key)); it != custom_.end() && it->is_object()) {
        const auto shortcut = it->find("shortcut");
        const auto global = it->find("global");
        return {shortcut != it->end() && shortcut->is_string()
                    ? normalize_shortcut_text(shortcut->get<std::string>())
                    : std::string(),
                global != it->end() && global->is_boolean() && global->get<bool>()};
    }
    for (const auto& action : source_)
        if (action.key == key) return {normalize_shortcut_text(action.default_shortcut), false};
    return {};
}

void SocialShortcutModel::set(std::string_view key, const shell::ShortcutPageEntry& entry) {
    custom_[std::string(key)] = entry_json(entry.shortcut, entry.global);
}

void SocialShortcutModel::reset(std::string_view key) { custom_.erase(std::string(key)); }

void SocialShortcutModel::restore_defaults() { custom_ = Json::object(); }

std::string SocialShortcutModel::conflict(std::string_view key, std::string_view shortcut,
                                          bool global) const {
    // Actions without keys do not clash with each other.
    if (shortcut.empty()) return {};
    for (const auto& action : source_) {
        if (action.key == key) continue;
        // Compares the effective entries, so an action the user has not changed can clash through
        // its default. The shortcut passed in should already be normalised, since only letter case
        // is ignored.
        const shell::ShortcutPageEntry entry = entry_of(action.key);
        if (entry.global == global && base::iequals_ascii(entry.shortcut, shortcut))
            return action.name;
    }
    return {};
}

std::string SocialShortcutModel::refusal(std::string_view typed, bool global,
                                         std::string& normal) const {
    const std::string text = base::trim(typed);
    normal = normalize_shortcut_text(text);
    // Blank input passes with an empty normal form, which clears the shortcut. Text that is
    // present but normalises to nothing is refused.
    if (!text.empty() && normal.empty())
        return "That shortcut key was not understood. Type something like Control+Shift+D.";
    if (!normal.empty() && global && !parse_hotkey(normal))
        return "Global shortcut keys need at least one modifier, such as Control, Alt, Shift or "
               "Windows.";
    return {};
}

Json SocialShortcutModel::command_shortcuts() const {
    Json out = Json::object();
    for (const auto& [key, value] : custom_.items()) {
        const shell::ShortcutPageEntry entry = entry_of(key);
        out[key] = entry_json(entry.shortcut, entry.global);
    }
    return out;
}

std::map<std::string, std::string> SocialShortcutModel::global_shortcuts() const {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : custom_.items()) {
        // rfind from position 0 is a prefix test. The prefix has 8 characters, so "special:abc" is
        // returned under "abc". Defaults need no look here, because entry_of gives them app scope.
        if (key.rfind("special:", 0) != 0) continue;
        const shell::ShortcutPageEntry entry = entry_of(key);
        if (entry.global) out[key.substr(8)] = entry.shortcut;
    }
    return out;
}

shell::ShortcutPageTexts social_shortcut_texts() {
    shell::ShortcutPageTexts texts;
    texts.shortcut_tooltip = "Type a shortcut such as Control+Shift+D";
    texts.reset_label = "Reset &This Shortcut";
    texts.box_title = APP_NAME;
    texts.refusal_kind = shell::MessageKind::Information;
    texts.description_height = 64;
    texts.key_label_beside = true;
    texts.say = [](const std::string& text) { speaker().speak(text); };
    texts.confirm = [](wxWindow* parent, const std::string& message, const std::string& title) {
        return confirmation_dialog(parent, message, title);
    };
    return texts;
}

}  // namespace quilmo::social
