// Typed-letter search in a list: letters typed within a short pause of each other
// search for a name beginning with all of them, from the row after the selected
// one round to the selected one itself; when that finds nothing, the last letter
// starts a new search on its own, so typing one letter again steps through the
// names that begin with it. No window here; the clock is the caller's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::shell {

inline constexpr double TYPEAHEAD_PAUSE_SECONDS = 1.2;

/// Which keys a list's type-ahead takes.
enum class TypeAheadKeys {
    Printable,  // any printable character but blanks
    Ascii,      // only the printable ASCII characters from 33 to 126
};

struct TypeAheadRules {
    /// A longer pause between two letters starts a new search.
    double pause_seconds = TYPEAHEAD_PAUSE_SECONDS;
    TypeAheadKeys keys = TypeAheadKeys::Printable;
    /// The same letter again after a one-letter search steps on to the next name
    /// with it, the search staying one letter (instead of searching for it doubled).
    bool repeated_letter_steps = false;
    /// A search of more than one letter looks from the first row, not after the
    /// selected one.
    bool longer_search_from_first_row = false;
    /// When nothing matches, the letter is dropped and the search so far stays
    /// (instead of the letter starting a new search on its own).
    bool no_match_keeps_search = false;
};

/// One typed letter's effect: the search it leaves and the row to move to.
struct TypeAheadSearch {
    std::string text;  // case-folded
    std::optional<size_t> row;
};

/// The search after `character` typed at `now`, given the search `text` so far and
/// the time of the previous letter. A blank that would begin a search moves nothing;
/// inside a search it belongs to it.
TypeAheadSearch typeahead_step(const TypeAheadRules& rules, const std::string& text,
                               double last_time, const std::string& character, double now,
                               const std::vector<std::string>& folded_names,
                               std::optional<size_t> selected);

/// The character (UTF-8) a key gives for type-ahead: the key's own character
/// (`unicode_key`, 0 for none), else a key code from 32 to 126; nothing for blanks,
/// control characters and keys that give no character.
std::optional<std::string> typeahead_character(char32_t unicode_key, int key_code,
                                               TypeAheadKeys keys = TypeAheadKeys::Printable);

/// The first row, from the one after `selected` (the first row with none) going on
/// cyclically so that `selected` comes last, whose folded name starts with `prefix`.
std::optional<size_t> find_typeahead_match(const std::vector<std::string>& folded_names,
                                           std::optional<size_t> selected,
                                           const std::string& prefix);

/// "No match for <text>".
std::string no_match_text(const std::string& text);

class TypeAhead {
  public:
    explicit TypeAhead(TypeAheadRules rules = {}) : rules_(rules) {}

    /// Adds `character` (UTF-8) typed at `now` (monotonic seconds) and returns the
    /// row found among `folded_names` (case-folded) with `selected` the selected
    /// row, or nothing.
    std::optional<size_t> type(const std::string& character, double now,
                               const std::vector<std::string>& folded_names,
                               std::optional<size_t> selected);
    /// The next letter starts a new search.
    void reset_typeahead();
    /// The letters of the search, case-folded.
    const std::string& text() const { return text_; }
    const TypeAheadRules& rules() const { return rules_; }

  private:
    TypeAheadRules rules_;
    std::string text_;
    double last_time_ = 0;
};

}  // namespace quilmo::shell
