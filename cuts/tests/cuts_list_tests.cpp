/*
 * Checks the functions that decide which cuts a list shows, in what order and with what spoken
 * text, using cuts held in memory without a window or a file. For the filter tests, cuts are
 * folded once and passed with the filter to filter_items, which returns row numbers; names_of
 * turns these into readable text for comparison. The search across all cuts skips the folding step
 * and returns finished labels with ids. The two searches follow different rules for the kind and
 * for blank text, so a change to one should not be copied blindly to the other.
 */
#include "cuts/cuts_list.h"

#include <gtest/gtest.h>

using namespace quilmo::cuts;

namespace {

CutItem list_cut(std::string name, std::string kind, std::string category = "",
                 std::string target = "/t") {
    CutItem c;
    // Built before the moves below empty the arguments. Cuts that differ in name, kind, category
    // or target thus normally get different ids.
    c.id = name + kind + category + target;
    c.name = std::move(name);
    c.target = std::move(target);
    c.kind = std::move(kind);
    c.category = std::move(category);
    return c;
}

// The category follows the name because several test cuts share a name: "Mail|Work" and "Mail|"
// are different rows.
std::vector<std::string> names_of(const std::vector<CutItem>& items,
                                  const std::vector<size_t>& rows) {
    std::vector<std::string> names;
    for (size_t row : rows) names.push_back(items[row].name + "|" + items[row].category);
    return names;
}

}  // namespace

TEST(CutsList, FilterTakesViewCategoryAndEveryTermInAnyField) {
    // The \xC3\x9F literals are split before the "e" because a hex escape takes in every hex digit
    // that follows, and e is one.
    const std::vector<CutItem> items = {
        list_cut("Mail", "file", "Work"),
        list_cut("Mail", "file", "", "/home/me/work/mail.txt"),
        list_cut("Mail", "web", "Work", "https://mail.example"),
        list_cut("Maps", "folder", "work"),
        list_cut("Notes", "file", "", "/file/notes"),
        list_cut("STRASSE", "file",
                 "Stra\xC3\x9F"
                 "e"),
    };
    const auto folded = fold_cuts(items);
    // An empty category sets no limit, as the first expectation shows by returning cuts both with
    // and without one.
    auto rows = [&](std::string text, std::string view = VIEW_FILES, std::string category = "") {
        ListFilter f;
        f.view = std::move(view);
        f.text = std::move(text);
        f.category = CategoryFilter::from_choice(category);
        return names_of(items, filter_items(items, folded, f));
    };
    // The first row has "work" in its category, the second only in its path. Maps lacks "mail",
    // and the third Mail belongs to the other view.
    EXPECT_EQ(rows("mail work"), (std::vector<std::string>{"Mail|Work", "Mail|"}));
    EXPECT_EQ(rows("  MAIL  "), (std::vector<std::string>{"Mail|Work", "Mail|"}));
    EXPECT_EQ(rows("mail", VIEW_WEB), (std::vector<std::string>{"Mail|Work"}));
    // The kind is not searched; "file" only finds the target holding it.
    EXPECT_EQ(rows("file"), (std::vector<std::string>{"Notes|"}));
    EXPECT_EQ(rows("strasse"), (std::vector<std::string>{"STRASSE|Stra\xC3\x9F"
                                                         "e"}));
    // Work and work are one category for the test, whichever entry is chosen.
    EXPECT_EQ(rows("", VIEW_FILES, "work"), (std::vector<std::string>{"Mail|Work", "Maps|work"}));
    EXPECT_EQ(rows("", VIEW_FILES, UNCATEGORISED), (std::vector<std::string>{"Mail|", "Notes|"}));
    // Six cuts less the web one, which the view still excludes.
    EXPECT_EQ(rows("", VIEW_FILES, ALL_CATEGORIES).size(), 5u);

    std::vector<CutItem> sortable = {list_cut("b", "file", "1"), list_cut("A", "file"),
                                     list_cut("B", "file", "2"), list_cut("a", "file", "3")};
    ListFilter sorted;
    sorted.auto_sort = true;
    // Case is ignored and equal names keep their stored order: A (row 1) precedes a (row 3), then
    // b (row 0) precedes B (row 2). The cuts themselves are not moved.
    EXPECT_EQ(names_of(sortable, filter_items(sortable, fold_cuts(sortable), sorted)),
              (std::vector<std::string>{"A|", "a|3", "b|1", "B|2"}));

    // Stored and used categories are merged and sorted. An exact repeat such as "Work" is listed
    // once, while "work" keeps its own entry although the filter treats both alike.
    EXPECT_EQ(category_list({"Work", "Archive"}, items),
              (std::vector<std::string>{"Archive",
                                        "Stra\xC3\x9F"
                                        "e",
                                        "Work", "work"}));
    std::vector<std::string> stored = {"Work"};
    // Trimmed and compared without case, " work " is already there as "Work", so the stored
    // spelling stays. The blank name is ignored, and Apples is put in its sorted place.
    remember_category(stored, " work ");
    remember_category(stored, " ");
    remember_category(stored, " Apples ");
    EXPECT_EQ(stored, (std::vector<std::string>{"Apples", "Work"}));
}

