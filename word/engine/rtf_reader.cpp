/*
 * Turns RTF into plain text in one forward pass over the raw bytes, then tidies the white space. A
 * stack holds one entry per open brace group, so a skipped destination or a fallback count ends
 * with its group. Control words become characters, change the state of the top group or are
 * dropped. The cleaned result is what decides the route: when it is empty, or the parser throws,
 * the document goes to the office suite instead.
 */
#include "word/engine/rtf_reader.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

#include "base/cp1252.h"
#include "base/regex.h"
#include "base/text.h"
#include "word/engine/document_opening.h"
#include "word/engine/text_utilities.h"

namespace quilmo::word {

namespace {

// Compared with the casefolded control word, so entries must be lower case. A field's result word
// is absent from the set, which is why the visible text of a field survives while its instruction
// does not.
const std::set<std::string, std::less<>>& destinations_to_skip() {
    // A field's group is kept for its result (its instruction, fldinst, is skipped).
    static const std::set<std::string, std::less<>> words = {
        "info",      "pict",      "author",    "footer",     "header",     "object",
        "revtbl",    "comment",   "filetbl",   "fldinst",    "fonttbl",    "footerf",
        "footerl",   "footerr",   "headerf",   "headerl",    "headerr",    "colortbl",
        "datastore", "listtable", "themedata", "annotation", "stylesheet", "listoverridetable"};
    return words;
}

// State of one brace group. A nested group inherits skip and uc but not destination_checked,
// because it has to judge its own first control word.
struct Group {
    bool skip = false;
    // Set once the first control word or \* has been seen; later words can no longer turn the
    // group into a skipped one.
    bool destination_checked = false;
    long long uc = 1;
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Both digits are checked first because std::stoi would throw on "zz" and read "4g" as 4. For
// example "e9" becomes byte 0xE9, which decodes to "é".
std::string decode_rtf_hex_escape(std::string_view value) {
    if (value.size() != 2 || !std::isxdigit(static_cast<unsigned char>(value[0])) ||
        !std::isxdigit(static_cast<unsigned char>(value[1])))
        return " ";
    const char byte = static_cast<char>(std::stoi(std::string(value), nullptr, 16));
    if (auto decoded = base::decode_cp1252(std::string_view(&byte, 1))) return *decoded;
    return "\uFFFD";
}

// RTF writes codes above 32767 as negative 16-bit numbers, so "-3913" becomes 65536 - 3913 =
// 61623. Nothing is returned for text that is not a plain decimal number, for a code outside
// Unicode, or for half of a surrogate pair: "-10179" gives 55357 (0xD83D) and is refused.
std::optional<std::string> decode_rtf_unicode_value(std::string_view value) {
    std::string t(value);
    if (t.empty()) return std::nullopt;
    size_t i = t[0] == '-' ? 1 : 0;
    // Refuses a lone "-" and anything std::stoll would tolerate, such as leading spaces or
    // trailing letters.
    if (i == t.size() || !std::all_of(t.begin() + static_cast<long>(i), t.end(), is_digit))
        return std::nullopt;
    long long code = 0;
    try {
        code = std::stoll(t);
    } catch (...) {
        // Too many digits for a long long.
        return std::nullopt;
    }
    if (code < 0) code += 65536;
    // A code below -65536 is still negative here and is refused too.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    std::string out;
    base::append_utf8(out, static_cast<char32_t>(code));
    return out;
}

std::string rtf_text_from_raw(std::string_view raw) {
    // The bottom entry stands for text outside any braces and is never popped, so stack.back()
    // stays valid even with surplus closing braces.
    std::vector<Group> stack{Group{}};
    long long pending_fallback = 0;
    std::string out;
    size_t i = 0;
    const size_t n = raw.size();
    auto emit = [&](std::string_view text) {
        if (!stack.back().skip) out.append(text);
    };
    while (i < n) {
        const char c = raw[i];
        // One unit: an escaped byte or a control word counts as one, as a character does.
        if (pending_fallback > 0) {
            --pending_fallback;
            if (c == '\\' && i + 1 < n) {
                const char next = raw[i + 1];
                if (next == '\'') {
                    i = std::min(n, i + 4);
                } else if (is_ascii_letter(next)) {
                    i += 1;
                    while (i < n && is_ascii_letter(raw[i])) ++i;
                    if (i < n && raw[i] == '-') ++i;
                    while (i < n && is_digit(raw[i])) ++i;
                    // The single space that ends a control word belongs to it and is not a unit of
                    // its own.
                    if (i < n && raw[i] == ' ') ++i;
                } else {
                    i += 2;
                }
            } else {
                i += 1;
            }
            continue;
        }
        if (c == '{') {
            Group inner;
            inner.skip = stack.back().skip;
            inner.uc = stack.back().uc;
            stack.push_back(inner);
            ++i;
            continue;
        }
        if (c == '}') {
            if (stack.size() > 1) stack.pop_back();
            ++i;
            continue;
        }
        // Line breaks in the raw file are only layout; those of the document come from \par and
        // \line.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            // A whole UTF-8 character is one unit.
            size_t next = i;
            base::next_code_point(raw, next);
            emit(raw.substr(i, next - i));
            i = next;
            continue;
        }
        if (i + 1 >= n) break;
        const char s = raw[i + 1];
        if (s == '*') {
            // \* marks a destination that a reader may ignore, so the whole group is dropped
            // whatever word follows.
            stack.back().skip = true;
            stack.back().destination_checked = true;
            i += 2;
        } else if (s == '\\' || s == '{' || s == '}') {
            emit(std::string_view(&raw[i + 1], 1));
            i += 2;
        } else if (s == '~') {
            emit(" ");
            i += 2;
        } else if (s == '_' || s == '-') {
            emit("-");
            i += 2;
        } else if (s == '\'') {
            if (i + 3 < n) emit(decode_rtf_hex_escape(raw.substr(i + 2, 2)));
            // Passes the backslash, the apostrophe and two digits. In a truncated file this may go
            // beyond n, which simply ends the loop.
            i += 4;
        } else if (is_ascii_letter(s)) {
            size_t j = i + 1;
            while (j < n && is_ascii_letter(raw[j])) ++j;
            const std::string word(raw.substr(i + 1, j - i - 1));
            size_t p = j;
            // A minus sign belongs to the parameter only when a digit follows; otherwise it stays
            // in the text.
            if (p < n && raw[p] == '-' && p + 1 < n && is_digit(raw[p + 1])) ++p;
            while (p < n && is_digit(raw[p])) ++p;
            const std::string parameter(raw.substr(j, p - j));
            if (p < n && raw[p] == ' ') ++p;
            i = p;
            // Handled before the skip test, since the data may hold braces or backslashes that
            // would upset the group stack even inside a skipped picture. "\bin3 abc" passes the
            // delimiting space and then three characters.
            if (word == "bin") {
                // Binary data, whatever group holds it: its bytes are no RTF (each one
                // character once the file is decoded).
                long long count = 0;
                try {
                    count = parameter.empty() ? 0 : std::stoll(parameter);
                } catch (...) {
                    count = 0;
                }
                for (long long k = 0; k < count && i < n; ++k) base::next_code_point(raw, i);
                continue;
            }
            Group& group = stack.back();
            // Only the first control word of a group can name a destination, so a listed word
            // further on does not hide the text.
            if (!group.destination_checked) {
                group.destination_checked = true;
                if (destinations_to_skip().count(base::casefold(word))) group.skip = true;
            }
            if (group.skip) continue;
            if (word == "par" || word == "line")
                out += '\n';
            else if (word == "tab")
                out += '\t';
            else if (word == "emdash" || word == "endash")
                out += '-';
            else if (word == "bullet")
                out += '*';
            else if (word == "lquote")
                out += "\u2018";
            else if (word == "rquote")
                out += "\u2019";
            else if (word == "ldblquote")
                out += "\u201C";
            else if (word == "rdblquote")
                out += "\u201D";
            else if (word == "uc" && !parameter.empty())
                group.uc = std::max(0LL, std::stoll(parameter));
            else if (word == "u" && !parameter.empty()) {
                if (auto ch = decode_rtf_unicode_value(parameter)) out += *ch;
                // Set even when the code was refused, so the fallback characters are dropped in
                // that case as well.
                pending_fallback = group.uc;
            }
        } else {
            // Any other escaped symbol stands for itself and is taken as a whole UTF-8 character.
            // A backslash before a line break therefore yields that line break.
            size_t next = i + 1;
            base::next_code_point(raw, next);
            emit(raw.substr(i + 1, next - i - 1));
            i = next;
        }
    }
    return out;
}

// Squeezes runs of spaces, tabs and no-break spaces, trims each line and keeps at most one blank
// line in a row, so "a\n\n\nb" becomes "a\n\nb". Blank lines at either end are dropped.
std::string clean_rtf_extracted_text(std::string_view text) {
    std::string normal = normalize_editable_text(text);
    // Pairs go first; replacing a lone \r earlier would turn each \r\n into two line breaks.
    normal = base::replace_all(normal, "\r\n", "\n");
    normal = base::replace_all(normal, "\r", "\n");
    normal = base::replace_all(normal, "\t", " ");
    static const base::Regex spaces("[ \u00A0]+");
    std::vector<std::string> lines;
    for (const std::string& line : base::split(normal, '\n')) {
        std::string squeezed = base::python_strip(spaces.replace(line, " "));
        if (squeezed.empty() && (lines.empty() || lines.back().empty())) {
            if (lines.empty()) continue;
            continue;
        }
        lines.push_back(std::move(squeezed));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string joined = base::join(lines, "\n");
    // Tidies question and answer marks at the start of a line in two steps that need this order:
    // "Q  .   Why" becomes "Q.   Why" here, and the next pattern makes it "Q. Why".
    static const base::Regex spaced_mark(R"((?m)^([QA])\s+\.)");
    joined = spaced_mark.replace(joined, [&joined](const base::Regex::Match& m) {
        return std::string(m.group(joined, 1)) + ".";
    });
    // \s also matches line breaks, so a mark alone on its line is joined to the text below it:
    // "Q.\nWhy" becomes "Q. Why".
    static const base::Regex mark_then_space(R"((?m)^([QA])\.\s+)");
    joined = mark_then_space.replace(joined, [&joined](const base::Regex::Match& m) {
        return std::string(m.group(joined, 1)) + ". ";
    });
    return base::python_strip(joined);
}

// Any failure in reading or parsing counts as no text and leads to the office suite. The stop flag
// is only handed on to that second route; the parser does not look at it.
std::string read_rtf_document(const std::filesystem::path& path, const std::atomic<bool>* stop) {
    std::string text;
    try {
        text = clean_rtf_extracted_text(rtf_text_from_raw(read_text_file(path)));
    } catch (const std::exception&) {
        text.clear();
    }
    if (!text.empty()) return text;
    return read_word_via_com(path, stop);
}

}  // namespace quilmo::word
