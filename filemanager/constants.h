// QuilmoFileManager's fixed paths, vocabulary tables and extension sets, read by
// every other unit of the program. Windows paths are kept as written and mapped to
// this machine where they are used.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::filemanager {

inline constexpr const char* APP_NAME = "Quilmo File Manager";
/// `C:\` is the file system's root here.
inline constexpr const char* DEFAULT_START_PATH = "/";
inline constexpr const char* DATA_DIR_WINDOWS = R"(C:\QuilmoData\FileManager)";
inline constexpr const char* SETTINGS_FILE_NAME = "settings.json";
inline constexpr const char* CLIPBOARD_STATE_FILE_NAME = "clipboard_state.json";
inline constexpr const char* ZIP_CLIPBOARD_DIR_NAME = "ZipClipboard";
inline constexpr const char* PORTABLE_OPEN_DIR_NAME = "PortableOpen";
/// Copying more than this out of an archive is asked about first.
inline constexpr unsigned long long ZIP_EXTRACT_QUESTION_BYTES = 1ULL << 30;
/// Copying out this much or more shows the progress window with its Cancel.
inline constexpr unsigned long long ZIP_EXTRACT_PROGRESS_BYTES = 32ULL << 20;
/// Subfolders of the zip clipboard older than this, and on no clipboard, are removed.
inline constexpr double ZIP_CLIPBOARD_MAX_AGE_SECONDS = 86400;
inline constexpr long long PORTABLE_OPEN_MAX_AGE_SECONDS = 604800;
inline constexpr const char* QUILMO_ATTACH_DIR_WINDOWS = R"(C:\QuilmoData\Attach)";
inline constexpr const char* MAIN_MENU_DATA_ENV = "QUILMO_MAIN_MENU_DATA";
inline constexpr const char* MAIN_MENU_DEFAULT_DATA_FOLDER_WINDOWS =
    R"(C:\QuilmoData\QuilmoMain Menu)";
inline constexpr const char* MAIN_MENU_LOCATION_POINTER_FILE_NAME = "data_location.json";
inline constexpr const char* BRAILLE_STATUS_FILE_WINDOWS =
    R"(C:\QuilmoData\BrailleSupport\BrailleStatus.txt)";
inline constexpr const char* JFWAPI_DLL = R"(C:\Windows\JFWAPI.dll)";
inline constexpr const char* JFWAPI_SCRIPT_NAME = "BrailleQuilmoStatus";
inline constexpr const char* JFWAPI_STOP_SPEECH_SCRIPT_NAME = "QuilmoStopSpeech";
inline constexpr const char* JFWAPI_SETTINGS_SCRIPT_NAME = "RunJAWSSettings";
inline constexpr const char* QUILMO_INI_FILE_WINDOWS = R"(C:\quilmodata\JAWSFiles\Quilmo.ini)";
inline constexpr const char* QUILMO_TAG_SOUND_WINDOWS = R"(C:\quilmodata\sounds\QuilmoTag.wav)";
inline constexpr const char* QUILMO_PROGRESS_DIR_WINDOWS = R"(C:\quilmodata\progress)";
inline constexpr const char* QUILMO_WORD_EXE_WINDOWS =
    R"(C:\Program Files\QuilmoData\QuilmoApps\QuilmoWord\QuilmoWord.exe)";
inline constexpr const char* QUILMO_MEDIA_CENTRE_EXE_WINDOWS =
    R"(C:\Program Files\QuilmoData\QuilmoApps\QuilmoMediaCentre\QuilmoMediaCentre.exe)";
inline constexpr double TYPEAHEAD_TIMEOUT_SECONDS = 1.5;
inline constexpr int SEARCH_BATCH_SIZE = 50;
inline constexpr int SEARCH_STILL_RUNNING_SECONDS = 5;
inline constexpr int PROGRESS_REPORT_DELAY_SECONDS = 10;
inline constexpr const char* CONTEXT_HELP_ACCELERATOR = "Ctrl+Alt+Z";
inline constexpr const char* SILENT_COPY_PATH_ACCELERATOR = "Ctrl+Alt+P";

/// The program's data folder, mapped to this machine.
std::filesystem::path data_dir();
std::filesystem::path settings_file();
std::filesystem::path clipboard_state_file();
std::filesystem::path zip_clipboard_dir();
std::filesystem::path portable_open_dir();
std::filesystem::path quilmo_attach_dir();
std::filesystem::path quilmo_ini_file();
std::filesystem::path quilmo_tag_sound();
/// The progress sound of a percentage: "pro<percent>.wav" in the progress folder.
std::filesystem::path quilmo_progress_sound(int percent);
/// The user's Send To folder: `Microsoft\Windows\SendTo` under the application data
/// folder (APPDATA when set).
std::filesystem::path send_to_dir();

struct DefaultShortcut {
    const char* action;
    const char* label;
    const char* shortcut;
};
extern const std::vector<DefaultShortcut> DEFAULT_SHORTCUTS;

/// Key names understood in shortcut texts, with the key they stand for.
enum class NamedKey {
    Backspace,
    Comma,
    Delete,
    Down,
    End,
    Escape,
    Home,
    Left,
    PageDown,
    PageUp,
    Enter,
    Right,
    Space,
    Tab,
    Up
};
struct KeyNameCode {
    const char* name;
    NamedKey key;
};
extern const std::vector<KeyNameCode> KEY_NAME_CODES;

/// The text shown after a drive's root for a drive-type code; "Drive" for others.
std::string drive_type_text(int code);

struct SearchFilter {
    const char* key;
    const char* label;
    std::set<std::string> extensions;  // lower case with the dot; empty for all, folder
};
extern const std::vector<SearchFilter> SEARCH_FILTERS;
/// The label of a filter key; "" for a key outside the table.
std::string search_filter_label(std::string_view key);

extern const std::set<std::string> QUILMO_WORD_EXTENSIONS;
extern const std::set<std::string> QUILMO_WORD_NEW_DOCUMENT_EXTENSIONS;
extern const std::set<std::string> QUILMO_MEDIA_PLAY_EXTENSIONS;
extern const std::set<std::string> QUILMO_AUDIO_CONVERT_EXTENSIONS;
extern const std::set<std::string> QUILMO_AUDIO_TAG_EXTENSIONS;

/// The extension of a path lower-cased (".mp3"), "" when it has none.
std::string lower_extension(const std::filesystem::path& path);

}  // namespace quilmo::filemanager
