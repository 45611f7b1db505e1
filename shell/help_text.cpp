/*
 * Prepares help text for display and recognises the help key, using strings and flags only.
 * with_help_footer works in a fixed order: trim, reword, fill in for an empty text, look for a
 * footer already there, then add the keypad note and the footer. Each step sees the result of the
 * one before.
 */
#include "shell/help_text.h"

#include "base/text.h"

namespace quilmo::shell {

namespace {

// Orca's desktop layout keeps the number pad for itself; its pass-through key is
// Orca+Backspace, Orca being Insert there.
constexpr const char* ORCA_KEYPAD_NOTE =
    "With Orca's desktop layout, press Insert+Backspace before a Num Pad key to pass it to "
    "this program.";

// Bytes from 0x80 up count as word characters, so a UTF-8 letter touching "click" makes it part of
// a longer word.
bool is_word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// "click" and "Click" as whole words become "activate"; other spellings stay.
std::string click_to_activate(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        const bool starts = rest.substr(0, 5) == "click" || rest.substr(0, 5) == "Click";
        const bool before_ok = i == 0 || !is_word_char(text[i - 1]);
        // The size tests keep rest[5] in range. In "Click OK" the sixth character is a space, so
        // the word is replaced; in "clicks" it is an s, so the word stays.
        const bool after_ok = rest.size() == 5 || (rest.size() > 5 && !is_word_char(rest[5]));
        if (starts && before_ok && after_ok) {
            out += "activate";
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string trim_end(std::string_view s) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    // Leading white space is kept, which is the difference from base::trim.
    size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || (s[end - 1] >= '\t' && s[end - 1] <= '\r'))) --end;
    return std::string(s.substr(0, end));
}

}  // namespace

std::string with_help_footer(std::string_view text, const ContextHelpVariant& v) {
    std::string body = v.trim_start ? base::trim(text) : trim_end(text);
    if (v.click_to_activate) body = click_to_activate(body);
    // Comes after the rewording, so the variant's own text for an empty help is used word for
    // word.
    if (body.empty() && !v.empty_text.empty()) body = v.empty_text;
    const std::string& footer = v.footer;
    if (footer.empty()) return body;
    // Either early return also skips the keypad note. footer_anywhere accepts the footer at any
    // position, keep_existing_footer only at the very end.
    if (v.footer_anywhere && body.find(footer) != std::string::npos) return body;
    if (v.keep_existing_footer && body.size() >= footer.size() &&
        body.compare(body.size() - footer.size(), footer.size(), footer) == 0)
        return body;
    if (body.find("Num Pad") != std::string::npos &&
        body.find(ORCA_KEYPAD_NOTE) == std::string::npos)
        body += std::string("\n\n") + ORCA_KEYPAD_NOTE;
    return body + "\n\n" + footer;
}

std::string help_lines(std::initializer_list<std::string_view> parts) {
    std::string out;
    bool first = true;
    for (auto part : parts) {
        // The separator goes before each part but the first, so "A", "" and "B" give A, an empty
        // line and B, with no line feed at the end.
        if (!first) out += '\n';
        out += part;
        first = false;
    }
    return out;
}

bool is_context_help_key(bool ctrl, bool alt, bool shift, int key_code,
                         const ContextHelpVariant& v) {
    if (!ctrl || !alt) return false;
    if (shift && !v.shift_allowed) return false;
    return key_code == 'Z' || key_code == 'z';
}

}  // namespace quilmo::shell
