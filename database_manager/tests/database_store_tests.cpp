// The store's load repair, unusable files and parts set aside, changes taken back
// when they cannot be written, unique names, and the
// number, date and sort rules.
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "base/tests/test_support.h"
#include "database_manager/database_store.h"
#include "database_manager/field_values.h"
#include "database_manager/variant.h"
#include "shell/data_location.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::database;
using quilmo::base::testing::read_all;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;

namespace {

// The pointer file lives under the data root: never the real home's.
const auto* const database_store_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Builds a document with one database, whose id matches default_database_id. Members of `extra`
// are put on the database object, not on the document, and overwrite a member of the same name;
// the sort cases pass their "sort" object this way.
Json doc_with(Json fields, Json entries = Json::array(), Json extra = Json::object()) {
    Json db = {{"id", "db"},
               {"name", "Books"},
               {"fields", std::move(fields)},
               {"entries", std::move(entries)}};
    for (auto& [k, v] : extra.items()) db[k] = v;
    return {{"version", 1}, {"default_database_id", "db"}, {"databases", Json::array({db})}};
}

// starter_field fills in the remaining members, so a field made here counts as complete and does
// not cause a rewrite by itself. Cases that need an incomplete field spell out the object instead.
Json field(const std::string& id, const std::string& name, const std::string& type) {
    return starter_field(id, name, type);
}

struct Loaded {
    Json db;
    bool rewritten;
};

// Constructing the store is what reads, repairs and writes back the file, so the text on disk is
// compared after that. `rewritten` is false only if the file is still byte for byte what was
// written here. The document must hold at least one database that survives the load, since element
// 0 is taken.
Loaded load(const TempDir& dir, const Json& doc) {
    // Written compactly: a rewrite shows as the program's own form.
    const std::string text = doc.dump();
    write_all(dir / "databases.json", text);
    DatabaseStore store(dir.path);
    return {store.databases()[0], read_all(dir / "databases.json") != text};
}

// LC_ALL outranks LC_TIME, which outranks LANG, so both are emptied to let `lang` decide. The
// change is to the environment of the whole process and is not undone, so later tests run with the
// last value set.
void set_locale(const char* lang) {
    setenv("LC_ALL", "", 1);
    setenv("LC_TIME", "", 1);
    setenv("LANG", lang, 1);
}

}  // namespace

