/*
 * Checks the helpers that turn typed, pasted or file-supplied text into the target, kind and name
 * of a cut. Path cleaning and the address test judge the text alone, while infer_kind looks at the
 * disk, and the clipboard helper gives both a target and its kind. A startup name file is decoded,
 * tidied and deleted in one call, and take_startup_name_file also limits which paths may be used
 * that way. Tests that need files make them in a CutsTempDir.
 */
#include "cuts/cut_item.h"

#include <functional>

#include <gtest/gtest.h>

#include "cuts/tests/cuts_test_support.h"

using namespace quilmo::cuts;
using namespace quilmo::cuts::testing;

TEST(CutTargets, CleanTypedPathExpandsUnquotesAndNormalises) {
    ScopedEnv env(
        {{"HOME", "/home/tester"}, {"USERPROFILE", "/home/tester"}, {"QCUTS_DIR", "/data"}});
    struct Case {
        std::string typed, path;
    };
    // The first case shows the whole path: outer spaces and double quotes go, the variable is
    // replaced, backslashes become slashes and the last slash is dropped. A variable that is not
    // set stays as typed, though its backslash still changes. Empty input gives ".", not an empty
    // path.
    const std::vector<Case> cases = {
        {"  \"%USERPROFILE%\\Music\\\"  ", "/home/tester/Music"},
        {"$QCUTS_DIR/x", "/data/x"},
        {"${QCUTS_DIR}//y/./z/", "/data/y/z"},
        {"'$QCUTS_DIR'", "$QCUTS_DIR"},  // nothing inside single quotes is replaced
        {"%QCUTS_UNSET_NAME%\\a", "%QCUTS_UNSET_NAME%/a"},
        {"~/docs", "/home/tester/docs"},
        {"~bob\\x", "/home/bob/x"},
        {"", "."},
        {"/", "/"},
        {"//a//b", "/a/b"},
        {"rel/./dir/", "rel/dir"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_typed_path(c.typed), c.path) << c.typed;
}

TEST(CutTargets, UriTestKindsAndDefaultNames) {
    struct Uri {
        std::string text;
        bool uri;
    };
    // A scheme needs at least two characters, which keeps "C:\Docs" a path, and must begin with a
    // letter. Something has to follow the colon, and "//" alone is not enough.
    const std::vector<Uri> uris = {
        {" https://www.example.org/a ", true},
        {"mailto:someone", true},
        {"notes:monday", true},
        {"C:\\Docs", false},
        {"https:", false},
        {"https://", false},
        {"x:y", false},
        {"1ab:x", false},
        {"/home/a:b", false},
    };
    for (const auto& u : uris) EXPECT_EQ(is_uri_target(u.text), u.uri) << u.text;

    CutsTempDir dir;
    std::filesystem::create_directories(dir / "Music");
    write_bytes(dir / "Report.docx", "x");
    EXPECT_EQ(infer_kind((dir / "Music").string()), "folder");
    EXPECT_EQ(infer_kind((dir / "Report.docx").string()), "file");
    // A path that does not exist counts as a file.
    EXPECT_EQ(infer_kind((dir / "gone").string()), "file");
    EXPECT_EQ(normalize_kind("Folder", (dir / "Music").string()), "folder");
    EXPECT_EQ(normalize_kind("web", "/anything"), "web");

    EXPECT_EQ(default_name_for_target("https://www.example.org/page"), "example.org");
    EXPECT_EQ(default_name_for_target("https://user@www.site.net:8080/x"), "user@site.net:8080");
    EXPECT_EQ(default_name_for_target("mailto:someone"), "mailto:someone");
    EXPECT_EQ(default_name_for_target((dir / "Report.docx").string()), "Report.docx");
    // The root has no last part to use as a name, so it stands for itself.
    EXPECT_EQ(default_name_for_target("/"), "/");
    EXPECT_EQ(default_name_for_target("  "), "");

    EXPECT_EQ(target_from_clipboard_text(" https://a.org "),
              std::make_pair(std::string("https://a.org"), std::string("web")));
    // Quotes and the final slash are removed before the disk is asked for the kind.
    EXPECT_EQ(target_from_clipboard_text("\"" + (dir / "Music").string() + "/\""),
              std::make_pair((dir / "Music").string(), std::string("folder")));
    // Text that is neither an address nor an existing path gives two empty strings, so ordinary
    // copied words are not offered as a target.
    EXPECT_EQ(target_from_clipboard_text("no such thing here"),
              std::make_pair(std::string(), std::string()));
}

TEST(CutTargets, StartupNameFileDecodesCollapsesAndIsDeleted) {
    CutsTempDir dir;
    struct Case {
        std::string bytes, name;
    };
    // Cases with embedded NULs pass their byte count, since the literal would otherwise end at the
    // first one. Without a mark, NULs in the high bytes decide for UTF-16: "Name" has all four of
    // them zero, "Nam\0Xy" just one of three.
    const std::vector<Case> cases = {
        // UTF-16LE with its mark, broken over two lines with spaces around it.
        {std::string("\xFF\xFE \0 \0M\0y\0\r\0\n\0 \0N\0a\0m\0e\0 \0", 26), "My Name"},
        {std::string("\xFE\xFF\0B\0E", 6), "BE"},
        {"\xEF\xBB\xBF"
         "Caf\xC3\xA9\n",
         "Caf\xC3\xA9"},
        // Even length, no NUL: Windows-1252, not UTF-16.
        {"Caf\xE9", "Caf\xC3\xA9"},
        {"\x93Quoted\x94 \x80", "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x82\xAC"},
        {std::string("N\0a\0m\0e\0", 8), "Name"},
        // UTF-8 with one stray NUL (in a high byte's place) is still UTF-8.
        {std::string("Nam\0Xy", 6), std::string("Nam\0Xy", 6)},
    };
    for (const auto& c : cases) {
        const auto file = dir / "DocumentName.txt";
        write_bytes(file, c.bytes);
        EXPECT_EQ(consume_startup_name_file(file), c.name);
        // The file is gone after each read, so the loop writes it again for the next case.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A missing file or an empty path means no name and is not an error.
    EXPECT_EQ(consume_startup_name_file(dir / "missing.txt"), "");
    EXPECT_EQ(consume_startup_name_file(""), "");
    EXPECT_EQ(clean_startup_name(" a \t b\n\nc "), "a b c");
    EXPECT_EQ(strip_surrounding_quotes("  ' x '  "), "x");
    // Quotes that do not match are left in place.
    EXPECT_EQ(strip_surrounding_quotes("\"x'"), "\"x'");
}

TEST(CutTargets, OnlyAPlainFileInsideTheDataRootIsTakenAsTheNameFile) {
    namespace fs = std::filesystem;
    CutsTempDir dir;
    const fs::path root = dir / "QuilmoData";
    const fs::path outside = dir / "elsewhere" / "precious.txt";
    fs::create_directories(root / "sub");
    fs::create_directories(dir / "elsewhere");
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // the --name-file path given
        std::string name;
        bool removed;  // the given path no longer exists
    };
    // The first two cases are accepted. Links, ways out of the root and folders give no name and
    // must also be left where they are. The oversized file is the mixed case: it is a plain file
    // in the root, so it is deleted, but its content is not used.
    const std::vector<Case> cases = {
        {"a plain file in the root",
         [&] {
             write_bytes(root / "DocumentName.txt", "Site");
             return root / "DocumentName.txt";
         },
         "Site", true},
        {"a plain file further down",
         [&] {
             write_bytes(root / "sub" / "n.txt", "Deep");
             return root / "sub" / "n.txt";
         },
         "Deep", true},
        {"a link to a file elsewhere",
         [&] {
             fs::create_symlink(outside, root / "DocumentName.txt");
             return root / "DocumentName.txt";
         },
         "", false},
        {"a file under a linked folder",
         [&] {
             fs::create_directory_symlink(dir / "elsewhere", root / "linked");
             return root / "linked" / "precious.txt";
         },
         "", false},
        {"a way out of the root with ..",
         [&] { return root / ".." / "elsewhere" / "precious.txt"; }, "", false},
        {"a file outside", [&] { return outside; }, "", false},
        {"a folder",
         [&] {
             fs::create_directories(root / "folder.txt");
             return root / "folder.txt";
         },
         "", false},
        {"a file over 64 KiB",
         [&] {
             // One byte over the limit, the smallest size that is refused.
             write_bytes(root / "DocumentName.txt", std::string(NAME_FILE_MAX_BYTES + 1, 'a'));
             return root / "DocumentName.txt";
         },
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so the check below compares with known content whatever the
        // case before did.
        write_bytes(outside, "keep me");
        const fs::path given = c.make();
        EXPECT_EQ(take_startup_name_file(given, root), c.name);
        // symlink_status looks at the link itself; a plain exists() would follow it and report on
        // the file it points to.
        EXPECT_EQ(!fs::exists(fs::symlink_status(given)), c.removed);
        EXPECT_EQ(read_bytes(outside), "keep me");
        // Several cases use the same names, and create_symlink fails if the name is taken.
        // Removing a name that is not there does no harm, and removing "linked" takes the link,
        // not the folder behind it.
        for (const char* left : {"DocumentName.txt", "linked", "folder.txt"})
            fs::remove(root / left);
    }
}

TEST(CutTargets, IdsCountsAndTimes) {
    const std::string id = new_id();
    // Stops the test on a wrong length, because the index below relies on it.
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The version digit of a random UUID written without hyphens.
    EXPECT_EQ(id[12], '4');
    EXPECT_NE(new_id(), id);
    EXPECT_EQ(quilmocut_count_text(1), "1 QuilmoCut");
    EXPECT_EQ(quilmocut_count_text(0), "0 QuilmoCuts");
    // The extra word goes between number and noun, and the plural follows the number alone.
    EXPECT_EQ(quilmocut_count_text(3, "matching "), "3 matching QuilmoCuts");
    EXPECT_EQ(quilmocut_count_text(1, "matching "), "1 matching QuilmoCut");
    const std::string now = now_text();
    // The form is "2024-01-02 03:04:05", 19 characters, with separators at 4, 10 and 13 among
    // others.
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[13], ':');
}
