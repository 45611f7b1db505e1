// The data file's bytes against Python's json.dumps, loading that never fails, the
// backup rules on a hand-set clock, restoring, the quick note and the options, and
// the damaged file kept before anything is written over it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <sys/resource.h>

#include "base/files.h"
#include "base/tests/test_support.h"
#include "notes/notes_data.h"
#include "notes/tests/notes_test_support.h"

using namespace quilmo;
using namespace quilmo::notes;
using namespace std::chrono_literals;
using notes::testing::read_bytes;
using notes::testing::write_bytes;

namespace {

// Lets Python parse the text and write it again with an indent of 2. Its default escapes
// everything outside ASCII, and that result is the reference for our writer. The input is decoded
// as UTF-8 explicitly, so the locale has no say.
std::string python_dump(const std::string& json_text) {
    const auto result = platform::run_and_capture(
        {"/usr/bin/python3", "-c",
         "import json,sys; v=json.loads(sys.stdin.buffer.read().decode('utf-8')); "
         "sys.stdout.write(json.dumps(v, indent=2))"},
        std::chrono::seconds(20), {}, json_text);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    return result.stdout_text;
}

// 2026-03-05 14:07:00 local time, moved on by the test.
std::chrono::system_clock::time_point local_time(int hour, int minute, int second = 0) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 mean March 2026.
    tm.tm_year = 126;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 leaves it to mktime whether summer time applies. A fixed 0 could move the hour in some
    // zones.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace

class NotesStoreTest : public ::testing::Test {
  protected:
    NotesStore store() {
        // The clock reads the fixture's `now` at each call, so a test can move time for a store it
        // already holds. Such a store must not outlive the fixture.
        return NotesStore(dir.path() / "Notes", [this] { return now; });
    }
    std::string file_text() { return read_bytes(dir.path() / "Notes" / DATA_FILE_NAME); }
    notes::testing::TempFolder dir;
    std::chrono::system_clock::time_point now = local_time(14, 7);
};

TEST(NotesFile, TheWriterMatchesPythonByteForByte) {
    Json data = default_notes_data();
    // The titles and texts bring in what a JSON writer can get wrong: accents, a character beyond
    // 16 bits, line feeds, tabs, quotes and a backslash.
    Json work = make_category("Work \u00e9t\u00e9");
    Json plan = make_note("Plan \u2014 \U0001F600", "line one\nline two\ttab \"quoted\" \\");
    plan["fields"].push_back({{"name", "Subject"}, {"text", "Z\u00fcrich"}});
    plan["links"].push_back({{"title", "Site"}, {"url", "https://example.org/?a=1&b=2"}});
    plan["note_links"].push_back("abc");
    // Taken before the note is copied into its category, and used for every later mention so that
    // the ids agree.
    const std::string plan_id = plan["id"];
    work["children"].push_back(plan);
    work["children"].push_back(make_category("Empty"));
    data["items"].push_back(work);
    data["items"].push_back(make_note_ref(plan_id));
    data["expanded_categories"].push_back(work["id"]);
    data["last_selected_id"] = plan_id;
    data["cursor_positions"][plan_id] = 12;
    data["recent_note_ids"] = Json::array({plan_id});
    data["notes_mode"] = "advanced";
    data["confirm_deletion"] = false;
    data["recording_format"] = "MP3 128K";
    data["export_folder"] = "C:\\Exports";
    data["last_import_folder"] = "";
    data["field_templates"] =
        Json::array({{{"id", new_id()}, {"name", "Letter"}, {"fields", Json::array()}}});
    // A negative fraction, so that the spelling of numbers is compared as well.
    data["cursor_positions"]["x"] = -1.5;

    const std::string written = serialise_notes_data(data);
    // Python gets the compact dump of the same data, so indentation, escapes and key order are its
    // own work and not copied from ours.
    EXPECT_EQ(written, python_dump(data.dump()));
    for (unsigned char c : written) ASSERT_LT(c, 0x80);
    // U+1F600 lies beyond 16 bits and takes two escapes: 0xF600 is left after subtracting 0x10000,
    // its upper ten bits 0x3D give d83d and its lower ten bits 0x200 give de00.
    EXPECT_NE(written.find("\\ud83d\\ude00"), std::string::npos);  // lower-case surrogates
    // json.dumps ends without a line feed, and so must the file.
    EXPECT_NE(written.back(), '\n');
}

TEST(NotesFile, BuildersKeepTheirKeyOrderAndIdsAreVersionFourUuids) {
    // Lists the keys in the order they are stored. A type that sorts its keys would start with
    // "children" and fail here.
    auto keys = [](const Json& node) {
        std::string out;
        for (auto it = node.begin(); it != node.end(); ++it) out += it.key() + " ";
        return out;
    };
    EXPECT_EQ(keys(make_category("A")), "id type title children ");
    EXPECT_EQ(keys(make_note("A")), "id type title text attachments links note_links fields ");
    EXPECT_EQ(keys(make_note_ref("x")), "id type note_id ");
    EXPECT_EQ(keys(default_notes_data()),
              "items expanded_categories last_selected_id cursor_positions ");
    const std::string id = new_id();
    EXPECT_TRUE(is_uuid_text(id));
    // Position 14 opens the third group, after 8 digits, a hyphen, 4 digits and a hyphen. This is
    // where a UUID carries its version.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(id, new_id());
    EXPECT_FALSE(is_uuid_text("../x"));
}

TEST_F(NotesStoreTest, ALoadNeverFailsAndLeavesABrokenFileAlone) {
    NotesStore::Loaded missing = store().read();
    EXPECT_EQ(missing.state, NotesStore::FileState::Missing);
    EXPECT_EQ(missing.data, default_notes_data());
    // Reading a folder that does not exist yet also creates it, with the place for attachments.
    EXPECT_TRUE(fs::is_directory(dir.path() / "Notes" / "Attachments"));

    // One case each for broken syntax, valid JSON that is not an object, a byte order mark before
    // a valid object, and a byte that is not UTF-8.
    for (const std::string bytes : {"{not json", "[1, 2]", "\xEF\xBB\xBF{}", "{\"a\": \"\xFF\"}"}) {
        write_bytes(dir.path() / "Notes" / DATA_FILE_NAME, bytes);
        NotesStore::Loaded loaded = store().read();
        EXPECT_EQ(loaded.state, NotesStore::FileState::Unreadable) << bytes;
        EXPECT_EQ(loaded.data, default_notes_data());
        // Reading reports the damage and supplies defaults, but the bytes on disk stay as they
        // were for a later rescue.
        EXPECT_EQ(file_text(), bytes);
    }
}

TEST_F(NotesStoreTest, BackupsFollowTheMinuteTheTextAndTheLimit) {
    NotesStore s = store();
    Json data = default_notes_data();
    ASSERT_TRUE(s.save(data));  // the first save: no backup yet, so one is forced
    ASSERT_EQ(s.backup_files().size(), 1u);

    ASSERT_TRUE(s.save(data));  // unchanged: none
    data["items"].push_back(make_note("a"));
    ASSERT_TRUE(s.save(data));  // changed in the same minute: none
    EXPECT_EQ(s.backup_files().size(), 1u);

    // Now the minute and the text both differ from the newest backup. Either one alone is not
    // enough, as the saves before and after this one show.
    now = local_time(14, 8);
    data["items"].push_back(make_note("b"));
    ASSERT_TRUE(s.save(data));  // the next minute
    ASSERT_EQ(s.backup_files().size(), 2u);
    // The newest backup comes first, and it holds the text just saved, not the one before it.
    EXPECT_EQ(read_bytes(s.backup_files().front()), file_text());

    now = local_time(14, 9);
    Json equal = data;
    ASSERT_TRUE(s.save(equal));  // same text as the newest backup, another minute: none
    EXPECT_EQ(s.backup_files().size(), 2u);

    // The name orders backups: with and without microseconds, newest first.
    write_bytes(s.backups_dir() / "quilmo_notes_data.backup-20260305-140000.json", "{}");
    // Its time of 14:00:00 is older than the 14:07 and 14:08 backups, so it must come last even
    // though it was written last. The order comes from the name and not from the file's date.
    EXPECT_EQ(s.backup_files().back().filename(), "quilmo_notes_data.backup-20260305-140000.json");
    EXPECT_EQ(friendly_backup_datetime(s.backup_files().back()), "March 5 2026 2:00:00 PM");

    // Fifty at most: the oldest by name goes.
    for (int i = 0; i < 60; ++i) {
        // One minute further and one note more each time, so each of the 60 saves makes a backup.
        now = local_time(15, 0) + std::chrono::minutes(i);
        data["items"].push_back(make_note("n" + std::to_string(i)));
        ASSERT_TRUE(s.save(data));
    }
    const auto kept = s.backup_files();
    ASSERT_EQ(kept.size(), MAX_BACKUPS);
    EXPECT_EQ(read_bytes(kept.front()), file_text());
    // The 60 backups run from 15:00 to 15:59. The newest 50 start at 15:10, so all the earlier
    // ones, including those from two o'clock, are gone.
    EXPECT_NE(kept.back().filename().string().find("-1510"), std::string::npos) << kept.back();
}

TEST_F(NotesStoreTest, ABlankDataFileIsNeverBackedUpAndAForcedBackupAlwaysIs) {
    NotesStore s = store();
    fs::create_directories(s.data_dir());
    write_bytes(s.data_file(), "  \n\t ");
    // Even force does not copy a file that holds nothing but white space, which would use up a
    // place among the backups.
    EXPECT_FALSE(s.create_note_backup_if_needed(true));
    s.ensure_initial_note_backup();
    EXPECT_TRUE(s.backup_files().empty());

    write_bytes(s.data_file(), "{}");
    ASSERT_TRUE(s.create_note_backup_if_needed(true));
    // The clock has not moved, so the second copy must also get a name of its own instead of
    // replacing the first.
    ASSERT_TRUE(s.create_note_backup_if_needed(true));  // equal and same minute: forced anyway
    EXPECT_EQ(s.backup_files().size(), 2u);
    s.ensure_initial_note_backup();  // one exists already
    EXPECT_EQ(s.backup_files().size(), 2u);
}

TEST_F(NotesStoreTest, RestoringBacksUpFirstAndABrokenBackupChangesNothing) {
    NotesStore s = store();
    ASSERT_TRUE(s.save(default_notes_data()));
    const std::string before = file_text();
    write_bytes(dir.path() / "bad.json", "{broken");
    // Caught by hand because the error must also carry a text to show.
    try {
        s.restore_note_backup(dir.path() / "bad.json");
        FAIL() << "restored a broken backup";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
    EXPECT_THROW(s.restore_note_backup(dir.path() / "missing.json"), std::runtime_error);
    EXPECT_EQ(file_text(), before);
    // The one backup is from the save above. A restore that fails while reading its source adds
    // none.
    EXPECT_EQ(s.backup_files().size(), 1u);

    write_bytes(dir.path() / "good.json", "{\"items\": []}");
    s.restore_note_backup(dir.path() / "good.json");
    // The bytes arrive as they were in the chosen file and are not written anew in the program's
    // layout.
    EXPECT_EQ(file_text(), "{\"items\": []}");
    // The newest backup already has this text and this minute, so an ordinary save would have
    // skipped it. The restore makes one regardless.
    ASSERT_EQ(s.backup_files().size(), 2u);
    EXPECT_EQ(read_bytes(s.backup_files().front()), before);
}

// Every name in the data folder and the folders below it.
std::vector<std::string> names_below(const fs::path& folder) {
    // Sorted, because a directory iterator promises no order.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(NotesStoreTest, AKilledBackupOrRestoreLeavesWholeFilesAndOnlyWhatTheNextStartSweeps) {
    NotesStore s = store();
    fs::create_directories(s.backups_dir());
    const std::string small = "{\"items\": []}";
    // 64 << 10 is 65,536 characters, far over the 4096 bytes at which the writer is killed, while
    // the small text stays below.
    const std::string large = "{\"items\": [], \"pad\": \"" + std::string(64 << 10, 'x') + "\"}";
    write_bytes(s.data_file(), large);
    // The kill comes in the middle of the copy. The unfinished file must not carry a backup's
    // name, or it would be listed and offered for restoring.
    ASSERT_TRUE(
        base::testing::killed_writing_past(4096, [&] { s.create_note_backup_if_needed(true); }));
    EXPECT_TRUE(s.backup_files().empty());

    // With a small data file the backup made before the restore fits under the limit. The kill
    // then falls on writing the large one, after that backup is complete.
    write_bytes(s.data_file(), small);
    write_bytes(dir.path() / "large.json", large);
    ASSERT_TRUE(base::testing::killed_writing_past(
        4096, [&] { s.restore_note_backup(dir.path() / "large.json"); }));
    EXPECT_EQ(file_text(), small);
    ASSERT_EQ(s.backup_files().size(), 1u);
    EXPECT_EQ(read_bytes(s.backup_files().front()), small);

    // The two copies the kills cut short, under names the start's sweep knows.
    EXPECT_EQ(base::sweep_write_leftovers(s.data_dir()), 2u);
    // What remains is one backup, named after the clock's 14:07:00 with zero microseconds, and the
    // data file with its lock. Neither interrupted copy is left.
    EXPECT_EQ(
        names_below(s.data_dir()),
        (std::vector<std::string>{"Attachments", "Backups",
                                  "Backups/quilmo_notes_data.backup-20260305-140700-000000.json",
                                  "quilmo_notes_data.json", "quilmo_notes_data.lock"}));
}

TEST_F(NotesStoreTest, AQuickNoteGoesToQuickNotesOrTheTopLevelByMode) {
    NotesStore s = store();
    const NotesStore::QuickNote first = s.save_quick_note("one\ntwo");
    EXPECT_EQ(first.title, "March 5 2026 at 2:07 PM");
    EXPECT_FALSE(first.simple_mode);
    Json data = s.load();
    ASSERT_EQ(data["items"].size(), 1u);
    // This and the note below are references into data, so they must not be used after data is
    // loaded again.
    const Json& category = data["items"][0];
    EXPECT_EQ(category["title"], "QuickNotes");
    const Json& note = category["children"][0];
    EXPECT_EQ(note["text"], "one\ntwo");
    EXPECT_EQ(data["last_selected_id"], note["id"]);
    EXPECT_EQ(data["expanded_categories"], Json::array({category["id"]}));
    // The text has 7 characters, counting the line feed as one, so 8 is one past its end.
    EXPECT_EQ(data["cursor_positions"][note["id"].get<std::string>()], 8);  // past the end

    // An existing category in another letter case is reused; other keys survive.
    Json other = default_notes_data();
    other["items"].push_back(make_note("Top"));
    Json lower = make_category("quicknotes");
    other["items"].push_back(lower);
    // Given out of order on purpose: the quick note adds its category's id and writes the list
    // sorted.
    other["expanded_categories"] = Json::array({"zz", "aa"});
    other["my_own_key"] = {1, 2};
    ASSERT_TRUE(s.save(other));
    // Five past midnight must be spoken as 12:05 AM, not 0:05.
    now = local_time(0, 5);
    EXPECT_EQ(s.save_quick_note("x").title, "March 5 2026 at 12:05 AM");
    data = s.load();
    ASSERT_EQ(data["items"].size(), 2u);
    EXPECT_EQ(data["items"][1]["children"].size(), 1u);
    std::vector<std::string> sorted = {"aa", "zz", lower["id"].get<std::string>()};
    // The category's id is random, so its place between the other two is not known beforehand and
    // the expected list is sorted the same way.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(data["expanded_categories"], Json(sorted));
    EXPECT_EQ(data["my_own_key"], Json::array({1, 2}));

    // Simple mode: the top level, even with a QuickNotes category there.
    data["notes_mode"] = "simple";
    ASSERT_TRUE(s.save(data));
    const NotesStore::QuickNote simple = s.save_quick_note("y");
    EXPECT_TRUE(simple.simple_mode);
    data = s.load();
    // The note is added at the end, after "Top" and the category, so its index is 2.
    ASSERT_EQ(data["items"].size(), 3u);
    EXPECT_EQ(data["items"][2]["text"], "y");
}

TEST_F(NotesStoreTest, OptionsKeepAValidFormatAndNormaliseTheRest) {
    NotesStore s = store();
    // A valid format that is given wins, then a valid stored one after trimming, and WAV if
    // neither is usable. So "nonsense" leaves "MP3 192K" alone but turns "bogus" into "WAV".
    struct Case {
        Json stored;
        std::optional<std::string> given;
        std::string expected;
    } cases[] = {
        {"MP3 192K", "nonsense", "MP3 192K"},
        {"bogus", "nonsense", "WAV"},
        {" MP3 128K ", std::nullopt, "MP3 128K"},
        {nullptr, "MP3 192K", "MP3 192K"},
    };
    for (const Case& c : cases) {
        Json data = default_notes_data();
        data["recording_format"] = c.stored;
        data["export_folder"] = "  \"C:\\Out\"  ";
        ASSERT_TRUE(s.save(data));
        // No export folder is given here, yet the stored one is still rid of its outer blanks and
        // quotes.
        ASSERT_TRUE(s.save_notes_options("simple", false, c.given));
        const Json saved = s.load();
        EXPECT_EQ(saved["recording_format"], c.expected) << c.stored.dump();
        EXPECT_EQ(saved["notes_mode"], "simple");
        EXPECT_EQ(saved["confirm_deletion"], false);
        EXPECT_EQ(saved["export_folder"], "C:\\Out");
    }
    ASSERT_TRUE(s.save_notes_options("advanced", true, std::nullopt, " \"D:\\New\" "));
    EXPECT_EQ(s.load()["export_folder"], "D:\\New");
    EXPECT_EQ(current_notes_mode(s.load()), "advanced");
    // A mode the program does not know counts as advanced.
    EXPECT_EQ(current_notes_mode(Json{{"notes_mode", "other"}}), "advanced");
}

TEST_F(NotesStoreTest, ADamagedFileIsKeptBeforeAQuickNoteIsWrittenOverIt) {
    NotesStore s = store();
    fs::create_directories(s.data_dir());
    write_bytes(s.data_file(), "{\"items\": [tor");
    ASSERT_TRUE(s.save_quick_note("kept").result);
    // The copy must hold the damaged bytes exactly, since the data file now contains only the new
    // note.
    EXPECT_EQ(read_bytes(s.invalid_copy()), "{\"items\": [tor");
    EXPECT_EQ(s.load()["items"][0]["children"][0]["text"], "kept");

    // Without the copy nothing is written: one that cannot be written (the file-size
    // limit, which binds root too; a taken name only moves the copy to the next one).
    const std::string damaged = "[broken again" + std::string(8000, ' ');
    // More than 8000 bytes, so copying it breaks the 4096-byte limit set below.
    write_bytes(s.data_file(), damaged);
    // Removes the copy from the first half, so that the empty list at the end speaks for this
    // attempt.
    fs::remove(s.invalid_copy());
    // Starts as a success, so the refusal checked below can only come from the call.
    shell::SaveResult refused = shell::SaveResult::success();
    base::testing::with_file_size_limit(4096,
                                        [&] { refused = s.save_notes_options("simple", true); });
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.reason().find(INVALID_COPY_NAME), std::string::npos);
    // Losing the new options is accepted here, losing the old bytes is not.
    EXPECT_EQ(file_text(), damaged);
    EXPECT_TRUE(s.kept_copies().empty());
}

TEST_F(NotesStoreTest, TwoHundredThousandNotesAreReadBackAndAFileOverTheBoundIsNeverWritten) {
    NotesStore s = store();
    Json data = default_notes_data();
    Json journal = make_category("Journal");
    for (int i = 0; i < 200000; ++i)
        journal["children"].push_back(
            make_note("Day " + std::to_string(i),
                      "What happened on day " + std::to_string(i) + ", in a line or two of text."));
    data["items"].push_back(std::move(journal));
    ASSERT_TRUE(s.save(data));
    // Makes sure the file really is larger than the general bound for data files. Below it, the
    // checks that follow would not show that each reader uses the larger bound.
    ASSERT_GT(fs::file_size(s.data_file()), base::DATA_FILE_MAX_BYTES);

    // Every reader of the file takes what the writer wrote: the window's, the quick
    // note's and the options', and a restore of its backup.
    const NotesStore::Loaded loaded = s.read();
    ASSERT_EQ(loaded.state, NotesStore::FileState::Read) << loaded.error;
    EXPECT_EQ(loaded.data["items"][0]["children"].size(), 200000u);
    const shell::DataFileRead read = s.read_for_writing();
    ASSERT_TRUE(read.read()) << read.reason;
    ASSERT_TRUE(s.save_quick_note("one more").result);
    EXPECT_TRUE(s.kept_copies().empty());
    ASSERT_FALSE(s.backup_files().empty());
    // The last entry is the oldest backup, the one made by the first save, so it is large too.
    EXPECT_NO_THROW(s.restore_note_backup(s.backup_files().back()));

    // Past the bound the save is refused before anything is written, saying what to do.
    const std::string before = file_text();
    // This one text is as long as the whole file may be, so with everything around it the result
    // is certainly over the bound.
    data["items"][0]["children"][0]["text"] = std::string(NOTES_FILE_MAX_BYTES, 'p');
    const shell::SaveResult refused = s.save(data);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find(NOTES_FILE_ADVICE), std::string::npos) << refused.reason();
    EXPECT_EQ(file_text(), before);
}

