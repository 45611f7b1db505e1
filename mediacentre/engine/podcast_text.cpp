#include "mediacentre/engine/podcast_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/html.h"
#include "base/text.h"
#include "mediacentre/engine/web_access.h"

namespace quilmo::media {

namespace {

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string normalise_line_ends(std::string_view text) {
    return base::replace_all(base::replace_all(text, "\r\n", "\n"), "\r", "\n");
}

// Spaces and tabs before each line feed removed; three or more line feeds become two.
// Done in place: the text only ever shrinks, so what is written never passes what is read;
// the runs between line feeds move as blocks.
std::string tidy_line_feeds(std::string text) {
    char* const d = text.data();
    const size_t n = text.size();
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        const void* found = std::memchr(d + i, '\n', n - i);
        const size_t stop = found ? size_t(static_cast<const char*>(found) - d) : n;
        if (kept != i) std::memmove(d + kept, d + i, stop - i);
        kept += stop - i;
        i = stop;
        if (i == n) break;
        while (kept > 0 && (d[kept - 1] == ' ' || d[kept - 1] == '\t')) --kept;
        if (kept >= 2 && d[kept - 1] == '\n' && d[kept - 2] == '\n') continue;
        d[kept++] = '\n';
    }
    text.resize(kept);
    return text;
}

// A decimal number: optional sign, digits with an optional fraction (or a
// fraction alone), an optional exponent. Hexadecimal, "inf" and "nan" are not.
bool parse_decimal(std::string_view text, double& value) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    size_t count = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    if (i != text.size()) return false;
    const std::string_view number = text.substr(text[0] == '+' ? 1 : 0);
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    return result.ec == std::errc() && std::isfinite(value);
}

// Whether the run inside a tag's brackets is a line-break tag: spaces, "br", spaces, optional "/",
// spaces.
bool is_br(std::string_view inner) {
    size_t i = 0;
    while (i < inner.size() && is_ascii_space(inner[i])) ++i;
    if (inner.size() - i < 2 || !base::iequals_ascii(inner.substr(i, 2), "br")) return false;
    i += 2;
    while (i < inner.size() && is_ascii_space(inner[i])) ++i;
    if (i < inner.size() && inner[i] == '/') ++i;
    while (i < inner.size() && is_ascii_space(inner[i])) ++i;
    return i == inner.size();
}

bool is_paragraph_end(std::string_view inner) {
    size_t i = 0;
    while (i < inner.size() && is_ascii_space(inner[i])) ++i;
    if (i >= inner.size() || inner[i] != '/') return false;
    ++i;
    while (i < inner.size() && is_ascii_space(inner[i])) ++i;
    if (i >= inner.size() || (inner[i] != 'p' && inner[i] != 'P')) return false;
    ++i;
    while (i < inner.size() && is_ascii_space(inner[i])) ++i;
    return i == inner.size();
}

// The name of a start tag's inner text ("Script" of "Script src=x"), as written;
// empty for end tags and other runs.
std::string_view start_tag_name(std::string_view inner) {
    size_t end = 0;
    while (end < inner.size() && is_alnum(inner[end])) ++end;
    if (end == 0 || (end < inner.size() && !is_ascii_space(inner[end]) && inner[end] != '/'))
        return {};
    return inner.substr(0, end);
}

// `name` is lower case.
bool is_end_tag_of(std::string_view inner, std::string_view name) {
    size_t i = 0;
    while (i < inner.size() && is_ascii_space(inner[i])) ++i;
    if (i >= inner.size() || inner[i] != '/') return false;
    return base::iequals_ascii(start_tag_name(inner.substr(i + 1)), name);
}

}  // namespace

std::string html_escape(std::string_view text) { return base::escape_markup(text); }

size_t html_comment_end(std::string_view html, size_t at) {
    const size_t body = at + 4;
    if (html.compare(body, 1, ">") == 0) return body + 1;
    if (html.compare(body, 2, "->") == 0) return body + 2;
    const size_t plain = html.find("-->", body);
    const size_t bang = html.find("--!>", body);
    if (plain == std::string_view::npos && bang == std::string_view::npos) return html.size();
    return plain < bang ? plain + 3 : bang + 4;
}

