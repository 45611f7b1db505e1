// The engine's HTML page: a stand-alone document with a small style sheet, one
// element per block, heading ids that fragment links can reach.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "word/format_shifter/markdown_blocks.h"

namespace quilmo::format_shifter {

/// The text with & < > " ' written as character references.
std::string escape_html(std::string_view text);

/// The page as LF-separated lines, no line feed after the last.
std::string blocks_to_html(const std::vector<MarkdownBlock>& blocks, std::string_view title);

/// One block text as an HTML fragment: links, code, strong and emphasis.
std::string inline_html(std::string_view text);

/// One link as an anchor when its target is a web, mail or fragment address, else its
/// escaped source so the brackets stay visible.
std::string markdown_link_html(std::string_view label, std::string_view target,
                               std::string_view source);

/// A heading id not yet in `used`, which it adds there.
std::string html_heading_anchor(std::string_view text, std::set<std::string>& used);

}  // namespace quilmo::format_shifter
