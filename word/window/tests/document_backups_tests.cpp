// Backups, their labels, the recent files and the cursor memory, on real files.
#include <chrono>
#include <ctime>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_support.h"
#include "word/engine/text_utilities.h"
#include "word/window/document_backups.h"

namespace {

using namespace quilmo::word;
using nlohmann::ordered_json;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Gives the moment for a local wall-clock time, since the stamps and labels expected here are in
// local time and must hold in whatever zone the tests run.
Clock::time_point local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime find out whether summer time applies on that date; 0 would
    // shift summer dates by an hour in zones that have it.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

// File times use their own clock, which may have another epoch, so the system time has to be
// converted first.
void set_file_time(const fs::path& file, Clock::time_point when) {
    fs::last_write_time(file, std::chrono::file_clock::from_sys(when));
}

TEST(DocumentBackups, KeepTheNewestFiftyAndListThemNewestFirst) {
    TempDir data;
    const fs::path document = data / "letter.txt";
    const Clock::time_point start = local_time(2025, 5, 1, 9, 0, 0);
    fs::path first;
    // Fifty backups a minute apart fill the folder exactly. Each file's time is set to match the
    // stamp in its name, as all of them are really written within moments and their own times
    // would say nothing of the intended order.
    for (int i = 0; i < 50; ++i) {
        const auto when = start + std::chrono::minutes(i);
        const fs::path made =
            write_document_backup(data.path, document, "text " + std::to_string(i), when);
        set_file_time(made, when);
        if (i == 0) first = made;
    }
    EXPECT_EQ(first.parent_path(), data.path / "Backups" / document_key(document));
    // Compares the beginning only; the rest of the name follows the stamp's seconds.
    EXPECT_EQ(first.filename().string().rfind("letter.20250501-090000-", 0), 0u) << first;
    // Fifty files are still within the limit, so the first one must not be gone yet.
    EXPECT_TRUE(fs::exists(first));

    const auto when = start + std::chrono::hours(2);
    const fs::path newest = write_document_backup(data.path, document, "caf\xC3\xA9\r\nend", when);
    set_file_time(newest, when);
    // Line ends are stored as a single line feed, and the UTF-8 bytes are kept.
    EXPECT_EQ(read_all(newest), "caf\xC3\xA9\nend");
    const auto listed = document_backup_choices(data.path, document);
    ASSERT_EQ(listed.size(), 50u);
    EXPECT_EQ(listed.front().second, newest);
    // 9:00 plus two hours. The last entry is the one from 9:01, because the 9:00 backup was
    // dropped to make room.
    EXPECT_EQ(listed.front().first, "May 1 2025 11:00:00 AM");
    EXPECT_EQ(listed.back().first, "May 1 2025 9:01:00 AM");
    // The 51st write took the oldest away, not just the list.
    EXPECT_FALSE(fs::exists(first));

    // Only .txt files are backups.
    write_all(newest.parent_path() / "notes.json", "{}");
    EXPECT_EQ(document_backup_choices(data.path, document).size(), 50u);
    // A document that has no backup folder gives an empty list and not an error.
    EXPECT_TRUE(document_backup_choices(data.path, data / "other.txt").empty());
}

TEST(DocumentBackups, UnsavedDocumentsShareTheUntitledFolder) {
    TempDir data;
    const fs::path a = write_document_backup(data.path, std::nullopt, "a", Clock::now());
    const fs::path b = write_document_backup(data.path, std::nullopt, "b", Clock::now());
    // The two are written moments apart into the same folder, so neither may overwrite the other.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), data.path / "Backups" / "untitled");
    EXPECT_EQ(a.filename().string().rfind("Untitled.", 0), 0u);
}

// A plain file has the folder's name, so the directory cannot be created. A
// std::filesystem::filesystem_error would satisfy this too, as it derives from std::runtime_error.
TEST(DocumentBackups, AFolderThatCannotBeMadeThrows) {
    TempDir data;
    write_all(data / "Backups", "a file where the folder belongs");
    EXPECT_THROW(write_document_backup(data.path, data / "x.txt", "text", Clock::now()),
                 std::runtime_error);
}

// The cases take in the turns of the 12-hour clock: midnight and noon both read 12, and 14 becomes
// 2. Minutes and seconds keep their leading zeros.
TEST(DocumentBackups, LabelsDropLeadingZerosOfDayAndHour) {
    const std::vector<std::pair<Clock::time_point, std::string>> cases = {
        {local_time(2025, 5, 1, 9, 5, 7), "May 1 2025 9:05:07 AM"},
        {local_time(2026, 3, 1, 14, 5, 9), "March 1 2026 2:05:09 PM"},
        {local_time(2024, 12, 31, 0, 0, 0), "December 31 2024 12:00:00 AM"},
        {local_time(2024, 1, 10, 12, 30, 1), "January 10 2024 12:30:01 PM"},
    };
    for (const auto& [when, label] : cases) EXPECT_EQ(backup_label(when), label);
    // The fraction is filled to six digits, so 42 microseconds become 000042 and the stamps sort
    // as text in order of time.
    EXPECT_EQ(backup_stamp(local_time(2025, 5, 1, 9, 5, 7) + std::chrono::microseconds(42)),
              "20250501-090507-000042");
}

TEST(RecentFiles, PathsCompareExactlyAndTheListKeepsItsLimit) {
    // The list holds two paths differing only in case and an entry that is no string. Putting
    // /d/b.txt moves it to the front without a double, keeps /d/B.txt as another file and drops
    // the number.
    ordered_json settings = {{"recent_file_count", 3},
                             {"recent_files", {"/d/a.txt", "/d/B.txt", "/d/b.txt", 7}}};
    put_recent_file(settings, "/d/b.txt");
    EXPECT_EQ(settings["recent_files"], ordered_json({"/d/b.txt", "/d/a.txt", "/d/B.txt"}));
    // Six new names against a stored count of 3: five stay, the newest first, and /d/1 falls out
    // along with all the older ones.
    for (const char* name : {"/d/1", "/d/2", "/d/3", "/d/4", "/d/5", "/d/6"})
        put_recent_file(settings, name);
    // A count below 5 still keeps 5.
    EXPECT_EQ(settings["recent_files"], ordered_json({"/d/6", "/d/5", "/d/4", "/d/3", "/d/2"}));
}

// The early restores work without the restore_last_position setting, so a missing setting counts
// as on.
TEST(CursorMemory, StoredUnderTheKeyAndClampedOnRestore) {
    ordered_json settings = ordered_json::object();
    const fs::path doc = "/tmp/some/report.docx";
    store_cursor_position(settings, doc, 120);
    EXPECT_EQ(settings["cursor_positions"][document_key(doc)], 120);
    EXPECT_EQ(settings["position_formats"][document_key(doc)], "text");
    EXPECT_EQ(stored_cursor_position(settings, doc, 500), 120);
    // The text has become shorter than the stored position, so its length is given instead.
    EXPECT_EQ(stored_cursor_position(settings, doc, 40), 40);
    // The key depends on case, so Report.docx is another file and starts at 0.
    EXPECT_EQ(stored_cursor_position(settings, "/tmp/some/Report.docx", 500), 0);
    // Switched off, the answer is 0 although the position is still stored.
    settings["restore_last_position"] = false;
    EXPECT_EQ(stored_cursor_position(settings, doc, 500), 0);
}

}  // namespace

