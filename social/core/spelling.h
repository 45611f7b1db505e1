// Spelling for QuilmoSocial's composers: the regional dictionary language,
// QuilmoSpellCheck's settings and the suite's personal word list, the shell's
// spelling session with this program's word rule and diagnostics log, and the
// small helpers beside them (spelling a word aloud, ffmpeg, a quiet delete).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/spell_session.h"
#include "social/core/diagnostic_log.h"

namespace quilmo::social {

inline constexpr const char* QUILMO_SPELL_CHECK_DATA_DIR = R"(C:\QuilmoData\QuilmoSpellCheck)";
inline constexpr const char* BRITISH_SPELL_CHECK_REGIONS[] = {"AU", "GB", "IE", "IN",
                                                              "NZ", "UK", "ZA"};
inline constexpr const char* SPELLING_COMPONENT_UNAVAILABLE =
    "The spelling dictionary component is not available.";

using SpellSession = shell::SpellSession;
using SpellingIssue = shell::SpellingIssue;

/// The user's locale name ("en-GB"); "" when none is set.
std::string windows_user_locale_name();
/// "en_US" for region US, else "en_GB", from a locale name.
std::string regional_language_for_locale(std::string_view locale_name);
/// The user's regional language, worked out once per run.
std::string regional_spell_check_language();

/// QuilmoSpellCheck's data folder (its default one, mapped to this machine).
std::filesystem::path spell_check_data_dir();
std::filesystem::path personal_words_file();
/// QuilmoSpellCheck's settings object; {"language": <regional>} for a missing or
/// unusable file.
nlohmann::ordered_json load_spell_check_settings();
/// A stored en_GB or en_US wins, as QuilmoSpellCheck decides; else the region.
std::string spell_check_language(const nlohmann::ordered_json& settings = nullptr);

/// Whether the spelling component can be used (logged the first time and cached).
bool ensure_spelling_component();

/// Diagnostics/SpellCheckDiagnostics.txt of the data folder (the default one
/// when that cannot be had); always written, failures ignored.
std::filesystem::path spell_check_diagnostics_path();
void write_spell_check_diagnostic(std::string_view event, const LogDetails& details = {});

/// A session with the program's word rule: A-to-Z words with one inner
/// apostrophe; a word touching a digit or another letter is not checked. Logs
/// the dictionary's creation; failures pass to the caller.
std::unique_ptr<SpellSession> make_spell_session(std::string_view text, const std::string& language,
                                                 const std::filesystem::path& personal_words);
/// Whether a new session over the text finds an issue.
bool spell_check_has_errors(std::string_view text);

/// "teh, t e h"; "" for "".
std::string spell_for_speech(std::string_view word);
/// "t e h".
std::string letters_for_speech(std::string_view word);
std::string normalize_spell_word(std::string_view word);

/// The first regular file among the program folder's candidates, then the
/// media centre's copies, then ffmpeg on PATH; "" when none.
std::string find_ffmpeg_executable(const std::filesystem::path& program_folder);
std::string find_ffmpeg_executable();
/// Deletes a regular file; anything else, and every failure, is left alone.
void safe_delete_file(const std::filesystem::path& path);

void reset_spelling_state_for_testing();

}  // namespace quilmo::social
