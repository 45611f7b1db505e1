/*
 * Rewrites paths, orders names, picks free names for copies, cleans names for shortcuts and zip
 * entries, and adds up sizes. The string functions never touch the disk; the copy and size
 * functions query it and report trouble through their results. Measuring starts in
 * folder_or_file_size, which passes folders to directory_size, and that calls itself for
 * subfolders. Entries are examined with lstat, so a link inside a folder is counted as skipped,
 * not followed.
 */
#include "filemanager/path_rules.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "base/text.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_drive_letter_form(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' &&
           ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// The UTF-8 prefix of `text` of at most `bytes` bytes, cut at a character start.
std::string utf8_prefix(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back until it stands
    // before a first byte. A two-byte character straddling the limit is left out whole.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void add(SizeResult& into, const SizeResult& part) {
    into.total += part.total;
    into.skipped += part.skipped;
}

}  // namespace

// Expands a leading "~" first, then drops a drive letter: "C:\Users\x" becomes "/Users/x" and "C:"
// becomes "/". Other paths, relative ones and "~name" included, come back unchanged.
std::string absolute_drive_path(std::string_view path) {
    std::string p(path);
    if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/' || p[1] == '\\')) {
        p = base::env("HOME") + p.substr(1);
    }
    if (is_drive_letter_form(p)) {
        std::string rest = base::replace_all(p.substr(2), "\\", "/");
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        return "/" + rest;
    }
    return p;
}

// One flat string compares as the parts would: each text run ends in a NUL (the
// least byte, so a shorter run sorts first), each digit run is its length (two
// bytes) and its digits without leading zeros, so numbers compare by value.
NaturalSortKey::NaturalSortKey(std::string_view text) {
    const std::string folded = base::casefold(text);
    key_.reserve(folded.size() + 8);
    for (std::size_t i = 0; i < folded.size();) {
        if (is_digit(folded[i])) {
            std::size_t j = i;
            while (j < folded.size() && is_digit(folded[j])) ++j;
            // Stops one digit short of the end, so "000" keeps a single zero. "7" and "007" get
            // equal keys.
            std::size_t first = i;
            while (first + 1 < j && folded[first] == '0') ++first;
            const std::size_t length = j - first;
            key_ += '\0';  // the text run before the number ends
            // The high byte goes first so that byte order is length order. "file2" has length 1
            // and "file10" length 2, so "file2" sorts first before any digit is compared.
            key_ += static_cast<char>((length >> 8) & 0xFF);
            key_ += static_cast<char>(length & 0xFF);
            key_.append(folded, first, length);
            i = j;
        } else {
            key_ += folded[i++];
        }
    }
    key_ += '\0';
}

bool NaturalSortKey::operator<(const NaturalSortKey& other) const { return key_ < other.key_; }

bool NaturalSortKey::operator==(const NaturalSortKey& other) const { return key_ == other.key_; }

// Tries "a - Copy.txt", "a - Copy (2).txt" and so on until a name is neither on disk nor in
// `reserved`, which stands for targets taken but not yet created. Nothing is created here.
fs::path same_folder_copy_target(const fs::path& source, const std::set<fs::path>& reserved) {
    const fs::path folder = source.parent_path();
    const std::string name = source.filename().string();
    std::string stem = name, extension;
    struct stat st {};
    // stat follows links, so a link to a folder is named like a folder. Folder names are not split
    // at a dot: "v1.2" gives "v1.2 - Copy", not "v1 - Copy.2".
    const bool is_dir = ::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!is_dir) {
        const fs::path as_path(name);
        if (as_path.has_extension()) {
            extension = as_path.extension().string();
            stem = as_path.stem().string();
        }
    }
    for (unsigned n = 1;; ++n) {
        const std::string copy = n == 1 ? " - Copy" : " - Copy (" + std::to_string(n) + ")";
        // The suffix and extension keep their full length and the stem gives way. Comparing before
        // subtracting matters because the sizes are unsigned and would wrap round to a huge value.
        const std::size_t room = NAME_MAX_BYTES > copy.size() + extension.size()
                                     ? NAME_MAX_BYTES - copy.size() - extension.size()
                                     : 0;
        const fs::path candidate = folder / (utf8_prefix(stem, room) + copy + extension);
        if (!exists_no_follow(candidate) && !reserved.count(candidate)) return candidate;
    }
}

