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
    device.path = "/ignored";
    device.portable_name = "Camera";
    device.portable_pidl = ItemIdList{"dev", "1"};
    EXPECT_EQ(device.display_name(), "Camera");
    EXPECT_EQ(device.shell_reference()->pidl, (ItemIdList{"dev", "1"}));
    EXPECT_FALSE(disk.shell_reference());
    for (const char* name : {".bashrc", "trailing.", "plain"})
        EXPECT_EQ(name_suffix(name), "") << name;

    const FileItem empty = empty_folder_item();
    EXPECT_TRUE(empty.is_placeholder);
    EXPECT_EQ(empty.display_name(), "Empty folder");
    EXPECT_FALSE(empty.size);
    EXPECT_EQ(no_matches_item().display_name(), "No matches");
}

TEST(FileItems, CommandTextsAndHelpClose) {
    CommandDefinition c{"Copy full path", "Ctrl+Shift+P", nullptr, {"", "Path"}};
    EXPECT_EQ(c.display_text(), "Copy full path, Ctrl+Shift+P");
    EXPECT_EQ(c.search_text(), "copy full path ctrl+shift+p path");
    EXPECT_EQ((CommandDefinition{"Up", "", nullptr, {}}).display_text(), "Up");
    EXPECT_EQ(append_help_close_instruction("Lists files.\n \t"),
              "Lists files.\r\n\r\nPress Escape to close this window.");
}

TEST(FileItems, FindingANameWrapsFromTheStart) {
    const std::vector<std::string> names = {"Alpha", "apple", "Beta"};
    EXPECT_EQ(find_name_starting_with(names, "A", 0), 0u);
    EXPECT_EQ(find_name_starting_with(names, "a", 1), 1u);
    EXPECT_EQ(find_name_starting_with(names, "a", 2), 0u);
    EXPECT_EQ(find_name_starting_with(names, "STRASSE", 0), std::nullopt);
    EXPECT_EQ(find_name_starting_with({"Straße"}, "STRASS", 0), 0u);
    EXPECT_EQ(find_name_starting_with({}, "a", 0), std::nullopt);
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
    EXPECT_FALSE(search_filter_matches("/a/x.mp3", false, "nonsense"));
}

}  // namespace
