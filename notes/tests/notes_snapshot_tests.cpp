// The text a writer thread makes from a snapshot is the file's own, whatever the
// tree's shape, and a note changed, moved or added since the snapshot before is
// written as it is now, never as it was.
#include <string>

#include <gtest/gtest.h>

#include "notes/notes_data.h"
#include "notes/notes_snapshot.h"

using namespace quilmo::notes;

namespace {

// Compares the text a snapshot makes with `serialise_notes_data` on the same record, which is the
// yardstick throughout. The helpers pass the items beside a record whose own list is emptied, so
// the notes in the text can come only from the tree given. Snapshots are made from nothing, from
// an earlier snapshot, by taking a whole record apart, or by amending single notes. Reuse of
// earlier work must never show in the result.
Json snapshot_record(const Json& items) {
    Json record = Json::object();
    record["items"] = items;
    record["expanded_categories"] = Json::array({"c1"});
    record["last_selected_id"] = "n1";
    record["cursor_positions"] = Json::object();
    record["other"] = Json{{"nested", Json::array({1, 2.5, "x\ny"})}};
    return record;
}

// `before` may be null, and then nothing is reused. Otherwise it is the earlier snapshot whose
// notes may be shared, and it has to stay alive during the call.
std::string snapshot_text(const Json& items, const NotesSnapshot* before = nullptr) {
    Json record = snapshot_record(items);
    record["items"] = Json::array();
    return NotesSnapshot::make(record, items, before)->text();
}

Json snapshot_note(const std::string& id, const std::string& text) {
    return Json{{"id", id},
                {"type", "note"},
                {"title", id},
                {"text", text},
                {"attachments", Json::array()},
                {"links", Json::array({Json{{"url", "u"}}})}};
}

}  // namespace

TEST(NotesSnapshot, ItsTextIsTheWholeFilesTextForEveryShape) {
    // The shapes include nodes without an id or type, bare numbers and null, since a file read
    // from disk may hold them and they must be written back unchanged.
    const struct {
        const char* name;
        const char* items;
    } cases[] = {
        {"no items", "[]"},
        {"notes at the top level",
         R"([{"id": "n1", "type": "note", "text": "one", "links": [{"url": "u"}]},
             {"id": "n2", "type": "note", "text": "", "attachments": []}])"},
        {"categories in categories, one empty, children before the title",
         R"([{"id": "c1", "type": "category", "children": [
                 {"id": "n1", "type": "note", "text": "a\nb"},
                 {"id": "c2", "type": "category", "children": []}],
              "title": "Journal"},
             {"id": "r1", "type": "note_ref", "note_id": "n1"}])"},
        {"text beyond ASCII, odd nodes and an empty object as a child",
         R"([{"id": "n1", "text": "caf\u00e9 \ud83d\ude00 \"quoted\" \\"}, 7, null, {},
             {"id": "c1", "children": [{}]}])"},
        {"children that are not a list", R"([{"id": "c1", "children": "none"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json items = Json::parse(c.items);
        EXPECT_EQ(snapshot_text(items), serialise_notes_data(snapshot_record(items)));
        // Taken apart from a file read on its own, and made again from that.
        const auto taken = NotesSnapshot::take(snapshot_record(items));
        EXPECT_EQ(taken->text(), serialise_notes_data(snapshot_record(items)));
        EXPECT_EQ(snapshot_text(items, taken.get()), serialise_notes_data(snapshot_record(items)));
        // Made again from itself, its notes shared.
        Json record = snapshot_record(items);
        record["items"] = Json::array();
        // Its text is not asked for before it is reused, so this also covers an earlier snapshot
        // whose notes have no text made yet.
        const auto first = NotesSnapshot::make(record, items, nullptr);
        EXPECT_EQ(snapshot_text(items, first.get()), serialise_notes_data(snapshot_record(items)));
    }
}

