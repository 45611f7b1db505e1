// QuilmoTexts' records: a snippet, a captured clipboard text, the next marked
// text to paste, and the settings, with the small rules that belong to them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::texts {

inline constexpr const char* SPEECH_MODE_FULL_TEXT = "Full Text";
inline constexpr const char* SPEECH_MODE_NAME = "Name of Quilmo Text";
inline constexpr const char* DEFAULT_PUNCTUATION_TRIGGERS = ".,;:!?";
inline constexpr size_t MAX_CLIPBOARD_HISTORY = 1000;
inline constexpr const char* PATH_LAUNCH_FILE_EXPLORER = "File Explorer";
inline constexpr const char* PATH_LAUNCH_FILE_MANAGER = "Quilmo File Manager";

struct QuilmoText {
    std::string id;
    std::string name;
    std::string text;
    std::string abbreviation;
    bool abbreviation_case_sensitive = false;
    std::string category;
    bool enabled = true;
    bool speak_expansion = false;
    std::string speech_mode = SPEECH_MODE_FULL_TEXT;
    bool play_sound = false;
    std::string sound_path;
    bool add_trailing_space = true;
    std::string created;
    std::string updated;
};

struct ClipboardHistoryEntry {
    std::string id;
    std::string text;
    std::string copied;
};

/// The next marked clipboard text to paste on an intercepted Ctrl+V; never stored.
struct SequentialPasteItem {
    std::string text;
    int index = 1;
    int total = 1;
};

struct AppSettings {
    bool minimize_to_tray = false;
    std::string paste_list_hotkey = "Ctrl+Alt+T";
    std::string clipboard_history_hotkey = "Alt+Shift+F9";
    std::string clipboard_paste_list_hotkey = "Alt+Shift+F10";
    std::string app_status_hotkey = "Alt+Shift+F11";
    std::vector<std::string> recent_clipboard_hotkeys = default_recent_clipboard_hotkeys();
    bool expand_before_punctuation = true;
    std::string punctuation_triggers = DEFAULT_PUNCTUATION_TRIGGERS;
    std::vector<std::string> categories;
    bool legacy_quilmotexts_import_attempted = false;
    bool auto_sort_alphabetically = false;
    /// Snippet id to caret offset, in the order the file gave them.
    std::vector<std::pair<std::string, long long>> text_caret_positions;
    std::string last_reviewed_text_id;
    bool clipboard_history_enabled = true;
    bool clipboard_sort_alphabetically = false;
    bool show_clipboard_timestamps = true;
    std::string path_launch_mode = PATH_LAUNCH_FILE_EXPLORER;
    std::string clipboard_separator = "Line break";

    static std::vector<std::string> default_recent_clipboard_hotkeys();
};

/// The separator labels in the order offered, with the text each stands for.
const std::vector<std::pair<std::string, std::string>>& clipboard_separators();
/// The text a separator label stands for (CR LF for an unknown one).
std::string clipboard_separator_text(std::string_view label);

/// Local time now as YYYY-MM-DDTHH:MM:SS.
std::string now_iso();
/// Any ISO 8601 date-time as "%d/%m/%Y %H:%M:%S"; a text it cannot read unchanged.
std::string format_iso_timestamp(std::string_view iso);
std::string new_identifier();

/// Full Unicode case folding (ß equals SS).
std::string fold(std::string_view text);
/// Leading and trailing white space removed (Unicode white space).
std::string trimmed(std::string_view text);
size_t character_count(std::string_view text);
/// The first `count` characters.
std::string first_characters(std::string_view text, size_t count);

/// A clipboard entry as its list shows it: white space runs as one space, cut
/// at 120 characters; "Blank" for nothing.
std::string clipboard_summary(const std::string& text);
/// The short text spoken for a clipboard entry a hotkey pastes.
std::string first_sentence_for_status(std::string_view text, size_t limit = 160);
/// Characters neither white space nor letter or digit, each once, in order.
std::string normalize_punctuation_triggers(std::string_view text);
/// Always ten entries: the first ten normalised, missing ones the defaults.
std::vector<std::string> normalize_recent_clipboard_hotkeys(
    const std::optional<std::vector<std::string>>& value);

}  // namespace quilmo::texts
