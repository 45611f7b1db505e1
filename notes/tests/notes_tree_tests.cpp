// The window's state without a window: what it takes from the file and writes back,
// outside notes merged in, undo keeping them, lookups, relations and the typed
// category.
#include <string>

#include <gtest/gtest.h>

#include "notes/notes_tree.h"

using namespace quilmo::notes;

namespace {

Json note(const std::string& id, const std::string& title) {
    Json n = make_note(title);
    n["id"] = id;
    return n;
}

Json category(const std::string& id, const std::string& title, Json children = Json::array()) {
    Json c = make_category(title, std::move(children));
    c["id"] = id;
    return c;
}

}  // namespace

TEST(NotesState, CursorsTemplatesAndExpansionAreCleanedAsTheyComeIn) {
    Json data = Json::parse(R"({
      "items": [{"id": "c1", "type": "category", "title": "Work", "children": [
                  {"id": "c2", "type": "category", "title": "Sub", "children": []}]}],
      "cursor_positions": {"a": "12", "b": -4, "c": "abc", "d": 7.9, "e": null},
      "field_templates": [
        {"name": "  Letter ", "fields": [{"name": " To ", "text": "x"}, {"name": "  "}]},
        {"id": "t2", "name": "Blank", "fields": [{"name": " "}, {"text": "no name"}]},
        {"id": "t3", "name": "  ", "fields": [{"name": "A"}]}],
      "recent_note_ids": ["c1", 5], "mine": {"kept": true}})");
    NotesState state = notes_state_from(data);
    EXPECT_EQ(state.cursor_positions, Json::parse(R"({"a": 12, "b": 0, "d": 7})"));
    ASSERT_EQ(state.field_templates.size(), 1u);
    EXPECT_EQ(state.field_templates[0]["name"], "Letter");
    EXPECT_TRUE(is_uuid_text(state.field_templates[0]["id"].get<std::string>()));
    EXPECT_EQ(state.field_templates[0]["fields"], Json::parse(R"([{"name": "To", "text": "x"}])"));
    EXPECT_EQ(state.expanded, (std::set<std::string>{"c1", "c2"}));  // no list: everything
    EXPECT_TRUE(state.recent_note_ids.empty());                      // a category is no note

    data["expanded_categories"] = Json::array();
    EXPECT_TRUE(notes_state_from(data).expanded.empty());
    EXPECT_THROW(notes_state_from(Json::parse(R"({"items": {}})")), std::runtime_error);
}

TEST(NotesState, TheRecordKeepsTheElevenKeysInOrderThenTheUnknownOnes) {
    NotesState state = notes_state_from(Json::parse(R"({"zeta": 1, "items": [], "alpha": [2]})"));
    state.expanded = {"b", "a"};
    std::string keys;
    const Json record = notes_record(state);
    for (auto it = record.begin(); it != record.end(); ++it) keys += it.key() + " ";
    EXPECT_EQ(keys,
              "items expanded_categories last_selected_id cursor_positions recent_note_ids "
              "notes_mode confirm_deletion recording_format export_folder last_import_folder "
              "field_templates zeta alpha ");
    EXPECT_EQ(record["expanded_categories"], Json::array({"a", "b"}));
    EXPECT_EQ(record["notes_mode"], "advanced");
}

TEST(NotesState, OutsideNotesComeInByIdAndUndoKeepsThem) {
    NotesState state;
    state.items = Json::array({category("q", "QuickNotes", Json::array({note("n1", "One")}))});
    UndoStack undo;
    undo.push("created note Two", state);
    state.items.push_back(note("n2", "Two"));

    // Another process wrote the file: one more quick note, and a note the window lacks.
    Json file = Json::object();
    file["items"] = Json::array(
        {category("q", "QuickNotes", Json::array({note("n1", "One"), note("n3", "Quick")})),
         note("n2", "Two renamed elsewhere")});
    file["last_selected_id"] = "n3";
    file["cursor_positions"] = {{"n3", 5}};
    ASSERT_TRUE(merge_external_data(state, file));
    EXPECT_EQ(state.items[0]["children"].size(), 2u);
    EXPECT_EQ(state.items[1]["title"], "Two");  // only new ids come in, edits do not
    EXPECT_EQ(state.last_selected_id, "n3");
    EXPECT_FALSE(merge_external_data(state, file));

    restore_undo_entry(state, undo.take(), {"n3"});
    ASSERT_EQ(state.items.size(), 1u);  // the undone note went
    ASSERT_EQ(state.items[0]["children"].size(), 2u);
    EXPECT_EQ(state.items[0]["children"][1]["id"], "n3");  // the quick note stayed
    EXPECT_EQ(state.cursor_positions["n3"], 5);
}

TEST(NotesState, TheUndoStackKeepsTwentyAndHistoryTakesTheNewerOnes) {
    NotesState state;
    UndoStack undo;
    for (int i = 1; i <= 21; ++i) undo.push("action " + std::to_string(i), state);
    ASSERT_EQ(undo.entries().size(), 20u);
    EXPECT_EQ(undo.entries().back().description, "action 2");
    EXPECT_EQ(undo.take(2).description, "action 19");
    EXPECT_EQ(undo.entries().front().description, "action 18");
}

TEST(NotesTree, LookupsRelationsAndChoices) {
    Json items =
        Json::array({category("w", "Work",
                              Json::array({category("p", "Projects", Json::array({note("a", "A")})),
                                           make_note_ref("a")})),
                     category("pa", "Projects Archive"), note("b", "B"), make_note_ref("gone")});
    Json& a = *find_node(items, "a")->node;
    EXPECT_EQ(find_node(items, "a")->parent, find_node(items, "p")->node);
    EXPECT_EQ(node_title(items, items[3]), "Untitled");
    EXPECT_EQ(resolve_note(items, items[3]), nullptr);
    EXPECT_EQ(resolve_note(items, items[0]["children"][1]), &a);

    std::vector<std::string> labels;
    for (const auto& [label, id] : category_choices(items)) labels.push_back(label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Top level", "Work", "Work\\Projects",
                                                "Projects Archive"}));
    const std::vector<std::string> without_top(labels.begin() + 1, labels.end());
    EXPECT_EQ(match_typed_category({"Projects Archive", "Work\\Projects"}, " PROJECTS "), 1u);
    EXPECT_EQ(match_typed_category({"Projects Archive", "Work\\Projects"}, "archive"), 0u);
    EXPECT_FALSE(match_typed_category({"Projects Archive"}, "nothing"));
    EXPECT_EQ(category_choices(items, "w").size(), 2u);  // top level and the archive

    // A relation stored on one side reads both ways; removing it from the other side
    // removes both.
    Json& b = *find_node(items, "b")->node;
    a["note_links"] = Json::array({"b"});
    EXPECT_EQ(related_note_ids_for(items, &b), std::vector<std::string>{"a"});
    EXPECT_TRUE(add_related_note_pair(items, b, "a"));
    EXPECT_FALSE(add_related_note_pair(items, b, "a"));
    EXPECT_FALSE(add_related_note_pair(items, b, "p"));  // a category is no note
    EXPECT_TRUE(remove_related_note_pair(items, b, "a"));
    EXPECT_TRUE(a["note_links"].empty());
    EXPECT_TRUE(b["note_links"].empty());

    EXPECT_EQ(note_choices(items, "b"),
              (std::vector<std::pair<std::string, std::string>>{{"Work\\Projects\\A", "a"}}));
    EXPECT_EQ(post_delete_selection_candidates(nullptr, items, 2),
              (std::vector<std::string>{"pa", "w", node_id(items[3])}));
}
