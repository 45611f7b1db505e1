/*
 * Reads and writes JSON the way Python's json module does, over nlohmann's ordered_json so that
 * members keep their order. For reading, parse_json settles the byte-order mark and checks the
 * UTF-8 before a recursive parser walks the text with a single position. Members and elements
 * still being read wait on two stacks that all nesting levels share. For writing, a recursive
 * writer appends to one string, and line ends are converted afterwards. Integers too wide for 64
 * bits travel as binary values holding their decimal digits, which the writer puts out again
 * unchanged.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/text.h"

namespace quilmo::base {

using nlohmann::ordered_json;

namespace {

// Python's float.__repr__: shortest round-trip digits, positional notation for
// decimal exponents -4..15, scientific (at least two exponent digits) otherwise.
void append_python_float(std::string& out, double x) {
    // These words are not standard JSON, but Python writes them by default and the parser below
    // takes them back.
    if (std::isnan(x)) {
        out += "NaN";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, size_t(res.ptr - buf));
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    size_t e = sci.find('e');
    // The digits without their point, and the exponent, are all the layout below needs: 123.456
    // arrives as 1.23456e+02 and gives digits "123456" and exp 2.
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());

    if (negative) out += '-';
    int n = int(digits.size());
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            // No digit is left for after the point: 100.0 has digits "1" and exp 2, so two zeros
            // and ".0" follow. The ".0" keeps the value a float when it is read again.
            if (n <= exp + 1) {
                out += digits;
                out.append(size_t(exp + 1 - n), '0');
                out += ".0";
            } else {
                out.append(digits, 0, size_t(exp + 1));
                out += '.';
                out.append(digits, size_t(exp + 1));
            }
        } else {
            // 0.001 has digits "1" and exp -3, so two zeros go between the point and the digits.
            out += "0.";
            out.append(size_t(-exp - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exp < 0 ? "e-" : "e+";
        int a = exp < 0 ? -exp : exp;
        // Pads the exponent to two digits: 1e-5 is written as "1e-05".
        if (a < 10) out += '0';
        out += std::to_string(a);
    }
}

// Writes one UTF-16 unit. Bits above the lowest 16 are dropped, so a larger code point has to be
// split into a surrogate pair first.
void append_hex4(std::string& out, unsigned v) {
    static const char* HEX = "0123456789abcdef";
    out += "\\u";
    out += HEX[(v >> 12) & 0xF];
    out += HEX[(v >> 8) & 0xF];
    out += HEX[(v >> 4) & 0xF];
    out += HEX[v & 0xF];
}

// Python's py_encode_basestring(_ascii). Invalid UTF-8 is written as U+FFFD.
void append_python_string(std::string& out, std::string_view s, bool ensure_ascii) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        // Printable ASCII other than the quote and the backslash is written as it is.
        size_t run = i;
        while (run < s.size()) {
            const auto c = static_cast<unsigned char>(s[run]);
            // DEL (0x7F) ends the run as well, because whether it is escaped depends on
            // ensure_ascii.
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') break;
            ++run;
        }
        if (run > i) {
            out.append(s, i, run - i);
            i = run;
            continue;
        }
        // This call moves i forward, which is why the loop has no increment. The cases that end in
        // `continue` go on with the next character; the others fall through to the code after the
        // switch.
        char32_t cp = next_code_point(s, i);
        switch (cp) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            default:
                break;
        }
        if (cp < 0x20) {
            // Escaped even without ensure_ascii, since JSON does not allow raw control characters
            // in a string.
            append_hex4(out, unsigned(cp));
        } else if (!ensure_ascii || cp <= 0x7E) {
            append_utf8(out, cp);
        } else if (cp < 0x10000) {
            append_hex4(out, unsigned(cp));
        } else {
            char32_t v = cp - 0x10000;
            append_hex4(out, unsigned(0xD800 + (v >> 10)));
            append_hex4(out, unsigned(0xDC00 + (v & 0x3FF)));
        }
    }
    out += '"';
}

// Walks the value depth first and appends to `out`. `level` is the nesting depth and matters only
// for indentation. A negative indent puts everything on one line, while 0 still breaks lines. The
// options are held by reference and must outlive the writer.
struct Writer {
    const JsonWriteOptions& o;
    std::string out;

    void newline(int level) {
        out += '\n';
        out.append(size_t(o.indent) * size_t(level), ' ');
    }

    void value(const ordered_json& v, int level) {
        switch (v.type()) {
            case ordered_json::value_t::null:
                out += "null";
                break;
            case ordered_json::value_t::boolean:
                out += v.get<bool>() ? "true" : "false";
                break;
            case ordered_json::value_t::number_integer:
                out += std::to_string(v.get<std::int64_t>());
                break;
            case ordered_json::value_t::number_unsigned:
                out += std::to_string(v.get<std::uint64_t>());
                break;
            case ordered_json::value_t::number_float:
                append_python_float(out, v.get<double>());
                break;
            case ordered_json::value_t::string:
                append_python_string(out, v.get_ref<const std::string&>(), o.ensure_ascii);
                break;
            case ordered_json::value_t::array: {
                // Handled apart because close() would otherwise put a line break between the
                // brackets of an empty array.
                if (v.empty()) {
                    out += "[]";
                    break;
                }
                out += '[';
                bool first = true;
                for (const auto& item : v) {
                    separator(first, level + 1);
                    value(item, level + 1);
                }
                close(level);
                out += ']';
                break;
            }
            case ordered_json::value_t::object: {
                if (v.empty()) {
                    out += "{}";
                    break;
                }
                out += '{';
                bool first = true;
                for (const auto& [key, item] : v.items()) {
                    separator(first, level + 1);
                    append_python_string(out, key, o.ensure_ascii);
                    out += ": ";
                    value(item, level + 1);
                }
                close(level);
                out += '}';
                break;
            }
            case ordered_json::value_t::binary:
                // The digits go out without quotes and so read as a number again. Other binary
                // values have no JSON form and are refused.
                if (is_big_integer(v)) {
                    const auto& digits = v.get_binary();
                    out.append(digits.begin(), digits.end());
                    break;
                }
                throw JsonError("A binary value cannot be written as JSON.");
            default:
                throw JsonError("A discarded value cannot be written as JSON.");
        }
    }

    // Called before each item, the first included, which gets the line break but no comma. When
    // lines are broken the comma has no space after it, as that would trail at the line's end.
    void separator(bool& first, int level) {
        if (!first) out += o.indent < 0 ? ", " : ",";
        first = false;
        if (o.indent >= 0) newline(level);
    }

    void close(int level) {
        if (o.indent >= 0) newline(level);
    }
};

// The members read so far, of the object being read and of those around it:
// one stack for the whole text, so an object costs no allocation of its own
// until its members move into it, sized once.
using MemberStack = std::vector<std::pair<std::string, ordered_json>>;

// One object's members while it is read, from `base` to the top of the stack: a
// repeated key keeps its first place and takes the last value (Python's dict),
// found through a hash index once the object is large, so reading stays linear
// in the number of keys. The index is an open-addressed table of member numbers
// with their hashes beside them: an object of half a million keys then costs no
// allocation per key.
class Members {
  public:
    // `base_` is the stack's height at this moment. A nested object starts above it and cuts the
    // stack back when it ends, so the outer object finds its own members on top again before its
    // next add.
    explicit Members(MemberStack& stack) : stack_(stack), base_(stack.size()) {}
    Members(const Members&) = delete;
    Members& operator=(const Members&) = delete;
    // A failed read leaves nothing behind for the next one.
    ~Members() { stack_.resize(base_); }

    void add(std::string&& key, ordered_json&& value) {
        const size_t count = stack_.size() - base_;
        // A short object is searched member by member. The index is built when the 16th member
        // arrives and serves from the next one on.
        if (count < LINEAR_LIMIT) {
            for (size_t i = base_; i < stack_.size(); ++i) {
                if (stack_[i].first == key) {
                    stack_[i].second = std::move(value);
                    return;
                }
            }
            stack_.emplace_back(std::move(key), std::move(value));
            if (count + 1 == LINEAR_LIMIT) build_index(LINEAR_LIMIT * 4);
            return;
        }
        const size_t hash = std::hash<std::string_view>{}(key);
        // Works as a remainder because the table's size is a power of two.
        const size_t mask = slots_.size() - 1;
        size_t slot = hash & mask;
        // Steps to the next slot until the key or an empty slot turns up. The loop ends because
        // the table is kept at most half full. Comparing hashes first spares most string
        // comparisons.
        for (;; slot = (slot + 1) & mask) {
            const std::uint32_t at = slots_[slot];
            if (at == EMPTY) break;
            if (hashes_[at] == hash && stack_[base_ + at].first == key) {
                stack_[base_ + at].second = std::move(value);
                return;
            }
        }
        slots_[slot] = static_cast<std::uint32_t>(count);
        stack_.emplace_back(std::move(key), std::move(value));
        hashes_.push_back(hash);
        // Keeps at least half the slots empty: the 33rd member in a table of 64 makes it 128.
        if ((count + 1) * 2 > slots_.size()) build_index(slots_.size() * 2);
    }

    void move_into(ordered_json& obj) {
        // Appends to the vector beneath the ordered map, because the map's own emplace looks
        // through all members for the key each time. Skipping that search is right only because
        // add() has already merged repeated keys.
        auto& target =
            static_cast<ordered_json::object_t::Container&>(obj.get_ref<ordered_json::object_t&>());
        target.reserve(stack_.size() - base_);
        for (size_t i = base_; i < stack_.size(); ++i)
            target.emplace_back(std::move(stack_[i].first), std::move(stack_[i].second));
        // The index still describes the members just moved out, so add() must not be called after
        // this.
        stack_.resize(base_);
    }

  private:
    static constexpr size_t LINEAR_LIMIT = 16;
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFF;

    // `size` is a power of two above twice the members.
    void build_index(size_t size) {
        const size_t count = stack_.size() - base_;
        slots_.assign(size, EMPTY);
        hashes_.reserve(count * 2);
        // Hashes from earlier builds are kept. The first build computes those of the linear
        // members; later ones just place the numbers in a larger table.
        for (size_t i = hashes_.size(); i < count; ++i)
            hashes_.push_back(std::hash<std::string_view>{}(stack_[base_ + i].first));
        for (size_t i = 0; i < count; ++i) {
            size_t slot = hashes_[i] & (size - 1);
            while (slots_[slot] != EMPTY) slot = (slot + 1) & (size - 1);
            slots_[slot] = static_cast<std::uint32_t>(i);
        }
    }

    MemberStack& stack_;
    const size_t base_;
    std::vector<size_t> hashes_;
    std::vector<std::uint32_t> slots_;
};

// A reader with Python json.loads rules and messages: NaN/Infinity accepted,
// duplicate keys keep their first place and last value, control characters in
// strings rejected, lone surrogate escapes become U+FFFD.
class Parser {
  public:
    // Only a view is kept, so the text must outlive the parser. It must also be valid UTF-8
    // already, since string() copies bytes of 0x80 and above unchecked.
    explicit Parser(std::string_view text) : s_(text) {}

    ordered_json parse() {
        skip_ws();
        ordered_json v = value(0);
        skip_ws();
        // One value is the whole text: "1 2" fails here at the 2.
        if (p_ != s_.size()) fail("Extra data", p_);
        return v;
    }

  private:
    // Nesting in the text becomes recursion through value(), object() and array(), so this bound
    // limits the use of the call stack.
    static constexpr int MAX_DEPTH = 1000;
    std::string_view s_;
    size_t p_ = 0;
    MemberStack members_;
    std::vector<ordered_json> elements_;

    [[noreturn]] void fail(const char* what, size_t at) const {
        size_t line = 1, col = 1, chars = 0;
        for (size_t i = 0; i < at && i < s_.size(); ++i) {
            if ((static_cast<unsigned char>(s_[i]) & 0xC0) == 0x80) continue;
            ++chars;
            if (s_[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        throw JsonError(std::string(what) + ": line " + std::to_string(line) + " column " +
                        std::to_string(col) + " (char " + std::to_string(chars) + ")");
    }

    void skip_ws() {
        while (p_ < s_.size() &&
               (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
            ++p_;
    }

    bool literal(std::string_view word) {
        // Near the end substr gives a shorter piece, which simply does not match. The position
        // moves only on a match, so callers can try one word after another.
        if (s_.substr(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    ordered_json value(int depth) {
        if (depth > MAX_DEPTH) fail("Nesting too deep", p_);
        if (p_ >= s_.size()) fail("Expecting value", p_);
        char c = s_[p_];
        if (c == '"') return ordered_json(string());
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '-' || (c >= '0' && c <= '9')) {
            // Has to come before number(), which fails on a minus sign without a digit after it.
            if (literal("-Infinity")) return -INFINITY;
            return number();
        }
        if (literal("null")) return nullptr;
        if (literal("true")) return true;
        if (literal("false")) return false;
        if (literal("NaN")) return NAN;
        if (literal("Infinity")) return INFINITY;
        fail("Expecting value", p_);
    }

    ordered_json object(int depth) {
        ordered_json obj = ordered_json::object();
        ++p_;
        skip_ws();
        if (p_ < s_.size() && s_[p_] == '}') {
            ++p_;
            return obj;
        }
        Members members(members_);
        // After a comma the loop expects another key, so {"a":1,} fails at the closing brace.
        for (;;) {
            if (p_ >= s_.size() || s_[p_] != '"')
                fail("Expecting property name enclosed in double quotes", p_);
            std::string key = string();
            skip_ws();
            if (p_ >= s_.size() || s_[p_] != ':') fail("Expecting ':' delimiter", p_);
            ++p_;
            skip_ws();
            // The value is read to its end before add() runs, so objects nested in it have already
            // left the member stack.
            members.add(std::move(key), value(depth + 1));
            skip_ws();
            if (p_ < s_.size() && s_[p_] == '}') {
                ++p_;
                members.move_into(obj);
                return obj;
            }
            if (p_ >= s_.size() || s_[p_] != ',') fail("Expecting ',' delimiter", p_);
            ++p_;
            skip_ws();
        }
    }

    // An array's elements go onto one stack for the whole text as they are read
    // and move into the array at its end, which is then allocated once.
    ordered_json array(int depth) {
        ordered_json arr = ordered_json::array();
        ++p_;
        skip_ws();
        if (p_ < s_.size() && s_[p_] == ']') {
            ++p_;
            return arr;
        }
        const size_t base = elements_.size();
        // Cuts the stack back on a return and on an exception alike. A nested array thus leaves
        // only the outer array's elements, and its own value is pushed after that.
        struct Trim {
            std::vector<ordered_json>& stack;
            size_t base;
            ~Trim() { stack.resize(base); }
        } trim{elements_, base};
        for (;;) {
            elements_.push_back(value(depth + 1));
            skip_ws();
            if (p_ < s_.size() && s_[p_] == ']') {
                ++p_;
                auto& items = arr.get_ref<ordered_json::array_t&>();
                items.reserve(elements_.size() - base);
                std::move(elements_.begin() + std::ptrdiff_t(base), elements_.end(),
                          std::back_inserter(items));
                return arr;
            }
            if (p_ >= s_.size() || s_[p_] != ',') fail("Expecting ',' delimiter", p_);
            ++p_;
            skip_ws();
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    ordered_json number() {
        size_t start = p_;
        bool negative = s_[p_] == '-';
        if (negative) ++p_;
        if (p_ >= s_.size() || !digit(s_[p_])) fail("Expecting value", start);
        // Nothing more is taken after a leading zero: "01" yields 0, and the caller then refuses
        // the 1 that is left.
        if (s_[p_] == '0') {
            ++p_;
        } else {
            while (p_ < s_.size() && digit(s_[p_])) ++p_;
        }
        bool is_float = false;
        // The point counts only with a digit behind it. "1." is read as the integer 1, and the
        // point is left for the caller to refuse.
        if (p_ + 1 < s_.size() && s_[p_] == '.' && digit(s_[p_ + 1])) {
            is_float = true;
            p_ += 2;
            while (p_ < s_.size() && digit(s_[p_])) ++p_;
        }
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            // Looks ahead with q, so that "1e+" without a digit leaves the position in front of
            // the e.
            size_t q = p_ + 1;
            if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
            if (q < s_.size() && digit(s_[q])) {
                is_float = true;
                p_ = q;
                while (p_ < s_.size() && digit(s_[p_])) ++p_;
            }
        }
        const char* b = s_.data() + start;
        const char* e = s_.data() + p_;
        // Negative integers are stored signed and the others unsigned. One that fits neither, such
        // as 18446744073709551616, keeps its digits as text instead of being rounded to a double.
        if (!is_float) {
            if (negative) {
                std::int64_t i;
                auto r = std::from_chars(b, e, i);
                if (r.ec == std::errc() && r.ptr == e) return i;
            } else {
                std::uint64_t u;
                auto r = std::from_chars(b, e, u);
                if (r.ec == std::errc() && r.ptr == e) return u;
            }
            return big_integer_json(std::string_view(b, size_t(e - b)));
        }
        double d;
        auto r = std::from_chars(b, e, d);
        if (r.ec == std::errc::result_out_of_range) return out_of_range(b, e, negative);
        return d;
    }

    // from_chars leaves the value unset beyond double's range: decide between
    // overflow (infinity) and underflow (zero) from the decimal magnitude.
    static double out_of_range(const char* b, const char* e, bool negative) {
        std::string_view t(b, size_t(e - b));
        size_t epos = t.find_first_of("eE");
        long long exp10 = 0;
        if (epos != std::string_view::npos) {
            std::string_view es = t.substr(epos + 1);
            bool eneg = !es.empty() && es[0] == '-';
            if (!es.empty() && (es[0] == '-' || es[0] == '+')) es.remove_prefix(1);
            // The cap keeps a very long exponent from overflowing; only the sign of the final
            // magnitude matters.
            for (char c : es) exp10 = std::min<long long>(exp10 * 10 + (c - '0'), 1'000'000'000);
            if (eneg) exp10 = -exp10;
        }
        std::string_view mant =
            t.substr(negative ? 1 : 0, epos == std::string_view::npos ? std::string_view::npos
                                                                      : epos - (negative ? 1 : 0));
        size_t dot = mant.find('.');
        auto int_digits = static_cast<long long>(dot == std::string_view::npos ? mant.size() : dot);
        size_t first_nonzero = mant.find_first_not_of("0.");
        // Roughly the decimal digits before the point. 1e400 gives 400 + 1 = 401 and so infinity;
        // 0.001e-400 gives -400 + 1 - 2 = -401 and so zero. An estimate is enough, because values
        // near 1 never get here.
        long long magnitude = exp10 + int_digits;
        if (first_nonzero != std::string_view::npos && dot != std::string_view::npos &&
            first_nonzero > dot)
            magnitude -= (long long)(first_nonzero - dot - 1);
        double v = magnitude > 0 ? INFINITY : 0.0;
        return negative ? -v : v;
    }

    // Reads four hex digits at `at` without moving the position, so callers step over them. Errors
    // are reported at the u just before the digits.
    unsigned hex4(size_t at) {
        if (at + 4 > s_.size()) fail("Invalid \\uXXXX escape", at - 1);
        unsigned v = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = s_[at + k];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                fail("Invalid \\uXXXX escape", at - 1);
        }
        return v;
    }

    // Expects the position on the opening quote and leaves it behind the closing one. Plain
    // stretches are copied whole; only escapes are handled singly.
    std::string string() {
        size_t start = p_;
        ++p_;
        std::string out;
        for (;;) {
            const size_t run = p_;
            while (p_ < s_.size()) {
                const auto b = static_cast<unsigned char>(s_[p_]);
                if (b == '"' || b == '\\' || b < 0x20) break;
                ++p_;
            }
            out.append(s_.data() + run, p_ - run);
            if (p_ >= s_.size()) fail("Unterminated string starting at", start);
            char c = s_[p_];
            if (c == '"') {
                ++p_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) fail("Invalid control character at", p_);
            // A backslash as the very last byte has nothing to escape, so the string counts as
            // unterminated.
            if (p_ + 1 >= s_.size()) fail("Unterminated string starting at", start);
            char esc = s_[p_ + 1];
            switch (esc) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t cp = hex4(p_ + 2);
                    p_ += 6;
                    if (cp >= 0xD800 && cp <= 0xDBFF && p_ + 1 < s_.size() && s_[p_] == '\\' &&
                        s_[p_ + 1] == 'u') {
                        unsigned low = hex4(p_ + 2);
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                            p_ += 6;
                        }
                    }
                    append_utf8(out, cp);  // a lone surrogate becomes U+FFFD
                    // The position is already past the escape, so the step of two below must be
                    // skipped.
                    continue;
                }
                default:
                    fail("Invalid \\escape", p_);
            }
            p_ += 2;
        }
    }
};

}  // namespace

std::string to_python_json(const ordered_json& v, const JsonWriteOptions& o) {
    Writer w{o, {}};
    w.value(v, 0);
    // Added before the line ends are converted, so with crlf the last one becomes \r\n too.
    if (o.final_newline) w.out += '\n';
    if (!o.crlf) return std::move(w.out);
    // Strings are escaped, so every '\n' in the output is a line end.
    std::string out;
    out.reserve(w.out.size() + w.out.size() / 8);
    for (char c : w.out) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

ordered_json parse_json(std::string_view text, BomPolicy bom) {
    // Looked at before the UTF-8 check, which would let the mark through as a valid character.
    // Once it is removed, positions in error messages count from the character after it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        if (bom == BomPolicy::Reject)
            throw JsonError(
                "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)");
        text.remove_prefix(3);
    }
    if (!is_valid_utf8(text)) throw JsonError("The text is not valid UTF-8.");
    return Parser(text).parse();
}

std::optional<ordered_json> read_json_file(const std::filesystem::path& path, BomPolicy bom) {
    // A failed read and malformed text both give nullopt, and the caller cannot tell them apart. A
    // file that holds just null gives a filled optional with a JSON null in it.
    try {
        return parse_json(read_file_bytes(path, DATA_FILE_MAX_BYTES), bom);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The whole text is built before the file is touched, so a value that cannot be written throws and
// leaves the file as it was.
void write_json_file(const std::filesystem::path& path, const ordered_json& v,
                     const JsonWriteOptions& o) {
    atomic_write_file(path, to_python_json(v, o));
}

// The digits are not checked here and are later written as they stand, so the caller must pass a
// valid JSON integer, with its minus sign if it has one.
ordered_json big_integer_json(std::string_view digits) {
    return ordered_json::binary(
        ordered_json::binary_t::container_type(digits.begin(), digits.end()), BIG_INTEGER_SUBTYPE);
}

// is_binary() has to come first, as get_binary() throws on any other type.
bool is_big_integer(const ordered_json& v) {
    return v.is_binary() && v.get_binary().has_subtype() &&
           v.get_binary().subtype() == BIG_INTEGER_SUBTYPE;
}

std::string big_integer_digits(const ordered_json& v) {
    if (!is_big_integer(v)) return {};
    const auto& digits = v.get_binary();
    return std::string(digits.begin(), digits.end());
}

namespace {
// The pointer leads into `obj` and holds only while that lives unchanged. Null stands for both a
// missing key and a value that is no object, so the getters below need no check of their own.
const ordered_json* member(const ordered_json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(std::string(key));
    return it == obj.end() ? nullptr : &*it;
}
}  // namespace

// A value of another type counts as missing: a number under the key gives `def`, not its text.
std::string json_string(const ordered_json& obj, std::string_view key, std::string_view def) {
    const ordered_json* m = member(obj, key);
    return m && m->is_string() ? m->get<std::string>() : std::string(def);
}

long long json_int(const ordered_json& obj, std::string_view key, long long def) {
    const ordered_json* m = member(obj, key);
    if (!m) return def;
    // Tested before the signed case because is_number_integer() is true for unsigned values too.
    // Values above INT64_MAX give `def` instead of wrapping to a negative number; floats, even
    // 3.0, and big integers give it as well.
    if (m->is_number_unsigned())
        return m->get<std::uint64_t>() <= std::uint64_t(INT64_MAX) ? m->get<long long>() : def;
    if (m->is_number_integer()) return m->get<long long>();
    return def;
}

// Integers are taken and converted, which may round those beyond 2^53. A big integer is stored as
// binary, so it gives `def`.
double json_double(const ordered_json& obj, std::string_view key, double def) {
    const ordered_json* m = member(obj, key);
    return m && m->is_number() ? m->get<double>() : def;
}

// Only true and false count; 0 and 1 give `def`.
bool json_bool(const ordered_json& obj, std::string_view key, bool def) {
    const ordered_json* m = member(obj, key);
    return m && m->is_boolean() ? m->get<bool>() : def;
}

}  // namespace quilmo::base