std::string strip_html(std::string_view text) {
    const std::string unescaped = html_unescape(text);
    // Tags go from the innermost out, so removing one can never leave pieces
    // that form another ("<scr<b>ipt>"), and script and style elements go with
    // their content: what remains is the text alone.
    std::string out;
    out.reserve(unescaped.size());
    std::vector<size_t> opens;  // places of the "<" not yet closed
    size_t code_from = std::string::npos;
    std::string code_element;
    // The next "<" and ">" at or after the place read, each found again once passed.
    const char* const data = unescaped.data();
    const size_t size = unescaped.size();
    auto next = [&](char c, size_t from) {
        const void* found = std::memchr(data + from, c, size - from);
        return found ? size_t(static_cast<const char*>(found) - data) : size;
    };
    size_t next_open = next('<', 0), next_close = next('>', 0);
    for (size_t i = 0; i < unescaped.size(); ++i) {
        // Text up to the next bracket goes over in one piece.
        if (next_open < i) next_open = next('<', i);
        if (next_close < i) next_close = next('>', i);
        const size_t run = std::min(next_open, next_close);
        if (run != i) {
            out.append(unescaped, i, run - i);
            if (run == unescaped.size()) break;
            i = run;
        }
        const char c = unescaped[i];
        // A comment is one piece whatever it holds, tags included; one left open runs to the
        // end, as browsers read it.
        if (c == '<' && unescaped.compare(i, 4, "<!--") == 0) {
            const size_t end = html_comment_end(unescaped, i);
            if (end >= unescaped.size()) break;
            i = end - 1;
            continue;
        }
        if (c == '<') {
            opens.push_back(out.size());
            out += c;
            continue;
        }
        if (opens.empty()) {
            out += c;
            continue;
        }
        const size_t at = opens.back();
        opens.pop_back();
        if (at + 1 == out.size()) {  // "<>" holds nothing: it is text
            out += c;
            continue;
        }
        // The tag is read where it lies in `out`, before `out` drops it.
        const std::string_view inner = std::string_view(out).substr(at + 1);
        if (code_from != std::string::npos) {
            code_from = std::min(code_from, at);
            const bool code_ends = is_end_tag_of(inner, code_element);
            out.resize(at);
            if (code_ends) {
                out.resize(code_from);
                while (!opens.empty() && opens.back() >= code_from) opens.pop_back();
                code_from = std::string::npos;
            }
        } else if (is_br(inner)) {
            out.resize(at);
            out += '\n';
        } else if (is_paragraph_end(inner)) {
            out.resize(at);
            out += "\n\n";
        } else if (const std::string_view name = start_tag_name(inner);
                   base::iequals_ascii(name, "script") || base::iequals_ascii(name, "style")) {
            code_element = base::to_lower_ascii(name);
            out.resize(at);
            code_from = out.size();
        } else {
            out.resize(at);
        }
    }
    if (code_from != std::string::npos) out.resize(code_from);
    return base::trim_owned(tidy_line_feeds(std::move(out)));
}

