// Exact decimal numbers read from typed text, as Python's Decimal(str) reads
// them: no binary rounding, so 12.50 equals 12.5 and 0.1 + 0.2 stays exact.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quilmo::base {

// value = (negative ? -1 : 1) * digits * 10^exponent, kept in normal form:
// no leading or trailing zeros in `digits`; zero is empty digits, exponent 0.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;

    bool is_zero() const { return digits.empty(); }
    bool is_integral() const { return digits.empty() || exponent >= 0; }
    friend bool operator==(const Decimal&, const Decimal&) = default;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
};

// Surrounding white space ignored; an optional sign; digits with at most one
// decimal point and a digit on at least one side of it; an optional exponent
// (e or E, optional sign, digits). Any Unicode decimal digit counts, and
// digits may be grouped by single underscores between two digits. Infinity
// and not-a-number are refused, as is anything else.
std::optional<Decimal> parse_decimal(std::string_view text);

// The decimal digit value of a code point (any Unicode decimal digit), or -1.
int unicode_digit_value(char32_t cp);

// Plain notation: "-1200", "12.5", "0.05"; "<digits>E<exponent>" for
// exponents beyond a thousand.
std::string decimal_text(const Decimal& d);

}  // namespace quilmo::base
