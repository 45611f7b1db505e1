// Spelling while typing in QuilmoWord's window, without the toolkit: the word a
// space just finished, the places where a word is never checked (addresses, links,
// code and markup), and the personal word list QuilmoWord shares with the suite's
// other spelling programs, changed only under its lock file.
#pragma once

#include <filesystem>
#include <string>

#include "word/window/text_positions.h"
#include "word/window/word_selection.h"

namespace quilmo::shell {
class SpellDictionary;
}

namespace quilmo::word {

/// QuilmoSpellCheck's folder, whose settings.json gives the language and whose
/// personal_words.txt is the shared list; fixed even when its data folder moved.
inline constexpr const char* SPELL_CHECK_DATA_FOLDER = R"(C:\QuilmoData\QuilmoSpellCheck)";
std::filesystem::path spell_check_data_folder();
std::filesystem::path shared_personal_words_file();
/// The language of QuilmoSpellCheck's settings: the trimmed value, or the regional
/// default for an empty one or "auto" (any case); any other value unchanged.
std::string spell_check_language();

/// The last word of the word pattern wholly before the position when only white
/// space and ASCII punctuation stand between it and the position; else empty.
Text completed_word_before_position(TextView text, long position);
std::optional<WordMatch> completed_word_match_before_position(TextView text, long position);
/// Digits followed by st, nd, rd or th (any case).
bool is_ordinal_word(TextView word);

bool live_spell_position_is_in_url_or_email(TextView text, long position);
/// Inside an open ``` fence, or after an odd number of backticks on its line.
bool live_spell_position_is_in_markdown_code(TextView text, long position);
/// The line looks like program code or markup (`offset` is the position in it).
bool live_spell_line_is_code_or_markup(TextView line, long offset);
/// Whether a word finished at the position (and starting at `word_start`, when
/// given) is left unchecked.
bool live_spell_should_skip_word(TextView text, long position, bool markdown, long word_start = -1);

/// Ordinals are never misspelled; a failing dictionary counts the word as right.
bool live_spell_word_is_misspelled(const shell::SpellDictionary* dictionary,
                                   const std::string& word);
/// The whole check after a space with the caret at `caret` (no selection): whether
/// the word it finished calls for the alert.
bool live_spell_alert_due(TextView text, std::size_t caret, bool markdown,
                          const shell::SpellDictionary* dictionary);

/// The start of the letter run holding the position; the position itself off a
/// letter or at the end.
std::size_t word_start_at_or_before_position(TextView text, long position);
/// Which jump a spelling key asks for: Alt+semicolon "next" (with Shift "first"),
/// Alt+apostrophe "previous" (with Shift "last"), by character or key value.
std::string spelling_navigation_target(int key_code, int unicode, std::optional<long> raw_key_code,
                                       bool shift);

/// The selection trimmed when it is one word of the word pattern, else (with no
/// selection) the word at or after the caret, else the last before it; else empty.
Text word_for_dictionary_add(TextView text, const EditorSelection& selection);
/// Trimmed, U+2019 as a straight apostrophe.
std::string normalized_dictionary_word(const std::string& word);

/// The lock file beside the list that every change of the list holds.
std::filesystem::path personal_words_lock_file(const std::filesystem::path& list);
/// Appends the word and LF unless a line is the word already; false on failure.
bool append_personal_word(const std::filesystem::path& list, const std::string& word);
enum class PersonalWordRemoval { removed, not_listed, failed };
/// Drops every line equal to the word ignoring case and rewrites the rest through a
/// temporary file renamed over the list.
PersonalWordRemoval remove_personal_word(const std::filesystem::path& list,
                                         const std::string& word);

}  // namespace quilmo::word
