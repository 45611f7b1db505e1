// The web writing tools without the toolkit: the HTML and Markdown components with
// their prompts and escaping, the table, style block and page builders, and the two
// tables of contents built from the document's headings. Positions count characters
// (code points) of the document text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::word {

/// The Document Writing Tools dialog's components, in its order.
const std::vector<std::string>& html_writing_components();
const std::vector<std::string>& markdown_writing_components();
inline constexpr const char* BUILD_TABLE_OF_CONTENTS = "Build Table of Contents";

/// & < > " ' as &amp; &lt; &gt; &quot; &#x27;.
std::string html_escape(std::string_view text);
/// Trimmed, every space as %20.
std::string markdown_link_destination(std::string_view value);
/// Case-folded, runs other than a-z and 0-9 as one hyphen, hyphens trimmed; "section"
/// when nothing is left.
std::string html_slug(std::string_view title);
/// Case-folded, only word characters, white space and hyphens kept, white space runs
/// as one hyphen, hyphen runs as one, trimmed of hyphens; "section" when empty.
std::string markdown_heading_anchor(std::string_view title);
/// A CSS string: backslashes doubled, quotes escaped, trimmed, in double quotes.
std::string css_string(std::string_view value);

/// The style block for a face (Consolas when empty) and size (12 when none, kept to
/// 6..96).
std::string html_css_style_block(const std::string& face, std::optional<long long> point_size);
std::string html_table_markup(const std::string& caption, const std::vector<std::string>& headings,
                              const std::vector<std::vector<std::string>>& rows);
std::string markdown_table_markup(const std::vector<std::string>& headings,
                                  const std::vector<std::vector<std::string>>& rows);

/// What the builders ask the user and say.
struct WritingPrompts {
    /// (title, prompt, initial value, multi-line): the text as typed, nothing on Cancel.
    std::function<std::optional<std::string>(const std::string&, const std::string&,
                                             const std::string&, bool)>
        text;
    std::function<void(const std::string&)> say;
};

/// The text's lines at CR LF, LF or CR, each trimmed, blank ones dropped.
std::vector<std::string> component_lines(std::string_view text);

/// A component's markup in a format ("Markdown", else HTML), asking what it needs;
/// nothing when a prompt was cancelled or the component is unknown. `face` and
/// `point_size` are the formatting at the cursor (for the style block).
std::optional<std::string> web_component_markup(const std::string& format,
                                                const std::string& component,
                                                const std::string& selected,
                                                const WritingPrompts& prompts,
                                                const std::string& face = "",
                                                std::optional<long long> point_size = {});

/// The title a Markdown heading's text shows: code, images and links as their text,
/// emphasis signs removed, trimmed of white space and number signs, collapsed.
std::string markdown_heading_title(std::string_view text);

struct TableOfContents {
    bool inserted = false;
    std::string message;  // spoken in every case
    std::string text;     // the whole new text when inserted
    std::size_t caret = 0;
    std::size_t items = 0;
};

/// Ids given to the HTML headings without one, and the list in place of the selection
/// [start, end) (at the cursor when empty).
TableOfContents build_html_table_of_contents(std::string_view text, std::size_t start,
                                             std::size_t end);
/// The Markdown headings outside fences as a list of anchor links.
TableOfContents build_markdown_table_of_contents(std::string_view text, std::size_t start,
                                                 std::size_t end);

}  // namespace quilmo::word
