/*
 * Checks how positions in the document text map to positions in an editor control and back, and
 * how logical and display lines are found from them. The conversions take the kind of editor, the
 * text and, where the kind needs it, the editor's own text, because the two sides may count line
 * breaks differently. The display line functions ask an EditorLayout instead: WrappedLayout gives
 * real answers, while BrokenLayout gives none and shows what remains without them. Positions count
 * from 0 and lines from 1. Positions beyond the text are clamped to its ends, but a display line
 * number out of range gives nullopt.
 */
#include <gtest/gtest.h>

#include "word/window/tests/wrapped_layout.h"
#include "word/window/text_positions.h"

namespace quilmo::word {
namespace {

// The CR is at 2, the LF at 3 and c at 4, six characters in all. An editor that counts the pair
// once has five.
const Text CRLF_TEXT = U"ab\r\ncd";

TEST(TextPositions, NativeEditorCountsCrLfOnce) {
    struct Case {
        long editor_position;
        std::size_t text_position;
    };
    // Text to editor: c is at 4 in the text and at 3 in the editor.
    EXPECT_EQ(text_position_to_editor_position(EditorKind::native, CRLF_TEXT, {}, 4), 3);
    EXPECT_EQ(text_position_to_editor_position(EditorKind::native, CRLF_TEXT, {}, 2), 2);
    // The position is clamped to the text's 6 characters first and then loses one for the pair.
    EXPECT_EQ(text_position_to_editor_position(EditorKind::native, CRLF_TEXT, {}, 99), 5);
    // Editor to text: never onto the LF of the pair; the end of a line is its CR.
    for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{3, 4}, Case{4, 5}, Case{99, 6}, Case{-3, 0}})
        EXPECT_EQ(
            editor_position_to_text_position(EditorKind::native, CRLF_TEXT, {}, c.editor_position),
            c.text_position)
            << c.editor_position;
    // An editor that can't tell its position is treated as being at the start.
    EXPECT_EQ(editor_position_to_text_position(EditorKind::native, CRLF_TEXT, {}, std::nullopt),
              0u);
}

TEST(TextPositions, OtherEditorsAreComparedWithTheText) {
    // An editor holding the same text counts as the text does.
    EXPECT_EQ(text_position_to_editor_position(EditorKind::other, CRLF_TEXT, CRLF_TEXT, 4), 4);
    EXPECT_EQ(editor_position_to_text_position(EditorKind::other, CRLF_TEXT, CRLF_TEXT, 3), 3u);
    EXPECT_EQ(editor_position_to_text_position(EditorKind::other, CRLF_TEXT, CRLF_TEXT, 50), 6u);
    // One that counts a break twice where the text holds LF alone.
    const Text lf_text = U"ab\ncd";
    // Here the editor holds CR LF where the text has LF, so c is at 3 in the text and one further
    // on in the editor. The break itself is at 2 on both sides, as nothing before it differs.
    EXPECT_EQ(text_position_to_editor_position(EditorKind::other, lf_text, CRLF_TEXT, 3), 4);
    EXPECT_EQ(text_position_to_editor_position(EditorKind::other, lf_text, CRLF_TEXT, 2), 2);
    EXPECT_EQ(editor_position_to_text_position(EditorKind::other, lf_text, CRLF_TEXT, 4), 3u);
    EXPECT_EQ(editor_position_to_text_position(EditorKind::other, lf_text, CRLF_TEXT, 2), 2u);
}

TEST(TextPositions, TheGtkEditorsPositionsAreTheTexts) {
    const Text lf_text = U"ab\ncd";
    EXPECT_EQ(text_position_to_editor_position(EditorKind::same_positions, lf_text, {}, 3), 3);
    // This kind needs no editor text and shifts nothing, but it still clamps: 9 becomes the
    // length, 5, and -1 becomes 0.
    EXPECT_EQ(text_position_to_editor_position(EditorKind::same_positions, lf_text, {}, 9), 5);
    EXPECT_EQ(editor_position_to_text_position(EditorKind::same_positions, lf_text, {}, 2), 2u);
    EXPECT_EQ(editor_position_to_text_position(EditorKind::same_positions, lf_text, {}, -1), 0u);
}

TEST(TextPositions, LogicalLines) {
    // The end excludes the break, so the first line stops at its CR.
    EXPECT_EQ(line_bounds_at_position(CRLF_TEXT, 1), (LineBounds{0, 2}));
    EXPECT_EQ(line_bounds_at_position(CRLF_TEXT, 5), (LineBounds{4, 6}));
    // Between the CR and the LF of a break: an empty line.
    EXPECT_EQ(line_bounds_at_position(CRLF_TEXT, 3), (LineBounds{3, 3}));
    EXPECT_EQ(line_bounds_at_position(CRLF_TEXT, 40), (LineBounds{4, 6}));
    const Text spaced = U"x\n  Chapter 1 \r\ny";
    // Both functions drop the break, CR included. This one keeps the spaces around the words and
    // the next one trims them.
    EXPECT_EQ(full_line_text_at_position(spaced, 4), U"  Chapter 1 ");
    EXPECT_EQ(line_text_at_position(spaced, 4), U"Chapter 1");
}

