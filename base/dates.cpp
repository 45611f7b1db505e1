/*
 * Reads dates against strptime patterns and finds the order in which a locale writes day, month
 * and year. parse_date_with_pattern runs a Matcher: step walks the pattern and calls itself for
 * the rest, while candidates lists the ways one code can read the text at a position. The values
 * gather in a Match that is put back when a reading leads nowhere. The calendar is checked only
 * after the match, so the matcher itself accepts 31 February. The locale functions work apart from
 * this.
 */
#include "base/dates.h"
#include "base/decimal.h"

#include <array>
#include <cstdio>
#include <vector>

#include <unicode/uchar.h>

#include "base/text.h"

namespace quilmo::base {

std::string CivilDate::iso() const {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

bool is_valid_date(int year, int month, int day) {
    // The month has to be checked before it is used as an index into days.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

namespace {

constexpr std::array<const char*, 12> MONTHS = {"january",   "february", "march",    "april",
                                                "may",       "june",     "july",     "august",
                                                "september", "october",  "november", "december"};

// A field the pattern has no code for stays 0, which is_valid_date refuses; a pattern without a
// year therefore never gives a date.
struct Match {
    int day = 0, month = 0, year = 0;
};

// A backtracking match of the pattern from `pi` against the text from `ti`,
// trying each code's alternatives in the order Python's regular expressions
// list them. Returns where the first full match of the pattern ends (the text
// may go on: the caller insists on its end, without backtracking further, as
// strptime does).
class Matcher {
  public:
    Matcher(std::string_view text, std::string_view pattern) : text_(text), pattern_(pattern) {}

    std::optional<size_t> run(Match& m) { return step(0, 0, m); }

  private:
    std::string_view text_, pattern_;

    // Code points of the text from `ti`: value and the position after it.
    std::pair<char32_t, size_t> at(size_t ti) const {
        // The 0 returned at the end could also be a NUL in the text, so digit tests for the end
        // itself.
        if (ti >= text_.size()) return {0, ti};
        size_t j = ti;
        char32_t cp = next_code_point(text_, j);
        return {cp, j};
    }
    // A digit at ti whose value is within [lo, hi] (ASCII only unless `any`).
    std::optional<std::pair<int, size_t>> digit(size_t ti, int lo, int hi, bool any) const {
        auto [cp, next] = at(ti);
        if (ti >= text_.size()) return std::nullopt;
        // With any set, decimal digits of other scripts count too, as Python's \d has it. A
        // non-digit gives -1, which is below every lo used here.
        int v = any ? unicode_digit_value(cp) : (cp >= '0' && cp <= '9' ? int(cp - '0') : -1);
        if (v < lo || v > hi) return std::nullopt;
        return std::pair{v, next};
    }

    // Candidate (value, end) pairs for one code at ti, in alternative order.
    std::vector<std::pair<int, size_t>> candidates(char code, size_t ti) const {
        std::vector<std::pair<int, size_t>> out;
        // Adds a two-digit reading if both digits fit their ranges. The second is looked for where
        // the first ended, as a digit may take several bytes.
        auto two = [&](int lo1, int hi1, bool any1, int lo2, int hi2, bool any2) {
            if (auto a = digit(ti, lo1, hi1, any1))
                if (auto b = digit(a->second, lo2, hi2, any2))
                    out.push_back({a->first * 10 + b->first, b->second});
        };
        auto one = [&](size_t at_pos, int lo, int hi) {
            if (auto a = digit(at_pos, lo, hi, false)) out.push_back({a->first, a->second});
        };
        switch (code) {
            case 'd':  // 3[01] | [12]\d | 0[1-9] | [1-9] | " "[1-9]
                // Longer readings come first and the single digit stays as a fallback. With %d%m
                // the text 11 is tried as day 11, which leaves nothing for the month, then as day
                // 1, month 1.
                two(3, 3, false, 0, 1, false);
                two(1, 2, false, 0, 9, true);
                two(0, 0, false, 1, 9, false);
                one(ti, 1, 9);
                if (ti < text_.size() && text_[ti] == ' ') one(ti + 1, 1, 9);
                break;
            case 'm':  // 1[0-2] | 0[1-9] | [1-9]
                two(1, 1, false, 0, 2, false);
                two(0, 0, false, 1, 9, false);
                one(ti, 1, 9);
                break;
            case 'Y': {
                int v = 0;
                size_t p = ti;
                for (int k = 0; k < 4; ++k) {
                    auto d = digit(p, 0, 9, true);
                    // Fewer than four digits give no candidate at all, so 24 is not taken as the
                    // year 24.
                    if (!d) return out;
                    v = v * 10 + d->first;
                    p = d->second;
                }
                out.push_back({v, p});
                break;
            }
            case 'y':
                two(0, 9, true, 0, 9, true);
                if (!out.empty()) out[0].first += out[0].first <= 68 ? 2000 : 1900;
                break;
            case 'B':
            case 'b':
                for (size_t k = 0; k < MONTHS.size(); ++k) {
                    std::string_view name = MONTHS[k];
                    if (code == 'b') name = name.substr(0, 3);
                    // ti never passes the end of the text, so the subtraction cannot wrap around.
                    if (text_.size() - ti >= name.size() &&
                        iequals_ascii(text_.substr(ti, name.size()), name))
                        out.push_back({int(k) + 1, ti + name.size()});
                }
                break;
        }
        // A code without a case above leaves the list empty, and the pattern then cannot match.
        return out;
    }

    // Matches the pattern from pi against the text from ti and returns where the text stopped.
    // Reaching the pattern's end is success even with text left over.
    std::optional<size_t> step(size_t pi, size_t ti, Match& m) {
        if (pi >= pattern_.size()) return ti;
        char p = pattern_[pi];
        // A % that ends the pattern has no code after it and is matched as an ordinary character.
        if (p == '%' && pi + 1 < pattern_.size()) {
            const char code = pattern_[pi + 1];
            for (auto [value, end] : candidates(code, ti)) {
                Match saved = m;
                if (code == 'd')
                    m.day = value;
                else if (code == 'm' || code == 'B' || code == 'b')
                    m.month = value;
                else
                    m.year = value;
                if (auto done = step(pi + 2, end, m)) return done;
                // Undoes this reading and what the steps after it stored, so the next candidate
                // starts from the same fields.
                m = saved;
            }
            return std::nullopt;
        }
        if (is_python_space(static_cast<unsigned char>(p))) {
            size_t next_pi = pi;
            // A whole run of white space in the pattern counts as one \s+.
            while (next_pi < pattern_.size() &&
                   is_python_space(static_cast<unsigned char>(pattern_[next_pi])))
                ++next_pi;
            // \s+ greedy, then shorter runs.
            std::vector<size_t> ends;
            size_t t = ti;
            while (t < text_.size()) {
                auto [cp, next] = at(t);
                if (!is_python_space(cp)) break;
                t = next;
                ends.push_back(t);
            }
            // Tries the longest run first. Without any white space in the text the list is empty
            // and the match fails.
            for (auto it = ends.rbegin(); it != ends.rend(); ++it)
                if (auto done = step(next_pi, *it, m)) return done;
            return std::nullopt;
        }
        if (ti < text_.size() && text_[ti] == p) return step(pi + 1, ti + 1, m);
        return std::nullopt;
    }
};

}  // namespace

std::optional<CivilDate> parse_date_with_pattern(std::string_view text, std::string_view pattern) {
    Match m;
    auto end = Matcher(text, pattern).run(m);
    // With %d/%m/%Y the text 3/4/20245 matches up to 2024 and is refused for the 5 left over.
    if (!end || *end != text.size()) return std::nullopt;
    if (!is_valid_date(m.year, m.month, m.day)) return std::nullopt;
    return CivilDate{m.year, m.month, m.day};
}

std::string user_locale_name() {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        name = env(variable);
        if (!name.empty()) break;
    }
    name = name.substr(0, name.find_first_of(".@"));
    // Tested after the codeset is cut off, so C.UTF-8 gives an empty name too.
    if (name == "C" || name == "POSIX") return {};
    return name;
}

std::string date_order_for_locale(std::string_view locale_name) {
    // en_US becomes en-us, whose last part us gives MDY. A name without a separator is compared
    // whole, so de and an empty name both end at DMY.
    std::string name = to_lower_ascii(replace_all(locale_name, "_", "-"));
    const size_t dash = name.rfind('-');
    const std::string country = dash == std::string::npos ? name : name.substr(dash + 1);
    for (const char* c : {"fm", "mh", "ph", "pw", "us"})
        if (country == c) return "MDY";
    for (const char* c : {"cn", "hu", "jp", "kr", "lt", "se", "tw"})
        if (country == c) return "YMD";
    return "DMY";
}

}  // namespace quilmo::base
