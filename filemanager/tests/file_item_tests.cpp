/*
 * Checks the file manager's rules for names and searches as plain functions, without a window. The
 * items are built in memory and the paths need not exist. The time of a key press is passed in as
 * a number, so the pauses in type-ahead are tested without waiting. Most checks are tables of
 * input and expected result, and each row gives all the state its call needs.
 */
#include <gtest/gtest.h>

#include "filemanager/file_item.h"

using namespace quilmo::filemanager;

namespace {

TEST(FileItems, NamesSuffixesAndPlaceholders) {
    FileItem disk;
    disk.path = "/home/a/Report.final.docx";
    EXPECT_EQ(disk.display_name(), "Report.final.docx");
    EXPECT_EQ(disk.suffix(), ".docx");
    FileItem device;
    // A portable name wins over the path's last part, and an item has a shell reference when it
    // holds an id list.
    device.path = "/ignored";
    device.portable_name = "Camera";
    device.portable_pidl = ItemIdList{"dev", "1"};
    EXPECT_EQ(device.display_name(), "Camera");
    EXPECT_EQ(device.shell_reference()->pidl, (ItemIdList{"dev", "1"}));
    EXPECT_FALSE(disk.shell_reference());
    // A dot at the start or the end makes no suffix.
    for (const char* name : {".bashrc", "trailing.", "plain"})
        EXPECT_EQ(name_suffix(name), "") << name;

    const FileItem empty = empty_folder_item();
    EXPECT_TRUE(empty.is_placeholder);
    EXPECT_EQ(empty.display_name(), "Empty folder");
    EXPECT_FALSE(empty.size);
    EXPECT_EQ(no_matches_item().display_name(), "No matches");
}

TEST(FileItems, HelpTextsEndWithTheCloseLine) {
    // White space at the end is cut first, so one blank line in Windows line endings stands before
    // the closing sentence.
    EXPECT_EQ(append_help_close_instruction("Lists files.\n \t"),
              "Lists files.\r\n\r\nPress Escape to close this window.");
}

TEST(FileItems, FindingANameWrapsFromTheStart) {
    const std::vector<std::string> names = {"Alpha", "apple", "Beta"};
    EXPECT_EQ(find_name_starting_with(names, "A", 0), 0u);
    EXPECT_EQ(find_name_starting_with(names, "a", 1), 1u);
    // The search starts at "Beta", runs off the end and wraps to "Alpha".
    EXPECT_EQ(find_name_starting_with(names, "a", 2), 0u);
    EXPECT_EQ(find_name_starting_with(names, "STRASSE", 0), std::nullopt);
    // Case is folded, not just lowered: "ß" equals "ss", so "STRASS" is a prefix of "Straße".
    EXPECT_EQ(find_name_starting_with({"Straße"}, "STRASS", 0), 0u);
    EXPECT_EQ(find_name_starting_with({}, "a", 0), std::nullopt);
}

// The list's own rules over the shell's type-ahead: a repeated first letter steps,
// a longer prefix looks from the top, a letter that finds nothing is dropped.
TEST(FileItems, TypeAheadStepsThroughNamesAndKeepsItsPrefix) {
    // Each row brings its own prefix and focus, so the rows don't depend on each other.
    const std::vector<std::string> names = {"Alpha", "apple", "Beta", "my file", "my folder"};
    struct Step {
        const char* character;
        double now;
        const char* prefix;  // before the step
        std::optional<std::size_t> focused;
        std::optional<std::size_t> moved_to;
        const char* prefix_after;
    } steps[] = {
        {"a", 10.0, "", std::nullopt, 0, "a"},
        {"a", 10.5, "a", 0, 1, "a"},
        {"a", 11.0, "a", 1, 0, "a"},
        {"p", 10.2, "a", 0, 1, "ap"},
        {"x", 10.4, "ap", 1, std::nullopt, ""},
        {" ", 10.0, "", 2, std::nullopt, ""},
        {" ", 10.1, "my", 2, 3, "my "},
        {"f", 10.2, "my ", 3, 3, "my f"},
        {"b", 20.0, "a", 0, 2, "b"},
        {"B", 10.0, "", 4, 2, "b"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.prefix) + "+" + s.character);
        // The last key counts as pressed at 9.9. "p" at 10.2 comes 0.3 seconds later and extends
        // "a" to "ap"; "b" at 20.0 comes 10.1 seconds later and starts afresh.
        const auto r = typeahead_result(names, s.prefix, s.character, s.focused, s.now, 10.0 - 0.1);
        if (!s.moved_to) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->index, *s.moved_to);
        EXPECT_EQ(r->prefix, s.prefix_after);
    }
    // After a pause the old prefix is gone: "p" alone finds nothing, and nothing moves.
    EXPECT_FALSE(typeahead_result(names, "a", "p", 0, 20.0, 10.0));
}

TEST(FileSearch, QueriesNamesAndFilters) {
    struct Q {
        const char* query;
        const char* text;
        bool exact;
    } queries[] = {
        {"  \u201CBudget\u201D ", "Budget", true},
        {"'Budget", "'Budget", false},
        {"\"\"", "", true},
        {"\u2018 a b \u2019", "a b", true},
        {"\"mixed'", "\"mixed'", false},
        {"plain", "plain", false},
    };
    for (const auto& q : queries) {
        const SearchQuery parsed = parse_search_query(q.query);
        EXPECT_EQ(parsed.text, q.text) << q.query;
        EXPECT_EQ(parsed.exact, q.exact) << q.query;
    }
    struct M {
        const char* name;
        const char* query;
        bool exact, matches;
    } matches[] = {
        {"Report", "report", true, true},         {"report.docx", "report", true, true},
        {"REPORT.txt", "report", true, true},     {"report.docx", "report.doc", true, false},
        {"REPORT.DOC", "report.doc", true, true}, {"my report 2", "report", true, false},
        {"my report 2", "REPORT", false, true},   {".report", "report", true, false},
    };
    for (const auto& m : matches)
        EXPECT_EQ(search_name_matches(m.name, m.query, m.exact), m.matches)
            << m.name << " " << m.query;

    EXPECT_TRUE(search_filter_matches("/a/x.PDF", false, "document"));
    EXPECT_FALSE(search_filter_matches("/a/folder.pdf", true, "document"));
    EXPECT_TRUE(search_filter_matches("/a/dir", true, "folder"));
    EXPECT_FALSE(search_filter_matches("/a/x.pdf", false, "folder"));
    EXPECT_TRUE(search_filter_matches("/a/x", true, "all"));
    // An unknown filter matches nothing.
    EXPECT_FALSE(search_filter_matches("/a/x.mp3", false, "nonsense"));
}

}  // namespace
