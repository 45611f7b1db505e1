// The main window's web writing tools: the Document Writing Tools dialog and the
// direct keys for links, tables, lists, quotes, images, rules and headings, put into
// its handler map.
#pragma once

#include <optional>
#include <string>

namespace quilmo::word {

class QuilmoWordFrame;

void install_writing_commands(QuilmoWordFrame& frame);

/// A one-line (or multi-line) prompt titled `title`: the text as typed, nothing on
/// Cancel.
std::optional<std::string> prompt_text_value(QuilmoWordFrame& frame, const std::string& title,
                                             const std::string& prompt,
                                             const std::string& value = "", bool multiline = false);

/// Writes `replacement` over [start, end) (text positions; the selection when not
/// given) after a backup, the caret just after it.
void replace_current_selection_or_insert(QuilmoWordFrame& frame, const std::string& replacement,
                                         std::optional<std::size_t> start = std::nullopt,
                                         std::optional<std::size_t> end = std::nullopt);

/// "HTML" or "Markdown" by the file's suffix, else the tab's choice, else asked once
/// per tab; "" when the question was cancelled.
std::string writing_format_for_current_document(QuilmoWordFrame& frame);

}  // namespace quilmo::word
