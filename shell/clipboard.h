// Clipboard text for the programs: read, and write as the program's variant needs
// (text that outlives a program that exits right after writing it).
#pragma once

#include <string>

#include "shell/variant.h"

namespace quilmo::shell {

/// The clipboard's text; empty when it holds none or cannot be read.
std::string read_clipboard_text();

/// Puts the text on the clipboard (an empty text too); true when the clipboard
/// holds it. Never throws.
bool set_unicode_clipboard_text(const std::string& text, const ClipboardVariant& v);

}  // namespace quilmo::shell
