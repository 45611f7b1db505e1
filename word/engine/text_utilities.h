// Small operations on texts, paths and settings values that the rest of
// QuilmoWord shares: the key a document's data is filed under, the recent-files
// limit, backup names, decoding a text file of unknown encoding, the find and
// replace codes, simple HTML to text and the normalising of line ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::word {

inline constexpr int DEFAULT_RECENT_FILE_COUNT = 10;
inline constexpr int MIN_RECENT_FILE_COUNT = 5;
inline constexpr int MAX_RECENT_FILE_COUNT = 50;
inline constexpr const char* UNTITLED_NAME = "Untitled";
inline constexpr const char* UNTITLED_DOCUMENT_KEY = "untitled";

/// Trimmed, then without double quotes at either end.
std::string clean_path(std::string_view path_text);

/// 40 lower-case hex digits: SHA-1 of the absolute path with links resolved, in
/// UTF-8; "untitled" without a path. Paths are compared exactly: two files whose
/// names differ only in case are two documents here.
std::string document_key(const std::optional<std::filesystem::path>& path);

/// The settings' recent_file_count as a whole number clamped to 5..50 (10 when
/// missing, empty, zero, false or not a number).
int recent_file_limit(const nlohmann::ordered_json& settings);

/// The stem in backup file names: the file name without its last suffix, runs of
/// other characters than ASCII letters, digits, '.', '_', ' ' and '-' as one
/// underscore, trimmed, at most 80 characters; "Untitled" without a path.
std::string backup_file_stem(const std::optional<std::filesystem::path>& path);

/// The decoded text of a file of undeclared encoding: UTF-16 by its mark when its
/// first code units look like it, else strict UTF-8, else strict Windows-1252,
/// else UTF-8 with replacement characters. Throws std::runtime_error when the
/// file cannot be read.
std::string read_text_file(const std::filesystem::path& path);
/// The same on bytes already read.
std::string decode_text_bytes(std::string_view bytes);

/// Without byte-order marks decoded as characters at the start (with the white
/// space before them).
std::string strip_visible_bom_artifacts(std::string_view text);

/// "\r\n" when the text holds CR LF, else "\r" when it holds CR, else "\n".
std::string preferred_newline_for_text(std::string_view text);

/// A regular expression (PCRE2 syntax) for a find text with the codes ^p, ^t, ^^;
/// ^p takes a CR LF whole, so ^p^p never matches the one break of a CR LF.
std::string find_replace_regex_source(std::string_view text);
/// The replacement text with ^p as the document's own line break, ^t and ^^.
std::string expand_find_replace_replacement(std::string_view text, std::string_view document_text);

/// Simple HTML as plain text: line breaks, paragraph and heading ends, no
/// script or style, no tags, character references replaced.
std::string html_to_text(std::string_view value);

/// For text extracted from PDFs: line ends, spaces, quotes, dashes and ligatures.
std::string normalize_basic_text(std::string_view text);
/// Every text put into an editor or saved: LF line ends, no U+FEFF, no NUL.
std::string normalize_editable_text(std::string_view text);
/// normalize_editable_text, and paragraph, line, vertical-tab and form-feed breaks as LF.
std::string normalize_pasted_text(std::string_view text);
std::string text_for_saved_file(std::string_view text);

/// Writes text_for_saved_file(text) in the encoding ("utf-8", "utf-8-sig",
/// "utf-16", "utf-16-le"), LF line ends, through a temporary file and a rename so
/// a failed write leaves the old file whole. Throws std::runtime_error.
void write_text_file(const std::filesystem::path& path, std::string_view text,
                     std::string_view encoding = "utf-8");
/// The same for a document the user opened: a link's target is written and the link
/// stays.
void write_text_document(const std::filesystem::path& path, std::string_view text,
                         std::string_view encoding = "utf-8");

}  // namespace quilmo::word
