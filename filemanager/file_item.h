// The rows of the file list and the pure rules every part of the file manager
// shares: placeholders, the palette's command record, name search for type-ahead,
// the search query and its name and filter matching.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filemanager/constants.h"
#include "shell/typeahead.h"

namespace quilmo::filemanager {

/// One entry of a portable device's shell ID list (stand-in: the item's key).
using ItemIdList = std::vector<std::string>;

struct ShellItemReference {
    std::optional<std::string> path;
    std::optional<ItemIdList> pidl;
    bool operator==(const ShellItemReference&) const = default;
};

struct FileItem {
    std::optional<std::string> path;
    bool is_dir = false;
    std::optional<std::uint64_t> size;
    std::string created;
    std::string modified;
    double created_ts = 0;
    double modified_ts = 0;
    std::optional<std::string> zip_name;
    bool is_placeholder = false;
    std::optional<std::string> portable_name;
    std::string portable_type_text;
    std::optional<ItemIdList> portable_pidl;
    std::string portable_key;

    /// `portable_name` when set, else the last component of `path`.
    std::string display_name() const;
    /// The display name's extension from its last dot, unless that dot is first or last.
    std::string suffix() const;
    bool is_portable() const { return portable_pidl.has_value(); }
    std::optional<ShellItemReference> shell_reference() const;
};

FileItem placeholder_item(const std::string& name);
FileItem empty_folder_item();
FileItem no_matches_item();

/// The extension rule of `suffix` for any name: from the last dot when it is neither
/// the first nor the last character.
std::string name_suffix(std::string_view name);

/// The first index from `start_index`, wrapping, whose name begins with the text
/// (both case-folded); nothing for an empty list or no match.
std::optional<std::size_t> find_name_starting_with(const std::vector<std::string>& names,
                                                   std::string_view search_text,
                                                   std::size_t start_index);

/// The type-ahead rules of the file list: a 1.5-second pause, a repeated first letter
/// steps on, a longer search looks from the first row, and a letter that finds
/// nothing is dropped.
shell::TypeAheadRules file_list_typeahead_rules();

struct TypeAheadResult {
    std::string prefix;
    std::size_t index;
};
/// The prefix and the real row to move to after `character`; nothing when nothing
/// moves (the prefix then stays as it was, or starts empty after a pause).
std::optional<TypeAheadResult> typeahead_result(const std::vector<std::string>& names,
                                                const std::string& current_prefix,
                                                const std::string& character,
                                                std::optional<std::size_t> current_index,
                                                double now, double last_time,
                                                double timeout = TYPEAHEAD_TIMEOUT_SECONDS);

struct SearchQuery {
    std::string text;
    bool exact = false;
};
/// A query between matching quotes (straight or typographic) is an exact name.
SearchQuery parse_search_query(std::string_view query);
bool search_name_matches(std::string_view name, std::string_view query, bool exact_match);

/// search_name_matches with the query folded once, for walks over many names.
class NameMatcher {
  public:
    NameMatcher(std::string_view query, bool exact_match);
    bool operator()(std::string_view name) const;

  private:
    std::string folded_query_;
    bool exact_;
    bool query_has_suffix_;
};
bool search_filter_matches(std::string_view path, bool is_dir, std::string_view filter_key);

/// The help text without trailing white space, then CR LF CR LF and the close line.
std::string append_help_close_instruction(std::string_view text);

}  // namespace quilmo::filemanager
