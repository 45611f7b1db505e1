// A cut (a named shortcut to a file, folder or web address) and the small target
// functions every part of the program reads targets through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace quilmo::cuts {

inline constexpr const char* KIND_FILE = "file";
inline constexpr const char* KIND_FOLDER = "folder";
inline constexpr const char* KIND_WEB = "web";

struct CutItem {
    std::string id;  // 32 lower-case hex digits of a version 4 UUID
    std::string name;
    std::string target;
    std::string kind;      // "file", "folder" or "web"
    std::string category;  // empty: uncategorised
    std::string created;   // "%Y-%m-%d %H:%M:%S" local time, empty when unknown
    std::string updated;

    bool is_file_or_folder() const { return kind == KIND_FILE || kind == KIND_FOLDER; }
};

/// The path a typed or stored target names: trimmed, environment variables
/// expanded (not inside single quotes), surrounding quotes removed, a leading ~
/// made the home folder, then in normal form (backslashes as separators, repeats
/// collapsed, "." parts and a trailing separator dropped; empty is ".").
std::string clean_typed_path(std::string_view text);
/// The text is a web address or another URI (a scheme of two or more characters
/// followed by a host or a path).
bool is_uri_target(std::string_view text);
std::string infer_kind(std::string_view target);
/// The kind when it is exactly one of the three words, else the inferred one.
std::string normalize_kind(std::string_view kind, std::string_view target);
/// A usable (target, kind) from clipboard text, or two empty texts.
std::pair<std::string, std::string> target_from_clipboard_text(std::string_view text);
/// The name a new cut gets when the user gives none.
std::string default_name_for_target(std::string_view target);
std::string strip_surrounding_quotes(std::string_view value);
/// Every run of white space becomes one space; trimmed.
std::string clean_startup_name(std::string_view text);
/// The file as UTF-8 (a byte-order mark skipped), else UTF-16 (by its byte-order
/// mark, or little-endian when NUL bytes show it has none), else Windows-1252;
/// empty when it cannot be read.
std::string read_text_with_fallback(const std::filesystem::path& path);
/// Reads, collapses and deletes the start-up name file; empty for an empty path
/// or a missing file. A failed delete is ignored.
std::string consume_startup_name_file(const std::filesystem::path& path);
/// A name file larger than this is no name a caller left.
inline constexpr std::uintmax_t NAME_FILE_MAX_BYTES = 64 * 1024;
/// Whether `file` is a regular file inside `root`, with no symbolic link on the way
/// from the root down to it (the file itself included).
bool is_plain_file_inside(const std::filesystem::path& file, const std::filesystem::path& root);
/// The start-up name file consumed when it is a plain file inside `root`; one over
/// NAME_FILE_MAX_BYTES is deleted unread. Any other path is left alone: empty name.
std::string take_startup_name_file(const std::filesystem::path& file,
                                   const std::filesystem::path& root);
std::string new_id();
std::string now_text();
/// The local time now in a strftime format.
std::string local_time_text(const char* format);
/// "1 <prefix>QuilmoCut", else "<count> <prefix>QuilmoCuts".
std::string quilmocut_count_text(size_t count, std::string_view prefix = {});

/// Whether the text holds a CR, an LF or a NUL character.
bool has_line_break_or_nul(std::string_view text);

/// Whether the path names something that exists; errors count as no.
bool path_exists(const std::string& path);
bool is_folder(const std::string& path);
bool is_regular_file(const std::string& path);

}  // namespace quilmo::cuts
