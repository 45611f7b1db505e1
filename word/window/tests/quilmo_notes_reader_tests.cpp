// Reading QuilmoNotes' data file for Insert QuilmoNote: where it is looked for, the
// category-path labels, references, and which candidate wins.
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "word/window/quilmo_notes_reader.h"

namespace {

using namespace quilmo::word;
using quilmo::base::testing::TempDir;
using quilmo::base::testing::write_all;
namespace fs = std::filesystem;

void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    write_all(file, bytes);
}

// A data root of the test's own, without QuilmoNotes' variable.
struct NotesPlaces {
    NotesPlaces() {
        ::setenv("QUILMO_DATA_ROOT", (dir / "QuilmoData").c_str(), 1);
        ::unsetenv("QUILMONOTES_DATA_DIR");
        ::setenv("NOTES_HOME", (dir / "elsewhere").c_str(), 1);
    }
    ~NotesPlaces() { ::unsetenv("NOTES_HOME"); }
    fs::path suite_notes() const { return dir / "QuilmoData" / "Notes"; }
    TempDir dir;
};

TEST(QuilmoNotesReader, LabelsFollowTheCategoryPathAndReferencesListTheirNoteAgain) {
    const auto entries = quilmo_note_entries(R"({"items": [
        {"type": "category", "title": "Work", "children": [
            {"type": "category", "title": "Ideas", "children": [
                {"type": "note", "id": "p", "title": "Plan", "text": "step one"}]},
            {"type": "note_ref", "note_id": "s"},
            {"type": "note_ref", "note_id": "gone"}]},
        {"type": "note", "id": "s", "title": "Shopping", "text": "milk"},
        {"type": "category", "children": [{"type": "note", "id": "u", "text": "body"}]},
        "not a node", 7,
        {"type": "category", "title": "Empty"}]})");
    ASSERT_TRUE(entries);
    const std::vector<QuilmoNoteEntry> expected = {
        {"Work\\Ideas\\Plan", "Plan", "step one"},
        {"Work\\Shopping", "Shopping", "milk"},  // the reference, in its own place
        {"Shopping", "Shopping", "milk"},
        {"Untitled Category\\Untitled Note", "Untitled Note", "body"},
    };
    EXPECT_EQ(*entries, expected);
    EXPECT_EQ(quilmo_note_entries("{}"), std::vector<QuilmoNoteEntry>{});
    EXPECT_FALSE(quilmo_note_entries("[1, 2]"));  // not an object: read like a broken file
    EXPECT_FALSE(quilmo_note_entries(R"({"items": [)"));
}

TEST(QuilmoNotesReader, PointerFolderComesFirstAndTheSameFileIsTriedOnce) {
    NotesPlaces places;
    const fs::path program = places.dir / "apps" / "QuilmoNotes" / "bin";
    fs::create_directories(program);
    EXPECT_EQ(quilmo_notes_root(program), places.dir / "apps" / "QuilmoNotes");
    EXPECT_EQ(quilmo_notes_root(places.dir / "other"), places.dir / "other");

    const fs::path root = places.dir / "apps" / "QuilmoNotes";
    // Quoted and with a variable; a broken pointer beside it is passed over.
    write_file(places.suite_notes() / "quilmo_notes_settings.json",
               R"({"data_dir": " \"$NOTES_HOME/Notes\" "})");
    write_file(root / "QuilmoNotesPortable" / "Data" / "quilmo_notes_settings.json", "{broken");
    // This pointer names a fixed place again: it is listed once, in the pointer's place.
    write_file(root / "QuilmoApps" / "QuilmoNotes" / "Data" / "quilmo_notes_settings.json",
               "{\"data_dir\": \"" + places.suite_notes().string() + "\"}");
    const std::vector<fs::path> expected = {
        places.dir / "elsewhere" / "Notes" / "quilmo_notes_data.json",
        places.suite_notes() / "quilmo_notes_data.json",
        root / "QuilmoNotesPortable" / "Data" / "quilmo_notes_data.json",
        root / "QuilmoApps" / "QuilmoNotes" / "Data" / "quilmo_notes_data.json",
    };
    EXPECT_EQ(quilmo_notes_data_candidates(program), expected);

    ::setenv("QUILMONOTES_DATA_DIR", (places.dir / "env").c_str(), 1);
    EXPECT_EQ(quilmo_notes_data_candidates(program).front(),
              places.dir / "env" / "quilmo_notes_data.json");
    ::unsetenv("QUILMONOTES_DATA_DIR");
}

TEST(QuilmoNotesReader, TheFirstFileThatParsesIsUsedEvenWithoutNotes) {
    TempDir dir;
    const fs::path missing = dir / "missing.json", folder = dir / "folder.json",
                   half = dir / "half.json", empty = dir / "empty.json", full = dir / "full.json";
    fs::create_directories(folder);
    write_all(half, R"({"items": [{"type": "note", "title": "A")");
    write_all(empty, R"({"items": [{"type": "category", "title": "QuickNotes"}]})");
    write_all(full, "\xEF\xBB\xBF{\"items\": [{\"type\": \"note\", \"title\": \"Caf\xC3\xA9\"}]}");

    auto [notes, file] = load_quilmo_notes_for_insert({missing, folder, half, full});
    EXPECT_EQ(file, full);  // a byte-order mark is allowed
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].label, "Caf\xC3\xA9");

    std::tie(notes, file) = load_quilmo_notes_for_insert({half, empty, full});
    EXPECT_EQ(file, empty);  // hides the later file with notes
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(quilmo::base::testing::read_all(half), R"({"items": [{"type": "note", "title": "A")");

    std::tie(notes, file) = load_quilmo_notes_for_insert({missing, half});
    EXPECT_FALSE(file);
}

// Categories nest by a JSON object and its list: `levels` of them, a note at the bottom.
std::string nested_notes(int levels) {
    std::string json = R"({"items": [)";
    for (int i = 0; i < levels; ++i) json += R"({"type": "category", "title": "c", "children": [)";
    json += R"({"type": "note", "id": "n", "title": "Deep", "text": "found"})";
    for (int i = 0; i < levels; ++i) json += "]}";
    return json + "]}";
}

TEST(QuilmoNotesReader, ADeepTreeIsReadAndAnEndlessOneRefusedInWords) {
    TempDir dir;
    const fs::path deep = dir / "deep.json", endless = dir / "endless.json";
    write_all(deep, nested_notes(300));
    write_all(endless, nested_notes(30000));
    auto [notes, file] = load_quilmo_notes_for_insert({deep});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, "found");
    EXPECT_EQ(notes[0].label.size(), 300 * 2 + 4);  // "c\\" per category, then "Deep"
    // A file past the bound stops the search with a sentence; the next one is not tried.
    try {
        (void)load_quilmo_notes_for_insert({endless, deep});
        ADD_FAILURE() << "an endless tree was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "The QuilmoNotes data file has categories nested too deeply to read.");
    }
}

}  // namespace
