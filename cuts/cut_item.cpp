/*
 * Supplies the groundwork for cuts: cleaning typed targets, telling web targets from paths,
 * choosing a kind and a default name, reading the start-up name file, and making ids and time
 * texts. Targets go through split_url() by way of is_uri_target() first, and only what is not a
 * URI is cleaned as a path and looked up on disk. The start-up name file is checked for its place
 * and size, read in whichever encoding fits, and removed. File system errors are mostly turned
 * into false or an empty string, so callers see "no" rather than an exception.
 */
#include "cuts/cut_item.h"

#include <array>
#include <ctime>
#include <iterator>
#include <random>
#include <system_error>

#include "base/cp1252.h"
#include "base/files.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::cuts {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Environment variables outside single quotes; a quoted part (to the next quote,
// or to the end when none closes it) is copied as written.
std::string expand_outside_single_quotes(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // In a'b'c the quote is at 1, so a is expanded; the quoted part ends at 4, is copied with
        // its quotes, and the loop goes on at c.
        const size_t quote = text.find('\'', i);
        const size_t plain_end = quote == std::string_view::npos ? text.size() : quote;
        out += base::expand_environment_variables(text.substr(i, plain_end - i));
        if (quote == std::string_view::npos) break;
        const size_t close = text.find('\'', quote + 1);
        const size_t quoted_end = close == std::string_view::npos ? text.size() : close + 1;
        out.append(text.substr(quote, quoted_end - quote));
        i = quoted_end;
    }
    return out;
}

// Replaces a leading ~ only. "~/x" becomes HOME plus "/x"; with HOME at /home/me, "~other/x"
// becomes /home/other/x, as another user's folder is taken to lie beside HOME. Without HOME the
// path comes back unchanged.
std::string expand_user(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    size_t end = path.find_first_of("/\\");
    if (end == std::string::npos) end = path.size();
    const std::string home = base::env("HOME");
    if (home.empty()) return path;
    fs::path base_folder = home;
    if (end > 1) base_folder = fs::path(home).parent_path() / path.substr(1, end - 1);
    return base_folder.string() + path.substr(end);
}

// Turns backslashes into slashes and drops empty and "." parts along with a trailing slash, so
// "a\.\b//c/" becomes "a/b/c". Parts of ".." stay, because after a symbolic link they need not
// lead back to the folder written before them. An empty path becomes ".".
std::string normal_form(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty()) return ".";
    const bool absolute = path[0] == '/';
    std::string out = absolute ? "/" : "";
    for (const std::string& part : base::split(path, '/')) {
        if (part.empty() || part == ".") continue;
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
    }
    return out.empty() ? "." : out;
}

struct UrlParts {
    bool has_scheme = false;
    std::string scheme;
    std::string netloc;
    std::string path;
};

UrlParts split_url(std::string_view text) {
    UrlParts parts;
    const size_t colon = text.find(':');
    // An empty text has no colon and returns before text[0] is read.
    if (colon == std::string_view::npos || colon == 0 || !ascii_letter(text[0])) return parts;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!ascii_letter(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return parts;
    }
    parts.has_scheme = true;
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t end = rest.find_first_of("/?#");
        parts.netloc = std::string(rest.substr(0, end));
        // With nothing after the host, end is npos, and substr(npos) would throw; hence the
        // separate empty view.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    parts.path = std::string(rest.substr(0, rest.find_first_of("?#")));
    return parts;
}

// Works on code points, not bytes, so that the no-break space and the wide spaces count too.
bool is_space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 ||
           c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Writes to out only on success, so a caller can try another decoding after false. Odd lengths are
// refused, as each unit takes two bytes.
bool decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
    if (bytes.size() % 2 != 0) return false;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a));
    }
    // A lone surrogate makes the text undecodable.
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half just checked; otherwise the next round would take it for a
            // lone surrogate.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    out = base::utf16_to_utf8(units);
    return true;
}

// Without a byte-order mark only NUL bytes tell UTF-16 from UTF-8 or a code page,
// and only when they stand where Latin text in UTF-16LE has them: in at least half
// of the high bytes. A stray NUL in UTF-8 text is no such pattern.
bool looks_like_unmarked_utf16le(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    size_t high_nuls = 0;
    for (size_t i = 1; i < bytes.size(); i += 2)
        if (bytes[i] == '\0') ++high_nuls;
    // Eight bytes have four high bytes, so two NULs among them are enough: 2 * 2 >= 8 / 2.
    return high_nuls * 2 >= bytes.size() / 2;
}

}  // namespace