std::vector<std::string> wrap_words(std::string_view line, int width) {
    std::vector<std::string> lines;
    std::string current;
    size_t current_chars = 0;
    for (const std::string& word : base::split(line, ' ')) {
        if (word.empty()) continue;
        size_t chars = 0;
        for (size_t i = 0; i < word.size();) {
            base::next_code_point(word, i);
            ++chars;
        }
        if (current.empty()) {
            current = word;
            current_chars = chars;
        } else if (current_chars + 1 + chars <= size_t(width)) {
            current += " " + word;
            current_chars += 1 + chars;
        } else {
            lines.push_back(current);
            current = word;
            current_chars = chars;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

std::string format_show_notes_for_edit_control(std::string_view text, int width) {
    const std::string prepared =
        base::trim(tidy_line_feeds(normalise_line_ends(html_unescape(text))));
    if (prepared.empty()) return {};
    // Paragraphs end at a line feed followed, after optional white space, by another.
    std::vector<std::string> paragraphs;
    std::string current;
    for (size_t i = 0; i < prepared.size(); ++i) {
        if (prepared[i] == '\n') {
            size_t j = i + 1;
            while (j < prepared.size() && prepared[j] != '\n' && is_ascii_space(prepared[j])) ++j;
            if (j < prepared.size() && prepared[j] == '\n') {
                paragraphs.push_back(current);
                current.clear();
                i = j;
                while (i + 1 < prepared.size() && is_ascii_space(prepared[i + 1]) &&
                       prepared[i + 1] != '\n')
                    ++i;
                continue;
            }
        }
        current += prepared[i];
    }
    paragraphs.push_back(current);

    std::vector<std::string> blocks;
    for (const std::string& paragraph : paragraphs) {
        std::vector<std::string> out_lines;
        for (const std::string& raw : base::split(paragraph, '\n')) {
            std::string line;
            for (char c : raw) line += (c == '\t') ? ' ' : c;
            std::vector<std::string> words = wrap_words(line, 1 << 30);
            line = words.empty() ? "" : words[0];
            if (line.empty()) continue;
            const bool single_address =
                line.find(' ') == std::string::npos && line.find("://") != std::string::npos;
            size_t chars = 0;
            for (size_t i = 0; i < line.size();) {
                base::next_code_point(line, i);
                ++chars;
            }
            if (chars <= size_t(width) || single_address) {
                out_lines.push_back(line);
            } else {
                for (auto& piece : wrap_words(line, width)) out_lines.push_back(piece);
            }
        }
        if (!out_lines.empty()) blocks.push_back(base::join(out_lines, "\r\n"));
    }
    return base::join(blocks, "\r\n\r\n");
}

std::string format_pub_date(std::string_view text) {
    const std::string trimmed = base::trim(text);
    if (trimmed.empty()) return {};
    static const char* MONTHS[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
    std::string s = trimmed;
    if (auto comma = s.find(','); comma != std::string::npos && comma <= 9) s = s.substr(comma + 1);
    std::vector<std::string> tokens;
    for (const std::string& t : base::split(base::replace_all(s, "\t", " "), ' '))
        if (!t.empty()) tokens.push_back(t);
    if (tokens.size() < 3) return trimmed;
    std::string day = tokens[0], month = tokens[1], year = tokens[2];
    // Some feeds put the month first ("Mar 04 2024").
    if (!day.empty() && !std::isdigit((unsigned char)day[0])) std::swap(day, month);
    auto all_digits = [](const std::string& t) {
        return !t.empty() &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!all_digits(day) || day.size() > 2 || !all_digits(year) ||
        (year.size() != 2 && year.size() != 4))
        return trimmed;
    int month_index = -1;
    for (int m = 0; m < 12; ++m)
        if (month.size() >= 3 && base::istarts_with(MONTHS[m], month.substr(0, 3))) month_index = m;
    if (month_index < 0) return trimmed;
    int y = std::stoi(year);
    if (year.size() == 2) y += y > 68 ? 1900 : 2000;
    const int d = std::stoi(day);
    static const int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d < 1 || d > DAYS[month_index] || (month_index == 1 && d == 29 && !leap)) return trimmed;
    {
        // An RFC 2822 date carries its time: hh:mm or hh:mm:ss.
        if (tokens.size() < 4) return trimmed;
        const auto parts = base::split(tokens[3], ':');
        if (parts.size() < 2 || parts.size() > 3) return trimmed;
        for (const auto& p : parts)
            if (!all_digits(p) || p.size() > 2) return trimmed;
        if (std::stoi(parts[0]) > 23 || std::stoi(parts[1]) > 59) return trimmed;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d %s %04d", d, MONTHS[month_index], y);
    return buffer;
}

// A length whose milliseconds a whole number cannot hold is no length, as text
// that is no number is: 0, never a value wrapped round.
constexpr double WHOLE_MS_BOUND = 9223372036854775807.0;

long long parse_podcast_duration_ms(std::string_view text) {
    const std::string value = base::trim(text);
    if (value.empty()) return 0;
    if (value.find(':') == std::string::npos) {
        double seconds = 0;
        if (!parse_decimal(value, seconds)) return 0;
        const double ms = std::trunc(seconds * 1000);
        if (!(ms < WHOLE_MS_BOUND)) return 0;
        return ms > 0 ? (long long)ms : 0;
    }
    const auto parts = base::split(value, ':');
    if (parts.size() > 3) return 0;
    long long numbers[3] = {0, 0, 0};
    const size_t offset = 3 - parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string part = base::trim(parts[i]);
        double v = 0;
        if (part.empty() || !parse_decimal(part, v)) return 0;
        v = std::trunc(v);
        if (!(std::fabs(v) < WHOLE_MS_BOUND)) return 0;
        numbers[offset + i] = (long long)v;
    }
    long long hours = 0, minutes = 0, total = 0;
    if (__builtin_mul_overflow(numbers[0], 3600, &hours) ||
        __builtin_mul_overflow(numbers[1], 60, &minutes) ||
        __builtin_add_overflow(hours, minutes, &total) ||
        __builtin_add_overflow(total, numbers[2], &total) ||
        __builtin_mul_overflow(total, 1000, &total))
        return 0;
    return total > 0 ? total : 0;
}

std::string safe_filename(std::string_view text) {
    std::string replaced;
    for (char c : text) {
        const bool bad = (unsigned char)c < 0x20 ||
                         std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
        replaced += bad ? '_' : c;
    }
    std::string collapsed = wrap_words(base::replace_all(replaced, "\t", " "), 1 << 30).empty()
                                ? std::string()
                                : wrap_words(base::replace_all(replaced, "\t", " "), 1 << 30)[0];
    // Keep the first 160 characters (code points, not bytes), then as many whole
    // characters as fit SAFE_FILENAME_MAX_BYTES, which leaves room in a 255-byte
    // file name for a prefix, the extension, a " <n>" suffix and ".part".
    const std::string valid = base::sanitize_utf8(collapsed);
    std::string kept;
    size_t count = 0;
    for (size_t i = 0; i < valid.size() && count < 160; ++count) {
        const size_t start = i;
        base::next_code_point(valid, i);
        if (kept.size() + (i - start) > SAFE_FILENAME_MAX_BYTES) break;
        kept.append(valid, start, i - start);
    }
    // Trailing dots and blanks are dropped by some file systems and a dot-only
    // name would leave the folder: neither may name a saved file.
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.pop_back();
    if (kept.empty()) return "podcast_episode";
    return kept;
}

std::string extension_from_url(std::string_view url) {
    const std::string path = url_path(url);
    const std::string last =
        path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return ".mp3";
    // A name made only of dots and the extension (".x.mp3" keeps ".mp3").
    size_t lead = 0;
    while (lead < last.size() && last[lead] == '.') ++lead;
    if (lead > dot) return ".mp3";
    const std::string ext = last.substr(dot);
    return ext.size() <= 8 ? ext : ".mp3";
}

}  // namespace quilmo::media
