// What the main window's list shows: the view and category tests, the text
// filter over pre-folded fields, the rows and the spoken text of a cut, the
// category list. No window here.
#pragma once

#include <string>
#include <vector>

#include "cuts/cut_item.h"

namespace quilmo::cuts {

inline constexpr const char* VIEW_FILES = "files";
inline constexpr const char* VIEW_WEB = "web";
inline constexpr const char* ALL_CATEGORIES = "All categories";
inline constexpr const char* UNCATEGORISED = "Uncategorised";

/// A cut's name, target and category, case-folded once for the filter.
struct FoldedCut {
    std::string name, target, category;
};
FoldedCut fold_cut(const CutItem& item);
std::vector<FoldedCut> fold_cuts(const std::vector<CutItem>& items);

/// The category choice's test: none, the uncategorised cuts, or one name.
struct CategoryFilter {
    enum Kind { All, Uncategorised, Named } kind = All;
    std::string name;
    /// From the Category choice's selected text.
    static CategoryFilter from_choice(const std::string& text);
};

struct ListFilter {
    std::string view = VIEW_FILES;
    CategoryFilter category;
    std::string text;  // the Filter field
    bool auto_sort = false;
};

bool item_matches_view(const CutItem& item, const std::string& view);
bool item_matches_category(const CutItem& item, const CategoryFilter& filter);
/// Positions in `items` of the cuts the list shows, in row order. `folded` is
/// fold_cuts(items).
std::vector<size_t> filter_items(const std::vector<CutItem>& items,
                                 const std::vector<FoldedCut>& folded, const ListFilter& filter);

/// "File", "Folder", "Web page", or the kind itself.
std::string list_item_type_text(const CutItem& item);
/// The row's three cells: the name and a comma; the type, with a comma only when
/// a category follows; the category.
struct RowTexts {
    std::string name, type, category;
};
RowTexts row_texts(const CutItem& item);
/// Name; the type word in the files view only; the category when set.
std::string format_item(const CutItem& item, const std::string& view);
/// What a change of the Filter text says: empty for a blank filter.
std::string filter_change_announcement(const std::string& filter_text, size_t rows,
                                       const std::string& first_row_text);

/// A cut found by Search All: its id and the text the results list shows.
struct SearchResult {
    std::string id, label;
};
/// "<name>, <type word>, <category>", "Top level" standing for no category.
std::string search_result_label(const CutItem& item);
/// The stored cuts, in stored order and whatever the list shows, whose name,
/// target, category and kind, case-folded, hold every term of `text`.
std::vector<SearchResult> search_all_items(const std::vector<CutItem>& items,
                                           const std::string& text);

/// The stored names and the cuts' own categories, each exact string once,
/// sorted case-insensitively.
std::vector<std::string> category_list(const std::vector<std::string>& category_names,
                                       const std::vector<CutItem>& items);
/// Adds a trimmed name not yet stored (case-insensitively), then sorts.
void remember_category(std::vector<std::string>& category_names, const std::string& name);
void sort_names_case_insensitively(std::vector<std::string>& names);

}  // namespace quilmo::cuts
