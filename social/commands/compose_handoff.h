// The text another program hands over for a new post, read as the composer
// needs it, with the sentence the user is told when it cannot be used.
#pragma once

#include <string>
#include <string_view>

namespace quilmo::social {

inline constexpr const char* HANDOFF_TEXT_EMPTY = "The text from QuilmoWord is empty.";

struct HandoffText {
    std::string text;
    /// "" when the text can be posted; else what is shown, and the file stays.
    std::string error;
};

/// The file's text (UTF-8, else Windows-1252); an unreadable file gives "Could not
/// open the text from QuilmoWord. <reason>", one of blanks HANDOFF_TEXT_EMPTY.
HandoffText read_quilmoword_handoff_file(std::string_view path_text);

}  // namespace quilmo::social