TEST_F(NotesStoreTest, TwoDamagedFilesInARowAreEachKeptUnderANameOfTheirOwn) {
    NotesStore s = store();
    fs::create_directories(s.data_dir());
    write_bytes(s.data_file(), "{\"items\": [first");
    ASSERT_TRUE(s.save_quick_note("one").result);
    write_bytes(s.data_file(), "{\"items\": [second");
    // Keeps the whole result, because `damaged` tells the caller that a file was set aside even
    // though the save succeeded.
    const NotesStore::QuickNote again = s.save_quick_note("two");
    ASSERT_TRUE(again.result);
    EXPECT_FALSE(again.damaged.empty());
    const fs::path second = s.data_dir() / "quilmo_notes_data.invalid-2.json";
    // The first copy keeps its name and bytes. Reusing that name would destroy the only trace of
    // the first file.
    EXPECT_EQ(read_bytes(s.invalid_copy()), "{\"items\": [first");
    EXPECT_EQ(read_bytes(second), "{\"items\": [second");
    // The later copy is listed first, as with the backups.
    EXPECT_EQ(s.kept_copies(), (std::vector<fs::path>{second, s.invalid_copy()}));
    // The restore offers them after the backups.
    const std::vector<fs::path> offered = s.restorable_files();
    ASSERT_GE(offered.size(), 2u);
    // Only the end of the list is compared, since the number of backups before it is not the point
    // here.
    EXPECT_EQ(std::vector<fs::path>(offered.end() - 2, offered.end()), s.kept_copies());
}

