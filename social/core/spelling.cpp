/*
 * Chooses a dictionary language, checks that Enchant and Hunspell can be used, and opens spelling
 * sessions, logging the stages to a diagnostics file. A check goes from the stored settings to a
 * language, through the component test, to a new session whose first issue gives the answer. The
 * regional language and a successful component test are kept for the run under one mutex. That
 * mutex cannot be taken twice by a thread, so nothing called while it is held may lock it again.
 * The functions near the end stand apart: speech text, finding ffmpeg and deleting a file.
 */
#include "social/core/spelling.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>

#include <quilmo/platform/paths.h>

#include "base/text.h"
#include "social/core/constants.h"
#include "social/core/date_wording.h"
#include "social/core/post_html.h"
#include "social/core/storage.h"

namespace fs = std::filesystem;

namespace quilmo::social {

namespace {

// Guards the two values below. The diagnostic writer is called while it is held, so the writer
// must not come to use anything that locks it.
std::mutex state_mutex;
std::optional<std::string> regional_language;
// Only success is remembered. After a failure the next call looks again, so a dictionary installed
// meanwhile is found without a restart.
bool component_loaded = false;

const char* const COMPONENT_MODULE = "enchant-2 with hunspell (linked)";

// A-to-Z words with one inner apostrophe, as the dictionary is asked for them.
shell::SpellSessionOptions ascii_word_rule() {
    shell::SpellSessionOptions options;
    options.ascii_letters_only = true;
    options.ascii_words_whole = true;
    options.accept_contractions = false;
    return options;
}

std::string json_text(const std::string& text) {
    std::string quoted = clean_log_value(LogValue(text));
    return quoted;
}

// The error_code form makes a missing or unreadable path answer false instead of throwing. Links
// are followed, so a link to a regular file counts.
bool is_existing_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

std::string windows_user_locale_name() { return platform::user_locale_name(); }

// Splits the name at "-" and "_" and takes the second piece as the region, in any letter case:
// "en-US" gives "en" and "US", so en_US. A name with one piece, or none, has no region and gives
// en_GB.
std::string regional_language_for_locale(std::string_view locale_name) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : locale_name) {
        if (c == '-' || c == '_') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // No separator follows the last piece, so it is added here; without this "en-US" would lose
    // its region.
    if (!piece.empty()) pieces.push_back(piece);
    const std::string region = pieces.size() > 1 ? base::to_lower_ascii(pieces[1]) : "";
    return region == "us" ? "en_US" : "en_GB";
}

std::string regional_spell_check_language() {
    // Held while the value is worked out, so two first callers cannot both do it. A locale changed
    // later in the run is not noticed.
    std::lock_guard lock(state_mutex);
    if (!regional_language)
        regional_language = regional_language_for_locale(windows_user_locale_name());
    return *regional_language;
}

fs::path spell_check_data_dir() { return platform::map_windows_path(QUILMO_SPELL_CHECK_DATA_DIR); }

fs::path personal_words_file() { return shell::personal_words_path(spell_check_data_dir()); }

nlohmann::ordered_json load_spell_check_settings() {
    const shell::DataFileRead read =
        read_json(spell_check_data_dir() / shell::SPELL_SETTINGS_FILE, shell::JsonShape::Object);
    if (read.read()) return read.value;
    // The fallback is only handed back, not saved, so a missing settings file stays missing.
    return nlohmann::ordered_json{{"language", regional_spell_check_language()}};
}

// The default argument arrives as JSON null, which is no object, and so leads straight to the
// regional language. So does a stored language that is not supported.
std::string spell_check_language(const nlohmann::ordered_json& settings) {
    if (settings.is_object()) {
        const std::string stored = text_member(settings, "language");
        if (shell::is_supported_dictionary(stored)) return stored;
    }
    return regional_spell_check_language();
}

bool ensure_spelling_component() {
    {
        // The lock covers only this look at the flag, not the slower search below. Two threads may
        // therefore both search, and each then stores the same true.
        std::lock_guard lock(state_mutex);
        if (component_loaded) {
            write_spell_check_diagnostic("spell_component_cached", {{"module", COMPONENT_MODULE}});
            return true;
        }
    }
    write_spell_check_diagnostic(
        "spell_component_import_start",
        {{"app_dir", app_dir().string()}, {"executable", platform::executable_path().string()}});
    // The sessions read Hunspell's dictionary pairs through an Enchant broker:
    // both must be there, or no dictionary can be opened.
    const std::vector<std::string> providers = shell::spelling_providers();
    const std::vector<std::string> dictionaries = shell::available_dictionary_languages();
    const bool hunspell =
        std::find(providers.begin(), providers.end(), "hunspell") != providers.end();
    const LogDetails found = {{"module", COMPONENT_MODULE},
                              {"providers", base::join(providers, ", ")},
                              {"dictionaries", base::join(dictionaries, ", ")}};
    // Either lack is enough to fail. When both are missing, the log names the provider, since no
    // dictionary could be opened without it.
    if (!hunspell || dictionaries.empty()) {
        LogDetails failed = found;
        failed.push_back({"error", !hunspell ? "Enchant has no hunspell provider"
                                             : "no hunspell dictionary was found"});
        write_spell_check_diagnostic("spell_component_import_failed", failed);
        return false;
    }
    std::lock_guard lock(state_mutex);
    component_loaded = true;
    write_spell_check_diagnostic("spell_component_import_success", found);
    return true;
}

fs::path spell_check_diagnostics_path() {
    fs::path folder;
    try {
        folder = ensure_data_folder();
    } catch (...) {
        folder = default_data_dir();
    }
    return folder / "Diagnostics" / "SpellCheckDiagnostics.txt";
}

// A log line must not break a spelling check, so every exception ends here. If the folder cannot
// be made, the stream does not open and the line is lost.
void write_spell_check_diagnostic(std::string_view event, const LogDetails& details) {
    try {
        const fs::path file = spell_check_diagnostics_path();
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        std::string line =
            local_iso_millis(std::chrono::system_clock::now()) + " " + std::string(event);
        for (const auto& [name, value] : details) line += " " + name + "=" + json_text(value.text);
        std::ofstream out(file, std::ios::binary | std::ios::app);
        // The stream is binary, so the CR LF must be written out in full.
        out << line << "\r\n";
    } catch (...) {
    }
}

std::unique_ptr<SpellSession> make_spell_session(std::string_view text, const std::string& language,
                                                 const fs::path& personal_words) {
    if (!ensure_spelling_component()) throw shell::SpellError(SPELLING_COMPONENT_UNAVAILABLE);
    write_spell_check_diagnostic(
        "spell_dictionary_create_start",
        {{"language", language}, {"personal_words_file", personal_words.string()}});
    try {
        // A failure to make the folder is ignored and the session is still tried. A bare file name
        // has no parent, so there is nothing to make.
        std::error_code ec;
        if (personal_words.has_parent_path())
            fs::create_directories(personal_words.parent_path(), ec);
        auto session =
            std::make_unique<SpellSession>(text, language, personal_words, ascii_word_rule());
        auto languages = shell::available_dictionary_languages();
        // Keeps the log line short; the session itself is not affected.
        if (languages.size() > 80) languages.resize(80);
        write_spell_check_diagnostic(
            "spell_dictionary_create_success",
            {{"language", language}, {"available_languages", base::join(languages, ", ")}});
        return session;
    } catch (const std::exception& error) {
        write_spell_check_diagnostic(
            "spell_dictionary_create_failed",
            {{"language", language}, {"error", error.what()}, {"traceback", ""}});
        // Passes on the same exception with its type intact, so callers can still tell a
        // SpellError from others.
        throw;
    }
}

// Stops at the first issue. It throws when no session can be opened, so false is not the answer
// for text that could not be checked.
bool spell_check_has_errors(std::string_view text) {
    auto session = make_spell_session(text, spell_check_language(load_spell_check_settings()),
                                      personal_words_file());
    return session->find_next().has_value();
}

std::string letters_for_speech(std::string_view word) {
    std::string out;
    for (size_t i = 0; i < word.size();) {
        const size_t at = i;
        // Moves i past one whole code point, so a letter of several bytes is copied in one piece.
        // The apostrophe counts as a letter: "don't" becomes "d o n ' t".
        base::next_code_point(word, i);
        if (!out.empty()) out += ' ';
        out.append(word.substr(at, i - at));
    }
    return out;
}

std::string spell_for_speech(std::string_view word) {
    if (word.empty()) return "";
    return std::string(word) + ", " + letters_for_speech(word);
}

// Turns the curly apostrophe U+2019 into the plain one. Three bytes become one, so byte positions
// in the result do not fit the original word.
std::string normalize_spell_word(std::string_view word) {
    return base::replace_all(word, "\xE2\x80\x99", "'");
}

std::string find_ffmpeg_executable(const fs::path& program_folder) {
    const fs::path candidates[] = {
        program_folder / "ffmpeg",
        program_folder / "ffmpeg" / "ffmpeg",
        program_folder / "_internal" / "ffmpeg",
        program_folder / "_internal" / "ffmpeg" / "ffmpeg",
        program_folder / "Bin" / "ffmpeg",
        platform::map_windows_path(
            R"(C:\Program Files\QuilmoData\QuilmoApps\QuilmoMediaCentre\ffmpeg\ffmpeg)"),
        platform::map_windows_path(
            R"(C:\Program Files\QuilmoData\QuilmoApps\QuilmoMediaCentre\_internal\ffmpeg\ffmpeg)"),
    };
    for (const fs::path& candidate : candidates)
        if (is_existing_file(candidate)) return candidate.string();
    const std::string path = base::env("PATH");
    for (const std::string& folder : base::split(path, ':')) {
        // An empty PATH entry traditionally means the working folder; skipping it keeps that
        // folder out of the search.
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / "ffmpeg";
        // The file test is needed as well, because access() with X_OK also succeeds for folders
        // that can be entered.
        if (is_existing_file(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "";
}

std::string find_ffmpeg_executable() { return find_ffmpeg_executable(app_dir()); }

void safe_delete_file(const fs::path& path) {
    if (path.empty()) return;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link is left in place even when it points to a
    // regular file.
    if (fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
}

void reset_spelling_state_for_testing() {
    std::lock_guard lock(state_mutex);
    regional_language.reset();
    component_loaded = false;
}

}  // namespace quilmo::social