// "a/b:c" becomes "a_b_c". Stripping can leave nothing, as with a name of spaces alone, hence the
// fallback name.
std::string safe_shortcut_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
    out = base::python_strip(out);
    return out.empty() ? "Folder" : out;
}

// Splits an entry name into plain components that can be joined below a target folder. ".." is
// dropped, not resolved, so "a/../b" gives "a" and "b". The result may be empty, and the caller
// has to expect that.
std::vector<std::string> safe_zip_parts(std::string_view name) {
    std::string n = base::replace_all(name, "\\", "/");
    std::string_view rest(n);
    // A leading drive, share or root is a component of its own, and never kept.
    if (is_drive_letter_form(rest)) {
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/' &&
               (rest.size() == 2 || rest[2] != '/')) {
        rest.remove_prefix(2);
        // Removes the server and the share: "//server/share/a/b" leaves "a/b". If a separator is
        // missing, the whole text belongs to the share and no parts remain.
        for (int separators = 0; separators < 2 && !rest.empty();) {
            const auto slash = rest.find('/');
            if (slash == std::string_view::npos) {
                rest = {};
                break;
            }
            rest.remove_prefix(slash + 1);
            ++separators;
        }
    }
    std::vector<std::string> parts;
    for (const auto& part : base::split(rest, '/')) {
        if (part.empty() || part == "." || part == ".." || part.back() == ':') continue;
        parts.push_back(part);
    }
    return parts;
}

std::string display_zip_folder(std::string_view archive_path, std::string_view folder) {
    std::string f(folder);
    while (!f.empty() && f.back() == '/') f.pop_back();
    if (f.empty()) return std::string(archive_path);
    return std::string(archive_path) + "\\" + f;
}

// lstat looks at the link itself, so a dangling link still counts as an existing name.
bool exists_no_follow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool is_reparse_point(const struct stat& status) { return S_ISLNK(status.st_mode); }

// Matches these names only directly below the root, ignoring ASCII case. Normalising first makes
// "/a/../pagefile.sys" count as "/pagefile.sys".
bool is_protected_system_item(const fs::path& path, const struct stat&) {
    static const char* const NAMES[] = {"hiberfil.sys", "pagefile.sys", "swapfile.sys",
                                        "dumpstack.log.tmp"};
    const fs::path absolute = path.lexically_normal();
    if (absolute.parent_path() != absolute.root_path()) return false;
    const std::string name = base::to_lower_ascii(absolute.filename().string());
    return std::any_of(std::begin(NAMES), std::end(NAMES),
                       [&](const char* n) { return name == n; });
}

// The result is a byte total and a number of skipped items; {0, 1} means that this item itself was
// skipped.
SizeResult folder_or_file_size(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {0, 1};
    if (is_reparse_point(st) || is_protected_system_item(path, st)) return {0, 1};
    if (S_ISDIR(st.st_mode)) return directory_size(path);
    return {static_cast<std::uint64_t>(st.st_size), 0};
}

// Adds the lengths of the files below `path`; the folders' own sizes are left out. An unreadable
// subfolder adds one to `skipped` and the walk goes on. As links below `path` are not entered,
// they cannot lead the recursion into a cycle.
SizeResult directory_size(const fs::path& path) {
    SizeResult result;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return {0, 1};
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        const fs::path child = path / entry->d_name;
        struct stat st {};
        if (::lstat(child.c_str(), &st) != 0 || is_reparse_point(st) ||
            is_protected_system_item(child, st)) {
            ++result.skipped;
        } else if (S_ISDIR(st.st_mode)) {
            add(result, directory_size(child));
        } else {
            result.total += static_cast<std::uint64_t>(st.st_size);
        }
    }
    ::closedir(dir);
    return result;
}

}  // namespace quilmo::filemanager
