/*
 * Parses typed decimal numbers, compares them and writes them out without going through floating
 * point. parse_decimal walks the stripped text with a Reader and reduces the number to digits
 * without leading or trailing zeros, times a power of ten. The comparison and decimal_text both
 * build on that form.
 */
#include "base/decimal.h"

#include <unicode/uchar.h>

#include "base/text.h"

namespace quilmo::base {

int unicode_digit_value(char32_t cp) {
    if (cp >= '0' && cp <= '9') return int(cp - '0');
    if (cp < 0x80 || u_charType(UChar32(cp)) != U_DECIMAL_DIGIT_NUMBER) return -1;
    return u_charDigitValue(UChar32(cp));
}

namespace {

// Walks a view by code point, so the string behind it must outlive the reader. peek gives 0 at the
// end, which matches no sign, point or exponent letter.
struct Reader {
    std::string_view s;
    size_t i = 0;
    bool at_end() const { return i >= s.size(); }
    char32_t peek() const {
        size_t j = i;
        return at_end() ? 0 : next_code_point(s, j);
    }
    void advance() { next_code_point(s, i); }
    // A run of digits with single underscores between two digits.
    std::string digits() {
        std::string out;
        while (!at_end()) {
            int v = unicode_digit_value(peek());
            if (v >= 0) {
                out += char('0' + v);
                advance();
                continue;
            }
            if (peek() == '_' && !out.empty()) {
                // Looks past the underscore on a copy, so the position stays put when no digit
                // follows. 1_000 reads as 1000, while 1__0 stops after the 1 and parse_decimal
                // refuses the rest.
                Reader ahead = *this;
                ahead.advance();
                if (!ahead.at_end() && unicode_digit_value(ahead.peek()) >= 0) {
                    *this = ahead;
                    continue;
                }
            }
            break;
        }
        return out;
    }
};

// Exponents past this are held at it: such values are far beyond anything
// typed into a field, and they still order correctly against ordinary ones.
constexpr long long EXPONENT_LIMIT = 1'000'000'000'000'000LL;

}  // namespace

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Zeros are equal whatever their sign or exponent.
    if (a.is_zero() && b.is_zero()) return std::strong_ordering::equal;
    const int sa = a.is_zero() ? 0 : (a.negative ? -1 : 1);
    const int sb = b.is_zero() ? 0 : (b.negative ? -1 : 1);
    if (sa != sb) return sa <=> sb;
    // Same sign, both non-zero: compare magnitudes, then flip for negatives.
    const long long ea = a.exponent + (long long)a.digits.size();
    const long long eb = b.exponent + (long long)b.digits.size();
    // The sums tell where the leading digit stands: 12.5 is 125 with exponent -1 and gives 2, 9
    // gives 1, so 12.5 is larger without a look at the digits. This holds only because there are
    // no leading zeros.
    std::strong_ordering magnitude = ea <=> eb;
    if (magnitude == 0) {
        const size_t n = std::max(a.digits.size(), b.digits.size());
        for (size_t k = 0; k < n && magnitude == 0; ++k) {
            // Digits past the end count as zeros, so 1.2 against 1.25 is decided by 0 against 5.
            char da = k < a.digits.size() ? a.digits[k] : '0';
            char db = k < b.digits.size() ? b.digits[k] : '0';
            magnitude = da <=> db;
        }
    }
    if (sa > 0) return magnitude;
    return magnitude == 0
               ? magnitude
               : (magnitude < 0 ? std::strong_ordering::greater : std::strong_ordering::less);
}

std::optional<Decimal> parse_decimal(std::string_view text) {
    const std::string stripped = python_strip(text);
    Reader r{stripped};
    Decimal d;
    if (r.peek() == '+' || r.peek() == '-') {
        d.negative = r.peek() == '-';
        r.advance();
    }
    std::string whole = r.digits();
    std::string fraction;
    if (r.peek() == '.') {
        r.advance();
        fraction = r.digits();
    }
    // One side of the point may be empty: .5 and 5. are numbers, a lone point is not.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    long long exponent = 0;
    if (r.peek() == 'e' || r.peek() == 'E') {
        r.advance();
        bool negative_exponent = false;
        if (r.peek() == '+' || r.peek() == '-') {
            negative_exponent = r.peek() == '-';
            r.advance();
        }
        const std::string e = r.digits();
        if (e.empty()) return std::nullopt;
        // Limiting at every step keeps the product at about ten times the limit, so a long
        // exponent cannot overflow.
        for (char c : e) exponent = std::min(EXPONENT_LIMIT, exponent * 10 + (c - '0'));
        if (negative_exponent) exponent = -exponent;
    }
    if (!r.at_end()) return std::nullopt;
    std::string all = whole + fraction;
    // For -012.50e1 the digits are 01250 and the exponent is 1 - 2 = -1. Dropping the leading zero
    // leaves 1250; dropping the last one raises the exponent to 0, giving 125 with a minus sign.
    exponent -= (long long)fraction.size();
    size_t lead = all.find_first_not_of('0');
    // Only zeros were typed, so the sign and exponent read so far are dropped.
    if (lead == std::string::npos) return Decimal{};
    all.erase(0, lead);
    size_t last = all.find_last_not_of('0');
    exponent += (long long)(all.size() - 1 - last);
    all.resize(last + 1);
    d.digits = std::move(all);
    d.exponent = exponent;
    return d;
}

std::string decimal_text(const Decimal& d) {
    if (d.is_zero()) return "0";
    std::string out = d.negative ? "-" : "";
    // Without this, a short text such as 1e999999 would be written out as a million characters.
    if (d.exponent > 1000 || d.exponent < -1000)
        return out + d.digits + "E" + std::to_string(d.exponent);
    if (d.exponent >= 0) return out + d.digits + std::string(size_t(d.exponent), '0');
    // The number of digits before the point. For 125, exponent -1 gives 2 and 12.5, while -5 gives
    // -2 and 0.00125.
    const long long point = (long long)d.digits.size() + d.exponent;
    if (point <= 0) return out + "0." + std::string(size_t(-point), '0') + d.digits;
    return out + d.digits.substr(0, size_t(point)) + "." + d.digits.substr(size_t(point));
}

}  // namespace quilmo::base
