// The window's state without a window: what it takes from the file and writes back,
// outside notes merged in, undo keeping them, lookups, relations and the typed
// category.
#include <string>

#include <gtest/gtest.h>

#include "notes/notes_tree.h"

#include <quilmo/platform/processes.h>

#include "base/text.h"

using namespace quilmo::notes;

namespace {

// Puts a fixed id over whatever make_note gave, so a test can look the node up and compare ids
// with plain literals.
Json note(const std::string& id, const std::string& title) {
    Json n = make_note(title);
    n["id"] = id;
    return n;
}

// Works as note does, with the children moved in. Nested calls build a tree from the inside out,
// and each node is copied or moved into its parent array, so a test that changes a node later must
// fetch it from the tree again.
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
    // The string "12" is read as the number 12, -4 is raised to 0, and 7.9 loses its fraction and
    // becomes 7. "abc" and null give no number, so their entries are dropped instead of becoming
    // 0.
    EXPECT_EQ(state.cursor_positions, Json::parse(R"({"a": 12, "b": 0, "d": 7})"));
    // One template of three survives. "Blank" goes because neither of its fields has a name once
    // spaces are trimmed, and t3 goes because its own name is blank although its field is good.
    ASSERT_EQ(state.field_templates.size(), 1u);
    EXPECT_EQ(state.field_templates[0]["name"], "Letter");
    // The first template came without an id, so one is made for it on the way in.
    EXPECT_TRUE(is_uuid_text(state.field_templates[0]["id"].get<std::string>()));
    EXPECT_EQ(state.field_templates[0]["fields"], Json::parse(R"([{"name": "To", "text": "x"}])"));
    EXPECT_EQ(state.expanded, (std::set<std::string>{"c1", "c2"}));  // no list: everything
    EXPECT_TRUE(state.recent_note_ids.empty());                      // a category is no note

    // An empty list is not the same as a missing one: here the user has everything collapsed, and
    // that must not turn back into everything expanded.
    data["expanded_categories"] = Json::array();
    EXPECT_TRUE(notes_state_from(data).expanded.empty());
    // Items of the wrong type must throw. Reading them as an empty tree would let a later save
    // write that empty tree over the notes.
    EXPECT_THROW(notes_state_from(Json::parse(R"({"items": {}})")), std::runtime_error);
}

TEST(NotesState, TheRecordKeepsTheElevenKeysInOrderThenTheUnknownOnes) {
    // The unknown keys stand in an order that is not alphabetical, so the test can tell file order
    // (zeta, alpha) from sorted order.
    NotesState state = notes_state_from(Json::parse(R"({"zeta": 1, "items": [], "alpha": [2]})"));
    state.expanded = {"b", "a"};
    std::string keys;
    const Json record = notes_record(state);
    for (auto it = record.begin(); it != record.end(); ++it) keys += it.key() + " ";
    EXPECT_EQ(keys,
              "items expanded_categories last_selected_id cursor_positions recent_note_ids "
              "notes_mode confirm_deletion recording_format export_folder last_import_folder "
              "field_templates zeta alpha ");
    // The expanded ids live in a std::set, so they are written sorted whatever order they were
    // added in, and the same state gives the same record.
    EXPECT_EQ(record["expanded_categories"], Json::array({"a", "b"}));
    // The input had no notes_mode, so this value is the state's default.
    EXPECT_EQ(record["notes_mode"], "advanced");
}

TEST(NotesState, OutsideNotesComeInByIdAndUndoKeepsThem) {
    NotesState state;
    state.items = Json::array({category("q", "QuickNotes", Json::array({note("n1", "One")}))});
    UndoStack undo;
    // The entry holds the state as it is at the push, so it must be pushed before the change it
    // undoes. Here it holds n1 and lacks n2.
    undo.push("created note Two", state);
    state.items.push_back(note("n2", "Two"));

    // Another process wrote the file: one more quick note, and a note the window lacks.
    Json file = Json::object();
    file["items"] = Json::array(
        {category("q", "QuickNotes", Json::array({note("n1", "One"), note("n3", "Quick")})),
         note("n2", "Two renamed elsewhere")});
    file["last_selected_id"] = "n3";
    file["cursor_positions"] = {{"n3", 5}};
    // True reports that something came in: n3 is the one id in the file that the state lacks. It
    // is placed in the category it has in the file.
    ASSERT_TRUE(merge_external_data(state, file));
    EXPECT_EQ(state.items[0]["children"].size(), 2u);
    EXPECT_EQ(state.items[1]["title"], "Two");  // only new ids come in, edits do not
    EXPECT_EQ(state.last_selected_id, "n3");
    // Merging the same file again finds no new id and reports no change, so a repeated merge does
    // not add a note twice.
    EXPECT_FALSE(merge_external_data(state, file));

    // The entry was taken before the merge, so putting it back alone would lose n3. The ids passed
    // here name the outside notes to carry over from the current state. n2 is not among them, so
    // it goes.
    restore_undo_entry(state, undo.take(), {"n3"});
    ASSERT_EQ(state.items.size(), 1u);  // the undone note went
    ASSERT_EQ(state.items[0]["children"].size(), 2u);
    EXPECT_EQ(state.items[0]["children"][1]["id"], "n3");  // the quick note stayed
    // The cursor position came in with n3 and is carried over with it, since the entry itself has
    // none.
    EXPECT_EQ(state.cursor_positions["n3"], 5);
}

