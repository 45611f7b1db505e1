/*
 * Works out what a row of the file list is called and which names a search or typed letters pick
 * out. The extension rule in name_suffix() serves both the rows and exact name matching. A search
 * query goes through parse_search_query(), whose text and exact flag then feed a NameMatcher,
 * while search_filter_matches() judges the path separately. Apart from what a NameMatcher holds,
 * nothing is kept between calls, so the caller passes in the current prefix, row and times for
 * type-ahead.
 */
#include "filemanager/file_item.h"

#include <filesystem>

#include "base/text.h"
#include "filemanager/constants.h"

namespace quilmo::filemanager {

namespace {

// Trailing slashes go first, so "/a/b/" gives "b" and not an empty name. A lone "/" is kept by the
// loop and then yields an empty string.
std::string last_component(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string name_suffix(std::string_view name) {
    const auto dot = name.rfind('.');
    // ".profile" and "notes." have no suffix; "a.tar.gz" has ".gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return "";
    return std::string(name.substr(dot));
}

std::string FileItem::display_name() const {
    if (portable_name) return *portable_name;
    // A name's bytes need not be UTF-8 here; shown and spoken, they must be text.
    return path ? base::sanitize_utf8(last_component(*path)) : std::string();
}

std::string FileItem::suffix() const { return name_suffix(display_name()); }

// A portable item with an empty ID list still counts as is_portable() but gives no reference here.
std::optional<ShellItemReference> FileItem::shell_reference() const {
    if (portable_pidl && !portable_pidl->empty())
        return ShellItemReference{std::nullopt, *portable_pidl};
    return std::nullopt;
}

// The words travel in `path`, so display_name() returns them like a file name. Code that treats
// `path` as a real file must check is_placeholder first.
FileItem placeholder_item(const std::string& name) {
    FileItem item;
    item.path = name;
    item.is_placeholder = true;
    return item;
}
FileItem empty_folder_item() { return placeholder_item("Empty folder"); }
FileItem no_matches_item() { return placeholder_item("No matches"); }

std::optional<std::size_t> find_name_starting_with(const std::vector<std::string>& names,
                                                   std::string_view search_text,
                                                   std::size_t start_index) {
    if (names.empty()) return std::nullopt;
    const std::string wanted = base::casefold(search_text);
    const std::size_t n = names.size();
    for (std::size_t step = 0; step < n; ++step) {
        // With four names and a start of 3 the order is 3, 0, 1, 2. An empty search text matches
        // the first name tried.
        const std::size_t i = (start_index + step) % n;
        if (base::casefold(names[i]).rfind(wanted, 0) == 0) return i;
    }
    return std::nullopt;
}

shell::TypeAheadRules file_list_typeahead_rules() {
    shell::TypeAheadRules rules;
    rules.pause_seconds = TYPEAHEAD_TIMEOUT_SECONDS;
    rules.repeated_letter_steps = true;
    rules.longer_search_from_first_row = true;
    rules.no_match_keeps_search = true;
    return rules;
}

std::optional<TypeAheadResult> typeahead_result(const std::vector<std::string>& names,
                                                const std::string& current_prefix,
                                                const std::string& character,
                                                std::optional<std::size_t> current_index,
                                                double now, double last_time, double timeout) {
    shell::TypeAheadRules rules = file_list_typeahead_rules();
    rules.pause_seconds = timeout;
    std::vector<std::string> folded;
    folded.reserve(names.size());
    for (const auto& n : names) folded.push_back(base::casefold(n));
    // The names and the prefix are folded before the step, so the returned prefix is the folded
    // text and not what was typed.
    const shell::TypeAheadSearch step = shell::typeahead_step(
        rules, base::casefold(current_prefix), last_time, character, now, folded, current_index);
    if (!step.row) return std::nullopt;
    return TypeAheadResult{step.text, *step.row};
}

SearchQuery parse_search_query(std::string_view query) {
    const std::string text = base::python_strip(query);
    static const std::pair<const char*, const char*> QUOTES[] = {
        {"\"", "\""}, {"'", "'"}, {"\u201C", "\u201D"}, {"\u2018", "\u2019"}};
    for (const auto& [open, close] : QUOTES) {
        const std::string_view o(open), c(close);
        // The length test needs room for both marks, so a single quote character stays ordinary
        // text. A pair with nothing between them gives empty text with exact set.
        if (text.size() >= o.size() + c.size() && text.compare(0, o.size(), o) == 0 &&
            text.compare(text.size() - c.size(), c.size(), c) == 0) {
            return {base::python_strip(
                        std::string_view(text).substr(o.size(), text.size() - o.size() - c.size())),
                    true};
        }
    }
    return {text, false};
}

// query_has_suffix_ is worked out from folded_query_, which must therefore stay declared before it
// in the class.
NameMatcher::NameMatcher(std::string_view query, bool exact_match)
    : folded_query_(base::casefold(query)),
      exact_(exact_match),
      query_has_suffix_(!name_suffix(folded_query_).empty()) {}

bool NameMatcher::operator()(std::string_view name) const {
    const std::string folded_name = base::casefold(name);
    if (!exact_) return folded_name.find(folded_query_) != std::string::npos;
    if (folded_name == folded_query_) return true;
    // An exact query without a suffix may leave the extension out: "report" matches "Report.txt",
    // as 10 - 4 = 6 characters remain. "report.txt" must match in full, and "report" does not
    // match "report.tar.gz", since just ".gz" is dropped.
    if (query_has_suffix_) return false;
    const std::string suffix = name_suffix(folded_name);
    return !suffix.empty() && folded_name.size() - suffix.size() == folded_query_.size() &&
           folded_name.compare(0, folded_query_.size(), folded_query_) == 0;
}

bool search_name_matches(std::string_view name, std::string_view query, bool exact_match) {
    return NameMatcher(query, exact_match)(name);
}

bool search_filter_matches(std::string_view path, bool is_dir, std::string_view filter_key) {
    if (filter_key == "all") return true;
    if (filter_key == "folder") return is_dir;
    // Past this point the filters are about extensions, so a folder named "photos.jpg" is refused.
    // An unknown key matches nothing.
    if (is_dir) return false;
    for (const auto& filter : SEARCH_FILTERS) {
        if (filter_key != filter.key) continue;
        const std::string extension =
            base::casefold(std::filesystem::path(std::string(path)).extension().string());
        return filter.extensions.count(extension) > 0;
    }
    return false;
}

std::string append_help_close_instruction(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && is_white(text[end - 1])) --end;
    return std::string(text.substr(0, end)) + "\r\n\r\nPress Escape to close this window.";
}

}  // namespace quilmo::filemanager
