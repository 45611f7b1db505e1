/*
 * Checks the import of cuts from older ini files and from folders of .url shortcuts. Files are
 * read into candidate cuts, and a second step adds to an existing list only those whose kind and
 * target are not there yet. The last part checks how the folder with the old files is found from a
 * starting folder. Inputs are written byte by byte, so that encodings and line ends are under test
 * too.
 */
#include "cuts/legacy_import.h"

#include <gtest/gtest.h>

#include "cuts/tests/cuts_test_support.h"

using namespace quilmo::cuts;
using namespace quilmo::cuts::testing;
namespace fs = std::filesystem;

namespace {

// Leaves out the id and the creation time, so whole lists can be compared by what was read.
std::vector<std::string> summary(const std::vector<CutItem>& items) {
    std::vector<std::string> out;
    for (const CutItem& item : items)
        out.push_back(item.kind + "|" + item.name + "|" + item.target);
    return out;
}

}  // namespace

TEST(LegacyImport, IniFilesAndShortcutsGiveCandidatesByTheStrictRules) {
    CutsTempDir dir;
    // Holds a byte order mark, Windows line ends, comments, a quoted value, a nameless key, an
    // empty value, a value continued on an indented line and a foreign section.
    write_bytes(dir / "one.ini",
                "\xEF\xBB\xBF# earlier cuts\r\n[QuilmoCuts]\r\nReport = \"/docs/report.txt\"\r\n"
                "Pictures. Folder=/pics\r\n. File=/nameless\r\nEmpty=\r\nLong=/a\r\n  /b\r\n"
                "[Other]\r\nx=/y\r\n[FolderQuilmoCuts]\r\n; music\r\nMusic=/music/\r\n");
    write_bytes(dir / "duplicate.ini", "[QuilmoCuts]\na=/1\na=/2\n");
    write_bytes(dir / "ansi.ini", "[QuilmoCuts]\nCaf\xE9=/cafe\n");
    write_bytes(dir / "before.ini", "a=/1\n[QuilmoCuts]\nb=/2\n");
    // Only one.ini yields cuts. A repeated key, a byte that is not UTF-8 or a key before the first
    // section rules out the whole file, and a file that does not exist is passed over without
    // stopping the rest.
    const std::vector<CutItem> files =
        legacy_file_and_folder_items({dir / "one.ini", dir / "duplicate.ini", dir / "ansi.ini",
                                      dir / "before.ini", dir / "none.ini"});
    // The folder section comes first although it stands last in the file. The ending ". Folder"
    // turns Pictures into a folder cut and is taken off its name.
    EXPECT_EQ(summary(files),
              (std::vector<std::string>{"folder|Music|/music/", "file|Report|/docs/report.txt",
                                        "folder|Pictures|/pics", "file|Long|/a\n/b"}));
    EXPECT_TRUE(files[0].category.empty());
    // A stamp such as 2026-01-02 03:04:05 has 19 characters.
    EXPECT_EQ(files[0].created.size(), 19u);

    const fs::path favourites = dir / "Favourites";
    write_bytes(favourites / "b" / "News.url",
                "[InternetShortcut]\r\nURL=https://news.example\r\n");
    write_bytes(favourites / "a.URL", "[InternetShortcut]\nURL=\"https://a.example/x\"\n");
    write_bytes(favourites / "Local.url", "[InternetShortcut]\nURL=/home/me/page.htm\n");
    // The key must be URL in capitals, whereas the file extension is accepted in either case.
    write_bytes(favourites / "NoKey.url", "[InternetShortcut]\nurl=https://lower.example\n");
    write_bytes(favourites / "notes.txt", "[InternetShortcut]\nURL=https://txt.example\n");
    EXPECT_EQ(
        summary(legacy_web_items({favourites, dir / "missing"})),
        (std::vector<std::string>{"web|a|https://a.example/x", "web|News|https://news.example"}));

    EXPECT_EQ(legacy_kind_and_name_from_ini_option("Other", "x. FOLDER "),
              std::make_pair(std::string("folder"), std::string("x")));
    EXPECT_EQ(legacy_kind_and_name_from_ini_option("Other", "x"),
              std::make_pair(std::string(""), std::string("x")));
}

TEST(LegacyImport, OnlyNewKindAndTargetPairsAreAddedTheFirstOfEqualOnesWinning) {
    std::vector<CutItem> items = {
        CutItem{"1", "Music", "\"/music/\"", "folder", "Home", "", ""},
        CutItem{"2", "Site", " HTTPS://A.example ", "web", "", "", ""},
    };
    const std::vector<CutItem> candidates = {
        CutItem{"a", "Music again", "/music", "folder", "", "", ""},
        CutItem{"b", "Site", "https://a.example", "web", "", "", ""},
        CutItem{"c", "Music file", "/music", "file", "", "", ""},
        CutItem{"d", "New", "https://new.example", "web", "", "", ""},
        CutItem{"e", "New twice", "https://NEW.example", "web", "", "", ""},
    };
    // Candidate a equals Music once quotes and the trailing slash are ignored, and b equals Site
    // apart from spaces and case. c has a known target but another kind, so it is added, as is d;
    // e repeats d. That makes two added and three skipped.
    EXPECT_EQ(add_new_candidates(items, candidates), std::make_pair(size_t(2), size_t(3)));
    EXPECT_EQ(summary(items).back(), "web|New|https://new.example");
    EXPECT_EQ(items[2].id, "c");
    // A second import of the same candidates adds nothing.
    EXPECT_EQ(add_new_candidates(items, candidates), std::make_pair(size_t(0), size_t(5)));

    CutsTempDir dir;
    fs::create_directories(dir / "a" / "Import Requirements");
    // The search starts at c, finds nothing there or in b, and climbs to a.
    fs::create_directories(dir / "a" / "b" / "c");
    EXPECT_EQ(legacy_import_requirements_dir(dir / "a" / "b" / "c"),
              dir / "a" / "Import Requirements");
    const LegacySources sources = legacy_sources(dir / "a" / "b" / "c");
    EXPECT_EQ(sources.cut_files.back(), dir / "a" / "Import Requirements" / "QuilmoCuts.ini");
    EXPECT_EQ(sources.favourites_dirs.back(), dir / "a" / "Import Requirements");
}
