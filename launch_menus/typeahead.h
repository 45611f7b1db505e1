// Typed-letter search in a list: letters typed within 1.2 seconds of each other
// search for names beginning with all of them, from the entry after the selected
// one round to the selected one itself; a letter that finds nothing so starts a
// new search on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quilmo::launch_menus {

class TypeAhead {
  public:
    static constexpr double PAUSE_SECONDS = 1.2;

    /// Adds `character` (UTF-8) typed at `now` (monotonic seconds) and returns the
    /// row found among `folded_names` (case-folded), or nothing.
    std::optional<size_t> type(const std::string& character, double now,
                               const std::vector<std::string>& folded_names,
                               std::optional<size_t> current);
    /// The next letter starts a new search.
    void reset_typeahead();
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    double last_time_ = 0;
};

/// The character a key gives for type-ahead: the key's own character, else a key
/// code from 32 to 126; nothing for blanks, control characters and other keys.
std::optional<std::string> typeahead_character(char32_t unicode_key, int key_code);

}  // namespace quilmo::launch_menus
