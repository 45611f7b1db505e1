// The keys of QuilmoWord's settings file with their defaults, the filling of
// missing keys at each start, and what the Options dialog's choices write.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::word {

/// The platform's editor kind, written at every start and on every Options OK.
inline constexpr const char* PLATFORM_EDITOR_BACKEND = "wx_richedit";

/// The keys the start fills in when missing, in the file's order, with defaults.
const nlohmann::ordered_json& settings_key_defaults();

/// Missing keys get their defaults in table order, `default_save_format` is
/// normalised in place, the two keys of older versions go, and `editor_backend`
/// becomes the platform's. The caller saves.
void apply_settings_defaults(nlohmann::ordered_json& settings);

/// A true-or-false setting; a missing key or another type gives `fallback`.
bool setting_flag(const nlohmann::ordered_json& settings, const char* key, bool fallback);
/// A text setting; a missing key or another type gives `fallback`.
std::string setting_text(const nlohmann::ordered_json& settings, const char* key,
                         const std::string& fallback = "");
/// `word_wrap`, true when absent.
bool word_wrap_setting(const nlohmann::ordered_json& settings);

/// What the Options dialog hands back after OK.
struct OptionsChoices {
    bool restore_last_position = true;
    int recent_file_count = 10;
    std::string default_save_folder;
    std::string default_save_format = "txt";
    bool suggest_first_line_filename = false;
    bool preserve_text_formatting = false;
    bool review_chatgpt_changes = true;
    bool preview_chatgpt_replacement = false;
    bool announce_document_notes = true;
    bool simplified_file_dialogs = false;
    bool speak_indentation_level = false;
    bool speak_code_indentation = false;
    bool word_wrap = true;
    std::string data_location;
    bool restore_default_location = false;
};

/// The dialog's starting values from the settings, a missing key taking its
/// default and the recent-file count clamped to 5..50.
OptionsChoices options_from_settings(const nlohmann::ordered_json& settings);

/// Copies the choices into the settings in the order the Options command writes
/// them, the recent-files list cut to the count; the save folder and the data
/// location are the caller's.
void apply_options_choices(nlohmann::ordered_json& settings, const OptionsChoices& choices);

}  // namespace quilmo::word
