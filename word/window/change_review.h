// The AI text tools' rules without the toolkit: the change review's tokens, the
// sequence matcher (difflib's opcodes, no junk), its segments with their sentence
// contexts, labels and final text; the thesaurus answer's alternatives; the prompts
// the window adds; and the names of the tabs the results open in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word {

/// Words (with one inner apostrophe), runs of white space and single other characters;
/// joined again they give the text.
std::vector<std::string> change_review_tokens(std::string_view text);

struct MatchOpcode {
    std::string tag;  // "equal", "replace", "delete", "insert"
    std::size_t a_start = 0, a_end = 0, b_start = 0, b_end = 0;
    bool operator==(const MatchOpcode&) const = default;
};

/// The opcodes of a Ratcliff–Obershelp comparison (the longest matching block first,
/// the earliest among equals, then the same on each side), as Python's
/// difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes() gives them.
std::vector<MatchOpcode> sequence_opcodes(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b);

struct ChangeSegment {
    std::string tag;
    std::string original, replacement;
    bool changed = false;
    bool accepted = true;
    std::string decision;  // "", "Accepted" or "Rejected"
    std::string original_sentence, replacement_sentence;
};

struct ChangeReview {
    std::vector<ChangeSegment> segments;
    /// The segments offered for review, in order.
    std::vector<std::size_t> change_indexes;
};

inline constexpr std::size_t CHANGE_REVIEW_LIMIT = 100;

/// The segments of original against replacement; after `limit` changes the rest of
/// both texts is one more change.
ChangeReview chatgpt_change_review_segments(std::string_view original, std::string_view replacement,
                                            std::size_t limit = CHANGE_REVIEW_LIMIT);
/// The sentence around [start, end) (code points), white space collapsed; the line
/// when that is empty.
std::string change_review_sentence_context(std::string_view text, std::size_t start,
                                           std::size_t end);
/// A side as a label shows it: collapsed, "blank" when empty, longer than 70 as 67
/// characters and "...".
std::string change_short_text(std::string_view text);
/// "inserted <new>", "removed <old>" or "<old> changed to <new>", after "<decision>, ".
std::string change_label(const ChangeSegment& segment);
/// Unchanged and accepted segments give their replacement, rejected ones their original.
std::string change_review_final_text(const std::vector<ChangeSegment>& segments);

/// The alternatives of a thesaurus answer: list markers and quotes off, the part before
/// a colon, no repeats (case-folded), at most 50.
std::vector<std::string> chatgpt_thesaurus_alternatives(std::string_view answer);

extern const char* const MARKDOWN_PRESERVATION_PROMPT;
/// The tool's prompt with the user's question and how to answer it.
std::string chatgpt_question_prompt(const std::string& tool_prompt, const std::string& question);

/// "<stem><suffix>", the stem "ChatGPT document" without a file.
std::string chatgpt_suggested_filename(const std::optional<std::filesystem::path>& path,
                                       const std::string& suffix);

/// The message of a failed Enhanced PDF detection, the service's payload limit named.
std::string enhanced_pdf_error_text(const std::string& error);

}  // namespace quilmo::word