namespace {

using namespace quilmo::word;
using nlohmann::ordered_json;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;
namespace fs = std::filesystem;

TEST(MovedDocuments, InformationFollowsTheFileAndBackupsMerge) {
    TempDir data;
    const fs::path old_path = "/old/Report.txt", new_path = "/new/Report.txt";
    const std::string old_key = document_key(old_path), new_key = document_key(new_path);
    // Sets up a clash in several places: the new key already has a bookmark list, though an empty
    // one, and both paths are among the recent files.
    ordered_json settings = {
        {"bookmarks", {{old_key, {{{"name", "Intro"}}}}, {new_key, ordered_json::array()}}},
        {"cursor_positions", {{old_key, 7}}},
        {"quilmo_points", ordered_json::object()},
        {"recent_files", {"/x.txt", old_path.string(), new_path.string()}},
        {"recent_file_count", 10}};
    const fs::path old_folder = backup_folder(data.path, old_path);
    const fs::path new_folder = backup_folder(data.path, new_path);
    fs::create_directories(old_folder);
    fs::create_directories(new_folder);
    write_all(old_folder / "Report.1.txt", "old one");
    write_all(old_folder / "Report.2.txt", "old two");
    write_all(new_folder / "Report.2.txt", "new two");
    // Five hours back, so a move that gave the file a fresh time would be noticed.
    const auto old_time = fs::last_write_time(old_folder / "Report.1.txt") - std::chrono::hours(5);
    fs::last_write_time(old_folder / "Report.1.txt", old_time);

    EXPECT_TRUE(has_document_information(settings, data.path, old_path));
    ASSERT_TRUE(move_document_information(settings, data.path, old_path, new_path));
    EXPECT_EQ(settings["bookmarks"][new_key], ordered_json({{{"name", "Intro"}}}));
    EXPECT_FALSE(settings["bookmarks"].contains(old_key));
    EXPECT_EQ(settings["cursor_positions"], ordered_json({{new_key, 7}}));
    // The old path's entry becomes the new one at the front, and the new path's earlier entry
    // goes, so the file is listed once.
    EXPECT_EQ(settings["recent_files"], ordered_json({new_path.string(), "/x.txt"}));
    // The old folder goes completely, even though its Report.2.txt lost to the file of that name
    // in the new folder and was not carried over.
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_EQ(read_all(new_folder / "Report.1.txt"), "old one");
    EXPECT_EQ(fs::last_write_time(new_folder / "Report.1.txt"), old_time);
    EXPECT_EQ(read_all(new_folder / "Report.2.txt"), "new two");  // the new folder's own kept
    EXPECT_FALSE(has_document_information(settings, data.path, old_path));

    // Nothing under the old key, or the same key: nothing changes.
    const ordered_json before = settings;
    // The file name is the same as the moved one, but the key comes from the whole path, so
    // nothing is found for /elsewhere.
    EXPECT_FALSE(move_document_information(settings, data.path, "/elsewhere/Report.txt", new_path));
    EXPECT_FALSE(move_document_information(settings, data.path, new_path, new_path));
    EXPECT_EQ(settings, before);
}

// The settings are empty, so the backup folder by itself must count as information worth moving.
// The recent files list does not exist either and is created with the new path.
TEST(MovedDocuments, ABackupFolderAloneIsMovedWhole) {
    TempDir data;
    const fs::path old_path = "/a/x.txt", new_path = "/b/x.txt";
    ordered_json settings = ordered_json::object();
    fs::create_directories(backup_folder(data.path, old_path));
    write_all(backup_folder(data.path, old_path) / "x.1.txt", "text");
    ASSERT_TRUE(move_document_information(settings, data.path, old_path, new_path));
    EXPECT_EQ(read_all(backup_folder(data.path, new_path) / "x.1.txt"), "text");
    EXPECT_EQ(settings["recent_files"], ordered_json({new_path.string()}));
}

}  // namespace