TEST(NotesState, TheUndoStackKeepsTwentyAndHistoryTakesTheNewerOnes) {
    NotesState state;
    UndoStack undo;
    for (int i = 1; i <= 21; ++i) undo.push("action " + std::to_string(i), state);
    ASSERT_EQ(undo.entries().size(), 20u);
    // The newest entry is at the front. The twenty-first push drops the oldest, "action 1", which
    // leaves "action 2" at the back.
    EXPECT_EQ(undo.entries().back().description, "action 2");
    // The index counts from the newest: 0 is action 21, 1 is action 20 and 2 is action 19. Taking
    // entry 2 also discards the two newer ones, which is why action 18 is in front afterwards.
    EXPECT_EQ(undo.take(2).description, "action 19");
    EXPECT_EQ(undo.entries().front().description, "action 18");
}

TEST(NotesTree, LookupsRelationsAndChoices) {
    Json items =
        Json::array({category("w", "Work",
                              Json::array({category("p", "Projects", Json::array({note("a", "A")})),
                                           make_note_ref("a")})),
                     category("pa", "Projects Archive"), note("b", "B"), make_note_ref("gone")});
    // This reference points into the tree. It stays good because the lines below change members of
    // the notes and do not add to or remove from the arrays that hold them.
    Json& a = *find_node(items, "a")->node;
    EXPECT_EQ(find_node(items, "a")->parent, find_node(items, "p")->node);
    // A reference whose target is gone has no title to borrow and reads "Untitled". A real note
    // with an empty title reads "Untitled Note" instead.
    EXPECT_EQ(node_title(items, items[3]), "Untitled");
    EXPECT_EQ(resolve_note(items, items[3]), nullptr);
    // The addresses are compared, so resolving must give the note in the tree itself and not a
    // copy; a change made through the result then reaches the real note.
    EXPECT_EQ(resolve_note(items, items[0]["children"][1]), &a);

    std::vector<std::string> labels;
    // Choices follow the tree depth first, with the top level ahead of them. Notes and references
    // are left out, and a nested category shows its whole path.
    for (const auto& [label, id] : category_choices(items)) labels.push_back(label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Top level", "Work", "Work\\Projects",
                                                "Projects Archive"}));
    const std::vector<std::string> without_top(labels.begin() + 1, labels.end());
    // The typed text is trimmed and compared without regard to case. The whole name "Projects" at
    // the end of the second path wins over the earlier entry, which merely begins with that word.
    EXPECT_EQ(match_typed_category({"Projects Archive", "Work\\Projects"}, " PROJECTS "), 1u);
    // No category is called just "archive", so a match inside a name is accepted. The result 0 is
    // a real index here, so callers must not read it as no match.
    EXPECT_EQ(match_typed_category({"Projects Archive", "Work\\Projects"}, "archive"), 0u);
    EXPECT_FALSE(match_typed_category({"Projects Archive"}, "nothing"));
    // Giving an id leaves out that category and everything under it, so Work and Work\Projects
    // both go from the four choices. A category can thus not be offered as its own parent.
    EXPECT_EQ(category_choices(items, "w").size(), 2u);  // top level and the archive

    // A relation stored on one side reads both ways; removing it from the other side
    // removes both.
    Json& b = *find_node(items, "b")->node;
    a["note_links"] = Json::array({"b"});
    EXPECT_EQ(related_note_ids_for(items, &b), std::vector<std::string>{"a"});
    // True although b already read as related: the link was stored in a alone, and this call adds
    // b's side. The next call finds both sides present and reports no change.
    EXPECT_TRUE(add_related_note_pair(items, b, "a"));
    EXPECT_FALSE(add_related_note_pair(items, b, "a"));
    EXPECT_FALSE(add_related_note_pair(items, b, "p"));  // a category is no note
    EXPECT_TRUE(remove_related_note_pair(items, b, "a"));
    EXPECT_TRUE(a["note_links"].empty());
    EXPECT_TRUE(b["note_links"].empty());

    // The note whose id is given is left out, and the reference to A in Work adds no second entry;
    // A is listed once, by the place where it is stored.
    EXPECT_EQ(note_choices(items, "b"),
              (std::vector<std::pair<std::string, std::string>>{{"Work\\Projects\\A", "a"}}));
    // Index 2 is b, with a null parent for the top level. The nearest earlier sibling comes first,
    // then the ones before it, then those after: 1, 0, 3. The last id is read from the tree
    // because the test did not set it.
    EXPECT_EQ(post_delete_selection_candidates(nullptr, items, 2),
              (std::vector<std::string>{"pa", "w", node_id(items[3])}));
}

