// The audio task's rules: track moves (the block of marks and the single track),
// the mark texts, and folder book records with their resume point and limit.
#include <gtest/gtest.h>

#include "mediacentre/engine/user_data.h"
#include "mediacentre/mainwindow/playlist_rules.h"

using namespace quilmo::media;

namespace {

// Checks the rules behind playlist moves, mark texts, folder resume points and sequence labels by
// calling them directly, with no window. Tracks are single letters: split() turns "ABCDE" into
// five track names, skipping spaces, and joined() turns a resulting order back into one word for
// comparison. The folder tests build a user data object in memory, write records with
// store_folder_position() and read them back with folder_resume_point(), so what one writes has to
// suit the other.
std::vector<std::string> split(const std::string& letters) {
    std::vector<std::string> out;
    for (char c : letters)
        if (c != ' ') out.push_back(std::string(1, c));
    return out;
}

// Works as the reverse of split(), so a wrong order shows up in a failure as a short word such as
// "ACBDE".
std::string joined(const std::vector<std::string>& order) {
    std::string out;
    for (const auto& s : order) out += s;
    return out;
}

}  // namespace

// Each case starts from ABCDE with the selected row counted from 0. The expected selection is the
// row where the selected track ends up, so the highlight follows the track and does not stay on
// its old row.
TEST(TrackMoves, BlockAndSingleMovesGiveTheirOrders) {
    struct Case {
        const char* marks;
        int selected;
        int direction;
        const char* order;  // empty: refused
        int selection;
        const char* said;
    };
    // Marked tracks that lie apart are gathered into one block, which starts one row before or
    // after the first mark. With B and D marked and direction -1, the first mark is at row 1, so
    // the block goes to row 0 in front of A, C and E: BDACE. With +1 it goes to row 2 among A, C
    // and E: ACBDE.
    const Case cases[] = {
        {"BD", 1, -1, "BDACE", 0, "Moved 2 tracks up."},
        {"BD", 1, +1, "ACBDE", 2, "Moved 2 tracks down."},
        {"BC", 1, +1, "ADBCE", 2, "Moved 2 tracks down."},
        {"AC", 2, -1, "", 0, "Already at the top."},
        {"CE", 2, +1, "", 0, "Already at the bottom."},
        // One mark on another track: the selected track moves alone.
        {"D", 1, +1, "ACBDE", 2, "Moved B below C."},
        {"", 0, -1, "", 0, "Already at the top."},
        {"", 4, +1, "", 0, "Already at the bottom."},
        {"", 3, -1, "ABDCE", 2, "Moved D above C."},
        // A single mark on the selected track is a block of one.
        {"B", 1, -1, "BACDE", 0, "Moved 1 tracks up."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.marks) + " " + std::to_string(c.direction));
        // A set holds no marking order, so the order of the moved block has to come from the
        // playlist.
        std::set<std::string> marks;
        for (const auto& m : split(c.marks)) marks.insert(m);
        const auto outcome = move_playlist_tracks(split("ABCDE"), marks, c.selected, c.direction);
        // A refusal carries no move, so the loop must go on before the lines below dereference it.
        if (std::string(c.order).empty()) {
            EXPECT_FALSE(outcome.move);
            EXPECT_EQ(outcome.refusal, c.said);
            continue;
        }
        ASSERT_TRUE(outcome.move);
        EXPECT_EQ(joined(outcome.move->order), c.order);
        EXPECT_EQ(outcome.move->selection, c.selection);
        EXPECT_EQ(outcome.move->message, c.said);
    }
}

// Stale marks do not fall back to moving the selected track, even though A at row 0 could move
// down. The caller is told to clear them instead.
TEST(TrackMoves, MarksOfTracksNoLongerShownClearTheMarks) {
    const auto outcome = move_playlist_tracks(split("ABC"), {"X", "Y"}, 0, 1);
    EXPECT_FALSE(outcome.move);
    EXPECT_TRUE(outcome.clear_marks);
    EXPECT_EQ(outcome.refusal, "No tracks selected.");
}

