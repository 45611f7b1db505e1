/*
 * Checks how a place in a document is remembered as a JSON record and found again after the text
 * has changed. A record is made from one text, looked up in another, and the tests compare the
 * position found, whether it is only approximate and whether the record was rewritten. Positions
 * are character offsets from 0, while line numbers start at 1. Records live in one settings
 * object, grouped by kind and then by document key, with position_formats telling which keys
 * already hold text positions. Document notes count visual lines, so their tests pass a
 * WrappedLayout with a text and a width in place of an editor.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "word/window/document_marks.h"
#include "word/window/tests/wrapped_layout.h"

namespace quilmo::word {
namespace {

using testing::WrappedLayout;

// Builds a partial record. Fields not named are absent rather than empty, which matters because
// the lookups choose their method by the fields they find.
MarkJson mark_with(std::initializer_list<std::pair<const char*, MarkJson>> fields) {
    MarkJson mark = MarkJson::object();
    for (const auto& [key, value] : fields) mark[key] = value;
    return mark;
}

// Each line takes three characters with its newline, so position 6 starts L3. previous_line comes
// from two lines up: L3 stores L1, and L2, with a single line above it, stores an empty string.
// next_line is the line directly below.
TEST(DocumentMarks, BookmarkAnchorTakesTheLinesAround) {
    const Text text = U"L1\nL2\nL3\nL4";
    // Runs of blanks, tabs and newlines in the selection shrink to one space and the ends are
    // trimmed.
    const MarkJson on_l3 = bookmark_anchor(text, 6, U"  some\n selected\ttext ");
    EXPECT_EQ(on_l3["full_line"], "L3");
    EXPECT_EQ(on_l3["previous_line"], "L1");
    EXPECT_EQ(on_l3["next_line"], "L4");
    EXPECT_EQ(on_l3["selected_text"], "some selected text");
    EXPECT_EQ(bookmark_anchor(text, 3)["previous_line"], "");
    // full_line drops the CR of the line end but keeps the spaces around the word; current_line is
    // the trimmed form.
    const MarkJson spaced = bookmark_anchor(U"a\n  Indented  \r\nb", 2);
    EXPECT_EQ(spaced["full_line"], "  Indented  ");
    EXPECT_EQ(spaced["current_line"], "Indented");
}

TEST(DocumentMarks, TheFullLineTestKeepsSpacesAndCase) {
    // full_line has a leading space that the text lacks. It takes precedence, so current_line does
    // not rescue the match even though it fits.
    const MarkJson mark =
        mark_with({{"full_line", " Chapter 1"}, {"current_line", "Chapter 1"}, {"line", 2}});
    const Text text = U"Intro\nChapter 1\nEnd";
    EXPECT_FALSE(position_line_matches_bookmark(text, 6, mark));
    EXPECT_EQ(find_exact_line_anchor_position(text, mark), std::nullopt);
    const Relocation found = find_bookmark_anchor_position(text, mark);
    // Position 6 comes from the stored line number 2, not from a match, which is why it is
    // reported as approximate.
    EXPECT_EQ(found.position, 6u);
    EXPECT_TRUE(found.approximate());
    // Without a full line, the trimmed current line counts without regard to case.
    const MarkJson loose = mark_with({{"current_line", "CHAPTER 1"}});
    EXPECT_TRUE(position_line_matches_bookmark(text, 6, loose));
    EXPECT_EQ(find_exact_line_anchor_position(text, loose), 6u);
    // With neither, the neighbours decide.
    const MarkJson context = mark_with({{"previous_line", "intro"}, {"next_line", "END"}});
    EXPECT_TRUE(position_line_matches_bookmark(text, 6, context));
    // A record with no line text matches no line here, rather than every one.
    EXPECT_FALSE(position_line_matches_bookmark(text, 6, MarkJson::object()));
}

TEST(DocumentMarks, ATwiceFoundLineIsTheOneItsNeighboursSurround) {
    const Text text = U"Alpha\nSame\nBeta\nGamma\nSame\nDelta";
    const MarkJson mark =
        mark_with({{"full_line", "Same"}, {"previous_line", "Beta"}, {"next_line", "Delta"}});
    // The second "Same" starts at 6 + 5 + 5 + 6 = 22. Delta lies below it and Beta two lines
    // above, as previous_line is stored, so it wins over the earlier one at 6.
    EXPECT_EQ(find_exact_line_anchor_position(text, mark), 22u);
    const MarkJson strangers =
        mark_with({{"full_line", "Same"}, {"previous_line", "Zeta"}, {"next_line", "Eta"}});
    // When no neighbour fits either place, the first occurrence is taken.
    EXPECT_EQ(find_exact_line_anchor_position(text, strangers), 6u);
}

TEST(DocumentMarks, OlderMarksAreFoundByTheirName) {
    const MarkJson mark = mark_with({{"name", "Start of Chapter 3"}, {"line", 2}});
    // The whole name is tried first, then the name without its leading "Start of ".
    EXPECT_EQ(legacy_bookmark_name_candidates(mark),
              (std::vector<std::string>{"Start of Chapter 3", "Chapter 3"}));
    struct Case {
        Text text;
        std::size_t position;
        bool approximate;
    };
    for (const Case& c : {
             Case{U"Intro\nChapter 3.\nRain", 6, false},
             Case{U"Intro\nchapter 3: Rain", 6, false},
             Case{U"Intro\nAbout chapter 3 here\nChapter 3:", 27, false},  // the exact form wins
             Case{U"Intro\nAbout chapter 3 here", 6, false},
             Case{U"Intro\nNothing\nElse", 6, true},
         }) {
        const Relocation found = find_bookmark_anchor_position(c.text, mark);
        EXPECT_EQ(found.position, c.position) << to_utf8(c.text);
        EXPECT_EQ(found.approximate(), c.approximate) << to_utf8(c.text);
    }
    // A mark with a current line is never looked for by name.
    MarkJson lined = mark;
    // By name this record would be found exactly at 6. An approximate result shows that the name
    // was not used.
    lined["current_line"] = "Gone";
    EXPECT_TRUE(find_bookmark_anchor_position(U"Intro\nChapter 3.", lined).approximate());
}

TEST(DocumentMarks, GoingToABookmarkRewritesItOnlyWhenItMoved) {
    const Text before = U"Title\nIntro\nBody";
    MarkJson bookmark = make_bookmark_record("intro", before, 6);
    EXPECT_EQ(bookmark["line"], 2);
    // A copy is visited here, so the original record stays as made for the move below.
    MarkJson same = bookmark;
    const MarkArrival stays = go_to_bookmark_mark(same, before, {});
    EXPECT_EQ(stays.position, 6u);
    EXPECT_FALSE(stays.rewritten);

    const Text typed_above = U"New\nLines\nTitle\nIntro\nBody";
    const MarkArrival moved = go_to_bookmark_mark(bookmark, typed_above, {});
    // The lines now above take 4 + 6 + 6 = 16 characters. The visit also refreshes the record's
    // position, line and neighbours, so the next search starts from the present text.
    EXPECT_EQ(moved.position, 16u);
    EXPECT_FALSE(moved.approximate);
    EXPECT_TRUE(moved.rewritten);
    EXPECT_EQ(bookmark["position"], 16);
    EXPECT_EQ(bookmark["line"], 4);
    EXPECT_EQ(bookmark["previous_line"], "Lines");

    const MarkArrival gone = go_to_bookmark_mark(bookmark, U"A\nB\nC\nD\nE", {});
    EXPECT_TRUE(gone.approximate);
    EXPECT_EQ(gone.position, 6u);  // the start of its stored line 4
}

// Names are compared without regard to case, so "intro" replaces "Intro" instead of joining it.
// The list is ordered by position, 6 before 13, although "End" was stored first.
TEST(DocumentMarks, BookmarksReplaceTheirNameAndStaySorted) {
    const Text text = U"Intro\nMiddle\nEnd";
    MarkJson settings = MarkJson::object();
    store_bookmark(settings, "k", make_bookmark_record("End", text, 13));
    store_bookmark(settings, "k", make_bookmark_record("Intro", text, 0));
    store_bookmark(settings, "k", make_bookmark_record("intro", text, 6));
    const MarkJson list = mark_list(settings, "bookmarks", "k");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "intro");
    EXPECT_EQ(list[1]["name"], "End");
    // Storing a bookmark also marks the key's positions as text offsets, which migrate_positions
    // leaves alone.
    EXPECT_EQ(settings["position_formats"]["k"], "text");
    EXPECT_TRUE(remove_mark(settings, "bookmarks", "k", 0));
    // An index past the end removes nothing and returns false; a key without marks gives an empty
    // list.
    EXPECT_FALSE(remove_mark(settings, "bookmarks", "k", 5));
    EXPECT_EQ(mark_list(settings, "bookmarks", "k").size(), 1u);
    EXPECT_EQ(mark_list(settings, "bookmarks", "other").size(), 0u);
}

TEST(DocumentMarks, DocumentNotesFollowTheirVisualLine) {
    const Text text = U"alpha beta gamma\nnote line here\nend";
    WrappedLayout editor(text, 11);
    const MarkJson note =
        make_document_note_record(" Name ", " text ", editor, text, 17, "2026-03-01T14:05:09");
    EXPECT_EQ(note["name"], "Name");
    EXPECT_EQ(note["note"], "text");
    EXPECT_EQ(note["line"], 3);
    EXPECT_EQ(note["visual_line_text"], "note line");
    EXPECT_EQ(note["visual_line_position"], 17);
    EXPECT_EQ(note["updated"], note["created"]);

    const Text moved = U"new first\n" + text;
    WrappedLayout moved_editor(moved, 11);
    const Relocation found = find_document_note_anchor_position(moved_editor, moved, note);
    EXPECT_EQ(found.position, 27u);
    EXPECT_FALSE(found.approximate());

    // Its visual line gone: the start of its stored visual line number.
    const Text gone = U"one\ntwo\nthree\nfour";
    WrappedLayout gone_editor(gone, 11);
    const Relocation approximate = find_document_note_anchor_position(gone_editor, gone, note);
    EXPECT_TRUE(approximate.approximate());
    EXPECT_EQ(approximate.position, 8u);

    MarkJson rewritten = note;
    const MarkArrival arrival = go_to_document_note(rewritten, moved_editor, moved);
    EXPECT_TRUE(arrival.rewritten);
    EXPECT_EQ(rewritten["position"], 27);
    EXPECT_EQ(rewritten["line"], 4);
}

TEST(DocumentMarks, TheNoteOnTheCaretsLine) {
    const Text text = U"first\nnoted line\nlast";
    WrappedLayout editor(text, 40);
    MarkJson notes = MarkJson::array();
    notes.push_back(make_document_note_record("", "about first", editor, text, 0, "t"));
    notes.push_back(make_document_note_record("", "about noted", editor, text, 6, "t"));
    // Position 9 lies inside "noted line", which runs from 6 to 16. The answer gives the note's
    // index in the list and the start of its line, not the position asked about.
    const auto at = document_note_at_text_position(notes, editor, text, 9);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->index, 1u);
    EXPECT_EQ(at->position, 6u);
    EXPECT_EQ(document_note_at_text_position(notes, editor, text, 18), std::nullopt);
    EXPECT_EQ(document_note_at_line_start(notes, text, 6), 1u);
    // This lookup wants the exact start of the line, so one character further on finds no note.
    EXPECT_EQ(document_note_at_line_start(notes, text, 7), std::nullopt);
    // An unnamed note goes by the text of its line. With no text either, the display name and the
    // row text each have their own fixed wording, and a row is cut at 160 characters.
    EXPECT_EQ(document_note_display_name(notes[1]), "noted line");
    EXPECT_EQ(document_note_row_text(MarkJson::object()), "Document note");
    EXPECT_EQ(document_note_display_name(MarkJson::object()), "Quilmo Document Note");
    EXPECT_EQ(document_note_row_text(mark_with({{"name", std::string(200, 'n')}})).size(), 160u);
}

TEST(DocumentMarks, QuilmoPointsAreStoredByNumberAndRelocatedInTheList) {
    const Text text = U"one\ntwo  words\nthree";
    MarkJson settings = MarkJson::object();
    // Position 6 is inside the second line, which starts at 4. The record keeps that exact
    // position and the line's double space; only the label collapses the blanks.
    store_quilmo_point(settings, "k", 10, make_quilmo_point_record(10, text, 6, " two  words "));
    const auto point = quilmo_point(settings, "k", 10);
    ASSERT_TRUE(point);
    EXPECT_EQ((*point)["name"], "QuilmoPoint 10");
    EXPECT_EQ((*point)["full_line"], "two  words");
    EXPECT_EQ((*point)["position"], 6);
    EXPECT_EQ(quilmo_point_label(10, *point), "10. two words");
    EXPECT_EQ(quilmo_point_label(3, MarkJson::object()), "QuilmoPoint 3");
    EXPECT_FALSE(quilmo_point(settings, "k", 3));

    // Starts as true to show that the call sets the flag itself when no point has moved.
    bool rewritten = true;
    auto points = resolved_quilmo_points(settings, "k", text, rewritten);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FALSE(rewritten);
    const Text edited = U"zero\none\ntwo  words\nthree";
    points = resolved_quilmo_points(settings, "k", edited, rewritten);
    EXPECT_TRUE(rewritten);
    // A point found again goes to the start of its line, 5 + 4 = 9, not to its old place two
    // characters in. The stored record is updated as well, under the number written as a string.
    EXPECT_EQ(points[0].position, 9u);
    EXPECT_EQ(settings["quilmo_points"]["k"]["10"]["line"], 3);

    // Settings of the wrong type count as no points instead of raising an error.
    settings["quilmo_points"]["k"] = "broken";
    EXPECT_TRUE(resolved_quilmo_points(settings, "k", text, rewritten).empty());
    EXPECT_EQ(quilmo_point_sound_path(10)->filename(), "bm10.wav");
    EXPECT_EQ(quilmo_point_sound_path(1)->filename(), "bm01.wav");
    EXPECT_FALSE(quilmo_point_sound_path(11));
}

// An editor of the native kind over CR LF text, for positions older versions stored.
class NativeLayout : public WrappedLayout {
  public:
    using WrappedLayout::WrappedLayout;
    EditorKind kind() const override { return EditorKind::native; }
};

TEST(DocumentMarks, StoredEditorPositionsAreConvertedOnce) {
    const Text text = U"one\r\ntwo\r\nthree";
    NativeLayout editor(text, 80);
    MarkJson settings = MarkJson::parse(R"({
        "cursor_positions": {"k": 8, "other": 8},
        "bookmarks": {"k": [{"name": "b", "position": 8}, {"name": "bad", "position": "x"}]},
        "document_notes": {"k": [{"note": "n", "position": 4}]},
        "quilmo_points": {"k": {"1": {"position": 8}}}
    })");
    EXPECT_TRUE(migrate_positions(settings, "k", editor, text));
    EXPECT_EQ(settings["cursor_positions"]["k"], 10);
    EXPECT_EQ(settings["cursor_positions"]["other"], 8);
    EXPECT_EQ(settings["bookmarks"]["k"][0]["position"], 10);
    EXPECT_EQ(settings["bookmarks"]["k"][0]["line"], 3);
    EXPECT_EQ(settings["bookmarks"]["k"][0]["full_line"], "three");
    EXPECT_EQ(settings["bookmarks"]["k"][1]["position"], 0);
    EXPECT_EQ(settings["bookmarks"]["k"][1]["line"], 1);
    EXPECT_EQ(settings["document_notes"]["k"][0]["position"], 5);
    EXPECT_EQ(settings["document_notes"]["k"][0]["full_line"], "two");
    EXPECT_EQ(settings["quilmo_points"]["k"]["1"]["position"], 8);  // points stay
    EXPECT_EQ(settings["position_formats"]["k"], "text");
    // Converting again would shift 10 to 12, so the second call has to find the key already marked
    // and leave the settings untouched.
    const MarkJson once = settings;
    EXPECT_FALSE(migrate_positions(settings, "k", editor, text));
    EXPECT_EQ(settings, once);
}

TEST(DocumentMarks, TheSoundPreferenceOfTheAddOn) {
    struct Case {
        const char* text;
        int expected;
    };
    // The key is matched in any case, with spaces around the equals sign and after a byte order
    // mark. A missing, empty or non-numeric value gives 0, while 7 passes through without a range
    // check.
    for (const Case& c : {
             Case{"[Settings]\nSoundPreferenceSettings=1\n", 1},
             Case{"\xEF\xBB\xBF[Other]\nx=1\n[Settings]\nsoundpreferencesettings = 2\n", 2},
             Case{"[Settings]\nSoundPreferenceSettings=\n", 0},
             Case{"[Settings]\nSoundPreferenceSettings=7\n", 7},
             Case{"[Settings]\nOther=1\n", 0},
             Case{"", 0},
             // Broken for the INI rules: a line of the key alone still says it.
             Case{"SoundPreferenceSettings = 2\n", 2},
             Case{"[A]\nk=1\n[A]\nSOUNDPREFERENCESETTINGS=1\r\n", 1},
             Case{"[A]\nSoundPreferenceSettings=loud\n", 0},
         })
        EXPECT_EQ(quilmo_sound_preference_from_text(c.text), c.expected) << c.text;
    EXPECT_EQ(quilmo_sound_preference("/nonexistent/Quilmo.ini"), 0);
    const auto file = std::filesystem::temp_directory_path() / "word_marks_quilmo.ini";
    // The temporary stream closes at the end of this statement, so the text is on file before it
    // is read. The key is found under [Quilmo] too, not just under [Settings].
    std::ofstream(file) << "[Quilmo]\nSoundPreferenceSettings=2\n";
    EXPECT_EQ(quilmo_sound_preference(file), 2);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace quilmo::word
