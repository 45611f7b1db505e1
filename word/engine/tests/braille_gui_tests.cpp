// Export as Braille and the two Braille dialogs: the file liblouis' own tool
// would make, the default names and suffixes, the question before a file the new
// suffix names is replaced, and the dialogs' names for the screen reader.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/braille_dialogs.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/word_start.h"

using quilmo::shell::testing::last_said;

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Holds what the export has to get right: a line longer than the 40 cells used below, an empty
// line, a letter outside ASCII and no line break at the end.
const std::string TEXT =
    "Report for the year.\nThe second line holds a longer sentence that "
    "wraps at forty cells of Braille.\n\nLast line, café.";

// Gives the bytes an export of TEXT must equal: the Python script reads the same text on its
// standard input and its output is returned unchanged. A failing script marks the test failed but
// lets it go on.
std::string golden(const std::string& tables, int width, const fs::path& dir) {
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/save_fixtures.py").string();
    base::testing::write_all(dir / "in.txt", TEXT);
    const auto result =
        platform::testing::run("/usr/bin/python3 " + script + " braille-export " + tables + " " +
                               std::to_string(width) + " < '" + (dir / "in.txt").string() + "'");
    EXPECT_EQ(result.exit_code, 0);
    return result.output;
}

// `said` is kept as a bare pointer, so the vector has to outlive the request. It may be null only
// when the caller replaces `announce` before exporting, as the first test does.
BrailleExportRequest request_for(std::optional<fs::path> path, std::vector<std::string>* said,
                                 const BrailleEncoding& encoding = BRAILLE_EXPORT_ENCODINGS[0]) {
    BrailleExportRequest request;
    request.text = TEXT;
    request.path = std::move(path);
    request.announce = [said](const std::string& m) { said->push_back(m); };
    // Stands in for the export dialog: the first Braille code, the given encoding and 40 cells.
    // The encoding is captured by value, so the request does not depend on the caller's object.
    request.ask_choice = [encoding](wxWindow*) {
        return std::optional<BrailleExportChoice>(
            BrailleExportChoice{BRAILLE_EXPORT_CODES[0], encoding, 40});
    };
    return request;
}

TEST(WordBrailleExport, AWordDocumentExportsAsLiblouisWritesItWithCrLf) {
    shell::testing::RecordingPrompts prompts;
    base::testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    std::string offered;
    // Accepts whatever name is offered, so the offered name is also the name of the file written.
    // The title and filter are checked again on the second export.
    prompts.save_file = [&](const shell::FileRequest& r) {
        offered = r.file_name;
        EXPECT_EQ(r.title, "Export as Braille");
        EXPECT_EQ(r.wildcard, BRAILLE_FILE_FILTER);
        return std::optional<std::string>((dir / offered).string());
    };
    shell::testing::HeardLog heard;
    const auto speaker = make_word_speaker();
    BrailleExportRequest request = request_for(dir / "report.docx", nullptr);
    // Replaces the recorder, whose vector is null here, with a real speaker, so the announcement
    // is checked where the screen reader would get it.
    request.announce = [&](const std::string& m) { speaker->say(m); };
    ASSERT_TRUE(export_braille(request));
    EXPECT_EQ(offered, "report.brf");
    EXPECT_EQ(base::testing::read_all(dir / "report.brf"),
              golden("en-us-brf.dis,en-ueb-g2.ctb", 40, dir.path));
    EXPECT_TRUE(heard.wait_heard("Exported Braille file report.brf"));

    std::vector<std::string> said;
    BrailleExportRequest cells =
        request_for(dir / "report.docx", &said, BRAILLE_EXPORT_ENCODINGS[1]);
    ASSERT_TRUE(export_braille(cells));
    EXPECT_EQ(offered, "report.brl");
    EXPECT_EQ(base::testing::read_all(dir / "report.brl"),
              golden("unicode.dis,en-ueb-g2.ctb", 40, dir.path));
}

