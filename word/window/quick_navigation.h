// Quick navigation without the toolkit: the finders of paragraphs, sentences,
// headings and links over the editor's text, the choice of the next or previous
// target, what each single key does in the mode and what it says.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "word/window/navigation_text.h"

namespace quilmo::word {

using NavText = navigation_text::Text;
using NavTextView = navigation_text::TextView;

struct HeadingItem {
    std::size_t position = 0;
    int level = 1;
    std::string title;
    bool operator==(const HeadingItem&) const = default;
};

struct LinkItem {
    std::size_t position = 0;
    std::string label;
    std::string destination;
    bool operator==(const LinkItem&) const = default;
};

/// A heading a Word document brought with it (its position into the reader's text).
struct ImportedHeading {
    long long position = 0;
    int level = 1;
    std::string title;
};

/// Starts of non-blank lines that follow a blank line or open the text.
std::vector<std::size_t> paragraph_positions(NavTextView text);
/// The same rule in editor positions (the GTK editor counts as the text does).
std::vector<std::size_t> paragraph_editor_positions(NavTextView text);
std::vector<std::size_t> sentence_positions(NavTextView text);
/// From the position through the first . ! ? run and its closing signs, white space
/// collapsed, at most 220 characters.
std::string sentence_text_at_position(NavTextView text, std::size_t position);
/// Imported headings first, then Markdown and HTML headings line by line.
std::vector<HeadingItem> heading_positions(NavTextView text,
                                           const std::vector<ImportedHeading>& imported = {});
std::vector<LinkItem> link_positions(NavTextView text);

/// Forward the first position after `current`, backward the last one before it;
/// positions that are not numbers (nothing) are skipped, the rest clamped to the text.
std::optional<std::size_t> quick_navigation_target(
    std::size_t text_length, const std::vector<std::optional<long long>>& positions,
    long long current, int direction);
std::optional<std::size_t> quick_navigation_target(std::size_t text_length,
                                                   const std::vector<std::size_t>& positions,
                                                   long long current, int direction);

/// A key of the editor as the window reads it (the toolkit's key code, the character,
/// 0 when it gives none, and the modifiers).
struct NavigationKey {
    int key_code = 0;
    int unicode = 0;
    bool control = false, shift = false, alt = false;
};

// The toolkit's codes these rules name (checked against wx on the window's side).
namespace navigation_keys {
inline constexpr int BACK = 8;
inline constexpr int SPACE = 32;
inline constexpr int NUMPAD0 = 324;
inline constexpr int HOME = 313;
inline constexpr int END = 312;
inline constexpr int LEFT = 314;
inline constexpr int UP = 315;
inline constexpr int RIGHT = 316;
inline constexpr int DOWN = 317;
}  // namespace navigation_keys

enum class QuickNavigationElement {
    none,  // not taken: goes on through the editor's dispatch
    swallowed,
    page,
    paragraph,
    sentence,
    heading,
    bookmark,
    document_note,
    misspelling,
    table,
};

struct QuickNavigationAction {
    QuickNavigationElement element = QuickNavigationElement::none;
    int direction = 1;
    std::optional<int> level;  // headings of one level
    bool taken() const { return element != QuickNavigationElement::none; }
};

/// No Control, no Alt and a character code from 32 up.
bool quick_navigation_should_swallow_key(const NavigationKey& key);
/// 1 to 6 from the main row's digit codes or the keypad's digit keys.
std::optional<int> quick_navigation_heading_level_from_key(const NavigationKey& key);
/// What a key does while the mode is on.
QuickNavigationAction quick_navigation_action(const NavigationKey& key);

/// Where a quick-navigation key goes and what is said; no position: the caret stays.
struct NavigationOutcome {
    std::optional<std::size_t> position;
    std::string message;  // "" says nothing
    bool speech_only = false;
    bool operator==(const NavigationOutcome&) const = default;
};

NavigationOutcome quick_navigate_paragraph(NavTextView text, std::size_t caret, int direction);
NavigationOutcome quick_navigate_sentence(NavTextView text, std::size_t caret, int direction);
NavigationOutcome quick_navigate_heading(NavTextView text, const std::vector<HeadingItem>& headings,
                                         std::size_t caret, int direction,
                                         std::optional<int> level);

/// A stored bookmark or document note with its relocated position (nothing when the
/// stored position is not a number) and what reaching it says.
struct MarkTarget {
    std::optional<long long> position;
    std::string spoken;
};
enum class MarkKind { bookmark, document_note };
/// The outcome and, on a hit, the index of the mark reached (to re-anchor and save).
NavigationOutcome quick_navigate_mark(MarkKind kind, std::size_t text_length,
                                      const std::vector<MarkTarget>& marks, std::size_t caret,
                                      int direction, std::optional<std::size_t>* reached = nullptr);
/// "Bookmark <name>", "Bookmark" standing in for an empty name.
std::string bookmark_arrival_text(const std::string& name);

/// Ctrl+Up and Ctrl+Down: the paragraph start before or after the insertion point and
/// its first line trimmed ("blank line" when empty); nothing lets the key go on.
std::optional<NavigationOutcome> adjacent_paragraph_target(NavTextView text, std::size_t caret,
                                                           int direction);

/// "Quick Navigation on" or "Quick Navigation off".
std::string quick_navigation_state_text(bool on);
/// The activation report waits 1.0 s between reports and needs the editor focused.
bool should_report_quick_navigation_after_activation(bool mode_on, bool focus_in_editor,
                                                     double now_seconds,
                                                     double last_report_seconds);

/// The heading list's entries, "<title>: <level>".
std::vector<std::string> heading_list_entries(const std::vector<HeadingItem>& headings);
/// The link list's entries: the label, or "<label>: <destination>" when they differ.
std::vector<std::string> link_list_entries(const std::vector<LinkItem>& links);

}  // namespace quilmo::word

namespace quilmo::word {

/// The heading and link lists' typed search: the row whose text, without leading white
/// space and case-folded, begins with the typed text (already case-folded), looking
/// from the top for more than one character and from the row after the selection
/// (round the end) for one.
std::optional<std::size_t> typed_search_row(const std::vector<std::string>& rows,
                                            std::optional<std::size_t> selected,
                                            const std::string& typed);
/// How long the typed letters count after the last key.
inline constexpr int TYPED_SEARCH_RESET_MS = 1200;

}  // namespace quilmo::word
