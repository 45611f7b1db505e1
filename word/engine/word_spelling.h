// QuilmoWord's spelling pass: the shell's session over A-to-Z words that skips
// given ranges (addresses, and Markdown links in a Markdown document), ordinal
// numbers and a word that begins right after another letter.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "shell/spell_session.h"
#include "word/engine/markdown_support.h"

namespace quilmo::word {

shell::SpellSessionOptions word_spell_session_options(
    std::size_t start_position = 0, std::unordered_set<std::string> ignored_words = {},
    std::vector<TextRange> skip_ranges = {});

/// Throws shell::SpellError ("The spelling dictionary component is not available."
/// without Enchant, the dictionary's own error for a language without one).
std::unique_ptr<shell::SpellSession> open_word_spell_session(
    std::string_view text, const std::string& language,
    const std::filesystem::path& personal_words_file, std::size_t start_position = 0,
    std::unordered_set<std::string> ignored_words = {}, std::vector<TextRange> skip_ranges = {});

/// The ranges a check of the text skips: its web and e-mail addresses, and its
/// Markdown links when the document is Markdown; merged.
std::vector<TextRange> word_spell_skip_ranges(std::string_view text, bool markdown);

}  // namespace quilmo::word