TEST(MarkTexts, CountsAndTheTenNameLimit) {
    EXPECT_EQ(mark_toggle_text("a.mp3", true, 1), "a.mp3 selected, 1 track selected.");
    EXPECT_EQ(mark_toggle_text("a.mp3", false, 2), "a.mp3 unselected, 2 tracks selected.");
    EXPECT_EQ(marks_report_text({}), "No tracks selected.");
    EXPECT_EQ(marks_report_text({"a"}), "1 track selected: a.");
    // Twelve names pass the limit of ten: t11 and t12 are left out of the text, but the count
    // still says 12.
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back("t" + std::to_string(i));
    EXPECT_EQ(marks_report_text(twelve),
              "12 tracks selected: t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, and more.");
    EXPECT_EQ(supported_extensions_list(),
              ".3gp, .aac, .avi, .flac, .m4a, .m4b, .m4v, .mkv, .mov, .mp3, .mp4, .ogg, .opus, "
              ".wav, .webm, .wma, .wmv");
}

TEST(FolderPositions, ResumePointFromTheStoredRecord) {
    const std::vector<std::string> tracks = {"/book/01.mp3", "/book/02.mp3", "/book/03.mp3"};
    UserData data = UserData::object();
    // With no record stored, the book starts at its first track and at position 0.
    auto point = folder_resume_point(data, "folder:/book", tracks);
    EXPECT_EQ(point.index, 0);
    EXPECT_EQ(point.position, 0);

    // The stored path and index agree here, so the position of 65000 comes back with the second
    // track.
    store_folder_position(data, "folder:/book", "/book", "/book/02.mp3", 1, 65000, "Book", "t");
    point = folder_resume_point(data, "folder:/book", tracks);
    EXPECT_EQ(point.index, 1);
    EXPECT_EQ(point.position, 65000);

    // A deleted track: the stored index while it lies inside the list, else the start.
    data["folder_playback_positions"]["folder:/book"]["path"] = "/book/gone.mp3";
    data["folder_playback_positions"]["folder:/book"]["index"] = 2;
    EXPECT_EQ(folder_resume_point(data, "folder:/book", tracks).index, 2);
    // Index 7 lies outside the three tracks. The position of 65000 is dropped too, since it
    // belonged to another track.
    data["folder_playback_positions"]["folder:/book"]["index"] = 7;
    point = folder_resume_point(data, "folder:/book", tracks);
    EXPECT_EQ(point.index, 0);
    EXPECT_EQ(point.position, 0);
    // Values of the wrong type, a text index and a fractional position, are read as the start and
    // do not raise an error.
    data["folder_playback_positions"]["folder:/book"]["index"] = "x";
    data["folder_playback_positions"]["folder:/book"]["position"] = 1.5;
    point = folder_resume_point(data, "folder:/book", tracks);
    EXPECT_EQ(point.index, 0);
    EXPECT_EQ(point.position, 0);
}

TEST(FolderPositions, TheHundredAndFirstBookEvictsTheLeastRecentlyWritten) {
    UserData data = UserData::object();
    // Books b0 to b99 fill the store exactly to its limit, so nothing has been evicted yet.
    for (int i = 0; i < 100; ++i)
        store_folder_position(data, "folder:/b" + std::to_string(i), "/b", "/b/1.mp3", 0, 0, "",
                              "");
    // The first book is rewritten, so the second is now the one left longest.
    store_folder_position(data, "folder:/b0", "/b", "/b/1.mp3", 0, 5, "", "");
    store_folder_position(data, "folder:/new", "/n", "/n/1.mp3", 0, 0, "", "");
    const auto& positions = data["folder_playback_positions"];
    EXPECT_EQ(positions.size(), 100u);
    EXPECT_TRUE(positions.contains("folder:/b0"));
    EXPECT_FALSE(positions.contains("folder:/b1"));
    // The records stand in the order of their last write. Rewriting b0 moved it behind b99, and
    // the new book pushed out b1, which leaves b2 in front.
    EXPECT_EQ(positions.begin().key(), "folder:/b2");
    // The record keeps its fields in their order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : positions["folder:/b0"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"folder", "path", "index", "position", "book_title",
                                              "updated"}));
}

// The index counts from 0 and the label from 1. The third file is in neither map, so its name
// without the folder is used.
TEST(PlaybackLabels, HeadingThenShownNameThenFileName) {
    const std::map<std::string, std::string> headings = {{"/b/1.mp3", "Chapter One"}};
    const std::map<std::string, std::string> shown = {{"/b/2.mp3", "Shown Two"}};
    EXPECT_EQ(playback_sequence_label("/b/1.mp3", 0, headings, shown), "1. Chapter One");
    EXPECT_EQ(playback_sequence_label("/b/2.mp3", 1, headings, shown), "2. Shown Two");
    EXPECT_EQ(playback_sequence_label("/b/3.mp3", 2, headings, shown), "3. 3.mp3");
}
