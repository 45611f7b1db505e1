/*
 * Supplies the defaults, lookups and text rules that go with the settings and clipboard records.
 * The functions keep no changing state: they take UTF-8 text or a list and return a new value, and
 * unreadable or missing input gets a fallback rather than an error. Length limits are counted in
 * code points through character_count() and first_characters(), so a cut does not split a
 * multi-byte character.
 */
#include "texts/records.h"

#include <ctime>

#include <unicode/uchar.h>

#include "base/text.h"
#include "base/uuid.h"
#include "texts/hotkey_text.h"

namespace quilmo::texts {

// Index 0 to 8 hold the digits 1 to 9 and index 9 holds 0, following the number row.
// normalize_recent_clipboard_hotkeys() fills gaps by index, so the order matters.
std::vector<std::string> AppSettings::default_recent_clipboard_hotkeys() {
    std::vector<std::string> keys;
    for (int i = 1; i <= 9; ++i) keys.push_back("Alt+Shift+" + std::to_string(i));
    keys.push_back("Alt+Shift+0");
    return keys;
}

// The settings store the label, not the text, so renaming a label makes stored settings fall back
// to the line break. The table is static, so the returned reference stays valid.
const std::vector<std::pair<std::string, std::string>>& clipboard_separators() {
    static const std::vector<std::pair<std::string, std::string>> labels = {
        {"Space character", " "}, {"Comma", ","},         {"Full-Stop or Period", "."},
        {"Vertical bar", "|"},    {"Line break", "\r\n"}, {"Paragraph Break", "\r\n\r\n"},
    };
    return labels;
}

std::string clipboard_separator_text(std::string_view label) {
    for (const auto& [name, text] : clipboard_separators())
        if (name == label) return text;
    return "\r\n";
}

// The result has 19 characters and no zone, a form format_iso_timestamp() reads back.
std::string now_iso() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

namespace {

// Checks the length first, so callers may probe at or past the end of the text and simply get
// false.
bool digits_at(std::string_view s, size_t at, size_t count) {
    if (at + count > s.size()) return false;
    for (size_t i = at; i < at + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The range must have passed digits_at() first; nothing is checked here. Callers read at most four
// digits, so the int cannot overflow.
int number_at(std::string_view s, size_t at, size_t count) {
    int n = 0;
    for (size_t i = at; i < at + count; ++i) n = n * 10 + (s[i] - '0');
    return n;
}

// The zone is checked but not applied: the time is shown as written, without conversion to local
// time.
bool valid_zone(std::string_view rest) {
    if (rest.empty() || rest == "Z") return true;
    if (rest[0] != '+' && rest[0] != '-') return false;
    rest.remove_prefix(1);
    if (rest.size() == 4) return digits_at(rest, 0, 4);
    return rest.size() >= 5 && digits_at(rest, 0, 2) && rest[2] == ':' && digits_at(rest, 3, 2);
}

}  // namespace

// For example, "2024-03-05T14:07:09.250+02:00" becomes "05/03/2024 14:07:09", dropping fraction
// and zone. A date alone gets 00:00:00.
std::string format_iso_timestamp(std::string_view iso) {
    if (iso.empty()) return {};
    const std::string_view s = iso;
    // The size test must come before s[4] and s[7] are read, as digits_at() has vouched only for
    // the first four characters.
    if (!(digits_at(s, 0, 4) && s.size() >= 10 && s[4] == '-' && digits_at(s, 5, 2) &&
          s[7] == '-' && digits_at(s, 8, 2)))
        return std::string(iso);
    const int year = number_at(s, 0, 4), month = number_at(s, 5, 2), day = number_at(s, 8, 2);
    int hour = 0, minute = 0, second = 0;
    size_t at = 10;
    if (at < s.size()) {
        if ((s[at] != 'T' && s[at] != ' ') || !digits_at(s, at + 1, 2)) return std::string(iso);
        hour = number_at(s, at + 1, 2);
        at += 3;
        // Minutes and seconds are optional. Whatever is left unread goes to valid_zone(), so
        // "T14Z" gives 14:00:00, while "T14:7" leaves ":7" and the text is returned unchanged.
        if (at < s.size() && s[at] == ':' && digits_at(s, at + 1, 2)) {
            minute = number_at(s, at + 1, 2);
            at += 3;
            if (at < s.size() && s[at] == ':' && digits_at(s, at + 1, 2)) {
                second = number_at(s, at + 1, 2);
                at += 3;
                if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
                    ++at;
                    const size_t start = at;
                    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
                    if (at == start) return std::string(iso);
                }
            }
        }
        if (!valid_zone(s.substr(at))) return std::string(iso);
    }
    static const int days_in[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // So 2024 and 2000 are leap years and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month range is tested before days_in is indexed; short-circuiting keeps month 0 or 13
    // from reading outside the array.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > (month == 2 && !leap ? 28 : days_in[month - 1]) || hour > 23 || minute > 59 ||
        second > 59)
        return std::string(iso);
    char text[80];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", day, month, year, hour,
                  minute, second);
    return text;
}

std::string new_identifier() { return base::random_uuid(); }

std::string fold(std::string_view text) { return base::casefold(text); }

std::string trimmed(std::string_view text) { return base::python_strip(text); }

// next_code_point() moves i forward itself, so the loop header only counts.
size_t character_count(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) base::next_code_point(text, i);
    return count;
}

