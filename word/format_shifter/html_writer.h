// The engine's HTML page: a stand-alone document with a small style sheet, one
// element per block, heading ids that fragment links can reach.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {

/// The text with & < > " ' written as character references.
std::string escape_html(std::string_view text);

/// One block text as an HTML fragment: links, code, strong and emphasis.
std::string inline_html(std::string_view text);

/// Code spans, then strong, then emphasis, over text already escaped.
std::string html_span_marks(std::string escaped);

/// How block texts become HTML, and whether headings carry ids.
struct HtmlDialect {
    std::string (*inline_html)(std::string_view text) = format_shifter::inline_html;
    bool heading_ids = true;
};

/// The page as LF-separated lines, no line feed after the last.
std::string blocks_to_html(const std::vector<MarkdownBlock>& blocks, std::string_view title,
                           const HtmlDialect& dialect = {});

/// One link as an anchor when its target is a web, mail or fragment address, else its
/// escaped source so the brackets stay visible.
std::string markdown_link_html(std::string_view label, std::string_view target,
                               std::string_view source);

/// The ids one page has given its headings, and per base id the next number to try,
/// so that many equal headings cost no more than different ones.
struct HeadingAnchors {
    std::set<std::string> used;
    std::unordered_map<std::string, int> next_number;
};

/// A heading id not yet in `anchors.used`, which it adds there.
std::string html_heading_anchor(std::string_view text, HeadingAnchors& anchors);

}  // namespace quilmo::format_shifter
