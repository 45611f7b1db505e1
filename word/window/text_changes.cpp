/*
 * Changes the case of text, sorts its lines and words indentation for speech, working on plain
 * strings without any window. A sort starts in sort_lines, which widens the selection to whole
 * lines, turns that block into UTF-8 lines, hands them to the sorter for the mode and joins the
 * result back into code points. The number and date sorters first read an optional key from each
 * line and then share order_keyed, which puts lines without a key last. Nothing is written to the
 * document: the caller gets the range, its replacement and a message.
 */
#include "word/window/text_changes.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "base/regex.h"
#include "base/text.h"

namespace quilmo::word {

namespace {

// Reserves one byte a character, which is exact for ASCII; other text makes the string grow.
std::string utf8_of(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) base::append_utf8(out, c);
    return out;
}

// The loop has no step of its own because next_code_point moves i past the bytes it reads. Byte
// count is an upper bound for the characters, so the reserve is enough.
std::u32string code_points_of(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out.push_back(base::next_code_point(text, i));
    return out;
}

// Cased is wider than upper or lower case, as it also takes in title case letters. Digits,
// punctuation and scripts without case are not cased, so change_text_case copies them as they are.
bool is_cased(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED); }
bool is_apostrophe(char32_t c) { return c == U'\'' || c == 0x2019; }

// Maps the whole string at once through UTF-16, so one letter may become several. The result can
// therefore differ in length from the source, and positions in the old text need not hold in the
// new one.
std::string full_case_mapping(std::string_view text, bool upper) {
    const std::u16string source = base::utf8_to_utf16(text);
    // Full mapping lengthens a text at most threefold.
    std::u16string out(source.size() * 3 + 1, u'\0');
    // ICU reports errors through status and expects it to hold a success value on entry.
    UErrorCode status = U_ZERO_ERROR;
    const auto* in = reinterpret_cast<const UChar*>(source.data());
    auto* dest = reinterpret_cast<UChar*>(out.data());
    const auto size = static_cast<int32_t>(out.size());
    const auto length = static_cast<int32_t>(source.size());
    const int32_t n = upper ? u_strToUpper(dest, size, in, length, "", &status)
                            : u_strToLower(dest, size, in, length, "", &status);
    // When the mapping fails the text comes back unchanged, so a caller can't tell failure from
    // text that needed no change.
    if (U_FAILURE(status)) return std::string(text);
    // The buffer was sized for the worst case; n is the length written without the terminating
    // NUL, so this cuts off the unused tail.
    out.resize(static_cast<size_t>(n));
    return base::utf16_to_utf8(out);
}

}  // namespace

// Title case maps one code point to one code point, unlike the other two modes, so the number of
// characters stays the same and a leading "ß", which has no single title case form, stays "ß".
std::string change_text_case(std::string_view text, CaseMode mode) {
    if (mode != CaseMode::title) return full_case_mapping(text, mode == CaseMode::upper);
    const std::u32string s = code_points_of(text);
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (!is_cased(c)) {
            out.push_back(c);
            continue;
        }
        // The first character has nothing before it and so starts a word if it is cased.
        bool starts_word = true;
        if (i > 0) {
            const char32_t before = s[i - 1];
            // An apostrophe joins only when a cased letter stands before it. In "'tis" the
            // apostrophe is at index 0, so i > 1 fails for the "t" and the result is "'Tis"; in
            // "don't" the "n" before it keeps the "t" small.
            const bool inner_apostrophe = is_apostrophe(before) && i > 1 && is_cased(s[i - 2]);
            starts_word =
                !is_cased(before) && !u_isdigit(static_cast<UChar32>(before)) && !inner_apostrophe;
        }
        const UChar32 mapped =
            starts_word ? u_totitle(static_cast<UChar32>(c)) : u_tolower(static_cast<UChar32>(c));
        out.push_back(static_cast<char32_t>(mapped));
    }
    return utf8_of(out);
}

const char* case_label(CaseMode mode) {
    switch (mode) {
        case CaseMode::upper:
            return "Upper case";
        case CaseMode::lower:
            return "Lower case";
        // Title case leaves the switch for the final return, so the function returns a label on
        // every path.
        case CaseMode::title:
            break;
    }
    return "Title case";
}

std::string case_applied_message(CaseMode mode, bool selection) {
    return std::string(case_label(mode)) +
           (selection ? " applied to selection" : " applied to document");
}