TEST(NotesSnapshot, ANoteChangedMovedOrAddedSinceTheSnapshotBeforeIsWrittenAsItIsNow) {
    Json items = Json::array(
        {Json{{"id", "c1"},
              {"type", "category"},
              {"children", Json::array({snapshot_note("n1", "one"), snapshot_note("n2", "two"),
                                        snapshot_note("n3", "three")})}},
         snapshot_note("n4", "four")});
    Json empty_record = snapshot_record(items);
    empty_record["items"] = Json::array();
    auto before = NotesSnapshot::make(empty_record, items, nullptr);
    before->text();  // the notes' texts made, as a writer leaves them
    const struct {
        // The lambdas capture nothing, so they convert to plain function pointers.
        const char* name;
        void (*change)(Json&);
    } changes[] = {
        {"a note's text edited", [](Json& i) { i[0]["children"][1]["text"] = "two, edited"; }},
        {"a key added to a note", [](Json& i) { i[1]["fields"] = Json::array({"f"}); }},
        {"a note moved to another place",
         [](Json& i) {
             // A copy, because the erase below removes the original and shifts the notes after it.
             Json moved = i[0]["children"][0];
             moved["text"] = "moved and edited";
             i[0]["children"].erase(0);
             i.push_back(moved);
         }},
        {"a note added before the others",
         [](Json& i) {
             // Each later note moves on by one, n1 from place 0 to 1, so a reuse that went by
             // position alone would write the wrong note.
             i[0]["children"].insert(i[0]["children"].begin(), snapshot_note("n5", "new"));
         }},
        {"a category's title changed", [](Json& i) { i[0]["title"] = "Renamed"; }},
        {"a note turned into a category", [](Json& i) { i[1]["children"] = Json::array(); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that changes do not add up.
        Json changed = items;
        c.change(changed);
        EXPECT_EQ(snapshot_text(changed, before.get()),
                  serialise_notes_data(snapshot_record(changed)));
        // Chained: each snapshot the one before of the next.
        Json record = snapshot_record(changed);
        record["items"] = Json::array();
        auto next = NotesSnapshot::make(record, changed, before.get());
        next->text();
        // Goes back to the unedited items with the edited snapshot as the one before; the edit
        // must not leak into the older text.
        EXPECT_EQ(snapshot_text(items, next.get()), serialise_notes_data(snapshot_record(items)));
    }
}

TEST(NotesSnapshot, AnAmendedSnapshotWritesTheChangedNotesAndRefusesATreeNotAsItWas) {
    const Json items = Json::array(
        {Json{{"id", "c1"},
              {"type", "category"},
              {"children", Json::array({snapshot_note("n1", "one"), snapshot_note("n2", "two")})}},
         snapshot_note("n3", "three")});
    Json record = snapshot_record(items);
    record["items"] = Json::array();
    const auto base = NotesSnapshot::make(record, items, nullptr);
    // Makes the texts first, so the amendments start from a snapshot whose notes already have
    // theirs.
    base->text();

    Json changed = items;
    changed[0]["children"][1]["text"] = "two, edited";
    // Only n2 is handed over; its place in the tree and all the other notes come from `base`.
    auto amended = NotesSnapshot::amend(*base, record, {changed[0]["children"][1]});
    EXPECT_EQ(amended->text(), serialise_notes_data(snapshot_record(changed)));
    // Amended again, and then made whole from the amended one.
    changed[1]["text"] = "three, edited";
    // Only n3 is given this time, yet the expected text also holds the edit to n2, so an amended
    // snapshot carries its earlier changes along.
    amended = NotesSnapshot::amend(*amended, record, {changed[1]});
    EXPECT_EQ(amended->text(), serialise_notes_data(snapshot_record(changed)));
    changed[0]["children"][0]["title"] = "renamed";
    EXPECT_EQ(snapshot_text(changed, amended.get()),
              serialise_notes_data(snapshot_record(changed)));
    // The original items again, after two amendments: neither edit may appear.
    EXPECT_EQ(snapshot_text(items, amended.get()), serialise_notes_data(snapshot_record(items)));

    // A note the snapshot does not hold, or holds twice, is no text to write.
    EXPECT_THROW(NotesSnapshot::amend(*base, record, {snapshot_note("n9", "new")})->text(),
                 std::logic_error);
    // n3 now stands in the tree twice, so a changed n3 has no single place to go.
    Json twice = items;
    twice.push_back(items[1]);
    const auto doubled = NotesSnapshot::make(record, twice, nullptr);
    EXPECT_THROW(NotesSnapshot::amend(*doubled, record, {changed[1]})->text(), std::logic_error);
}
