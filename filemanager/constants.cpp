/*
 * Supplies the file manager's folder and file locations, along with its fixed tables of shortcuts,
 * key names, search filters and extension sets. Locations are worked out anew on each call, mostly
 * by mapping a Windows-style path to the running platform. The tables are built once at program
 * start, from top to bottom, so the two shared extension sets must stay above the tables that copy
 * them. Initializers in other source files must not read these tables, as they may not be built
 * yet. Extensions are stored in lower case with their dot, the form lower_extension returns, so a
 * lookup needs that form too.
 */
#include "filemanager/constants.h"

#include <cstdlib>

#include <quilmo/platform/paths.h>

#include "base/text.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {

// Takes the set by value, so the caller's set stays as it was, and repeated entries collapse.
// Adding ".mp4" to the 12 audio extensions gives a new set of 13.
std::set<std::string> with(std::set<std::string> a, std::initializer_list<const char*> more) {
    for (const char* e : more) a.insert(e);
    return a;
}

const std::set<std::string> AUDIO = {".aac",  ".aif", ".aiff", ".flac", ".m4a", ".mid",
                                     ".midi", ".mp3", ".ogg",  ".opus", ".wav", ".wma"};
const std::set<std::string> DOCUMENT = {".csv", ".doc", ".docx", ".epub", ".htm", ".html", ".odt",
                                        ".pdf", ".ppt", ".pptx", ".rtf",  ".txt", ".xls",  ".xlsx"};

}  // namespace

fs::path data_dir() { return platform::map_windows_path(DATA_DIR_WINDOWS); }
fs::path settings_file() { return data_dir() / SETTINGS_FILE_NAME; }
fs::path clipboard_state_file() { return data_dir() / CLIPBOARD_STATE_FILE_NAME; }
fs::path zip_clipboard_dir() { return data_dir() / ZIP_CLIPBOARD_DIR_NAME; }
fs::path portable_open_dir() { return data_dir() / PORTABLE_OPEN_DIR_NAME; }
fs::path quilmo_attach_dir() { return platform::map_windows_path(QUILMO_ATTACH_DIR_WINDOWS); }
fs::path quilmo_ini_file() { return platform::map_windows_path(QUILMO_INI_FILE_WINDOWS); }
fs::path quilmo_tag_sound() { return platform::map_windows_path(QUILMO_TAG_SOUND_WINDOWS); }
// The number goes into the name without padding or a range check: 5 gives "pro5.wav" and 50 gives
// "pro50.wav".
fs::path quilmo_progress_sound(int percent) {
    return platform::map_windows_path(QUILMO_PROGRESS_DIR_WINDOWS) /
           ("pro" + std::to_string(percent) + ".wav");
}

// An APPDATA that is set but empty counts as unset; otherwise the base would be empty and the
// result a relative path.
fs::path send_to_dir() {
    const char* appdata = std::getenv("APPDATA");
    const fs::path base = appdata && *appdata
                              ? fs::path(appdata)
                              : platform::known_folder(platform::KnownFolder::AppData);
    return base / "Microsoft" / "Windows" / "SendTo";
}

// Each row holds an identifier, a readable label and a key combination. No two rows share a
// combination, which a new row should respect.
const std::vector<DefaultShortcut> DEFAULT_SHORTCUTS = {
    {"tag_item", "Tag or remove tag", "Ctrl+Shift+Space"},
    {"report_tags", "Report tagged items", "Ctrl+Shift+T"},
    {"report_tag_count", "Report tag count", "Alt+Windows+N"},
    {"report_selected_size", "Report selected size", "Ctrl+Shift+S"},
    {"copy_full_path", "Copy full path", "Ctrl+Shift+P"},
    {"new_folder", "New folder", "Ctrl+Shift+N"},
};