TEST(CutsList, RowsSpokenTextsAndFilterAnnouncement) {
    const CutItem budget = list_cut("Budget", "file", "Work");
    const RowTexts row = row_texts(budget);
    // A comma is added only when another column follows: the type has one with a category and none
    // without.
    EXPECT_EQ(row.name, "Budget,");
    EXPECT_EQ(row.type, "File,");
    EXPECT_EQ(row.category, "Work");
    const RowTexts bare = row_texts(list_cut("Budget", "file"));
    EXPECT_EQ(bare.type, "File");
    EXPECT_EQ(bare.category, "");
    // An unknown kind is shown as it is stored.
    EXPECT_EQ(list_item_type_text(list_cut("x", "odd")), "odd");

    EXPECT_EQ(format_item(budget, VIEW_FILES), "Budget, File, Work");
    // The web view leaves out the type, which would be the same for each row.
    EXPECT_EQ(format_item(list_cut("News", "web"), VIEW_WEB), "News");
    EXPECT_EQ(format_item(list_cut("Docs", "folder"), VIEW_FILES), "Docs, Folder");

    EXPECT_EQ(filter_change_announcement("bu", 1, "Budget, File, Work"),
              "1 match. Budget, File, Work");
    EXPECT_EQ(filter_change_announcement("b", 3, "Budget, File, Work"),
              "3 matches. Budget, File, Work");
    EXPECT_EQ(filter_change_announcement("zz", 0, ""), "No matches");
    // Blank filter text gives no announcement, not even "No matches".
    EXPECT_EQ(filter_change_announcement("  ", 0, ""), "");
}

TEST(CutsList, SearchAllFindsEveryTermInAnyStoredCutWhateverTheView) {
    const std::vector<CutItem> items = {
        list_cut("Report", "file", "Work", "/home/me/q3.PDF"),
        list_cut("News", "web", "", "https://news.example"),
        list_cut("Music", "folder", "", "/home/me/Music"),
        list_cut("Folder notes", "file", "Home", "/n.txt"),
        list_cut("Odd", "gopher", "Work", "gopher://x"),
    };
    struct Case {
        std::string query;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {"work pdf", {"Report, File, Work"}},
        {"  WEB ", {"News, Web page, Top level"}},
        // The kind is searched: "folder" finds the folder cut and the name holding it.
        {"folder", {"Music, Folder, Top level", "Folder notes, File, Home"}},
        {"work", {"Report, File, Work", "Odd, gopher, Work"}},
        {"work news", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> labels;
        for (const SearchResult& r : search_all_items(items, c.query)) labels.push_back(r.label);
        EXPECT_EQ(labels, c.labels) << c.query;
    }
    // The result carries the cut's id, so the cut can be found again without relying on its label.
    EXPECT_EQ(search_all_items(items, "news")[0].id, items[1].id);
}