// The names must match exactly, case included; anything else gives nullopt rather than a default
// mode.
std::optional<SortMode> sort_mode_from_name(std::string_view name) {
    if (name == "alphabetical") return SortMode::alphabetical;
    if (name == "whole_number") return SortMode::whole_number;
    if (name == "date") return SortMode::date;
    return std::nullopt;
}

// Both ends may be out of range or in reverse order. In "a\nb\nc" the selection 2 to 3 covers "b":
// from stays 2 because an LF stands before it, the search from 3 finds the LF at 3, and the result
// is {2, 4}.
std::pair<size_t, size_t> line_range_for_sort(std::u32string_view text, size_t start, size_t end) {
    start = std::min(start, text.size());
    end = std::min(end, text.size());
    if (end < start) std::swap(start, end);
    size_t from = start;
    while (from > 0 && text[from - 1] != U'\n') --from;
    // Without this test a selection ending just after an LF would pull in the next line, which the
    // user did not select. In "a\nb\nc" the selection 0 to 2 stays {0, 2}.
    if (end > 0 && text[end - 1] == U'\n') return {from, end};
    const size_t lf = text.find(U'\n', end);
    return {from, lf == std::u32string_view::npos ? text.size() : lf + 1};
}

namespace {

// The index leads back to the untouched line, so the folded key decides the order but never
// reaches the output.
struct Keyed {
    std::string key;  // the line case-folded
    size_t index;
};

// Folds each line once up front, since a sort compares the same line many times.
std::vector<Keyed> keyed(const std::vector<std::string>& lines) {
    std::vector<Keyed> out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) out.push_back({base::casefold(lines[i]), i});
    return out;
}

// A whole number of any length: sign and digits without leading zeros.
struct Number {
    // Zero is an empty digit string with negative false. That single form is what lets "0", "000"
    // and "-0" compare equal.
    bool negative = false;
    std::string digits;
    // Digit strings without leading zeros can be compared by length first, then character by
    // character: "9" is below "10" because it is shorter. Numbers too long for an integer type
    // need no special care.
    auto operator<=>(const Number& other) const {
        if (negative != other.negative)
            return negative ? std::strong_ordering::less : std::strong_ordering::greater;
        auto magnitude = digits.size() != other.digits.size()
                             ? digits.size() <=> other.digits.size()
                             : digits.compare(other.digits) <=> 0;
        // Between two negative numbers the larger magnitude is the smaller value, so the result is
        // turned round: -10 comes before -9.
        return negative ? 0 <=> magnitude : magnitude;
    }
    bool operator==(const Number&) const = default;
};

// Takes the first whole number that stands by itself. Digits touching a letter, as in "v2", and
// both sides of "3.5" are passed over, while "12." at the end of a sentence gives 12. A hyphen
// after a word character is not a sign: "item-5" gives 5.
std::optional<Number> first_whole_number(std::string_view line) {
    static const base::Regex pattern(R"((?<![\w.])-?\d+(?!\w|\.\d))");
    const auto m = pattern.search(line);
    if (!m) return std::nullopt;
    std::string_view text = m->text(line);
    Number n;
    if (text.front() == '-') {
        n.negative = true;
        text.remove_prefix(1);
    }
    // Decimal digits of other scripts count by their value.
    for (size_t i = 0; i < text.size();) {
        const int value = u_charDigitValue(static_cast<UChar32>(base::next_code_point(text, i)));
        // Drops leading zeros, which the comparison in Number relies on: "007" is stored as "7".
        if (!(n.digits.empty() && value == 0)) n.digits.push_back(static_cast<char>('0' + value));
    }
    // Turns "-0" into plain zero; otherwise it would sort below "0".
    if (n.digits.empty()) n.negative = false;
    return n;
}

// Lines with a key first, by (key, folded line, place), all reversed when
// descending; then the lines without one by (folded line, place) ascending.
template <typename Key>
std::vector<std::string> order_keyed(const std::vector<std::string>& lines,
                                     const std::vector<std::optional<Key>>& keys, bool descending) {
    // The vectors lines, keys and folded run in parallel, so one index serves all three.
    const std::vector<Keyed> folded = keyed(lines);
    std::vector<size_t> with;
    std::vector<size_t> without;
    for (size_t i = 0; i < lines.size(); ++i) (keys[i] ? with : without).push_back(i);
    // The place is the last part of the key, so no two entries tie and std::sort gives a fixed
    // order. Descending "b 2", "a 2", "x", "c 10" by number gives "c 10", "b 2", "a 2", "x": the
    // line without a number stays last.
    std::sort(with.begin(), with.end(), [&](size_t a, size_t b) {
        const auto ka = std::tie(*keys[a], folded[a].key, a);
        const auto kb = std::tie(*keys[b], folded[b].key, b);
        return descending ? kb < ka : ka < kb;
    });
    std::sort(without.begin(), without.end(), [&](size_t a, size_t b) {
        return std::tie(folded[a].key, a) < std::tie(folded[b].key, b);
    });
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (size_t i : with) out.push_back(lines[i]);
    for (size_t i : without) out.push_back(lines[i]);
    return out;
}

}  // namespace