std::string first_characters(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n) base::next_code_point(text, i);
    return std::string(text.substr(0, i));
}

// "  Hello   world. Bye" collapses to "Hello world. Bye" and gives "Hello world."; without a mark
// the whole text is used. Over the limit, three places are reserved for the dots: 160 keeps at
// most 157 characters.
std::string first_sentence_for_status(std::string_view text, size_t limit) {
    std::string collapsed;
    bool blank = false;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t cp = base::next_code_point(text, i);
        if (base::is_python_space(cp)) {
            blank = true;
            continue;
        }
        // A space is added only once another visible character follows, so none is left at either
        // end.
        if (blank && !collapsed.empty()) collapsed += ' ';
        blank = false;
        collapsed.append(text.substr(start, i - start));
    }
    if (collapsed.empty()) return "Clipboard entry";
    const size_t mark = collapsed.find_first_of(".!?");
    std::string sentence = mark == std::string::npos ? collapsed : collapsed.substr(0, mark + 1);
    sentence = trimmed(sentence);
    if (character_count(sentence) > limit) {
        const size_t keep = limit > 3 ? limit - 3 : 0;
        sentence = base::python_rstrip(first_characters(sentence, keep)) + "...";
    }
    return sentence;
}

std::string normalize_punctuation_triggers(std::string_view text) {
    std::string out;
    std::vector<char32_t> seen;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t cp = base::next_code_point(text, i);
        const auto c = static_cast<UChar32>(cp);
        // The numeric value test also drops number characters that are not plain digits, such as
        // ½.
        const bool letter_or_digit = u_isalpha(c) || u_getNumericValue(c) != U_NO_NUMERIC_VALUE;
        if (base::is_python_space(cp) || letter_or_digit) continue;
        bool repeat = false;
        for (char32_t s : seen) repeat = repeat || s == cp;
        if (repeat) continue;
        seen.push_back(cp);
        out.append(text.substr(start, i - start));
    }
    return out;
}

// No value gives the ten defaults. Three entries are normalised and followed by defaults from
// "Alt+Shift+4" on; entries past the tenth are dropped. A slot that is present is not replaced by
// its default, even if it normalises to empty.
std::vector<std::string> normalize_recent_clipboard_hotkeys(
    const std::optional<std::vector<std::string>>& value) {
    const std::vector<std::string> defaults = AppSettings::default_recent_clipboard_hotkeys();
    std::vector<std::string> out;
    if (value)
        for (size_t i = 0; i < value->size() && i < 10; ++i)
            out.push_back(normalize_hotkey_text((*value)[i]));
    while (out.size() < 10) out.push_back(defaults[out.size()]);
    return out;
}

// Whitespace runs as one space, cut at 120 characters; "Blank" for nothing.
std::string clipboard_summary(const std::string& text) {
    std::string collapsed;
    bool space = false;
    for (char c : trimmed(text)) {
        // Working byte by byte is enough here: the bytes of a multi-byte UTF-8 character never
        // equal an ASCII space or control character.
        const bool white = c == ' ' || (c >= '\t' && c <= '\r');
        if (white) {
            space = true;
            continue;
        }
        if (space && !collapsed.empty()) collapsed += ' ';
        space = false;
        collapsed += c;
    }
    if (collapsed.empty()) return "Blank";
    // 117 characters plus three dots make 120; trimming first avoids a space before the dots.
    if (character_count(collapsed) > 120)
        collapsed = trimmed(first_characters(collapsed, 117)) + "...";
    return collapsed;
}

}  // namespace quilmo::texts