TEST(NotesTree, SearchAllGivesOneResultPerNoteForItsFirstMatchingPart) {
    Json plan = note("p", "Plan");
    plan["text"] = "Buy milk\nand bread";
    Json trip = note("t", "Trip");
    // The attachment's name is empty, so the search has to use the file name at the end of its
    // path.
    trip["attachments"] = Json::array({{{"name", ""}, {"path", "/d/Attachments/t/Milk list.pdf"}}});
    Json other = note("o", "Milky way");
    other["links"] = Json::array({{{"title", "Milk"}, {"url", "https://milk.example"}}});
    Json items =
        Json::array({category("w", "Work", Json::array({plan, make_note_ref("t")})),
                     category("m", "Milk run", Json::array({trip})), other, make_note_ref("p")});
    const auto all = search_all_notes(items, "MILK", {});
    ASSERT_EQ(all.size(), 3u);  // Plan once, although it is assigned twice
    EXPECT_EQ(all[0].id, "p");
    // The match starts after "Buy ", four characters in. The snippet in the label starts at the
    // same place and shows the line break as a space.
    EXPECT_EQ(all[0].position, 4);
    EXPECT_EQ(all[0].label, "Work\\Plan. Note text. milk and bread");
    // Trip's first place is its reference in Work: no category on that path holds the text.
    EXPECT_EQ(all[1].label, "Work\\Trip. Matched attachment Milk list.pdf");
    // The title matches before the link named "Milk" is considered, so the link is not mentioned
    // until the title is switched off below.
    EXPECT_EQ(all[2].label, "Milky way. Matched note title");

    // With empty options the text, attachment and title matches above all count, so leaving a part
    // out does not disable it. Each unwanted part has to be set to false.
    SearchOptions only_links = {{"note_title", false}, {"link_name", true}};
    for (const char* key : {"note_text", "category_name", "attachment_name", "field_text"})
        only_links[key] = false;
    const auto links = search_all_notes(items, "milk", only_links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].label, "Milky way. Matched link Milk");
}

TEST(NotesTree, CopyNoteAndFieldsGivesTheCrLfBlocks) {
    Json plan = note("p", "Plan");
    plan["text"] = "Buy milk  \n";
    plan["fields"] = Json::array({{{"name", " Shop "}, {"text", "Market"}},
                                  {{"name", " "}, {"text", ""}},
                                  {{"name", ""}, {"text", "loose"}}});
    // Spaces and line breaks at the end of the text are cut. Two empty lines part the text from
    // the fields, and one parts the fields from each other. A field with neither name nor text is
    // skipped, while one with text but no name is headed "Field".
    EXPECT_EQ(note_and_fields_clipboard_text(plan),
              "Plan\r\n\r\nBuy milk\r\n\r\n\r\nShop:\r\nMarket\r\n\r\nField:\r\nloose\r\n");
    EXPECT_EQ(note_and_fields_clipboard_text(note("x", "")), "Untitled Note\r\n");
}

