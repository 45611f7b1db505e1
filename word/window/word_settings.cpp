/*
 * Fills, reads and updates the JSON settings object that the caller owns and passes in.
 * apply_settings_defaults adds absent keys from one static table; setting_flag and setting_text
 * then read values without trusting their type, and options_from_settings builds the dialog's
 * choices from them. apply_options_choices writes accepted choices back into the same object.
 * ordered_json keeps insertion order, so the order of assignments here decides where new keys
 * land.
 */
#include "word/window/word_settings.h"

#include <algorithm>

#include "word/engine/data_folder.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

using nlohmann::ordered_json;

const ordered_json& settings_key_defaults() {
    // Built once on the first call, and the returned reference stays valid until the program ends.
    static const ordered_json defaults = [] {
        ordered_json d = ordered_json::object();
        d["recent_files"] = ordered_json::array();
        d["find_history"] = ordered_json::array();
        d["bookmarks"] = ordered_json::object();
        d["document_notes"] = ordered_json::object();
        d["quilmo_points"] = ordered_json::object();
        d["cursor_positions"] = ordered_json::object();
        d["restore_last_position"] = true;
        d["recent_file_count"] = 10;
        d["default_save_folder"] = "";
        d["default_save_format"] = DEFAULT_SAVE_FORMAT;
        d["suggest_first_line_filename"] = false;
        d["preserve_text_formatting"] = false;
        d["review_chatgpt_changes"] = true;
        d["preview_chatgpt_replacement"] = false;
        d["announce_document_notes"] = true;
        d["simplified_file_dialogs"] = false;
        d["live_spell_alert_enabled"] = false;
        d["document_writing_tools_format"] = "";
        d["document_writing_tools_component"] = "";
        d["default_font_face"] = "Consolas";
        d["default_font_size"] = 12;
        d["default_font_style"] = "Regular";
        d["default_font_underlined"] = false;
        d["speak_indentation_level"] = false;
        d["speak_code_indentation"] = false;
        return d;
    }();
    return defaults;
}

void apply_settings_defaults(ordered_json& settings) {
    // Anything but an object is replaced outright, since keys cannot be added to an array or a
    // text.
    if (!settings.is_object()) settings = ordered_json::object();
    for (const auto& [key, value] : settings_key_defaults().items()) {
        // This key is rewritten even when present. A missing or non-text value reaches
        // normalize_save_format as empty text, and its answer is stored.
        if (key == "default_save_format") {
            const auto it = settings.find(key);
            const std::string stored =
                it != settings.end() && it->is_string() ? it->get<std::string>() : "";
            settings[key] = normalize_save_format(stored);
            continue;
        }
        // Only presence is tested, so a value of the wrong type is kept. A text under
        // restore_last_position stays in the settings, and setting_flag answers with its fallback.
        if (!settings.contains(key)) settings[key] = value;
    }
    // Erasing an absent key does nothing, so these lines can run at every start.
    settings.erase("hidden_experimental_richedit50");
    settings.erase("plain_text_view");
    settings["editor_backend"] = PLATFORM_EDITOR_BACKEND;
}

bool setting_flag(const ordered_json& settings, const char* key, bool fallback) {
    if (!settings.is_object()) return fallback;
    const auto it = settings.find(key);
    // The type is checked before get, which would throw on a mismatch. The test is strict: a
    // stored 1 is not true and gives the fallback.
    return it != settings.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string setting_text(const ordered_json& settings, const char* key,
                         const std::string& fallback) {
    if (!settings.is_object()) return fallback;
    const auto it = settings.find(key);
    return it != settings.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// word_wrap is not in the defaults table, so it can be absent until apply_options_choices writes
// it; the true here is its default.
bool word_wrap_setting(const ordered_json& settings) {
    return setting_flag(settings, "word_wrap", true);
}

// The fallbacks repeat the values in settings_key_defaults and must change along with them.
// data_location and restore_default_location are not read from the settings and keep the struct's
// initial values.
OptionsChoices options_from_settings(const ordered_json& settings) {
    OptionsChoices c;
    c.restore_last_position = setting_flag(settings, "restore_last_position", true);
    c.recent_file_count = recent_file_limit(settings);
    c.default_save_folder = setting_text(settings, "default_save_folder");
    c.default_save_format = normalize_save_format(setting_text(settings, "default_save_format"));
    c.suggest_first_line_filename = setting_flag(settings, "suggest_first_line_filename", false);
    c.preserve_text_formatting = setting_flag(settings, "preserve_text_formatting", false);
    c.review_chatgpt_changes = setting_flag(settings, "review_chatgpt_changes", true);
    c.preview_chatgpt_replacement = setting_flag(settings, "preview_chatgpt_replacement", false);
    c.announce_document_notes = setting_flag(settings, "announce_document_notes", true);
    c.simplified_file_dialogs = setting_flag(settings, "simplified_file_dialogs", false);
    c.speak_indentation_level = setting_flag(settings, "speak_indentation_level", false);
    c.speak_code_indentation = setting_flag(settings, "speak_code_indentation", false);
    c.word_wrap = word_wrap_setting(settings);
    return c;
}

void apply_options_choices(ordered_json& settings, const OptionsChoices& c) {
    if (!settings.is_object()) settings = ordered_json::object();
    settings["restore_last_position"] = c.restore_last_position;
    settings["speak_indentation_level"] = c.speak_indentation_level;
    settings["speak_code_indentation"] = c.speak_code_indentation;
    settings["word_wrap"] = c.word_wrap;
    settings["editor_backend"] = PLATFORM_EDITOR_BACKEND;
    settings.erase("plain_text_view");
    // Limits the count whatever the dialog returned: 3 becomes 5 and 80 becomes 50.
    const int count = std::clamp(c.recent_file_count, 5, 50);
    settings["recent_file_count"] = count;
    // This reference points into settings. ordered_json holds its members in a vector, so adding a
    // key can move them; recent must not be used after the assignments below.
    auto& recent = settings["recent_files"];
    if (!recent.is_array()) recent = ordered_json::array();
    // Entries at the front survive: with 12 files and a count of 5, indexes 5 to 11 go. The size
    // test also keeps begin() + count from passing the end.
    if (recent.size() > static_cast<size_t>(count))
        recent.erase(recent.begin() + count, recent.end());
    settings["default_save_format"] = normalize_save_format(c.default_save_format);
    settings["suggest_first_line_filename"] = c.suggest_first_line_filename;
    settings["preserve_text_formatting"] = c.preserve_text_formatting;
    settings["review_chatgpt_changes"] = c.review_chatgpt_changes;
    settings["preview_chatgpt_replacement"] = c.preview_chatgpt_replacement;
    settings["announce_document_notes"] = c.announce_document_notes;
    settings["simplified_file_dialogs"] = c.simplified_file_dialogs;
}

}  // namespace quilmo::word