TEST(DatabaseStoreLoad, RepairTable) {
    struct Case {
        const char* what;
        Json doc;
        bool rewritten;
        std::function<void(const Json& db)> check;
    };
    // The value under "dup" reads as a date. It is the evidence for deciding which of two fields
    // with that id the stored values belong to.
    const Json date_entry = {{"id", "e1"}, {"values", {{"dup", "2026-01-31"}}}};
    const std::vector<Case> cases = {
        {"complete file", doc_with({field("a", "Title", "edit")}), false,
         [](const Json& db) { EXPECT_EQ(db["fields"][0]["type"], "edit"); }},
        {"long-text name", doc_with({{{"id", "n"}, {"name", "Notes"}, {"type", "edit"}}}), true,
         [](const Json& db) {
             // An edit field with a long-text name is turned into multi-line. The next case has
             // the same name and type but passes true as the last starter_field argument, and it
             // stays an edit field without a rewrite.
             EXPECT_EQ(db["fields"][0]["type"], "multiline");
             EXPECT_FALSE(db["fields"][0].contains("preserve_edit"));
             EXPECT_EQ(db["fields"][0]["show_in_results"], false);
         }},
        {"long-text name kept as edit",
         doc_with({starter_field("n", "Notes", "edit", {}, false, "", false, true)}), false,
         [](const Json& db) { EXPECT_EQ(db["fields"][0]["type"], "edit"); }},
        {"long-text name in capitals with spaces", doc_with({field("n", "  NOTES ", "edit")}), true,
         [](const Json& db) { EXPECT_EQ(db["fields"][0]["type"], "multiline"); }},
        {"bare-text field", doc_with({"Notes"}), true,
         [](const Json& db) {
             const Json& f = db["fields"][0];
             EXPECT_EQ(f["name"], "Notes");
             EXPECT_EQ(f["type"], "edit");  // the long-text rule waits for the next load
             // The id is made up during the load, so the test can check its length but not its
             // text.
             EXPECT_EQ(f["id"].get<std::string>().size(), 36u);
         }},
        {"unknown type and choices as text",
         doc_with({{{"id", "m"}, {"name", "Kind"}, {"type", "memo"}, {"choices", "a;b"}}}), true,
         [](const Json& db) {
             // A type that is not known falls back to edit. Choices given as text are not split at
             // the semicolon: "a;b" becomes an empty list, not two choices.
             EXPECT_EQ(db["fields"][0]["type"], "edit");
             EXPECT_EQ(db["fields"][0]["choices"], Json::array());
         }},
        {"duplicate id: the date field fits the values",
         doc_with({field("dup", "Text", "edit"), field("dup", "When", "date")},
                  Json::array({date_entry, date_entry})),
         true,
         [](const Json& db) {
             // Entry values are keyed by field id, so the field that keeps "dup" also keeps the
             // values. Both entries hold 2026-01-31, which suits the date field, so the text field
             // gets a new id although it comes first.
             EXPECT_NE(db["fields"][0]["id"], "dup");
             EXPECT_EQ(db["fields"][1]["id"], "dup");
         }},
        {"duplicate id without entries: the first keeps it",
         doc_with({field("dup", "When", "date"), field("dup", "Text", "edit")}), true,
         [](const Json& db) {
             // Without entries there is no value to weigh, so position decides, even though the
             // first field is the date field here.
             EXPECT_EQ(db["fields"][0]["id"], "dup");
             EXPECT_NE(db["fields"][1]["id"], "dup");
         }},
        {"duplicate id: a check box outscores text even with no value",
         doc_with({field("dup", "Text", "edit"), field("dup", "Done", "checkbox")},
                  Json::array({{{"id", "e1"}, {"values", Json::object()}}})),
         true,
         [](const Json& db) {
             // The entry holds no value for "dup", so this result comes from the field types alone
             // and not from the order, which would have favoured the text field.
             EXPECT_NE(db["fields"][0]["id"], "dup");
             EXPECT_EQ(db["fields"][1]["id"], "dup");
         }},
        {"sort on a missing field",
         doc_with({field("a", "Title", "edit")}, Json::array(),
                  {{"sort", {{"field_id", "x"}, {"descending", true}}}}),
         true, [](const Json& db) { EXPECT_EQ(db["sort"], Json::object()); }},
        {"sort with a further key",
         doc_with({field("a", "Title", "edit")}, Json::array(),
                  {{"sort", {{"field_id", "a"}, {"descending", 1}, {"extra", 2}}}}),
         true,
         [](const Json& db) {
             // The sort is reduced to its two known members: the number 1 becomes true and "extra"
             // is dropped. The inner parentheses keep the macro from splitting the braces at their
             // commas.
             EXPECT_EQ(db["sort"], (Json{{"field_id", "a"}, {"descending", true}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Loaded loaded = load(dir, c.doc);
        EXPECT_EQ(loaded.rewritten, c.rewritten);
        c.check(loaded.db);
    }
    // The bare-text field becomes multi-line on the second load.
    TempDir dir;
    // Called for what it leaves on disk; the result is dropped. The first load writes a complete
    // edit field named Notes, and the long-text rule then applies to it when the next store reads
    // the file.
    load(dir, doc_with({"Notes"}));
    EXPECT_EQ(DatabaseStore(dir.path).databases()[0]["fields"][0]["type"], "multiline");
}

// The file a load set aside, and how many there are.
std::vector<std::filesystem::path> set_aside_files(const TempDir& dir) {
    std::vector<std::filesystem::path> found;
    // rfind with position 0 can match only at the start, so this is a prefix test. Directory order
    // is unspecified, which is why callers first check that there is exactly one file before they
    // use element 0.
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        if (e.path().filename().string().rfind("databases.json.unreadable-", 0) == 0)
            found.push_back(e.path());
    return found;
}

TEST(DatabaseStoreLoad, UnusableFilesAreSetAsideWholeBeforeAnythingIsWritten) {
    // Balanced brackets 100000 levels deep, which could exhaust the stack of a parser that
    // recurses once per level. The load has to report such a file as unusable and carry on.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The first text would be a usable document without its leading UTF-8 byte order mark, so the
    // mark alone makes it unusable. The others are cut short, have the wrong type at the top or in
    // a member, or are nested too deeply, inside a member and at the top.
    const std::vector<std::string> texts = {
        "\xEF\xBB\xBF{\"databases\": []}",
        "{\"databases\": [",
        "[]",
        "{\"databases\": {}}",
        "{\"default_database_id\": 3, \"databases\": []}",
        "{\"databases\": " + deep + "}",
        deep,
    };
    for (const auto& text : texts) {
        // The nested texts run to 200000 characters or more, so the trace shows just the start.
        SCOPED_TRACE(text.substr(0, 40));
        TempDir dir;
        write_all(dir / "databases.json", text);
        DatabaseStore store(dir.path);
        EXPECT_TRUE(store.databases().empty());
        // The file was moved and not copied, and the load wrote no new one in its place. That
        // waits for a save, which the end of the loop shows can still succeed.
        EXPECT_FALSE(std::filesystem::exists(dir / "databases.json"));
        const auto kept = set_aside_files(dir);
        // Fatal, because the next lines read kept[0]. It ends the whole test, so the texts after a
        // failing one are not tried.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(read_all(kept[0]), text);
        EXPECT_EQ(store.load_report().notice(),
                  "databases.json could not be read. It was kept as " +
                      kept[0].filename().string() + ".");
        EXPECT_TRUE(store.save().ok());
    }
}

TEST(DatabaseStoreLoad, ABadDatabaseIsLeftOutAloneAndNamed) {
    struct Case {
        std::string bad;  // the second database, or an inner part of it
        std::string sentence;
        // How many databases remain: 1 when the second is dropped whole, 2 when it stays and loses
        // just some of its fields or entries.
        size_t databases;
    };
    // The sentence names the database if its name is text and otherwise gives its place counted
    // from 1, hence "Database 2" for the second in the list. In the last row the entry whose
    // values are a list and the bare 4 are dropped, which gives the plural "2 entries".
    const std::vector<Case> cases = {
        {R"({"id": "d", "name": 42})", "Database 2 was left out: its name is not text.", 1},
        {R"(7)", "Database 2 was left out: it is not a record.", 1},
        {R"({"id": "d", "name": "Films", "fields": "Title"})",
         "The database Films was left out: its fields are not a list.", 1},
        {R"({"id": "d", "name": "Films", "entries": 5})",
         "The database Films was left out: its entries are not a list.", 1},
        {R"({"id": ["d"], "name": "Films"})",
         "The database Films was left out: its id is not text.", 1},
        {R"({"id": "d", "name": "Films", "fields": [3, {"id": "t", "name": "Title"}]})",
         "1 field of the database Films was left out: it is not of a usable form.", 2},
        {R"({"id": "d", "name": "Films", "entries": [{"id": "e", "values": []}, 4,)"
         R"( {"id": "f", "values": {}}]})",
         "2 entries of the database Films were left out: they are not of a usable form.", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        TempDir dir;
        const std::string text =
            R"({"version": 1, "default_database_id": "b", "databases": [{"id": "b", "name": )"
            R"("Books", "fields": [], "entries": [{"id": "e1", "values": {}}]}, )" +
            c.bad + "]}";
        write_all(dir / "databases.json", text);
        DatabaseStore store(dir.path);
        ASSERT_EQ(store.databases().size(), c.databases);
        // The first database is sound, and its one entry must survive whatever is wrong with its
        // neighbour.
        EXPECT_EQ(store.databases()[0]["entries"].size(), 1u);
        const auto kept = set_aside_files(dir);
        ASSERT_EQ(kept.size(), 1u);
        // The copy is the complete original text even when most of it was usable, because the
        // rewritten file no longer holds the parts that were left out.
        EXPECT_EQ(read_all(kept[0]), text);
        EXPECT_EQ(store.load_report().notice(),
                  "databases.json could not be read. It was kept as " +
                      kept[0].filename().string() + ".\n" + c.sentence);
        // The usable rest is what the file holds now.
        EXPECT_EQ(DatabaseStore(dir.path).databases().size(), c.databases);
    }
}

TEST(DatabaseStoreLoad, ALinkedDataFileIsReadButNeverWrittenThrough) {
    TempDir dir;
    const auto outside = dir / "elsewhere.json";
    // The link's target holds the five starter databases, so finding five through the link shows
    // that it was followed for reading.
    write_all(outside, database_file_text(starter_database_data()));
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_symlink(outside, dir / "data" / "databases.json");
    DatabaseStore store(dir / "data");
    EXPECT_EQ(store.databases().size(), 5u);
    const std::string before = read_all(outside);
    // Any change that saves would do here. The save puts a regular file where the link was, and
    // the file the link named keeps its old text.
    ASSERT_TRUE(store.set_default_database("starter-appointments").ok());
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "data" / "databases.json"));
    EXPECT_EQ(read_all(outside), before);

    // An unusable linked file: the link is what moves aside, the file it names stays.
    write_all(outside, "{broken");
    // The save above left a regular file at this path, and create_symlink fails if the name is
    // taken.
    std::filesystem::remove(dir / "data" / "databases.json");
    std::filesystem::create_symlink(outside, dir / "data" / "databases.json");
    DatabaseStore again(dir / "data");
    EXPECT_TRUE(again.load_report().read.set_aside());
    EXPECT_TRUE(std::filesystem::is_symlink(again.load_report().read.kept_as));
    EXPECT_EQ(read_all(outside), "{broken");
}

TEST(DatabaseStoreLoad, ADamagedPointerMeansTheDefaultFolder) {
    const auto& v = quilmo::database::database_manager_variant().data_location;
    // This path lies in the private home set up at the top, which is shared by the tests of this
    // program. The file is therefore removed again at the end, so that later tests find no
    // pointer.
    const auto pointer = quilmo::shell::pointer_file_path(v);
    std::filesystem::create_directories(pointer.parent_path());
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Two texts are nested too deeply; the other two parse, but have a list where the folder text
    // belongs or a bare number as the whole document. In each case the folder must come out as the
    // default one, without an exception.
    for (const std::string& text : {deep, "{\"data_dir\": " + deep + "}",
                                    std::string("{\"data_dir\": [\"/x\"]}"), std::string("7")}) {
        write_all(pointer, text);
        EXPECT_EQ(quilmo::shell::read_location(v).folder, quilmo::shell::default_data_folder(v))
            << text.substr(0, 20);
    }
    std::filesystem::remove(pointer);
}

TEST(DatabaseStore, AFailedWriteTakesTheChangeBackAndSaysWhy) {
    TempDir dir;
    ASSERT_TRUE(ensure_data_file(dir.path).ok());
    DatabaseStore store(dir.path);
    // A snapshot of the whole document. Comparing it later also catches side changes, such as a
    // different default id, that checks on single databases would miss.
    const Json before = store.document();
    // A folder in the file's place: nothing can be written there, even as root.
    std::filesystem::remove(dir / "databases.json");
    // The inner folder makes the obstacle non-empty, and std::filesystem::remove deletes a folder
    // only if it is empty.
    std::filesystem::create_directories(dir / "databases.json" / "in-the-way");
    const Json values = {{"starter-reading-title", "Dune"}};

    const Added added = store.add_entry("starter-reading-list", values);
    EXPECT_FALSE(added.saved.ok());
    // An entry whose save failed no longer exists, so no id is handed out for it.
    EXPECT_EQ(added.id, "");
    EXPECT_FALSE(added.saved.reason().empty());
    EXPECT_FALSE(store.add_database("Films", {field("t", "Title", "edit")}).saved.ok());
    EXPECT_FALSE(store.delete_database("starter-contacts").ok());
    EXPECT_FALSE(store.set_default_database("starter-appointments").ok());
    EXPECT_FALSE(store.update_fields("starter-reading-list", {field("t", "Title", "edit")}).ok());
    EXPECT_FALSE(store.set_sort("starter-reading-list", "starter-reading-title", true).ok());
    quilmo::shell::SaveResult samples;
    // The failed deletion above was taken back, so no sample is missing and there is nothing to
    // add.
    EXPECT_TRUE(store.add_missing_sample_databases(samples).empty());
    EXPECT_EQ(store.document(), before);

    // Moving, updating and deleting entries needs entries that exist. The obstacle is cleared so
    // that two can be saved, a new snapshot is taken, and the obstacle is put back.
    std::filesystem::remove_all(dir / "databases.json");
    const std::string a = store.add_entry("starter-reading-list", values).id;
    const std::string b = store.add_entry("starter-reading-list", values).id;
    const Json written = store.document();
    std::filesystem::remove(dir / "databases.json");
    std::filesystem::create_directories(dir / "databases.json" / "in-the-way");
    // Starts as true so that the check below proves the call itself sets it to false when the move
    // could not be saved.
    bool moved = true;
    EXPECT_FALSE(store.move_entry_relative("starter-reading-list", b, a, true, moved).ok());
    EXPECT_FALSE(moved);
    EXPECT_FALSE(store.update_entry("starter-reading-list", a, Json::object()).ok());
    EXPECT_FALSE(store.delete_entry("starter-reading-list", a).ok());
    EXPECT_EQ(store.document(), written);
}

TEST(DatabaseStore, SamplesDefaultsAndMoves) {
    TempDir dir;
    EXPECT_TRUE(ensure_data_file(dir.path).ok());
    DatabaseStore store(dir.path);
    ASSERT_EQ(store.databases().size(), 5u);
    EXPECT_EQ(store.preferred_database()->at("name"), "Sample Contacts");
    quilmo::shell::SaveResult saved;
    EXPECT_TRUE(store.add_missing_sample_databases(saved).empty());
    EXPECT_TRUE(store.delete_database("starter-contacts").ok());
    // The database that was preferred is gone, so the default has to name one that still exists.
    EXPECT_EQ(store.document()["default_database_id"], "starter-reading-list");
    Json values = Json::object();
    const std::string a = store.add_entry("starter-reading-list", values).id;
    const std::string b = store.add_entry("starter-reading-list", values).id;
    bool moved = true;
    // Moving an entry relative to itself succeeds but changes nothing. Success and `moved` are
    // therefore separate results, and a caller must look at both.
    EXPECT_TRUE(store.move_entry_relative("starter-reading-list", a, a, true, moved).ok());
    EXPECT_FALSE(moved);
    // With true, b is placed ahead of a, so a, b becomes b, a. The order is then checked through a
    // new store, which proves that the move reached the disk.
    EXPECT_TRUE(store.move_entry_relative("starter-reading-list", b, a, true, moved).ok());
    EXPECT_TRUE(moved);
    EXPECT_EQ(DatabaseStore(dir.path).get_database("starter-reading-list")->at("entries")[0]["id"],
              b);
    // An unknown database id gives an empty entry id and no exception.
    EXPECT_EQ(store.add_entry("nothing", values).id, "");
    // A database of another id but a sample's name keeps that sample out.
    EXPECT_TRUE(store.add_database("sample CONTACTS", {field("x", "Name", "edit")}).saved.ok());
    EXPECT_TRUE(store.add_missing_sample_databases(saved).empty());
}

TEST(DatabaseStore, ADataMoveThatReplacesTheFileKeepsACopyNamedDatabasesBackupStampJson) {
    TempDir dir;
    std::filesystem::create_directories(dir / "custom");
    std::filesystem::create_directories(dir / "default");
    write_all(dir / "custom" / "databases.json", "new");
    write_all(dir / "default" / "databases.json", "old");
    // The last argument asks for an existing data file to be replaced. The old file must first be
    // kept beside the new one. Neither content is JSON, and the copy must go through regardless.
    quilmo::shell::copy_data_folder(quilmo::database::database_manager_variant().data_location,
                                    dir / "custom", dir / "default", true);
    EXPECT_EQ(read_all(dir / "default" / "databases.json"), "new");
    int backups = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "default")) {
        const std::string name = e.path().filename().string();
        if (name == "databases.json") continue;
        ++backups;
        // "databases.backup-" has 17 characters, the stamp 15 and ".json" 5, which makes 37. The
        // extension therefore starts at position 32.
        EXPECT_TRUE(name.rfind("databases.backup-", 0) == 0 && name.size() == 37 &&
                    name.substr(32) == ".json")
            << name;
        EXPECT_EQ(read_all(e.path()), "old");
    }
    EXPECT_EQ(backups, 1);
}

TEST(DatabaseStore, DataMovesKeepTopLevelFilesAndReplaceFilesInFolders) {
    const auto& v = quilmo::database::database_manager_variant().data_location;
    TempDir dir;
    const auto from = dir / "from", to = dir / "to";
    for (const auto& folder : {from / "Exports", to / "Exports"})
        std::filesystem::create_directories(folder);
    write_all(from / "databases.json", "current");
    write_all(from / "notes.txt", "current notes");
    write_all(from / "extra.txt", "only here");
    write_all(from / "Exports" / "list.csv", "current list");
    write_all(to / "databases.json", "there");
    write_all(to / "notes.txt", "their notes");
    write_all(to / "Exports" / "list.csv", "their list");
    // A link in the target is replaced, never written through.
    write_all(dir / "elsewhere.txt", "outside");
    // Writing to linked.csv through this link would change elsewhere.txt, so that file's text is
    // checked after the copy.
    std::filesystem::create_symlink(dir / "elsewhere.txt", to / "Exports" / "linked.csv");
    write_all(from / "Exports" / "linked.csv", "copied");

    // Moving: the data file and the other top-level files there stay, folders merge.
    quilmo::shell::copy_data_folder(v, from, to, false);
    EXPECT_EQ(read_all(to / "databases.json"), "there");
    EXPECT_EQ(read_all(to / "notes.txt"), "their notes");
    EXPECT_EQ(read_all(to / "extra.txt"), "only here");
    EXPECT_EQ(read_all(to / "Exports" / "list.csv"), "current list");
    EXPECT_EQ(read_all(to / "Exports" / "linked.csv"), "copied");
    EXPECT_FALSE(std::filesystem::is_symlink(to / "Exports" / "linked.csv"));
    EXPECT_EQ(read_all(dir / "elsewhere.txt"), "outside");
    // Counts regular files directly in the target: databases.json, notes.txt and extra.txt. The
    // Exports folder does not count, and a dated copy would make it 4.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(to)) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);  // no backup: nothing was replaced

    // Restoring: only the data file is replaced, after its dated copy.
    quilmo::shell::copy_data_folder(v, from, to, true);
    EXPECT_EQ(read_all(to / "databases.json"), "current");
    // notes.txt differs between the two folders, and still keeps the target's text even in the
    // mode that replaces the data file.
    EXPECT_EQ(read_all(to / "notes.txt"), "their notes");
}

TEST(DatabaseStore, TwoBackupsInOneSecondGetTwoNames) {
    const auto& v = quilmo::database::database_manager_variant().data_location;
    TempDir dir;
    write_all(dir / "databases.json", "one");
    // One fixed time is passed to both calls, so the names are sure to collide however long the
    // test takes.
    const auto now = std::chrono::system_clock::now();
    const auto first = quilmo::shell::copy_to_dated_backup(v, dir / "databases.json", now);
    // Different content tells the two copies apart and shows that the second did not overwrite the
    // first.
    write_all(dir / "databases.json", "two");
    const auto second = quilmo::shell::copy_to_dated_backup(v, dir / "databases.json", now);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read_all(*first), "one");
    EXPECT_EQ(read_all(*second), "two");
    // The counter starts at 2 and goes between the stem and the extension, so the name still ends
    // in .json.
    EXPECT_EQ(second->filename().string(), first->stem().string() + "-2.json");
}

TEST(UniqueDatabaseName, Table) {
    // Existing names are passed in case-folded form. The wanted name is trimmed and folded for the
    // comparison, but the result keeps its own spelling: "Straße" folds to "strasse", which is
    // taken, and becomes "Straße 2". Numbers start at 2 and skip taken ones, so "books" and "books
    // 2" lead to "Books 3". A blank name becomes "Database" first.
    const std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> cases = {
        {{"books", "books 2"}, "Books", "Books 3"}, {{}, "   ", "Database"},
        {{"database"}, "", "Database 2"},           {{"strasse"}, "Straße", "Straße 2"},
        {{"films"}, "  Books  ", "Books"},
    };
    for (const auto& [existing, wanted, result] : cases)
        EXPECT_EQ(unique_database_name(existing, wanted), result) << wanted;
}

TEST(FieldValues, NumbersTable) {
    // The second argument asks for a whole number. Both forms give comparable results, so "1,234"
    // read as whole equals "1234" read as decimal. "12.0" and "1e3" pass as whole because their
    // value is, while "12.5" is refused and not rounded.
    auto whole = [](const char* t) { return parse_number_text(t, true); };
    auto dec = [](const char* t) { return parse_number_text(t, false); };
    EXPECT_EQ(whole("1,234"), dec("1234"));
    EXPECT_EQ(whole("12.0"), dec("12"));
    EXPECT_EQ(whole("1e3"), dec("1000"));
    EXPECT_EQ(whole("12.5"), std::nullopt);
    EXPECT_EQ(whole("abc"), std::nullopt);
    EXPECT_EQ(whole(""), std::nullopt);
    EXPECT_EQ(dec("1,234.50"), dec("1234.5"));
    EXPECT_EQ(dec("inf"), std::nullopt);
    EXPECT_EQ(parse_number(Json(nullptr), true), std::nullopt);
    EXPECT_EQ(parse_number(Json(7), true), dec("7"));
}

TEST(FieldValues, DatesByLocale) {
    using quilmo::base::CivilDate;
    struct Case {
        const char* lang;
        const char* text;
        std::optional<CivilDate> date;
    };
    // 03/04/2026 is 4 March under en_US and 3 April under en_GB, while the year-first form reads
    // the same under both orders. In two-digit years 26 means 2026 but 69 means 1969, and three
    // digits are refused. Month names match in either case, but "Sept" is not accepted, nor is a
    // year alone.
    const std::vector<Case> cases = {
        {"en_US.UTF-8", "03/04/2026", CivilDate{2026, 3, 4}},
        {"en_GB.UTF-8", "03/04/2026", CivilDate{2026, 4, 3}},
        {"en_GB", "12/31/2026", CivilDate{2026, 12, 31}},  // no month 31: month first
        {"de_DE@euro", "2026-03-04", CivilDate{2026, 3, 4}},
        {"en_US.UTF-8", "2026-03-04", CivilDate{2026, 3, 4}},
        {"en_GB", "31/12/26", CivilDate{2026, 12, 31}},
        {"en_GB", "1/1/69", CivilDate{1969, 1, 1}},
        {"en_GB", "1/1/999", std::nullopt},
        {"C.UTF-8", "May 5, 2026", CivilDate{2026, 5, 5}},
        {"en_US", "5 may 2026", CivilDate{2026, 5, 5}},
        {"en_US", "Sept 5 2026", std::nullopt},
        {"en_US", "2026", std::nullopt},
    };
    for (const auto& c : cases) {
        // The order of day and month follows the environment at the time of the call, so the
        // locale must be set before each parse. A value remembered from the first case would fail
        // the later ones.
        set_locale(c.lang);
        EXPECT_EQ(parse_date_text(c.text), c.date) << c.lang << " " << c.text;
    }
    set_locale("sv_SE.UTF-8");
    EXPECT_EQ(user_date_order(), "YMD");
    // A bound, unlike a date, may be a year alone. It stands for the first day of that year or,
    // with true, the last, so that a pair of bounds can cover the whole year.
    EXPECT_EQ(parse_date_bound("2026"), (CivilDate{2026, 1, 1}));
    EXPECT_EQ(parse_date_bound("2026", true), (CivilDate{2026, 12, 31}));
    EXPECT_EQ(parse_date_bound("0000"), std::nullopt);
}

TEST(FieldValues, SortKeysPutUnreadableValuesLast) {
    const Json whole = field("n", "Count", "integer");
    // As text "10" would sort before "9"; the integer type makes the comparison numeric. The empty
    // and the unreadable value go to the end, where they keep their input order.
    std::vector<Json> values = {"10", "9", "", "x"};
    std::stable_sort(values.begin(), values.end(), [&](const Json& a, const Json& b) {
        return sort_value(whole, a) < sort_value(whole, b);
    });
    EXPECT_EQ(values, (std::vector<Json>{"9", "10", "", "x"}));
    const Json text = field("t", "Name", "edit");
    EXPECT_EQ(sort_value(text, "STRASSE"), sort_value(text, "Straße"));
    const Json check = field("c", "Done", "checkbox");
    // These words count as unchecked after trimming and without regard to case, and so does empty
    // text.
    for (const char* unset : {"false", "No", " 0 ", "OFF", ""})
        EXPECT_EQ(value_display_text(check, unset), "No") << unset;
    EXPECT_EQ(value_display_text(check, true), "Yes");
    EXPECT_EQ(value_display_text(check, "yes"), "Yes");
    // The same JSON true shows as "Yes" in a check box field but "True" in a text field, so the
    // field type decides the wording.
    EXPECT_EQ(value_display_text(text, true), "True");
}

TEST(FieldValues, DescriptionsChoicesAndExportNames) {
    Json status = starter_field("s", "Status", "combo", {"a", "b", "c", "d", "e"});
    // The choice count is added when the field has choices; the radio field below, which has none,
    // ends after its type.
    EXPECT_EQ(field_display_name(status), "Status, Combo Box, 5 choices");
    EXPECT_EQ(field_display_name(field("r", "Pick", "radio")), "Pick, Radio Buttons");
    EXPECT_EQ(field_display_name(starter_field("r", "One", "radio", {"x"})),
              "One, Radio Buttons, 1 choices");
    // Semicolons and line breaks both separate choices, and the empty piece between the two line
    // breaks is dropped.
    EXPECT_EQ(choices_from_text("Red;Green\n\nBlue"),
              (std::vector<std::string>{"Red", "Green", "Blue"}));
    // Characters unsuited to file names are removed and not replaced. If nothing is left, as with
    // "<>", the name falls back to "Database".
    EXPECT_EQ(safe_export_filename("Work: plans?", ".csv"), "Work plans.csv");
    EXPECT_EQ(safe_export_filename("<>", ".txt"), "Database.txt");
    Json memo = starter_field("m", "Notes", "multiline", {}, false, "Say it");
    EXPECT_EQ(entry_field_accessible_name(memo), "Notes, Multi-line Edit Field, help: Say it");
    // An object with neither name nor type still gets a usable label.
    EXPECT_EQ(entry_field_accessible_name(Json::object()), "Field");
}