TEST(WordBrailleExport, ATypedNameGetsTheFormatsSuffixAndAnExistingOneIsAskedAbout) {
    shell::testing::RecordingPrompts prompts;
    base::testing::TempDir dir;
    std::vector<std::string> said;
    // The answer ends in .txt while the format is BRF, so the export has to change the suffix
    // itself. As notes.brf does not exist yet, no question is expected.
    prompts.save_file = [&](const shell::FileRequest&) {
        return std::optional<std::string>((dir / "notes.txt").string());
    };
    ASSERT_TRUE(export_braille(request_for(std::nullopt, &said)));
    EXPECT_TRUE(fs::exists(dir / "notes.brf"));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(last_said(said), "Exported Braille file notes.brf");

    // A marker no export would write: it must survive the answer no and be gone after the answer
    // yes.
    base::testing::write_all(dir / "notes.brf", "keep me");
    prompts.answer_all(false);
    EXPECT_FALSE(export_braille(request_for(std::nullopt, &said)));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first, "notes.brf already exists. Do you want to replace it?");
    EXPECT_EQ(base::testing::read_all(dir / "notes.brf"), "keep me");
    prompts.answer_all(true);
    EXPECT_TRUE(export_braille(request_for(std::nullopt, &said)));
    EXPECT_NE(base::testing::read_all(dir / "notes.brf"), "keep me");

    // A blank document asks nothing; a .brl typed with BRF keeps its suffix.
    BrailleExportRequest blank = request_for(std::nullopt, &said);
    // Only white space, which counts as no text: the export returns false and says so.
    blank.text = " \n ";
    EXPECT_FALSE(export_braille(blank));
    EXPECT_EQ(last_said(said), "There is no text to export");
    prompts.save_file = [&](const shell::FileRequest&) {
        return std::optional<std::string>((dir / "notes.brl").string());
    };
    ASSERT_TRUE(export_braille(request_for(std::nullopt, &said)));
    // These two bytes begin the UTF-8 form of the Unicode Braille cells from U+2800 to U+283F.
    // Their absence shows that the chosen encoding, not the typed .brl, decides the contents.
    EXPECT_EQ(base::testing::read_all(dir / "notes.brl").find("\xE2\xA0"), std::string::npos);

    EXPECT_EQ(braille_export_default_name(std::nullopt, "Minutes: May.txt", ".brf"),
              "Minutes_ May.brf");
    EXPECT_EQ(braille_export_default_name(std::nullopt, "", ".brf"), "document.brf");
    // Three characters a file name may not hold become a single underscore, not three.
    EXPECT_EQ(braille_export_default_name(fs::path("/d/???.txt"), "", ".brl"), "_.brl");
    EXPECT_EQ(braille_file_bytes("a\nb\n", "en-us-brf.dis"), "a\r\nb\r\n");
    // Characters the display table has no cell for come out as question marks. The input has no
    // final line break and gets one, while the text in the line above, which ends with one, gets
    // no second.
    EXPECT_EQ(braille_file_bytes("\xE2\xA0\x81 \xC3\xA9", "en-us-brf.dis"), "? ?\r\n");
}

TEST(WordBrailleDialogs, BothDialogsAreNamedAndGiveTheirChoices) {
    shell::testing::print_wx_asserts();
    std::vector<std::string> said;
    auto* open = new BrailleOpenDialog(nullptr, [&](const std::string& m) { said.push_back(m); });
    shell::testing::show_modal(*open, [&] {
        EXPECT_EQ(open->selected_mode(), "print");
        EXPECT_EQ(shell::testing::atspi_names_check("Open Braille File"), 0);
        // Setting the selection from code sends no event in wx, so the new mode shows that the
        // dialog reads the box when it is asked.
        open->mode_box()->SetSelection(1);
        EXPECT_EQ(open->selected_mode(), "cells");
    });
    open->Destroy();

    auto* exporter =
        new BrailleExportDialog(nullptr, [&](const std::string& m) { said.push_back(m); });
    shell::testing::show_modal(*exporter, [&] {
        EXPECT_EQ(exporter->selected_code().table, "en-ueb-g2.ctb");
        EXPECT_EQ(exporter->selected_encoding().suffix, ".brf");
        EXPECT_EQ(exporter->selected_line_length(), 40);
        EXPECT_EQ(shell::testing::atspi_names_check("Export as Braille"), 0);
        // The second format and a length of 80 must both show in choice(), which proves that it is
        // taken from the controls as they stand and not from the values at opening.
        exporter->format_list()->SetSelection(1);
        exporter->line_length_field()->SetValue(80);
        EXPECT_EQ(exporter->choice().encoding.display_table, "unicode.dis");
        EXPECT_EQ(exporter->choice().line_length, 80);
    });
    exporter->Destroy();
    // wx deletes a destroyed dialog only when the event loop next runs, so the loop gets a turn
    // before the test ends.
    shell::testing::pump(30ms);
}

}  // namespace