TEST(NotesTree, TheExportOfASevenLevelTreeMatchesPython) {
    Json deep = note("d", "Deep");
    deep["text"] = "bottom";
    Json level = category("c7", "Seven", Json::array({deep}));
    // Wraps the tree from the inside out: Level 6 takes Seven, and so on up to Level 1. Seven ends
    // at depth 7 and the note Deep at depth 8. Json::array keeps the single child inside a list.
    for (int i = 6; i >= 1; --i)
        level =
            category("c" + std::to_string(i), "Level " + std::to_string(i), Json::array({level}));
    Json plan = note("p", "Plan");
    plan["text"] = "Buy milk\nand bread";
    plan["attachments"] = Json::array({{{"name", "a.txt"}, {"path", "/d/Attachments/p/a.txt"}}});
    // The second link has no title key, so its address stands in for the title and appears twice
    // on its line.
    plan["links"] = Json::array(
        {{{"title", "Site"}, {"url", "https://x.org"}}, {{"url", "https://untitled.example"}}});
    // "d" resolves to Deep and "gone" gives "Missing note". Deep stores no link itself, but its
    // export must still list Plan, found from this side.
    plan["note_links"] = Json::array({"d", "gone"});
    plan["fields"] = Json::array({{{"name", "Shop"}, {"text", ""}}});
    Json items = Json::array({level, plan, note("e", ""), make_note_ref("missing")});
    std::string ours;
    for (size_t i = 0; i < items.size(); ++i)
        ours += (i ? "\n" : "") + export_node_text(items, items[i]);
    // The line ends are converted after joining, so those inside note text and those between nodes
    // are treated alike. The script does it in the same order.
    ours = base::replace_all(ours, "\n", "\r\n");

    // A second implementation of the export, to compare byte for byte. It writes to
    // sys.stdout.buffer, so Python changes neither line ends nor encoding. The raw string passes
    // \n on as Python's own escape, and the script must not contain a closing bracket directly
    // followed by a double quote, which would end the string.
    const std::string script = R"(import json,sys
items=json.loads(sys.stdin.read())
def find(nodes,i):
    for n in nodes:
        if n.get('id')==i: return n
        if n.get('type')=='category':
            f=find(n.get('children',[]),i)
            if f: return f
def resolve(n):
    if n.get('type')=='note': return n
    if n.get('type')=='note_ref':
        t=find(items,n.get('note_id'))
        if t and t.get('type')=='note': return t
def title(n):
    r=resolve(n)
    if r: return r.get('title') or 'Untitled Note'
    return n.get('title') or 'Untitled'
def notes(nodes):
    for n in nodes:
        r=resolve(n)
        if r: yield r
        if n.get('type')=='category': yield from notes(n.get('children',[]))
def related(note):
    out=[]
    for i in note.get('note_links',[]):
        if i and i!=note['id'] and i not in out: out.append(i)
    seen=[]
    for o in notes(items):
        if any(o is s for s in seen): continue
        seen.append(o)
        if note['id'] in o.get('note_links',[]) and o['id']!=note['id'] and o['id'] not in out: out.append(o['id'])
    return out
def export(n,level=1):
    lines=['#'*min(level,6)+' '+title(n),'']
    r=resolve(n)
    if r:
        lines+=[r.get('text',''),'']
        if r.get('attachments'):
            lines+=['Attachments:']+['- %s: %s'%(a.get('name',''),a.get('path','')) for a in r['attachments']]+['']
        if r.get('links'):
            lines+=['Links:']+['- %s: %s'%(l['title'] if 'title' in l else l.get('url',''),l.get('url','')) for l in r['links']]+['']
        rel=related(r)
        if rel:
            lines+=['Related notes:']
            for i in rel:
                t=find(items,i)
                lines.append('- '+((t.get('title') or 'Untitled Note') if t and t.get('type')=='note' else 'Missing note'))
            lines.append('')
        for f in r.get('fields',[]):
            lines+=[f.get('name','')+':',f.get('text',''),'']
    elif n.get('type')=='category':
        for c in n.get('children',[]): lines.append(export(c,level+1))
    return '\n'.join(lines)
sys.stdout.buffer.write('\n'.join(export(n) for n in items).replace('\n','\r\n').encode('utf-8'))
)";
    // The tree goes in on standard input, so both sides export the same data. The test needs
    // Python at this path.
    const auto result = quilmo::platform::run_and_capture(
        {"/usr/bin/python3", "-c", script}, std::chrono::seconds(20), {}, items.dump());
    // Stops here with the script's error text, since comparing the output of a failed run would
    // hide the cause.
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_EQ(ours, result.stdout_text);
    EXPECT_NE(ours.find("###### Seven\r\n"), std::string::npos);
    EXPECT_NE(ours.find("###### Deep\r\n"), std::string::npos);  // capped at six
}