// Sorts by the folded line alone, so "Apple" and "apple" tie. The stable sort keeps tied lines in
// document order in both directions, whereas order_keyed reverses their places when descending.
std::vector<std::string> sorted_lines(const std::vector<std::string>& lines, bool descending) {
    std::vector<Keyed> order = keyed(lines);
    std::stable_sort(order.begin(), order.end(), [&](const Keyed& a, const Keyed& b) {
        return descending ? b.key < a.key : a.key < b.key;
    });
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& k : order) out.push_back(lines[k.index]);
    return out;
}

std::optional<std::vector<std::string>> sorted_lines_by_number(
    const std::vector<std::string>& lines, bool descending) {
    std::vector<std::optional<Number>> numbers;
    numbers.reserve(lines.size());
    for (const auto& line : lines) numbers.push_back(first_whole_number(line));
    // One line with a number is enough to sort. With none, an empty list included, nullopt tells
    // sort_lines to report that instead of quietly sorting by text.
    if (std::none_of(numbers.begin(), numbers.end(), [](const auto& n) { return n.has_value(); }))
        return std::nullopt;
    return order_keyed(lines, numbers, descending);
}

namespace {

// 2000 is a leap year and 1900 is not: a century counts only when 400 divides it.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Accepts only days that exist, so 29 February 2023 gives nullopt and 29 February 2024 gives
// 20240229. With the year in the highest places and the day in the lowest, comparing two results
// as integers compares the dates.
std::optional<int> calendar_date(int year, int month, int day) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    const int last = days[static_cast<size_t>(month - 1)] + (month == 2 && is_leap(year) ? 1 : 0);
    if (day > last) return std::nullopt;
    return year * 10000 + month * 100 + day;
}

// An empty string is refused explicitly, because all_of on its own would accept it.
bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does no checking: the callers pass digits only, at most four of them, which keeps the sum well
// within int.
int to_int(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

// 1 or 2 digits, the leading zero optional.
std::optional<int> day_or_month(std::string_view s) {
    if (s.size() < 1 || s.size() > 2 || !all_digits(s)) return std::nullopt;
    return to_int(s);
}

// Exactly four digits, or exactly two with 69-99 as 1969-1999 and 00-68 as 2000-2068.
std::optional<int> year_of(std::string_view s, bool four) {
    // The width must fit exactly, so a three-digit year is refused in both forms.
    if (!all_digits(s) || s.size() != (four ? 4u : 2u)) return std::nullopt;
    const int n = to_int(s);
    if (four) return n;
    return n >= 69 ? 1900 + n : 2000 + n;
}

// An abbreviation is exactly the first three letters: "Sep" is September, but "Sept" matches in
// neither mode. Case is ignored for ASCII letters.
std::optional<int> month_by_name(std::string_view name, bool abbreviated) {
    static constexpr std::array<const char*, 12> names = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    const std::string lower = base::to_lower_ascii(name);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string_view full = names[i];
        if (abbreviated ? lower == full.substr(0, 3) : lower == full)
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

// Empty pieces are kept, so "1//24" gives three pieces with an empty middle one, which
// day_or_month then refuses. Text without the separator comes back as one piece.
std::vector<std::string_view> split_on(std::string_view s, char separator) {
    std::vector<std::string_view> out;
    size_t from = 0;
    for (size_t at; (at = s.find(separator, from)) != std::string_view::npos; from = at + 1)
        out.push_back(s.substr(from, at - from));
    out.push_back(s.substr(from));
    return out;
}

// Pieces split at runs of white space.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    // The cast to unsigned char is needed because std::isspace is undefined for negative values,
    // which bytes of non-ASCII text can be.
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        const size_t from = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        // White space at the end leaves an empty last piece, which is dropped here so that
        // read_named can rely on the word count.
        if (i > from) out.push_back(s.substr(from, i - from));
    }
    return out;
}

std::optional<int> read_iso(std::string_view s) {
    const auto parts = split_on(s, '-');
    if (parts.size() != 3) return std::nullopt;
    const auto year = year_of(parts[0], true);
    const auto month = day_or_month(parts[1]);
    const auto day = day_or_month(parts[2]);
    if (!year || !month || !day) return std::nullopt;
    return calendar_date(*year, *month, *day);
}

