/*
 * Sets up spell checking of a document's text with one fixed set of options. The caller gathers
 * the ranges to skip first, then opens the session, which gets those options with the caller's
 * start, ignored words and ranges moved in. Nothing is kept here between calls.
 */
#include "word/engine/word_spelling.h"

namespace quilmo::word {

shell::SpellSessionOptions word_spell_session_options(std::size_t start_position,
                                                      std::unordered_set<std::string> ignored_words,
                                                      std::vector<TextRange> skip_ranges) {
    shell::SpellSessionOptions options;
    options.start_position = start_position;
    options.ignored_words = std::move(ignored_words);
    options.skip_ranges = std::move(skip_ranges);
    options.ascii_letters_only = true;
    options.skip_after_letter = true;
    options.accept_contractions = false;
    options.add_only_unlisted = true;
    return options;
}

std::unique_ptr<shell::SpellSession> open_word_spell_session(
    std::string_view text, const std::string& language,
    const std::filesystem::path& personal_words_file, std::size_t start_position,
    std::unordered_set<std::string> ignored_words, std::vector<TextRange> skip_ranges) {
    return std::make_unique<shell::SpellSession>(
        text, language, personal_words_file,
        word_spell_session_options(start_position, std::move(ignored_words),
                                   std::move(skip_ranges)));
}

std::vector<TextRange> word_spell_skip_ranges(std::string_view text, bool markdown) {
    std::vector<TextRange> ranges = url_or_email_ranges(text);
    if (markdown) {
        const auto links = markdown_link_ranges(text);
        ranges.insert(ranges.end(), links.begin(), links.end());
    }
    // Address and link ranges can overlap, as when a link's target is itself a web address; merged
    // here, they reach the session as one list.
    return merged_text_ranges(std::move(ranges));
}

}  // namespace quilmo::word
