/*
 * Collects the snippets of the older scripts from fixed Windows locations, mapped to the
 * platform's paths, and hands them to the store. import_previous_quilmotexts drives it:
 * legacy_quilmotext_candidates reads the names and file stems, asks legacy_abbreviation_map for
 * the abbreviations and legacy_text_file_for for each body, and the store then takes the resulting
 * records. Missing or unreadable input shortens the candidate list instead of raising an error,
 * while a failed save or an exception that gets out becomes the error text of the result.
 */
#include "texts/legacy_import.h"

#include <quilmo/platform/paths.h>

#include "base/cp1252.h"
#include "base/files.h"
#include "base/text.h"
#include "texts/hotkey_text.h"

namespace quilmo::texts {

namespace fs = std::filesystem;

namespace {

// The two spellings name different files where the file system tells upper from lower case; the
// lower-case one is tried first.
constexpr const char* INI_LOWER = R"(C:\quilmodata\JAWSFiles\QuilmoTexts.ini)";
constexpr const char* INI_UPPER = R"(C:\QuilmoData\JAWSFiles\QuilmoTexts.ini)";
constexpr const char* ABBREVIATIONS_LOWER = R"(C:\quilmodata\JAWSFiles\abbreviations.ini)";
constexpr const char* ABBREVIATIONS_UPPER = R"(C:\QuilmoData\JAWSFiles\abbreviations.ini)";
constexpr const char* TEXT_FOLDERS[] = {R"(C:\quilmodata\Text)", R"(C:\QuilmoData\Text)"};

std::string_view without_bom(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes;
}

// The data root a fixed Windows path starts with (C:\QuilmoData or C:\quilmodata).
fs::path root_of(std::string_view windows) {
    // The search starts at index 3, behind "C:\", and so finds the separator after the first
    // folder: in "C:\quilmodata\Text" that is index 13, which leaves "C:\quilmodata".
    return platform::map_windows_path(windows.substr(0, windows.find('\\', 3)));
}

// Whether `path` is a regular file reached from `root` without a link on the way:
// a link anywhere under the root (a linked Text folder too) would read a file from
// anywhere into a snippet.
bool plain_file_below(const fs::path& root, const fs::path& path) {
    const fs::path relative = path.lexically_relative(root);
    // An empty result means the two paths cannot be related, and a leading ".." means the file
    // lies outside the root.
    if (relative.empty() || *relative.begin() == "..") return false;
    fs::path at = root;
    std::error_code ec;
    for (const fs::path& part : relative) {
        at /= part;
        // symlink_status looks at the link itself instead of following it, so each step from the
        // root down has to be tested. Testing the last part alone would miss a linked folder above
        // it.
        const fs::file_type type = fs::symlink_status(at, ec).type();
        if (ec || type == fs::file_type::symlink) return false;
    }
    // Folders, devices and missing files end here as false.
    return fs::symlink_status(at, ec).type() == fs::file_type::regular;
}

const base::IniSection* section_of(const std::optional<base::IniFile>& ini, const char* name) {
    return ini ? ini->section(name) : nullptr;
}

}  // namespace

std::optional<base::IniFile> read_legacy_ini(const fs::path& file) {
    std::string bytes;
    try {
        bytes = base::read_file_bytes(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string_view text = without_bom(bytes);
    // Unlike the text files, an INI file gets no Windows-1252 fallback: bytes that are not UTF-8
    // make the whole file count as unreadable.
    if (!base::is_valid_utf8(text)) return std::nullopt;
    base::IniResult result = base::parse_ini(text, base::ini_legacy_dialect());
    return std::move(result.file);
}

std::string read_legacy_text(std::string_view bytes) {
    std::string text;
    if (const std::string_view plain = without_bom(bytes); base::is_valid_utf8(plain))
        text = std::string(plain);
    else if (auto decoded = base::decode_cp1252(bytes))
        text = *decoded;
    else
        // The bytes Windows-1252 leaves undefined are all that fail here.
        for (unsigned char c : bytes) {
            // Decoding byte by byte loses just the undefined ones: the bytes 41 81 42 become "A",
            // U+FFFD and "B".
            if (auto one = base::decode_cp1252(std::string_view(reinterpret_cast<char*>(&c), 1)))
                text += *one;
            else
                text += "\xEF\xBF\xBD";
        }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // The LF of a CR LF pair is skipped, or each such line break would turn into two.
            // "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<fs::path> first_existing(std::string_view lower_windows,
                                       std::string_view upper_windows) {
    for (std::string_view windows : {lower_windows, upper_windows}) {
        const fs::path path = platform::map_windows_path(windows);
        std::error_code ec;
        // exists follows links, so a linked file is found here and then refused by
        // plain_file_below; the second spelling is not tried after that.
        if (fs::exists(path, ec))
            return plain_file_below(root_of(windows), path) ? std::optional(path) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<fs::path> legacy_text_file_for(std::string_view stem) {
    const std::string cleaned = clean_path_text(stem);
    if (cleaned.empty()) return std::nullopt;
    const size_t cut = cleaned.find_last_of("/\\");
    // Any folder in the stem is dropped, so "D:\old\greeting" is looked up as "greeting" and the
    // search stays within the fixed text folders.
    const std::string name = cut == std::string::npos ? cleaned : cleaned.substr(cut + 1);
    if (name.empty()) return std::nullopt;
    std::vector<std::string> names;
    // The name with ".txt" added goes first, so "greeting" prefers greeting.txt to a file without
    // an extension. Both names are tried in one folder before the next folder.
    if (!base::iends_with(name, ".txt")) names.push_back(name + ".txt");
    names.push_back(name);
    for (const char* folder : TEXT_FOLDERS)
        for (const std::string& n : names) {
            const fs::path path = platform::map_windows_path(folder) / n;
            if (plain_file_below(root_of(folder), path)) return path;
        }
    return std::nullopt;
}

std::map<std::string, std::string> legacy_abbreviation_map(const std::vector<std::string>& names) {
    std::map<std::string, std::string> abbreviations;
    const auto file = first_existing(ABBREVIATIONS_LOWER, ABBREVIATIONS_UPPER);
    if (!file) return abbreviations;
    const std::optional<base::IniFile> ini = read_legacy_ini(*file);
    const base::IniSection* section = section_of(ini, "Abbreviations");
    if (!section) return abbreviations;
    std::map<std::string, std::string> spelling;  // folded name -> name as in section Text
    // emplace keeps the first of several names that fold alike, so only that one can receive an
    // abbreviation.
    for (const std::string& name : names) spelling.emplace(fold(name), name);
    for (const auto& [key, value] : section->values) {
        if (key.empty() || value.empty()) continue;
        // An entry may be written either way round: for a snippet Greeting, both "greeting=gr" and
        // "gr=Greeting" give Greeting the abbreviation "gr". The form with the name as key is
        // tested first and assigns, while the reversed form only emplaces, so the first form wins
        // whatever the order of the entries.
        if (auto named = spelling.find(fold(key)); named != spelling.end()) {
            abbreviations[named->second] = value;
        } else if (auto target = spelling.find(fold(value)); target != spelling.end()) {
            abbreviations.emplace(target->second, key);
        }
    }
    return abbreviations;
}

std::vector<QuilmoText> legacy_quilmotext_candidates() {
    std::vector<QuilmoText> candidates;
    const auto file = first_existing(INI_LOWER, INI_UPPER);
    if (!file) return candidates;
    const std::optional<base::IniFile> ini = read_legacy_ini(*file);
    const base::IniSection* section = section_of(ini, "Text");
    if (!section) return candidates;
    // The entries are gathered before any file is read, because the abbreviation map needs the
    // full list of names to tell a name from an abbreviation.
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> names;
    for (const auto& [key, value] : section->values) {
        const std::string name = trimmed(key), stem = trimmed(value);
        if (name.empty() || stem.empty()) continue;
        entries.emplace_back(name, stem);
        names.push_back(name);
    }
    const auto abbreviations = legacy_abbreviation_map(names);
    for (const auto& [name, stem] : entries) {
        const auto text_file = legacy_text_file_for(stem);
        // An entry whose file is missing, unreadable or empty is left out, and the others still go
        // on.
        if (!text_file) continue;
        std::string body;
        try {
            body = read_legacy_text(base::read_file_bytes(*text_file));
        } catch (const std::exception&) {
            continue;
        }
        if (body.empty()) continue;
        QuilmoText t;
        t.id = new_identifier();
        t.name = name;
        t.text = body;
        if (auto found = abbreviations.find(name); found != abbreviations.end())
            t.abbreviation = trimmed(found->second);
        // Without an abbreviation there is nothing to type, so such a snippet comes in switched
        // off.
        t.enabled = !t.abbreviation.empty();
        t.speak_expansion = true;
        t.speech_mode = SPEECH_MODE_NAME;
        t.created = t.updated = now_iso();
        candidates.push_back(std::move(t));
    }
    return candidates;
}

}  // namespace quilmo::texts

#include "texts/data_store.h"

namespace quilmo::texts {

PreviousImport import_previous_quilmotexts(DataStore& store, bool automatic) {
    PreviousImport result;
    // Shared exit for failures. An automatic run records the attempt even then; the result of that
    // save is dropped because a failure is already being reported.
    auto fail = [&](const std::string& why) {
        if (automatic) {
            store.settings().legacy_quilmotexts_import_attempted = true;
            (void)store.save();
        }
        result.error = "Previous QuilmoTexts could not be imported. " + why;
        result.spoken = "Previous QuilmoTexts could not be imported";
        return result;
    };
    try {
        const std::vector<QuilmoText> candidates = legacy_quilmotext_candidates();
        const DataStore::Imported imported = store.import_legacy_quilmotexts(candidates);
        if (!imported.saved) return fail(imported.saved.reason());
        // The flag is set only once the store has saved the imported texts; a manual run leaves it
        // alone.
        if (automatic) {
            store.settings().legacy_quilmotexts_import_attempted = true;
            if (const shell::SaveResult saved = store.save(); !saved) return fail(saved.reason());
        }
        result.added = imported.added;
        // An automatic run that adds nothing leaves the spoken text empty, whereas a manual one
        // says whether nothing was found or nothing was new.
        if (imported.added > 0)
            result.spoken = "Import complete. " + std::to_string(imported.added) + " imported";
        else if (!automatic)
            result.spoken = candidates.empty() ? "Import complete. No previous QuilmoTexts found"
                                               : "Import complete. No new QuilmoTexts found";
        return result;
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

}  // namespace quilmo::texts
