/*
 * Makes the program known to the desktop and writes the launchers that start it. Registration
 * builds commands from the program's launch target, stores them in the current user's registry
 * under per-extension ids, then writes a freedesktop application file and entries in
 * mimeapps.list. Unregistration goes through these places again and checks user choices and
 * defaults before clearing them. Other functions create links for startup, numbered station
 * presets and the most recent station, and hand a converted audio file to the transcription
 * program.
 */
#include "mediacentre/engine/explorer_integration.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <system_error>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/registry.h>
#include <quilmo/platform/shell_links.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_folders.h"
#include "mediacentre/engine/startup_calls.h"
#include "shell/diagnostics.h"

namespace quilmo::media {
namespace fs = std::filesystem;
using platform::RegistryRoot;
namespace {

// Writing below the current user's root needs no administrator rights and leaves other accounts
// alone.
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
constexpr std::string_view APP_KEY = "Software\\Classes\\Applications\\QuilmoMediaCentre.exe";
constexpr std::string_view CAPABILITIES_KEY =
    "Software\\Classes\\Applications\\QuilmoMediaCentre.exe\\Capabilities";
constexpr std::string_view APP_NAME = "Quilmo Media Centre";

// Keyed by lowercase extension with its dot; each pair holds the description, then the MIME type.
// An extension missing here gets an empty description in the registry and adds no type to the
// desktop file.
const std::map<std::string, std::pair<std::string, std::string>, std::less<>> FILE_TYPES = {
    {".3gp", {"3GP video file", "video/3gpp"}},
    {".aac", {"AAC audio file", "audio/aac"}},
    {".avi", {"AVI video file", "video/x-msvideo"}},
    {".flac", {"FLAC audio file", "audio/flac"}},
    {".m3u", {"M3U playlist", "audio/x-mpegurl"}},
    {".m3u8", {"M3U8 playlist", "application/vnd.apple.mpegurl"}},
    {".m4a", {"M4A audio file", "audio/mp4"}},
    {".m4b", {"M4B audiobook file", "audio/x-m4b"}},
    {".m4v", {"M4V video file", "video/x-m4v"}},
    {".mkv", {"MKV video file", "video/x-matroska"}},
    {".mov", {"MOV video file", "video/quicktime"}},
    {".mp3", {"MP3 audio file", "audio/mpeg"}},
    {".mp4", {"MP4 video file", "video/mp4"}},
    {".ogg", {"OGG audio file", "audio/ogg"}},
    {".opus", {"Opus audio file", "audio/x-opus+ogg"}},
    {".pls", {"PLS playlist", "audio/x-scpls"}},
    {".wav", {"WAV audio file", "audio/x-wav"}},
    {".webm", {"WebM video file", "video/webm"}},
    {".wma", {"WMA audio file", "audio/x-ms-wma"}},
    {".wmv", {"WMV video file", "video/x-ms-wmv"}},
};

std::vector<std::string> sorted(const ExtensionSet& set) { return {set.begin(), set.end()}; }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// Windows treats registry ids without regard to case; only ASCII letters are folded here.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return base::to_lower_ascii(a) == base::to_lower_ascii(b);
}

// The leading arguments belong to the launch target and have to come before the switch. An empty
// switch name adds nothing, not an empty argument.
std::vector<std::string> launch_argv(std::string_view switch_name) {
    LaunchTarget launch = get_app_launch_target();
    std::vector<std::string> argv{launch.target.string()};
    argv.insert(argv.end(), launch.leading_arguments.begin(), launch.leading_arguments.end());
    if (!switch_name.empty()) argv.emplace_back(switch_name);
    return argv;
}

std::string verb_command(std::string_view switch_name, bool item) {
    // The placeholder is added after joining, because join_command_line would escape its quotes. A
    // target C:\My Apps\q.exe without leading arguments gives "C:\My Apps\q.exe" --open-file "%1",
    // and Explorer puts the file's path in place of %1.
    std::string command = join_command_line(launch_argv(switch_name));
    if (item) command += " \"%1\"";
    return command;
}

void set_string(std::string_view key, std::string_view name, std::string_view data) {
    platform::registry_set_string(HKCU, key, name, data);
}

// Explorer takes the menu text from the key's unnamed value and the command line from the unnamed
// value of its command subkey.
void set_verb(const std::string& key, std::string_view label, const std::string& command) {
    set_string(key, "", label);
    set_string(key + "\\command", "", command);
}

std::string user_choice_key(std::string_view extension) {
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" +
           std::string(extension) + "\\UserChoice";
}

// --- The freedesktop form: one application file and mimeapps.list. ---

fs::path applications_folder() { return platform::known_folder(platform::KnownFolder::StartMenu); }
fs::path desktop_file_path() {
    return applications_folder() / std::string(MEDIA_CENTRE_DESKTOP_ID);
}
fs::path mimeapps_path() {
    return platform::known_folder(platform::KnownFolder::AppData) / "mimeapps.list";
}

/// Key-file value escaping of an Exec line built by desktop_exec_command.
std::string key_file_escaped(std::string_view value) {
    // An Exec value is decoded twice, first as a key-file string and then as a quoted command, so
    // the backslashes of the inner quoting are doubled here: \$ is written as \\$.
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out;
}

std::string desktop_exec(std::string_view switch_name, std::string_view field_code) {
    // The field code is added outside the quoting, since desktops do not expand it inside a quoted
    // argument. %f stands for one file, %F for a list.
    return key_file_escaped(platform::desktop_exec_command(launch_argv(switch_name))) + " " +
           std::string(field_code);
}

// Extensions without a known type are left out, and a type shared by several extensions is listed
// once, where it first appears.
std::vector<std::string> openable_mime_types() {
    std::vector<std::string> types;
    for (const auto& ext : sorted(OPENABLE_MEDIA_EXTENSIONS)) {
        const std::string type = media_extension_mime_type(ext);
        if (!type.empty() && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    return types;
}

void write_desktop_file() {
    std::string text =
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Quilmo Media Centre\n"
        "Comment=Play audio, video soundtracks and playlists with Quilmo Media Centre.\n"
        "Exec=" +
        desktop_exec("--open-file", "%f") +
        "\n"
        "Terminal=false\nCategories=AudioVideo;Audio;Player;\nMimeType=";
    for (const auto& type : openable_mime_types()) text += type + ";";
    // The ids here and in the table below must stay the same, as a desktop finds the group of an
    // action by its id.
    text += "\nActions=Queue;PlayAll;Convert;ConvertFolder;PlayFolder;\n";
    const std::vector<std::tuple<const char*, const char*, const char*, const char*>> actions = {
        {"Queue", "Add to Quilmo Media Centre Queue", "--queue-file", "%f"},
        {"PlayAll", "Play All with Quilmo Media Player", "--play-files", "%F"},
        {"Convert", "Convert with Quilmo Audio Converter", "--convert-file", "%f"},
        {"ConvertFolder", "Convert folder with Quilmo Audio Converter", "--convert-folder", "%f"},
        {"PlayFolder", "Play folder with Quilmo Media Player", "--play-folder", "%f"},
    };
    for (const auto& [id, label, switch_name, code] : actions)
        text += std::string("\n[Desktop Action ") + id + "]\nName=" + label +
                "\nExec=" + desktop_exec(switch_name, code) + "\n";
    fs::create_directories(applications_folder());
    base::atomic_write_file(desktop_file_path(), text);
}

// One section of a key file. Its lines are kept as read, so comments and unknown keys survive a
// rewrite. An empty name marks the lines before the first header.
struct IniSection {
    std::string name;
    std::vector<std::string> lines;
};

std::vector<IniSection> read_ini(const fs::path& path) {
    // The unnamed section is there from the start, so back() is valid even if the first line is
    // not a header. A missing file gives just this one empty section.
    std::vector<IniSection> sections{{"", {}}};
    std::error_code ec;
    if (!fs::exists(path, ec)) return sections;
    for (const std::string& line : base::split_lines(base::read_file_bytes(path))) {
        const std::string trimmed = base::trim(line);
        if (trimmed.size() > 1 && trimmed.front() == '[' && trimmed.back() == ']')
            sections.push_back({trimmed.substr(1, trimmed.size() - 2), {}});
        else
            sections.back().lines.push_back(line);
    }
    return sections;
}

void write_ini(const fs::path& path, const std::vector<IniSection>& sections) {
    std::string text;
    for (const auto& section : sections) {
        if (!section.name.empty()) {
            // Empty lines are dropped below and one is put back before a header that follows other
            // text. Non-empty text holds at least one character and its newline, so size() - 2
            // cannot go below zero.
            if (!text.empty() && text.substr(text.size() - 2) != "\n\n") text += "\n";
            text += "[" + section.name + "]\n";
        }
        for (const auto& line : section.lines) {
            if (!line.empty()) text += line + "\n";
        }
    }
    fs::create_directories(path.parent_path());
    base::atomic_write_file(path, text);
}

// Adding a section may move the vector's storage, so references from earlier calls must not be
// used after it. add_mime_associations therefore fetches both sections anew for each type.
IniSection& ini_section(std::vector<IniSection>& sections, std::string_view name) {
    for (auto& section : sections)
        if (section.name == name) return section;
    sections.push_back({std::string(name), {}});
    return sections.back();
}

/// The value of `key` in a section as its list of desktop ids; the line's index or -1.
std::pair<long, std::vector<std::string>> ini_list(const IniSection& section,
                                                   std::string_view key) {
    for (std::size_t i = 0; i < section.lines.size(); ++i) {
        const std::string& line = section.lines[i];
        const auto eq = line.find('=');
        if (eq == std::string::npos || base::trim(std::string_view(line).substr(0, eq)) != key)
            continue;
        std::vector<std::string> ids;
        std::string rest = line.substr(eq + 1);
        std::size_t start = 0;
        // Splits at ';' and drops empty parts. For "a;b;" the starts are 0, 2 and 4; 4 equals the
        // size, which substr still allows, and gives an empty part that is dropped before the loop
        // ends.
        while (start <= rest.size()) {
            const std::size_t end = rest.find(';', start);
            std::string id = base::trim(std::string_view(rest).substr(
                start, end == std::string::npos ? std::string::npos : end - start));
            if (!id.empty()) ids.push_back(id);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return {static_cast<long>(i), ids};
    }
    return {-1, {}};
}

void set_ini_list(IniSection& section, long index, std::string_view key,
                  const std::vector<std::string>& ids) {
    // An empty list removes the line, if there is one. The index must come from ini_list on the
    // same section with no change in between, since erasing a line shifts those after it.
    if (ids.empty()) {
        if (index >= 0) section.lines.erase(section.lines.begin() + index);
        return;
    }
    std::string line = std::string(key) + "=";
    for (const auto& id : ids) line += id + ";";
    if (index >= 0)
        section.lines[index] = line;
    else
        section.lines.push_back(line);
}

/// Ours as the default where the user chose nothing else, and as an added association.
void add_mime_associations() {
    auto sections = read_ini(mimeapps_path());
    const std::string ours(MEDIA_CENTRE_DESKTOP_ID);
    for (const auto& type : openable_mime_types()) {
        IniSection& added = ini_section(sections, "Added Associations");
        auto [index, ids] = ini_list(added, type);
        // Ours goes to the front and the others keep their order: "a;b;" becomes ours, a, b. If
        // already present, it keeps its place.
        if (std::find(ids.begin(), ids.end(), ours) == ids.end()) ids.insert(ids.begin(), ours);
        set_ini_list(added, index, type, ids);
        IniSection& defaults = ini_section(sections, "Default Applications");
        auto [default_index, default_ids] = ini_list(defaults, type);
        if (default_ids.empty()) set_ini_list(defaults, default_index, type, {ours});
    }
    write_ini(mimeapps_path(), sections);
}

void remove_mime_associations() {
    std::error_code ec;
    if (!fs::exists(mimeapps_path(), ec)) return;
    auto sections = read_ini(mimeapps_path());
    const std::string ours(MEDIA_CENTRE_DESKTOP_ID);
    for (auto& section : sections) {
        // Entries in other sections, such as Removed Associations, are left alone.
        if (section.name != "Added Associations" && section.name != "Default Applications")
            continue;
        for (const auto& type : openable_mime_types()) {
            auto [index, ids] = ini_list(section, type);
            if (index < 0) continue;
            // If ours was the only id, the list is now empty and set_ini_list takes the line out;
            // "ours;a;" becomes "a;".
            ids.erase(std::remove(ids.begin(), ids.end(), ours), ids.end());
            set_ini_list(section, index, type, ids);
        }
    }
    write_ini(mimeapps_path(), sections);
}

/// SHChangeNotify's counterpart; the desktop works without it, so failures pass.
void tell_desktop_associations_changed() {
    try {
        platform::ChildProcess({"update-desktop-database", applications_folder().string()})
            .detach();
    } catch (...) {
    }
}

// --- Launchers. ---

bool is_web_address(std::string_view address) {
    const std::string lowered = base::to_lower_ascii(address);
    return (lowered.rfind("http://", 0) == 0 && lowered.size() > 7) ||
           (lowered.rfind("https://", 0) == 0 && lowered.size() > 8);
}

void require_web_address(const Station& station) {
    // The address is placed inside a line of script, which a line break would cut in two. The
    // bytes are unsigned, so the UTF-8 bytes from 0x80 up pass.
    const bool control = std::any_of(station.stream_url.begin(), station.stream_url.end(),
                                     [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (!is_web_address(station.stream_url) || control)
        throw std::invalid_argument(
            "Only http and https stream addresses can be saved as presets.");
}

fs::path program_folder() { return get_app_launch_target().target.parent_path(); }

std::string preset_name(int number) { return "Preset" + std::to_string(number); }

}  // namespace

std::string player_command_word(std::string_view player) {
    if (player == "Winamp") return "winamp";
    if (player == "Foobar") return "foobar";
    if (player == "VLC") return "vlc";
    return base::to_lower_ascii(player);
}

std::string join_command_line(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& arg : arguments) {
        if (!out.empty()) out += ' ';
        // An empty argument has to be written as a pair of quotes, or it would vanish from the
        // command line.
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        if (quote) out += '"';
        // Backslashes are counted and held back, because under the Windows argument rules their
        // meaning depends on what follows. Before an ordinary character they stay as they are.
        // Before a quote they are doubled and one more escapes the quote: a"b becomes a\"b, and
        // a\"b becomes a\\\"b.
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"')
                out.append(backslashes * 2 + 1, '\\');
            else
                out.append(backslashes, '\\');
            backslashes = 0;
            out += c;
        }
        out.append(quote ? backslashes * 2 : backslashes, '\\');
        if (quote) out += '"';
    }
    return out;
}

std::string get_open_file_command() { return verb_command("--open-file", true); }
std::string get_queue_file_command() { return verb_command("--queue-file", true); }
std::string get_play_files_command() { return verb_command("--play-files", false); }
std::string get_play_folder_command() { return verb_command("--play-folder", true); }
std::string get_convert_file_command() { return verb_command("--convert-file", true); }
std::string get_convert_folder_command() { return verb_command("--convert-folder", true); }

std::string media_extension_prog_id(std::string_view extension) {
    std::string name;
    // Leading dots go, then everything but a-z and 0-9, so ".MP3" gives QuilmoMediaCentre.mp3. For
    // an extension made only of dots, find_first_not_of returns npos; min turns that into the
    // length, as substr would throw beyond it, and the name falls back to "media".
    const std::string lowered = base::to_lower_ascii(extension);
    for (char c :
         std::string_view(lowered).substr(std::min(lowered.find_first_not_of('.'), lowered.size())))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name.push_back(c);
    return "QuilmoMediaCentre." + (name.empty() ? std::string("media") : name);
}

std::string media_extension_type_description(std::string_view extension) {
    auto it = FILE_TYPES.find(base::to_lower_ascii(extension));
    return it == FILE_TYPES.end() ? std::string() : it->second.first;
}

std::string media_extension_mime_type(std::string_view extension) {
    auto it = FILE_TYPES.find(base::to_lower_ascii(extension));
    return it == FILE_TYPES.end() ? std::string() : it->second.second;
}

bool delete_registry_value(std::string_view key, std::string_view name) {
    return platform::registry_delete_value(HKCU, key, name);
}
bool delete_registry_key(std::string_view key) { return platform::registry_delete_key(HKCU, key); }
bool delete_registry_tree(std::string_view key) {
    return platform::registry_delete_tree(HKCU, key);
}
std::string query_registry_string(std::string_view key, std::string_view name) {
    return platform::registry_query_string(HKCU, key, name);
}

std::string update_legacy_media_association(std::string_view extension, std::string_view prog_id,
                                            std::string_view legacy_prog_id) {
    const std::string ext_key = "Software\\Classes\\" + std::string(extension);
    set_string(ext_key, "", prog_id);
    delete_registry_value(ext_key + "\\OpenWithProgids", legacy_prog_id);
    // Explorer's stored user choice outranks the extension's default, so a choice that still names
    // the old id would hide the new one set above. It is deleted to let that default apply. A
    // choice of another program, or none, is left alone and reported as not_legacy.
    const std::string choice = user_choice_key(extension);
    if (!same_ignoring_case(query_registry_string(choice, "ProgId"), legacy_prog_id))
        return "not_legacy";
    return delete_registry_key(choice) ? "updated" : "blocked";
}

// Writes under the same key and value names each time, so a second run refreshes the entries with
// the current launch target and adds no duplicates.
RegistrationResult register_file_explorer_entries() {
    const std::string open = get_open_file_command();
    const std::string app(APP_KEY), caps(CAPABILITIES_KEY);
    const auto openable = sorted(OPENABLE_MEDIA_EXTENSIONS);
    set_string(app, "FriendlyAppName", APP_NAME);
    set_string(caps, "ApplicationName", APP_NAME);
    set_string(caps, "ApplicationDescription",
               "Play audio, video soundtracks and playlists with Quilmo Media Centre.");
    for (const auto& ext : openable)
        set_string(caps + "\\FileAssociations", ext, media_extension_prog_id(ext));
    // Windows finds the Capabilities key through this value: its name is the program, its data the
    // path of the key.
    set_string("Software\\RegisteredApplications", APP_NAME, caps);
    set_string(app + "\\shell\\open\\command", "", open);
    for (const auto& ext : openable) set_string(app + "\\SupportedTypes", ext, "");
    // The old shared id stays defined with the current command, so files whose association still
    // names it can be opened.
    const std::string legacy = "Software\\Classes\\" + std::string(LEGACY_MEDIA_PROG_ID);
    set_string(legacy, "", "Quilmo Media Centre media file");
    set_string(legacy + "\\shell\\open\\command", "", open);

    RegistrationResult result;
    const std::string queue = get_queue_file_command(), play_all = get_play_files_command();
    for (const auto& ext : openable) {
        const std::string prog_id = media_extension_prog_id(ext);
        const std::string class_key = "Software\\Classes\\" + prog_id;
        set_string(class_key, "", media_extension_type_description(ext));
        set_string(class_key + "\\shell\\open\\command", "", open);
        set_string("Software\\Classes\\" + ext + "\\OpenWithList\\QuilmoMediaCentre.exe", "", "");
        // Only the value's name matters in this key, so it carries no data and has the type None.
        platform::registry_set_value(HKCU, "Software\\Classes\\" + ext + "\\OpenWithProgids",
                                     prog_id, {platform::RegistryType::None, "", 0});
        // Comes after the class key is filled, so the extension is not pointed at an id that has
        // no command yet.
        const std::string outcome =
            update_legacy_media_association(ext, prog_id, LEGACY_MEDIA_PROG_ID);
        if (outcome == "updated") result.updated_legacy.push_back(ext);
        if (outcome == "blocked") result.blocked_legacy.push_back(ext);
        // Verbs below SystemFileAssociations are offered for the extension whichever program is
        // its default.
        const std::string shell_key =
            "Software\\Classes\\SystemFileAssociations\\" + ext + "\\shell\\";
        set_verb(shell_key + "QuilmoMediaCentre", "Play with Quilmo Media Centre", open);
        set_verb(shell_key + "QuilmoMediaCentreQueue", "Add to Quilmo Media Centre Queue", queue);
        set_verb(shell_key + "QuilmoMediaCentrePlayAll", "Play All with Quilmo Media Player",
                 play_all);
        // Tells Explorer to offer the verb for selections of any size.
        set_string(shell_key + "QuilmoMediaCentrePlayAll", "MultiSelectModel", "Player");
    }
    const std::string convert = get_convert_file_command();
    for (const auto& ext : sorted(CONVERTIBLE_AUDIO_EXTENSIONS))
        set_verb("Software\\Classes\\SystemFileAssociations\\" + ext +
                     "\\shell\\QuilmoMediaCentreConvert",
                 "Convert with Quilmo Audio Converter", convert);
    set_verb("Software\\Classes\\Directory\\shell\\QuilmoMediaCentreConvertFolder",
             "Convert folder with Quilmo Audio Converter", get_convert_folder_command());
    set_verb("Software\\Classes\\Directory\\shell\\QuilmoMediaCentrePlayFolder",
             "Play folder with Quilmo Media Player", get_play_folder_command());

    // The application file comes before the mimeapps.list entries that name it by id, and the
    // refresh of the desktop's database follows once the file is there.
    write_desktop_file();
    add_mime_associations();
    tell_desktop_associations_changed();
    if (!result.updated_legacy.empty() || !result.blocked_legacy.empty())
        shell::write_diagnostic(
            "File Explorer association update: updated=" + joined(result.updated_legacy, ",") +
                "; blocked=" + joined(result.blocked_legacy, ","),
            !result.blocked_legacy.empty());
    return result;
}

UnregistrationResult unregister_file_explorer_entries() {
    UnregistrationResult result;
    for (const auto& ext : sorted(OPENABLE_MEDIA_EXTENSIONS)) {
        const std::string prog_id = media_extension_prog_id(ext);
        const std::string choice = user_choice_key(ext);
        const std::string chosen = query_registry_string(choice, "ProgId");
        // The user's choice is deleted only if it names one of this program's two ids. The
        // deletion stands last in the condition, so an extension is reported as blocked only when
        // a deletion was due and failed.
        if ((same_ignoring_case(chosen, prog_id) ||
             same_ignoring_case(chosen, LEGACY_MEDIA_PROG_ID)) &&
            !delete_registry_key(choice))
            result.blocked_defaults.push_back(ext);
        const std::string ext_key = "Software\\Classes\\" + ext;
        const std::string current = query_registry_string(ext_key, "");
        // The extension's default is cleared only while it still points here; another program may
        // have taken it over.
        if (same_ignoring_case(current, prog_id) ||
            same_ignoring_case(current, LEGACY_MEDIA_PROG_ID))
            delete_registry_value(ext_key, "");
        delete_registry_value(ext_key + "\\OpenWithProgids", prog_id);
        delete_registry_value(ext_key + "\\OpenWithProgids", LEGACY_MEDIA_PROG_ID);
        delete_registry_key(ext_key + "\\OpenWithList\\QuilmoMediaCentre.exe");
        const std::string shell_key =
            "Software\\Classes\\SystemFileAssociations\\" + ext + "\\shell\\";
        // Whole trees are deleted, since each verb key has a command subkey. The names must match
        // those passed to set_verb during registration, or a menu entry would stay behind.
        for (const char* verb : {"QuilmoMediaCentre", "QuilmoMediaCentreQueue",
                                 "QuilmoMediaCentrePlayAll", "QuilmoMediaCentreConvert"})
            delete_registry_tree(shell_key + verb);
        delete_registry_tree("Software\\Classes\\" + prog_id);
    }
    delete_registry_tree("Software\\Classes\\Directory\\shell\\QuilmoMediaCentreConvertFolder");
    delete_registry_tree("Software\\Classes\\Directory\\shell\\QuilmoMediaCentrePlayFolder");
    delete_registry_tree("Software\\Classes\\" + std::string(LEGACY_MEDIA_PROG_ID));
    delete_registry_tree(APP_KEY);
    delete_registry_value("Software\\RegisteredApplications", APP_NAME);

    std::error_code ec;
    // A file that is already gone is no error, and trouble with mimeapps.list is logged and passed
    // over, so the result of the registry clean-up still reaches the caller.
    fs::remove(desktop_file_path(), ec);
    try {
        remove_mime_associations();
    } catch (const std::exception& error) {
        shell::write_diagnostic("Could not update mimeapps.list: " + shell::describe_error(error),
                                true);
    }
    tell_desktop_associations_changed();
    if (!result.blocked_defaults.empty())
        shell::write_diagnostic(
            "File Explorer association removal: Windows blocked default cleanup for " +
                joined(result.blocked_defaults, ","),
            true);
    return result;
}

fs::path launch_transcribe_app(const fs::path& audio_path) {
    std::error_code ec;
    if (audio_path.empty() || !fs::is_regular_file(audio_path, ec))
        throw std::runtime_error("The converted audio file could not be found.");
    const fs::path settings_file = platform::map_windows_path(TRANSCRIBE_SETTINGS_FILE);
    try {
        // Existing settings are loaded first so that their other keys survive; a file that holds
        // something other than an object is replaced. If reading or parsing throws, nothing is
        // written and the failure is logged, but the launch goes on, as the audio path is also
        // passed as an argument.
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        if (fs::exists(settings_file, ec)) {
            auto existing = base::parse_json(base::read_file_bytes(settings_file));
            if (existing.is_object()) settings = std::move(existing);
        }
        settings["last_file"] = audio_path.string();
        settings["last_directory"] = audio_path.parent_path().string();
        fs::create_directories(settings_file.parent_path());
        base::write_json_file(settings_file, settings, {2, true, false, false});
        shell::write_diagnostic("Audio Transcription handoff settings written: file=" +
                                settings_file.string());
    } catch (const std::exception& error) {
        shell::write_diagnostic(
            "Could not write Audio Transcription handoff settings: file=" + settings_file.string() +
                "; error=" + shell::describe_error(error),
            true);
    }
    // The installed program is found as the launch menus find the suite's tools: by
    // its folder (the build tree's bin when run from there), with or without .exe.
    const fs::path folder = platform::program_install_folder("Transcribe");
    fs::path program = folder / "Transcribe";
    if (!fs::is_regular_file(program, ec)) program = platform::map_windows_path(TRANSCRIBE_PROGRAM);
    if (!fs::is_regular_file(program, ec))
        throw std::runtime_error("Audio Transcription was not found.");
    platform::SpawnOptions options;
    options.working_folder = program.parent_path();
    platform::ChildProcess({program.string(), audio_path.string()}, options).detach();
    return program;
}

fs::path get_startup_folder() {
    // An empty path stands for a folder the platform cannot name; get_startup_shortcut_path passes
    // it on, and set_startup_shortcut turns it into an error.
    try {
        return platform::known_folder(platform::KnownFolder::Startup);
    } catch (...) {
        return {};
    }
}

fs::path get_startup_shortcut_path() {
    const fs::path folder = get_startup_folder();
    return folder.empty() ? fs::path()
                          : platform::shell_link_path(folder, "Quilmo Media Centre.lnk");
}

void set_startup_shortcut(bool enabled) {
    const fs::path folder = get_startup_folder();
    if (folder.empty()) throw std::runtime_error("The Windows Startup folder could not be found.");
    const fs::path path = get_startup_shortcut_path();
    if (!enabled) {
        std::error_code ec;
        fs::remove(path, ec);
        return;
    }
    fs::create_directories(folder);
    const LaunchTarget launch = get_app_launch_target();
    platform::ShellLink link;
    link.target = launch.target;
    link.arguments = launch.leading_arguments;
    link.arguments.emplace_back("--start-minimized-to-tray");
    link.working_folder = launch.target.parent_path();
    link.name = "Quilmo Media Centre";
    link.description = "Quilmo Media Centre";
    platform::write_shell_link(path, link);
}

fs::path default_preset_dir() { return platform::map_windows_path(DEFAULT_PRESET_DIR); }

std::vector<std::string> external_player_args(std::string_view player,
                                              std::string_view stream_url) {
    // With both switches a running VLC takes the address and plays it at once, instead of opening
    // a second window or queueing it.
    if (player == "VLC")
        return {"--one-instance", "--no-playlist-enqueue", std::string(stream_url)};
    return {std::string(stream_url)};
}

fs::path create_external_player_script(int number, const Station& station, std::string_view player,
                                       const fs::path& folder) {
    require_web_address(station);
    std::vector<std::string> argv{player_command_word(player)};
    const auto args = external_player_args(player, station.stream_url);
    argv.insert(argv.end(), args.begin(), args.end());
    // Two layers of quoting: first for the command line, then for the VBScript string, where a
    // quote is written twice. An argument joined as "a b" ends up as ""a b"" in the script.
    std::string command = join_command_line(argv), quoted;
    for (char c : command) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    fs::create_directories(folder);
    const fs::path path = folder / (preset_name(number) + ".vbs");
    // Run gets 0 to hide the window and False to return without waiting for the player.
    base::atomic_write_file(path, "Set shell = CreateObject(\"WScript.Shell\")\r\nshell.Run \"" +
                                      quoted + "\", 0, False\r\n");
    return path;
}

fs::path create_preset_shortcut_in_dir(int number, const Station& station, std::string_view player,
                                       const fs::path& folder) {
    require_web_address(station);
    fs::create_directories(folder);
    const fs::path path = platform::shell_link_path(folder, preset_name(number) + ".lnk");
    platform::ShellLink link;
    if (player == PLAYER_QUILMO) {
        const LaunchTarget launch = get_app_launch_target();
        link.target = launch.target;
        link.arguments = {"--player-only",  "--play-url", station.stream_url,
                          "--station-name", station.name, "--station-category",
                          station.category};
        link.working_folder = program_folder();
    } else {
        // The script is kept beside the launcher; the launcher itself starts the
        // player by its argument list, as no script host runs here.
        create_external_player_script(number, station, player, folder);
        // A command word and not a full path, so the player has to be findable by that name when
        // the launcher runs.
        link.target = player_command_word(player);
        link.arguments = external_player_args(player, station.stream_url);
        link.working_folder = folder;
    }
    link.name = preset_name(number);
    link.description = "Quilmo Media Centre preset " + std::to_string(number) + ": " + station.name;
    platform::write_shell_link(path, link);
    return path;
}

fs::path create_preset_shortcut(int number, const Station& station, std::string_view player) {
    // Presets go into the active data folder and, when that is elsewhere, into the default preset
    // folder too. same_path avoids writing the same files twice; the caller gets the path in the
    // active folder.
    const fs::path folder = data_paths().preset_dir;
    const fs::path first = create_preset_shortcut_in_dir(number, station, player, folder);
    if (!platform::same_path(folder, default_preset_dir()))
        create_preset_shortcut_in_dir(number, station, player, default_preset_dir());
    return first;
}

fs::path create_most_recent_shortcut_in_dir(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path path = platform::shell_link_path(folder, "MostRecent.lnk");
    const LaunchTarget launch = get_app_launch_target();
    platform::ShellLink link;
    link.target = launch.target;
    // The link holds a switch and no station, so it need not change with the stations played.
    link.arguments = {"--player-only", "--play-most-recent"};
    link.working_folder = program_folder();
    link.name = "MostRecent";
    link.description = "Quilmo Media Centre most recent station";
    platform::write_shell_link(path, link);
    return path;
}

fs::path create_most_recent_shortcut() {
    const fs::path folder = data_paths().preset_dir;
    const fs::path first = create_most_recent_shortcut_in_dir(folder);
    if (!platform::same_path(folder, default_preset_dir()))
        create_most_recent_shortcut_in_dir(default_preset_dir());
    return first;
}

void mirror_active_preset_shortcuts_to_default() {
    const fs::path folder = data_paths().preset_dir;
    const fs::path target = default_preset_dir();
    std::error_code ec;
    if (platform::same_path(folder, target) || !fs::is_directory(folder, ec)) return;
    fs::create_directories(target);
    // Link names come from shell_link_path, as they do on creation, so both agree on the file name
    // the platform gives a link. The list ends up with 1 + 20 * 2 = 41 names; presets above 20 are
    // not copied.
    std::vector<fs::path> names{platform::shell_link_path(folder, "MostRecent.lnk").filename()};
    for (int n = 1; n <= 20; ++n) {
        names.push_back(platform::shell_link_path(folder, preset_name(n) + ".lnk").filename());
        names.push_back(preset_name(n) + ".vbs");
    }
    // A preset that was never made is skipped, and target files without a counterpart in the
    // active folder stay.
    for (const fs::path& name : names) {
        if (fs::exists(folder / name, ec))
            base::copy_file_keeping_times(folder / name, target / name);
    }
}

}  // namespace quilmo::media