std::string strip_surrounding_quotes(std::string_view value) {
    std::string text = base::trim(value);
    // The size test keeps a single quote mark from being taken for both ends of a pair. Only one
    // matching pair is removed, and the text inside is trimmed again.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        return base::trim(std::string_view(text).substr(1, text.size() - 2));
    return text;
}

// The order matters. Variables are expanded while the single quotes that shield text from it are
// still there; the outer quotes go next, so that a ~ inside them becomes the first character for
// expand_user(). Empty text ends up as ".", the current folder, so callers test for empty
// beforehand where that matters.
std::string clean_typed_path(std::string_view text) {
    std::string path = expand_outside_single_quotes(base::trim(text));
    path = strip_surrounding_quotes(path);
    return normal_form(expand_user(path));
}

bool is_uri_target(std::string_view text) {
    const std::string trimmed = base::trim(text);
    const UrlParts parts = split_url(trimmed);
    // A one-letter scheme is a drive letter: "C:\x" is a path, not a URI.
    if (!parts.has_scheme || parts.scheme.size() < 2) return false;
    return !parts.netloc.empty() || !parts.path.empty();
}

bool has_line_break_or_nul(std::string_view text) {
    // The length of 3 is needed: without it the view would stop at the NUL and search only for the
    // two line breaks.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The error_code form gives false for a path that cannot be examined instead of throwing;
// is_folder() and is_regular_file() do the same.
bool path_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool is_regular_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The URI test comes first and needs no disk access. For the rest, the answer depends on the disk
// at this moment: a path that does not exist counts as a file, and an empty target as the current
// folder.
std::string infer_kind(std::string_view target) {
    const std::string trimmed = base::trim(target);
    if (is_uri_target(trimmed)) return KIND_WEB;
    return is_folder(clean_typed_path(trimmed)) ? KIND_FOLDER : KIND_FILE;
}

std::string normalize_kind(std::string_view kind, std::string_view target) {
    // The comparison is exact, so a known kind written in another case is inferred anew.
    if (kind == KIND_FILE || kind == KIND_FOLDER || kind == KIND_WEB) return std::string(kind);
    return infer_kind(target);
}

// Text on the clipboard may be anything, so a path is accepted only if it exists. A web target is
// taken by its form alone, and anything else gives two empty strings.
std::pair<std::string, std::string> target_from_clipboard_text(std::string_view text) {
    const std::string trimmed = base::trim(text);
    if (trimmed.empty()) return {};
    if (is_uri_target(trimmed)) return {trimmed, KIND_WEB};
    const std::string path = clean_typed_path(trimmed);
    if (!path_exists(path)) return {};
    return {path, is_folder(path) ? KIND_FOLDER : KIND_FILE};
}

std::string default_name_for_target(std::string_view target) {
    const std::string trimmed = base::trim(target);
    if (trimmed.empty()) return "";
    if (infer_kind(trimmed) == KIND_WEB) {
        const UrlParts parts = split_url(trimmed);
        std::string host = parts.netloc.empty() ? trimmed : parts.netloc;
        if (const size_t www = host.find("www."); www != std::string::npos) host.erase(www, 4);
        return host.empty() ? trimmed : host;
    }
    const std::string path = clean_typed_path(trimmed);
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // The root folder "/" has nothing after its last slash, so the path itself becomes the name.
    return last.empty() ? path : last;
}

// Joins the words of a name with single spaces, so " a \n b " becomes "a b". A space is only noted
// when seen and written before the next visible character, which drops leading and trailing ones.
std::string clean_startup_name(std::string_view text) {
    std::string out;
    bool pending_space = false;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const char32_t cp = base::next_code_point(text, i);
        if (is_space(cp)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        // next_code_point() has moved i past the character, so this copies its original bytes.
        out.append(text.substr(start, i - start));
    }
    return out;
}

std::string read_text_with_fallback(const fs::path& path) {
    std::string bytes;
    try {
        bytes = base::read_file_bytes(path);
    } catch (const std::exception&) {
        return "";
    }
    std::string_view view = bytes;
    std::string text;
    const bool marked = view.substr(0, 2) == "\xFF\xFE" || view.substr(0, 2) == "\xFE\xFF";
    // Tried before UTF-8, because Latin letters with NULs between them are valid UTF-8 as well and
    // would be returned with the NULs in.
    if (!marked && looks_like_unmarked_utf16le(view) && decode_utf16(view, false, text))
        return text;
    if (view.substr(0, 3) == "\xEF\xBB\xBF") {
        if (base::is_valid_utf8(view.substr(3))) return std::string(view.substr(3));
    } else if (base::is_valid_utf8(view)) {
        return bytes;
    }
    // The bytes FF and FE never occur in valid UTF-8, so marked UTF-16 always gets past the test
    // above and arrives here. Text that fails to decode falls through to code page 1252.
    if (view.substr(0, 2) == "\xFF\xFE") {
        if (decode_utf16(view.substr(2), false, text)) return text;
    } else if (view.substr(0, 2) == "\xFE\xFF") {
        if (decode_utf16(view.substr(2), true, text)) return text;
    }
    return base::decode_cp1252(view).value_or("");
}

// The file serves once: it is read and then removed, even when it yields no name. A failed removal
// is ignored and the name still returned.
std::string consume_startup_name_file(const fs::path& path) {
    if (path.empty()) return "";
    std::error_code ec;
    if (!fs::exists(path, ec)) return "";
    std::string name = clean_startup_name(read_text_with_fallback(path));
    fs::remove(path, ec);
    return name;
}

bool is_plain_file_inside(const fs::path& file, const fs::path& root) {
    std::error_code ec;
    // Resolves ".." in the text of the path, so "root/../x" is compared as the place it names and
    // not by its prefix.
    const fs::path inner = fs::absolute(file, ec).lexically_normal();
    if (ec) return false;
    const fs::path outer = fs::absolute(root, ec).lexically_normal();
    if (ec) return false;
    auto o = outer.begin();
    auto i = inner.begin();
    // Compares whole parts, so /a/bc does not count as inside /a/b. A root written with a trailing
    // slash ends in an empty part, where the comparison stops.
    for (; o != outer.end() && !o->empty(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    // The root itself is not a file inside it.
    if (i == inner.end()) return false;
    // Each step below the root is looked at itself, never through a link.
    fs::path step = outer;
    for (; i != inner.end(); ++i) {
        step /= *i;
        const fs::file_status status = fs::symlink_status(step, ec);
        if (ec || fs::is_symlink(status)) return false;
        // The last part must be a regular file and each part before it a real folder.
        if (std::next(i) == inner.end()) return fs::is_regular_file(status);
        if (!fs::is_directory(status)) return false;
    }
    return false;
}

std::string take_startup_name_file(const fs::path& file, const fs::path& root) {
    // A file that fails this test is left where it is, unread.
    if (file.empty() || !is_plain_file_inside(file, root)) return "";
    std::error_code ec;
    // The checked path, not the given one: ".." parts are resolved as looked at.
    const fs::path checked = fs::absolute(file, ec).lexically_normal();
    // The size is asked before reading, so an overlong file is removed without being loaded.
    const std::uintmax_t size = fs::file_size(checked, ec);
    if (ec || size > NAME_FILE_MAX_BYTES) {
        fs::remove(checked, ec);
        return "";
    }
    return consume_startup_name_file(checked);
}

// Builds 16 random bytes in the form of a version 4 UUID and writes them as 32 lowercase hex
// digits without hyphens. Each thread has its own engine, seeded at its first call, so no lock is
// needed.
std::string new_id() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::array<unsigned char, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t r = engine();
        for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(r >> (8 * j));
    }
    // Byte 6 gets the version in its high half and byte 8 the variant in its top two bits: 0xFF
    // becomes 0x4F and 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        id += HEX[b >> 4];
        id += HEX[b & 0x0F];
    }
    return id;
}

// The format may yield at most 63 characters, as the closing NUL takes the last place of the
// buffer. localtime_r() fills the caller's own struct, not one shared between threads.
std::string local_time_text(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

std::string now_text() { return local_time_text("%Y-%m-%d %H:%M:%S"); }

// The prefix goes in as given and must bring its own trailing space: 1 with "new " gives "1 new
// QuilmoCut", and 0 with no prefix gives "0 QuilmoCuts".
std::string quilmocut_count_text(size_t count, std::string_view prefix) {
    return std::to_string(count) + " " + std::string(prefix) +
           (count == 1 ? "QuilmoCut" : "QuilmoCuts");
}

}  // namespace quilmo::cuts
