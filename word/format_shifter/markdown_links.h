// The one link scanner behind the three link forms of the engine: the wrapped-link
// repair, the DOCX inline runs and the HTML links. Internal to the engine.
#pragma once

#include <cstddef>
#include <string_view>

namespace quilmo::format_shifter {

enum class LinkForm {
    wrapped,  // web target up to the first ')', white space and line breaks inside, no blank line
    web,      // web target without white space, optional quoted title
    any,      // any target without white space, optional quoted title
};

struct LinkMatch {
    std::size_t end = 0;  // one past the closing ')'
    std::string_view label;
    std::string_view target;
};

/// Scans links left to right. Remembers what it has learnt about the text so that a
/// run of failed starts stays linear in the text's length.
class LinkScanner {
  public:
    LinkScanner(std::string_view text, LinkForm form) : text_(text), form_(form) {}

    /// The link starting with the '[' at `pos`, if there is one.
    bool match_at(std::size_t pos, LinkMatch& match);

  private:
    std::size_t find_paren(std::size_t from);
    std::size_t find_blank_line(std::size_t from);
    std::size_t find_target_end(std::size_t from);

    std::string_view text_;
    LinkForm form_;
    std::size_t fail_until_ = 0;  // every '[' before this is known not to start a link
    std::size_t paren_from_ = 0;  // find_paren cache: no ')' in [paren_from_, paren_at_)
    std::size_t paren_at_ = 0;
    bool paren_cached_ = false;
    // The same caches for the first blank line and for the first ')' or white space.
    std::size_t blank_from_ = 0;
    std::size_t blank_at_ = 0;
    bool blank_cached_ = false;
    std::size_t stop_from_ = 0;
    std::size_t stop_at_ = 0;
    bool stop_cached_ = false;
};

/// Whether a target starts with http://, https:// or mailto: in any letter case.
bool is_web_target(std::string_view target);

}  // namespace quilmo::format_shifter