// Tries the preferred order in all its forms before the other one, so the second order serves only
// dates the first can't read. With month_first set, "25/12/2024" fails as month 25 and is then
// read as 25 December, 20241225.
std::optional<int> read_numeric(std::string_view s, bool month_first) {
    for (int order = 0; order < 2; ++order) {
        // The first pass uses the preferred order and the second its opposite.
        const bool months_now = (order == 0) == month_first;
        for (char separator : {'/', '-'})
            for (bool four : {true, false}) {
                // The forms run year width within separator: d/m/Y, d/m/y, d-m-Y, d-m-y.
                const auto parts = split_on(s, separator);
                // A date with mixed separators, such as "1/2-24", fits the shape but never splits
                // into three on one separator, so it ends as no date.
                if (parts.size() != 3) continue;
                const auto first = day_or_month(parts[0]);
                const auto second = day_or_month(parts[1]);
                const auto year = year_of(parts[2], four);
                if (!first || !second || !year) continue;
                const auto date = months_now ? calendar_date(*year, *first, *second)
                                             : calendar_date(*year, *second, *first);
                if (date) return date;
            }
    }
    return std::nullopt;
}

// Expects three words with any comma already removed by the caller. "5 Mar 24" fails as a full
// month name, then gives 20240305 with the abbreviated name and two-digit year.
std::optional<int> read_named(std::string_view s, bool day_first) {
    const auto words = words_of(s);
    if (words.size() != 3) return std::nullopt;
    const std::string_view day_text = day_first ? words[0] : words[1];
    const std::string_view month_text = day_first ? words[1] : words[0];
    for (bool abbreviated : {false, true})
        for (bool four : {true, false}) {
            const auto day = day_or_month(day_text);
            const auto month = month_by_name(month_text, abbreviated);
            const auto year = year_of(words[2], four);
            if (!day || !month || !year) continue;
            if (const auto date = calendar_date(*year, *month, *day)) return date;
        }
    return std::nullopt;
}

// Shared so that the guess at the order and the reading of dates look at the same text. Groups 1
// and 2 hold the numbers whose order is in doubt. An ISO date such as "2024-03-05" doesn't fit,
// because its year has too many digits.
const base::Regex& numeric_shape() {
    static const base::Regex shape(R"(\b([0-9]{1,2})[/-]([0-9]{1,2})[/-][0-9]{2,4}\b)");
    return shape;
}

}  // namespace

// Looks at the first numeric date of each line. A first number above 12 settles it at once as day
// first, whatever other lines hold. When no number is above 12 the answer is also day first, so
// "03/04/2024" is read as 3 April.
bool numeric_dates_month_first(const std::vector<std::string>& lines) {
    bool second_above = false;
    for (const auto& line : lines) {
        const auto m = numeric_shape().search(line);
        if (!m) continue;
        if (to_int(m->group(line, 1)) > 12) return false;
        if (to_int(m->group(line, 2)) > 12) second_above = true;
    }
    return second_above;
}

// Tries the shapes in a fixed order, not by their place in the line: "5 May 2024, 2023-01-02"
// gives 20230102. Only the first match of each shape is read, and when it is no real date the next
// shape gets its turn.
std::optional<int> parsed_line_date(std::string_view line, bool month_first) {
    static const base::Regex iso(R"(\b[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}\b)");
    static const base::Regex day_month_year(R"(\b[0-9]{1,2}\s+[A-Za-z]+\s+[0-9]{2,4}\b)");
    static const base::Regex month_day_year(R"(\b[A-Za-z]+\s+[0-9]{1,2},?\s+[0-9]{2,4}\b)");
    const std::string_view text = base::python_strip_view(line);
    const auto occurrence = [&](const base::Regex& shape) -> std::optional<std::string> {
        const auto m = shape.search(text);
        if (!m) return std::nullopt;
        std::string found(m->text(text));
        // The comma is allowed by the month-first shape but would stick to the day as "5,", which
        // day_or_month refuses.
        std::erase(found, ',');
        return found;
    };
    if (const auto s = occurrence(iso))
        if (const auto date = read_iso(*s)) return date;
    if (const auto s = occurrence(numeric_shape()))
        if (const auto date = read_numeric(*s, month_first)) return date;
    if (const auto s = occurrence(day_month_year))
        if (const auto date = read_named(*s, true)) return date;
    if (const auto s = occurrence(month_day_year))
        if (const auto date = read_named(*s, false)) return date;
    return std::nullopt;
}

