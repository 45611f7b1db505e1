/*
 * Checks what the file manager lists and says: row order, titles, status and column texts, command
 * line handling, and browsing and extracting zip archives. Rows are built by hand or come from
 * folder_entries and archive_entries. Listings are put through sort_items before they are compared
 * or indexed, because later checks pick rows by position. The archive tests share one zip built by
 * Python, whose member names include a backslash, a climbing path and a symbolic link.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "filemanager/view.h"
#include "filemanager/zip_archive.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::filemanager;
namespace fs = std::filesystem;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// Builds a row without touching the disk. Fields not set here, such as size, keep their defaults.
FileItem row(const std::string& path, bool dir, double modified = 0) {
    FileItem r;
    r.path = path;
    r.is_dir = dir;
    r.modified_ts = modified;
    return r;
}

// Compares what the user would see, through display_name(), rather than the stored paths.
std::vector<std::string> names(const std::vector<FileItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.display_name());
    return out;
}

using Names = std::vector<std::string>;

TEST(View, SortingKeepsFoldersFirstByNameAndMixesThemByDate) {
    // Six rows go in but five names come out below: sorting drops the empty-folder placeholder.
    std::vector<FileItem> items = {row("/a/Track 10", false, 5), row("/a/b", true, 9),
                                   row("/a/Track 9", false, 5),  row("/a/A", true, 1),
                                   empty_folder_item(),          row("/a/track 2", false, 7)};
    sort_items(items, SortField::Name, false);
    // Digits compare as numbers and case is ignored, so 2, 9, 10 rather than 10, 2, 9.
    EXPECT_EQ(names(items), (Names{"A", "b", "track 2", "Track 9", "Track 10"}));
    sort_items(items, SortField::Name, true);
    // Descending reverses the names inside each group, but folders still precede files.
    EXPECT_EQ(names(items), (Names{"b", "A", "Track 10", "Track 9", "track 2"}));
    sort_items(items, SortField::Modified, false);
    // By date, folders lose their priority: 1, 5, 5, 7, 9. The two rows dated 5 are ordered by
    // name, and descending order reverses that tie too.
    EXPECT_EQ(names(items), (Names{"A", "Track 9", "Track 10", "track 2", "b"}));
    sort_items(items, SortField::Modified, true);
    EXPECT_EQ(names(items), (Names{"b", "track 2", "Track 10", "Track 9", "A"}));
}

TEST(View, FolderListingsLeaveOutLinks) {
    TempDir dir;
    write_bytes(dir / "a.txt", "a");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "a.txt", dir / "link.txt");
    // A link back to its own parent, which would let a walk that followed it go round without end.
    fs::create_directory_symlink(dir.path(), dir / "loop");
    auto rows = folder_entries(dir.path());
    sort_items(rows, SortField::Name, false);
    EXPECT_EQ(names(rows), (Names{"sub", "a.txt"}));
    // Folders sort first, so index 1 is a.txt with its single byte.
    EXPECT_EQ(rows[1].size, 1u);
    EXPECT_FALSE(shown_modified(rows[1]).empty());
    // A folder that cannot be listed throws, so it is not confused with an empty one.
    EXPECT_THROW(folder_entries(dir / "missing"), std::runtime_error);
}

TEST(View, TextsOfTheListTitleStatusAndWhereAmI) {
    ViewState view;
    view.current_path = "/music/Concerts";
    EXPECT_EQ(window_title(view), "/music/Concerts - Quilmo File Manager");
    view.show_full_path_title = false;
    view.remove_app_name_from_title = true;
    EXPECT_EQ(window_title(view), "Concerts");
    // The root has no last component to show, so the short title falls back to the whole path.
    view.current_path = "/";
    EXPECT_EQ(window_title(view), "/");
    view.current_path = "/music";
    EXPECT_EQ(status_text(view, 5, 2), "5 items. 2 tagged. /music");
    EXPECT_EQ(where_am_i_list_text(view, 5, 3, "Track 9", false),
              "Files, /music, Track 9, 3 of 5.");
    EXPECT_EQ(where_am_i_list_text(view, 5, 3, "Track 9", true),
              "Files, /music, Track 9 tagged, 3 of 5.");
    // No position means no focused row, so the text gives the count instead, with a singular form
    // for one.
    EXPECT_EQ(where_am_i_list_text(view, 0, std::nullopt, "", false), "Files, /music, 0 items.");
    EXPECT_EQ(where_am_i_list_text(view, 1, std::nullopt, "", false), "Files, /music, 1 item.");

    // An open archive takes over from current_path. Its location is shown in full even though the
    // short title is still switched on.
    view.archive_path = "/m/a.zip";
    view.archive_folder = "docs/old";
    EXPECT_EQ(current_location_text(view), "/m/a.zip\\docs/old");
    EXPECT_EQ(window_title(view), "/m/a.zip\\docs/old");
    FileItem member;
    member.path = "x.txt";
    member.zip_name = "docs/old/x.txt";
    // The key uses the archive path and the full member name, not the row's path, so two x.txt
    // files in different archive folders stay distinct.
    EXPECT_EQ(item_action_key(member, view), "zip:/m/a.zip:docs/old/x.txt");

    // Search results take precedence over the archive fields, which are still set. The unknown
    // filter key is shown as All.
    view.in_search_results = true;
    view.search_query = "report";
    view.search_filter_key = "nonsense";
    view.search_root = "/home";
    EXPECT_EQ(status_text(view, 2, 0),
              "2 search results. 0 tagged. Search for report. Restrict search: All. In /home");
    EXPECT_EQ(window_title(view), "Search results for report, All, in /home");
}

TEST(View, TheReadingColumn) {
    ViewState view;
    const FileItem folder = row("/a/Music", true);
    EXPECT_EQ(column_reading(view, folder, 1), "Type: Folder");
    EXPECT_EQ(column_reading(view, folder, 2), "Size: Blank");
    EXPECT_EQ(column_reading(view, folder, 0), "Name: Music");
    FileItem file = row("/a/notes", false);
    // 1536 / 1024 = 1.5, hence the expected "1.5 KB".
    file.size = 1536;
    EXPECT_EQ(column_reading(view, file, 1), "Type: File");
    EXPECT_EQ(column_reading(view, file, 2), "Size: 1.5 KB");
    // Results can come from different folders, so column 3 becomes the parent folder of the row.
    view.in_search_results = true;
    EXPECT_EQ(column_reading(view, file, 3), "Location: /a");
    view.in_search_results = false;
    view.detail_mode = "name";
    EXPECT_EQ(view_columns(view).size(), 1u);
}

TEST(View, CommandLine) {
    TempDir dir;
    fs::create_directories(dir / "Audio Books");
    const fs::path configured = dir.path();
    // An unquoted path with a space arrives as two arguments. They are joined with a space again
    // to find "Audio Books".
    auto c = parse_command_line({(dir / "Audio").string(), "Books"}, configured);
    EXPECT_EQ(c.start_path, dir / "Audio Books");
    EXPECT_FALSE(c.focus_location);
    // The switch is matched in any case. Without a path beside it the start is the root, not the
    // configured folder.
    c = parse_command_line({"--LOCATION"}, configured);
    EXPECT_EQ(c.start_path, fs::path("/"));
    EXPECT_TRUE(c.focus_location);
    // A missing folder falls back to the configured one, but to the root when the location is to
    // be focused, as the next check shows.
    EXPECT_EQ(parse_command_line({(dir / "gone").string()}, configured).start_path, configured);
    EXPECT_EQ(
        parse_command_line({(dir / "gone").string(), "--focus-location"}, configured).start_path,
        fs::path("/"));
    EXPECT_EQ(parse_command_line({"C:"}, configured).start_path, fs::path("/"));
}

// The archive made by python3's zipfile, as another program would make it.
fs::path make_zip(const TempDir& dir) {
    const fs::path zip = dir / "a.zip";
    // No folder has a member of its own, so listings must derive folders from names. The upper 16
    // bits of external_attr hold the Unix mode, and 0o120777 marks a symbolic link whose content
    // is its target.
    const std::string script =
        "import zipfile,sys\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('a/b/c.txt', 'c')\n"
        "    z.writestr('d.txt', 'dd')\n"
        "    z.writestr('a\\\\e.txt', 'eee')\n"
        "    z.writestr('../../x', 'escape')\n"
        "    info = zipfile.ZipInfo('link')\n"
        "    info.external_attr = (0o120777 << 16)\n"
        "    z.writestr(info, '/etc/passwd')\n";
    write_bytes(dir / "make.py", script);
    // A fatal assertion cannot be used in a function that returns a value, so a failed build is
    // recorded and the path still returned.
    EXPECT_EQ(
        std::system(("/usr/bin/python3 '" + (dir / "make.py").string() + "' '" + zip.string() + "'")
                        .c_str()),
        0);
    return zip;
}

TEST(ZipArchives, FoldersComeFromMemberNamesAndBackslashesAreSeparators) {
    TempDir dir;
    const fs::path zip = make_zip(dir);
    auto root = archive_entries(zip, "");
    sort_items(root, SortField::Name, false);
    EXPECT_EQ(names(root), (Names{"..", "a", "d.txt", "link"}));
    // Slashes around the folder name are ignored. The e.txt row comes from the member stored with
    // a backslash.
    auto a = archive_entries(zip, "/a/");
    sort_items(a, SortField::Name, false);
    EXPECT_EQ(names(a), (Names{"b", "e.txt"}));
    // Folder rows carry a trailing slash in zip_name.
    EXPECT_EQ(a[0].zip_name, "a/b/");
    // Counts everything below the folder: 1 byte in b/c.txt plus 3 in e.txt.
    EXPECT_EQ(archive_folder_size(zip, "a/"), 4u);

    write_bytes(dir / "fake.zip", "not a zip");
    // Caught by hand because both the not_zip flag and the message are checked, and reaching
    // ADD_FAILURE means nothing was thrown.
    try {
        archive_entries(dir / "fake.zip", "");
        ADD_FAILURE();
    } catch (const ArchiveError& e) {
        EXPECT_TRUE(e.not_zip);
        EXPECT_STREQ(e.what(), "This zip file could not be opened.");
    }
}

TEST(ZipArchives, ExtractedMembersLandInsideTheirNewFolderAsBytes) {
    TempDir dir;
    const fs::path zip = make_zip(dir);
    auto root = archive_entries(zip, "");
    sort_items(root, SortField::Name, false);
    // Deep enough that every folder a climbing name could reach belongs to the test.
    const fs::path clipboard = dir / "deep" / "ZipClipboard";
    // The folder named ".." and the link member, opened as files would be.
    auto escape = archive_entries(zip, "..");
    ASSERT_FALSE(escape.empty());
    // After sorting, root holds "..", "a", "d.txt" and "link", so this passes the folder first and
    // the link second. The results come back with the file before the folder.
    const auto out = extract_zip_items_to_temp(zip, {root[1], root[3]}, clipboard);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].filename(), "link");
    // The link member becomes a regular file holding its target as text, so opening it does not
    // lead to that target.
    EXPECT_FALSE(fs::is_symlink(out[0]));
    EXPECT_EQ(read_bytes(out[0]), "/etc/passwd");
    EXPECT_EQ(read_bytes(out[1] / "b" / "c.txt"), "c");
    EXPECT_EQ(read_bytes(out[1] / "e.txt"), "eee");
    // Each result sits directly in a new folder, which itself sits directly in the clipboard
    // folder.
    for (const auto& p : out) EXPECT_EQ(p.parent_path().parent_path(), clipboard);

    // A folder row whose name climbs out is written below the new folder, or not at all.
    const auto climbed = extract_zip_items_to_temp(zip, {root[0]}, clipboard);
    // From the new folder, ../../x would resolve to deep/x. The checks below look there and one
    // level higher.
    EXPECT_TRUE(climbed.empty());
    EXPECT_FALSE(fs::exists(dir / "deep" / "x"));
    EXPECT_FALSE(fs::exists(dir / "x"));
}

}  // namespace