TEST_F(NotesStoreTest, ItemsThatAreNotAListAreKeptBeforeAnyWriterReplacesThem) {
    // This parses as a JSON object, so a check of the syntax alone would let a writer replace the
    // items without keeping them.
    const std::string wrong = R"({"items": {"title": "my only note"}, "notes_mode": "simple"})";
    // Each writer reports through the same DataFileRead whether it set a file aside, so one loop
    // can check them all.
    struct Case {
        const char* writer;
        std::function<shell::SaveResult(const NotesStore&, shell::DataFileRead&)> write;
    };
    const std::vector<Case> cases = {
        {"quick note",
         [](const NotesStore& s, shell::DataFileRead& found) {
             NotesStore::QuickNote saved = s.save_quick_note("new");
             // The quick note has no such parameter, so its `damaged` text is translated: empty
             // means read normally, anything else means set aside.
             found.state = saved.damaged.empty() ? shell::DataFileRead::State::Read
                                                 : shell::DataFileRead::State::SetAside;
             return saved.result;
         }},
        {"options",
         [](const NotesStore& s, shell::DataFileRead& found) {
             return s.save_notes_options("advanced", true, std::nullopt, std::nullopt, &found);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        // A fresh folder for each writer, so a copy kept by the one before cannot pass for this
        // one's.
        notes::testing::TempFolder folder;
        const NotesStore s(folder.path() / "Notes");
        write_bytes(s.data_file(), wrong);
        shell::DataFileRead found;
        ASSERT_TRUE(c.write(s, found));
        EXPECT_TRUE(found.set_aside());
        EXPECT_EQ(read_bytes(s.invalid_copy()), wrong);
        // After the write, items is a list again, the form the rest of the program works with.
        EXPECT_TRUE(s.load()["items"].is_array());
    }
}