std::optional<std::vector<std::string>> sorted_lines_by_date(const std::vector<std::string>& lines,
                                                             bool descending) {
    const bool month_first = numeric_dates_month_first(lines);
    std::vector<std::optional<int>> dates;
    dates.reserve(lines.size());
    for (const auto& line : lines) dates.push_back(parsed_line_date(line, month_first));
    if (std::none_of(dates.begin(), dates.end(), [](const auto& d) { return d.has_value(); }))
        return std::nullopt;
    return order_keyed(lines, dates, descending);
}

// When nothing can be sorted, only the message is filled in and sorted stays false, so the range
// and block must not be applied.
SortResult sort_lines(std::u32string_view text, size_t start, size_t end, SortMode mode,
                      bool descending) {
    SortResult result;
    if (text.empty()) {
        result.message = "There is no text to sort";
        return result;
    }
    // Compares the positions as given, so a reversed selection still counts as one.
    const bool selection = start != end;
    const auto range = selection ? line_range_for_sort(text, start, end)
                                 : std::pair<size_t, size_t>{0, text.size()};
    // The range counts code points, so the cut is made before the conversion to UTF-8, where the
    // same numbers would be byte offsets.
    const std::string block = utf8_of(text.substr(range.first, range.second - range.first));
    const std::vector<std::string> lines = base::split_lines(block);
    if (lines.size() < 2) {
        result.message = "There are not enough lines to sort";
        return result;
    }
    std::optional<std::vector<std::string>> ordered;
    std::string description;
    const char* direction = descending ? "descending" : "ascending";
    switch (mode) {
        case SortMode::alphabetical:
            ordered = sorted_lines(lines, descending);
            description = descending ? "Z to A" : "A to Z";
            break;
        case SortMode::whole_number:
            ordered = sorted_lines_by_number(lines, descending);
            if (!ordered) result.message = "No whole numbers found";
            description = std::string("by number ") + direction;
            break;
        case SortMode::date:
            ordered = sorted_lines_by_date(lines, descending);
            if (!ordered) result.message = "No dates found";
            description = std::string("by date ") + direction;
            break;
    }
    // The description has been set even when no key was found; returning here keeps the mode's
    // failure message.
    if (!ordered) return result;
    std::string joined = base::join(*ordered, "\n");
    // The join puts LFs only between lines. Without this one the last sorted line would run into
    // the text after the range.
    if (!block.empty() && block.back() == '\n') joined += '\n';
    result.sorted = true;
    result.start = range.first;
    result.end = range.second;
    // Back to code points, the unit in which start and end are counted.
    result.block = code_points_of(joined);
    result.message =
        "Lines sorted " + description + " in " + (selection ? "selection" : "document");
    return result;
}

// An indent of 1080 is one level and 360 over, exactly half; one is odd, so the result is 2. An
// indent of 1800 is two and a half and also gives 2, as two is even.
int indent_level_from_twips(long left_indent) {
    // Division cuts toward zero and the remainder keeps the indent's sign, which is why the
    // rounding below has a branch for each sign.
    const long whole = left_indent / TWIPS_PER_INDENT_LEVEL;
    const long rest = left_indent % TWIPS_PER_INDENT_LEVEL;
    long level = whole;
    // Round half to even, the remainder's sign following the indent's.
    if (rest * 2 > TWIPS_PER_INDENT_LEVEL || (rest * 2 == TWIPS_PER_INDENT_LEVEL && whole % 2 != 0))
        ++level;
    else if (rest * 2 < -TWIPS_PER_INDENT_LEVEL ||
             (rest * 2 == -TWIPS_PER_INDENT_LEVEL && whole % 2 != 0))
        --level;
    return static_cast<int>(std::max(0L, level));
}

std::string indent_level_message(int level) { return "Indent level " + std::to_string(level); }

// Counts run by run in the order found, so a space, a tab and a space give "1 space, 1 tab, 1
// space" rather than totals. Counting stops at the first other character.
std::string code_indentation_message(std::u32string_view line) {
    std::string out;
    size_t i = 0;
    while (i < line.size() && (line[i] == U' ' || line[i] == U'\t')) {
        const char32_t c = line[i];
        size_t n = 0;
        while (i < line.size() && line[i] == c) ++n, ++i;
        if (!out.empty()) out += ", ";
        out += std::to_string(n) + (c == U' ' ? " space" : " tab") + (n == 1 ? "" : "s");
    }
    return out.empty() ? "No code indentation" : out;
}

}  // namespace quilmo::word