// Several spellings may lead to one key, as "del" and "delete" do, so names are unique here but
// keys are not. Names are in lower case.
const std::vector<KeyNameCode> KEY_NAME_CODES = {
    {"backspace", NamedKey::Backspace},
    {"comma", NamedKey::Comma},
    {"delete", NamedKey::Delete},
    {"del", NamedKey::Delete},
    {"down", NamedKey::Down},
    {"end", NamedKey::End},
    {"escape", NamedKey::Escape},
    {"esc", NamedKey::Escape},
    {"home", NamedKey::Home},
    {"left", NamedKey::Left},
    {"page down", NamedKey::PageDown},
    {"pagedown", NamedKey::PageDown},
    {"page up", NamedKey::PageUp},
    {"pageup", NamedKey::PageUp},
    {"return", NamedKey::Enter},
    {"enter", NamedKey::Enter},
    {"right", NamedKey::Right},
    {"space", NamedKey::Space},
    {"tab", NamedKey::Tab},
    {"up", NamedKey::Up},
};

// The code is the index into the list, so the order of the texts must not change: 3 gives "Local
// disk". The numbering is that of the Windows GetDriveType call. Negative codes and those above 6
// give plain "Drive".
std::string drive_type_text(int code) {
    static const char* const TEXTS[] = {"Unknown drive", "Unavailable drive", "Removable drive",
                                        "Local disk",    "Network drive",     "CD or DVD drive",
                                        "RAM disk"};
    if (code >= 0 && code <= 6) return TEXTS[code];
    return "Drive";
}

// Both "all" and "folder" have an empty extension set, so the set alone cannot tell them apart and
// code using a filter has to look at its key.
const std::vector<SearchFilter> SEARCH_FILTERS = {
    {"all", "All", {}},
    {"audio", "Audio", AUDIO},
    {"document", "Document", DOCUMENT},
    {"folder", "Folder", {}},
    {"image",
     "Image",
     {".bmp", ".gif", ".heic", ".jpeg", ".jpg", ".png", ".tif", ".tiff", ".webp"}},
    {"video", "Video", {".avi", ".m4v", ".mkv", ".mov", ".mp4", ".mpeg", ".mpg", ".wmv"}},
    {"archive", "Archive", {".7z", ".bz2", ".gz", ".rar", ".tar", ".tgz", ".zip"}},
};

// The match is exact and case-sensitive: "audio" gives "Audio", while an unknown key gives an
// empty string.
std::string search_filter_label(std::string_view key) {
    for (const auto& f : SEARCH_FILTERS)
        if (key == f.key) return f.label;
    return "";
}

// Built on the document set, so an extension added there reaches both this set and the Document
// search filter.
const std::set<std::string> QUILMO_WORD_EXTENSIONS =
    with(DOCUMENT, {".cue", ".ini", ".jkm", ".json", ".log", ".md", ".xml"});
// Written out in full, so changes to the document set do not reach it. It leaves out formats such
// as .pdf and .docx that the set above accepts.
const std::set<std::string> QUILMO_WORD_NEW_DOCUMENT_EXTENSIONS = {
    ".cue",  ".htm", ".html", ".ini",  ".jkm",    ".json", ".log",  ".markdown", ".md",    ".mdown",
    ".mdwn", ".mdx", ".mkd",  ".mkdn", ".mkdown", ".php",  ".ronn", ".txt",      ".xhtml", ".xml"};
// Video types are added to the audio set here, so membership does not mean a file is audio only.
const std::set<std::string> QUILMO_MEDIA_PLAY_EXTENSIONS =
    with(AUDIO, {".avi", ".m3u", ".m3u8", ".m4v", ".mkv", ".mov", ".mp4", ".webm", ".wmv"});
const std::set<std::string> QUILMO_AUDIO_CONVERT_EXTENSIONS = with(AUDIO, {".mp4"});
const std::set<std::string> QUILMO_AUDIO_TAG_EXTENSIONS = {".flac", ".m4a", ".mp3", ".mp4"};

// Only the last extension counts: "Song.MP3" gives ".mp3" and "a.tar.gz" gives ".gz". A name
// without a dot, or one whose only dot comes first, such as ".profile", gives an empty string.
std::string lower_extension(const fs::path& path) {
    return base::to_lower_ascii(path.extension().string());
}

}  // namespace quilmo::filemanager
