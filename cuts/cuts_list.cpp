/*
 * Decides which cuts a list or a search shows and builds the texts for them. The caller folds the
 * cuts once with fold_cuts and hands both vectors to filter_items, which returns positions in the
 * cuts rather than copies; the text functions then work on one cut at a time. No state is kept
 * between calls, so the folded vector has to be made again whenever the cuts change. The category
 * functions at the end build and maintain the sorted names.
 */
#include "cuts/cuts_list.h"

#include <algorithm>

#include "base/text.h"

namespace quilmo::cuts {

namespace {

std::vector<std::string> folded_terms(const std::string& text) {
    std::vector<std::string> terms;
    std::string current;
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            // The test for empty swallows runs of blanks: "Docs  Work" gives "docs" and "work".
            // Only ASCII blanks split, so a no-break space stays inside its term.
            if (!current.empty()) terms.push_back(base::casefold(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last term has no blank after it to push it out.
    if (!current.empty()) terms.push_back(base::casefold(current));
    return terms;
}

}  // namespace

FoldedCut fold_cut(const CutItem& item) {
    return {base::casefold(item.name), base::casefold(item.target), base::casefold(item.category)};
}

// Keeps the length and order of items; filter_items relies on position i being the same cut in
// both.
std::vector<FoldedCut> fold_cuts(const std::vector<CutItem>& items) {
    std::vector<FoldedCut> out;
    out.reserve(items.size());
    for (const CutItem& item : items) out.push_back(fold_cut(item));
    return out;
}

CategoryFilter CategoryFilter::from_choice(const std::string& text) {
    // The fixed labels are compared exactly and before anything else, so a category spelled just
    // like one of them is read as the fixed choice.
    if (text.empty() || text == ALL_CATEGORIES) return {All, ""};
    if (text == UNCATEGORISED) return {Uncategorised, ""};
    return {Named, text};
}

bool item_matches_view(const CutItem& item, const std::string& view) {
    // Any view text other than VIEW_WEB acts as the files view.
    return view == VIEW_WEB ? item.kind == KIND_WEB : item.is_file_or_folder();
}

// filter_items makes the same decision on folded fields without calling this, so a change to the
// rule belongs in both places.
bool item_matches_category(const CutItem& item, const CategoryFilter& filter) {
    switch (filter.kind) {
        case CategoryFilter::All:
            return true;
        case CategoryFilter::Uncategorised:
            return item.category.empty();
        case CategoryFilter::Named:
            return base::casefold(item.category) == base::casefold(filter.name);
    }
    return true;
}

std::vector<size_t> filter_items(const std::vector<CutItem>& items,
                                 const std::vector<FoldedCut>& folded, const ListFilter& filter) {
    const std::vector<std::string> terms = folded_terms(filter.text);
    // Folded once here, since the comparison below is against an already folded category.
    const std::string category = base::casefold(filter.category.name);
    std::vector<size_t> rows;
    for (size_t i = 0; i < items.size(); ++i) {
        const CutItem& item = items[i];
        // Not checked against the size of folded, which must be at least that of items.
        const FoldedCut& f = folded[i];
        if (!item_matches_view(item, filter.view)) continue;
        if (filter.category.kind == CategoryFilter::Uncategorised && !item.category.empty())
            continue;
        if (filter.category.kind == CategoryFilter::Named && f.category != category) continue;
        // Each term may match in a different field: "work bank" finds a cut named "Bank login" in
        // category "Work". With no terms all_of is true, so a blank filter hides nothing.
        const bool all_terms = std::all_of(terms.begin(), terms.end(), [&](const std::string& t) {
            return f.name.find(t) != std::string::npos || f.target.find(t) != std::string::npos ||
                   f.category.find(t) != std::string::npos;
        });
        if (all_terms) rows.push_back(i);
    }
    // Sorts the positions, not the cuts, and equal names stay in stored order. The comparison is
    // by bytes of the folded name, so "item 10" comes before "item 2".
    if (filter.auto_sort)
        std::stable_sort(rows.begin(), rows.end(),
                         [&](size_t a, size_t b) { return folded[a].name < folded[b].name; });
    return rows;
}

std::string list_item_type_text(const CutItem& item) {
    if (item.kind == KIND_FILE) return "File";
    if (item.kind == KIND_FOLDER) return "Folder";
    if (item.kind == KIND_WEB) return "Web page";
    return item.kind;
}

// A web cut "Bank" in category "Work" gives "Bank,", "Web page," and "Work"; without the category
// the type cell is plain "Web page".
RowTexts row_texts(const CutItem& item) {
    RowTexts row;
    row.name = item.name + ",";
    row.type = list_item_type_text(item) + (item.category.empty() ? "" : ",");
    row.category = item.category;
    return row;
}

// In the web view the same cut reads "Bank, Work", in the files view a folder reads "Docs, Folder,
// Work".
std::string format_item(const CutItem& item, const std::string& view) {
    std::string text = item.name;
    if (view == VIEW_FILES) text += ", " + list_item_type_text(item);
    if (!item.category.empty()) text += ", " + item.category;
    return text;
}

std::string search_result_label(const CutItem& item) {
    return item.name + ", " + list_item_type_text(item) + ", " +
           (item.category.empty() ? std::string("Top level") : item.category);
}

std::vector<SearchResult> search_all_items(const std::vector<CutItem>& items,
                                           const std::string& text) {
    const std::vector<std::string> terms = folded_terms(text);
    std::vector<SearchResult> results;
    // Unlike filter_items, a blank text finds nothing; without this return every cut would match.
    if (terms.empty()) return results;
    for (const CutItem& item : items) {
        // The joining spaces keep a term from matching across two fields, since no term holds a
        // space. The kind is the stored word, so "folder" finds every folder cut, while the
        // label's "Web page" is not searched.
        const std::string haystack =
            base::casefold(item.name + " " + item.target + " " + item.category + " " + item.kind);
        const bool all_terms = std::all_of(terms.begin(), terms.end(), [&](const std::string& t) {
            return haystack.find(t) != std::string::npos;
        });
        // The id, not the position, identifies the cut, so a result does not depend on row order.
        if (all_terms) results.push_back({item.id, search_result_label(item)});
    }
    return results;
}

std::string filter_change_announcement(const std::string& filter_text, size_t rows,
                                       const std::string& first_row_text) {
    // A blank filter is silent whatever the row count. Otherwise one row gives "1 match. " and its
    // text, and first_row_text goes unused when there are no rows.
    if (base::trim(filter_text).empty()) return "";
    if (rows == 0) return "No matches";
    return std::to_string(rows) + (rows == 1 ? " match. " : " matches. ") + first_row_text;
}

void sort_names_case_insensitively(std::vector<std::string>& names) {
    // Names that differ only in case compare as equal and keep the order they came in.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return base::casefold(a) < base::casefold(b);
    });
}

std::vector<std::string> category_list(const std::vector<std::string>& category_names,
                                       const std::vector<CutItem>& items) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        // An exact comparison, so "Work" and "work" are both listed, though a Named filter on
        // either shows the cuts of both. Stored names are added first and so precede a cut's
        // variant after the sort.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const std::string& name : category_names) add(name);
    for (const CutItem& item : items) add(item.category);
    sort_names_case_insensitively(names);
    return names;
}

void remember_category(std::vector<std::string>& category_names, const std::string& name) {
    const std::string trimmed = base::trim(name);
    if (trimmed.empty()) return;
    const std::string folded = base::casefold(trimmed);
    for (const std::string& existing : category_names)
        if (base::casefold(existing) == folded) return;
    category_names.push_back(trimmed);
    sort_names_case_insensitively(category_names);
}

}  // namespace quilmo::cuts