TEST(TextPositions, NearbyLinesSkipTheLineDirectlyAboveAndBlankOnes) {
    const Text text = U"L1\nL2\nL3\nL4";
    // Going up, the search starts two lines away, so L2 is passed over. From L2 nothing is left,
    // as L1 is directly above. Going down has no such gap: L4 is next to L3 and is returned.
    EXPECT_EQ(nearby_nonblank_line(text, 6, -1), U"L1");  // from L3's start
    EXPECT_EQ(nearby_nonblank_line(text, 3, -1), U"");    // from L2's start
    EXPECT_EQ(nearby_nonblank_line(text, 6, 1), U"L4");
    EXPECT_EQ(nearby_nonblank_line(text, 9, 1), U"");
    // Lines start at 0 (top), 4 (empty), 5 (spaces), 8 (mid), 12 (a space), 14 (empty) and 15
    // (end). Lines of spaces alone count as blank.
    const Text blanks = U"top\n\n  \nmid\n \n\nend";
    EXPECT_EQ(nearby_nonblank_line(blanks, 8, 1), U"end");
    EXPECT_EQ(nearby_nonblank_line(blanks, 15, -1), U"mid");  // from "end", past blank lines
    EXPECT_EQ(nearby_nonblank_line(blanks, 8, -1), U"top");
}

TEST(TextPositions, LineBreaksAndNumberedLines) {
    const Text text = U"a\r\nb\n\rc\rd";
    EXPECT_EQ(position_after_line_break(text, 1), 3u);
    EXPECT_EQ(position_after_line_break(text, 4), 6u);  // LF CR as one
    EXPECT_EQ(position_after_line_break(text, 7), 8u);
    // Where no break begins, the position comes back unchanged.
    EXPECT_EQ(position_after_line_break(text, 0), 0u);
    EXPECT_EQ(position_before_line_break(text, 3), 1u);
    // Steps back over both characters of LF CR, mirroring the forward case. Stopping at 5 would
    // leave the caret inside the pair.
    EXPECT_EQ(position_before_line_break(text, 6), 4u);
    EXPECT_EQ(position_for_line_number(U"one\ntwo\nthree", 0), 0u);
    EXPECT_EQ(position_for_line_number(U"one\ntwo\nthree", 3), 8u);
    // A line number past the last gives the end of the text, and 0 gives its start.
    EXPECT_EQ(position_for_line_number(U"one\ntwo\nthree", 9), 13u);
    EXPECT_EQ(logical_line_number(U"one\ntwo\nthree", 9), 3);
}

TEST(TextPositions, VisualLinesOfAWrappedParagraph) {
    // "alpha beta " and "gamma" are the first paragraph's two display lines.
    const Text text = U"alpha beta gamma\nnext";
    testing::WrappedLayout editor(text, 11);
    // The caret in gamma is what the calls without a position use.
    editor.set_insertion_point(14);
    EXPECT_EQ(current_line_text_position(editor, text), 11u);
    EXPECT_EQ(visual_line_number_at_position(editor, text), 2);
    EXPECT_EQ(visual_line_number_at_position(editor, text, 3), 1);
    // The space at the wrap belongs to the upper display line, so its end, 11, is also the start
    // of the next and no position falls between them.
    EXPECT_EQ(visual_line_bounds_at_position(editor, text, 2), (LineBounds{0, 11}));
    // A paragraph's last display line takes its break.
    EXPECT_EQ(visual_line_bounds_at_position(editor, text, 12), (LineBounds{11, 17}));
    EXPECT_EQ(visual_line_text_at_position(editor, text, 12), U"gamma");
    EXPECT_EQ(visual_line_bounds_at_position(editor, text, 19), (LineBounds{17, 21}));
    // Display lines are numbered through the whole text, so the second paragraph is the third
    // line.
    EXPECT_EQ(position_for_visual_line_number(editor, text, 3), 17u);
    EXPECT_EQ(position_for_visual_line_number(editor, text, 4), std::nullopt);
    EXPECT_EQ(position_for_visual_line_number(editor, text, 0), std::nullopt);
}

// An editor whose every call fails: the window falls back to logical lines.
class BrokenLayout : public EditorLayout {
  public:
    EditorKind kind() const override { return EditorKind::other; }
    // Empty even when the document has text, so comparing it with the text would give no usable
    // positions.
    Text editor_text() const override { return {}; }
    std::optional<std::pair<long, long>> position_to_xy(long) const override { return {}; }
    std::optional<long> xy_to_position(long, long) const override { return {}; }
    std::optional<long> number_of_lines() const override { return {}; }
    std::optional<long> last_position() const override { return {}; }
    std::optional<long> visual_line_end(long) const override { return {}; }
    std::optional<long> insertion_point() const override { return {}; }
};

TEST(TextPositions, AFailingEditorGivesLogicalLines) {
    const Text text = U"one two\nthree";
    BrokenLayout editor;
    // Without a display line the bounds are those of "three", from 8 to 13 in the text.
    EXPECT_EQ(visual_line_bounds_at_position(editor, text, 10), (LineBounds{8, 13}));
    // There is no logical substitute for a display line number, so the caller must handle nullopt
    // here and when going to a line.
    EXPECT_EQ(visual_line_number_at_position(editor, text), std::nullopt);
    // The caret's position is unknown, so this falls back to the start of the text.
    EXPECT_EQ(current_line_text_position(editor, text), 0u);
    EXPECT_EQ(position_for_visual_line_number(editor, text, 1), std::nullopt);
}

}  // namespace
}  // namespace quilmo::word
