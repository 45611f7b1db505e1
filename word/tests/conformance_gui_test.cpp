// QuilmoWord's line of the conformance suite: the main window as the program runs it,
// every unit's commands installed; its Options, help window and Command Centre, the
// engine's dialogs, the settings saves, the settings file and the data-folder road
// through Options.
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "shell/service_addresses.h"
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "word/engine/braille_dialogs.h"
#include "word/engine/data_folder.h"
#include "word/engine/password_prompt.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/assembled_frame.h"
#include "word/window/command_centre.h"
#include "word/window/document_backup_dialog.h"
#include "word/window/mark_dialogs.h"
#include "word/window/misspelled_words_dialog.h"
#include "word/window/options_dialog.h"
#include "word/window/previous_folder_dialog.h"
#include "word/window/prompt_dialogs.h"
#include "word/window/quilmo_note_dialog.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/simple_file_dialog.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;
using shell::testing::palette_state;
using shell::testing::press;
using word::QuilmoWordFrame;
using F = shell::PaletteFocus;
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
constexpr auto RUN = shell::EnterChoice::Run;
constexpr auto NONE = shell::EnterChoice::NothingToRun;
constexpr auto TO_LIST = shell::EnterChoice::MoveToList;

QuilmoWordFrame* frame(ConformanceRun& run) { return run.main_as<QuilmoWordFrame>(); }

void then_ok(ConformanceRun& run, std::function<void(word::OptionsDialog&)> fill) {
    run.in_next_dialog([fill](wxDialog& dialog) {
        if (fill) fill(dynamic_cast<word::OptionsDialog&>(dialog));
        press(dialog.FindWindow(wxID_OK));
        if (dialog.IsShown()) press(dialog.FindWindow(wxID_CANCEL));
    });
}

// A prompt or mark dialog over the main window, as its commands open it.
template <typename Dialog, typename... Args>
shell::testing::ConformanceWindow mark_dialog(const std::string& name, Args... args) {
    return {name, [args...](ConformanceRun& run) {
                Dialog dialog(frame(run), args..., [](const std::string&) {});
                dialog.ShowModal();
            }};
}

const shell::testing::ConformanceLine& word_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoWord",
        .record = &word::quilmo_word_variant(),
        .data_folder = [] { return word::default_data_dir(); },
        .open_main =
            [](ConformanceRun& run) {
                ::unsetenv(word::DATA_DIR_ENV);
                word::set_active_data_dir(run.data_folder);
                // The AI keys meet an empty document and no key file; should one send a
                // request all the same, it goes to a closed loopback port, never the service.
                ::setenv(shell::OPENAI_API.variable, "https://127.0.0.1:9", 1);
                std::shared_ptr<shell::Speaker> speaker = word::make_word_speaker();
                run.keep.push_back(speaker);
                // Port 0: a free port, so no other desktop's copy is in the way.
                auto* main =
                    word::make_assembled_frame({speaker.get(), nullptr, 0, [] { return ""; }});
                main->Show();
                return main;
            },
        .windows =
            {
                {"Options", [](ConformanceRun& run) { frame(run)->on_options(nullptr); }},
                {"Command Centre",
                 [](ConformanceRun& run) { frame(run)->on_command_centre(nullptr); }},
                {"Quilmo Help", [](ConformanceRun& run) { frame(run)->on_context_help(nullptr); }},
                {"PDF Password",
                 [](ConformanceRun&) { (void)word::ask_document_password("report.pdf", "PDF"); }},
                {"Open Braille File",
                 [](ConformanceRun& run) {
                     word::BrailleOpenDialog dialog(frame(run), [](const std::string&) {});
                     dialog.ShowModal();
                 }},
                {"Export as Braille",
                 [](ConformanceRun& run) {
                     word::BrailleExportDialog dialog(frame(run), [](const std::string&) {});
                     dialog.ShowModal();
                 }},
                mark_dialog<word::TextEntryDialog>("Set Bookmark", std::string("Set Bookmark"),
                                                   std::string("Bookmark name"), std::string()),
                mark_dialog<word::QuilmoPointDialog>("Set Quilmo Point 3", 3,
                                                     std::string("Chapter one")),
                mark_dialog<word::MultiLineTextEntryDialog>(
                    "List", std::string("List"), std::string("Items, one per line"), std::string()),
                mark_dialog<word::ReadOnlyTextDialog>(
                    "Quilmo Document Note: To check", std::string("Quilmo Document Note: To check"),
                    std::string("Note"), std::string("Check the figures.")),
                mark_dialog<word::BookmarkDialog>(
                    "Bookmarks", std::string("Bookmarks"),
                    word::MarkJson::parse(R"([{"name": "Intro"}, {"name": "Body"}])")),
                mark_dialog<word::QuilmoPointsDialog>(
                    "Quilmo Points", std::vector<std::string>{"1. First line", "3. Third line"}),
                mark_dialog<word::DocumentNotesDialog>(
                    "Quilmo Document Notes",
                    word::MarkJson::parse(R"([{"name": "To check"}, {"full_line": "A line"}])")),
                mark_dialog<word::DocumentNoteDialog>("Quilmo Document Note", std::string()),
                {"Recover Bookmarks from Previous Location",
                 [](ConformanceRun& run) {
                     word::PreviousDocumentFolderDialog dialog(
                         frame(run), run.data_folder / "Report.txt", [](const std::string&) {});
                     dialog.ShowModal();
                 }},
                {"Save Document",
                 [](ConformanceRun& run) {
                     word::SimpleFileDialog dialog(frame(run), {.title = "Save Document",
                                                                .action_label = "&Save",
                                                                .start_folder = run.data_folder,
                                                                .default_filename = "letter.txt",
                                                                .save_mode = true});
                     dialog.ShowModal();
                 }},
                {"Open Document",
                 [](ConformanceRun& run) {
                     word::SimpleFileDialog dialog(frame(run), {.title = "Open Document",
                                                                .action_label = "&Open",
                                                                .start_folder = run.data_folder});
                     dialog.ShowModal();
                 }},
                {"Spell Check",
                 [](ConformanceRun& run) {
                     frame(run)->editor()->ChangeValue("A teh cat");
                     frame(run)->on_spell_check();
                 }},
                {"Misspelled Words",
                 [](ConformanceRun& run) {
                     word::MisspelledWordsDialog dialog(
                         frame(run), {{{"teh", 2, 5}, 1}, {{"wrold", 10, 15}, 3}},
                         [](const std::string&) {});
                     dialog.ShowModal();
                 }},
                {"Insert QuilmoNote",
                 [](ConformanceRun& run) {
                     word::QuilmoNoteInsertDialog dialog(
                         frame(run),
                         {{"QuickNotes\\Milk", "Milk", "Buy milk"}, {"Shopping", "Shopping", ""}},
                         [](const std::string&) {});
                     dialog.ShowModal();
                 }},
                {"Document Backups",
                 [](ConformanceRun& run) {
                     word::DocumentBackupDialog dialog(
                         frame(run),
                         {{"May 1 2025 9:05:07 AM", run.data_folder / "letter.1.txt"},
                          {"April 30 2025 11:15:00 PM", run.data_folder / "letter.0.txt"}},
                         [](const std::string&) {});
                     dialog.ShowModal();
                 }},
            },
        .saves =
            {
                {"Options",
                 [](ConformanceRun& run) {
                     then_ok(run, {});
                     frame(run)->on_options(nullptr);
                 },
                 {"Options saved"}},
                {"Toggle Word Wrap",
                 [](ConformanceRun& run) { frame(run)->run_command_id(344); },
                 {"Word wrap off", "Word wrap on"}},
            },
        .failed_saves_told_once = true,
        .failed_saves_kept = true,
        .data_files = {word::SETTINGS_FILE_NAME},
        .pointer_file = [] { return word::data_location_settings_file(); },
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                then_ok(run, [typed](word::OptionsDialog& dialog) {
                    dialog.data_location_field()->ChangeValue(wxString::FromUTF8(typed));
                });
                frame(run)->on_options(nullptr);
            },
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    return word::word_command_centre_spec();
                },
                .table = [](ConformanceRun& run) { return frame(run)->command_definitions(); },
                .matches =
                    {
                        {"control+shift+s", {"Save As, Control+Shift+S"}},
                        {"save", {"Save, Control+S", "Save As, Control+Shift+S"}},
                        {"heading 3", {"Writing Tool Heading 3, Control+Alt+3"}},
                        {"wrap", {"Toggle Word Wrap, Control+Alt+W"}},
                        {"f3", {"Find Next, F3", "Find Previous, Shift+F3"}},
                        {"xyz", {}},
                    },
                .enters =
                    {
                        {"the only match", FIELD, "wrap", 1, 0, RUN, 0},
                        {"several go to the list", FIELD, "save", 2, 0, TO_LIST},
                        {"the list's row", LIST, "save", 2, 1, RUN, 1},
                        {"no row selected", LIST, "save", 2, std::nullopt, NONE},
                    },
                .where_am_i =
                    {
                        {palette_state(F::List, "save", 2, 1, "Save As",
                                       "Save As, Control+Shift+S"),
                         "Quilmo Command Centre, Matching commands, Save As, Control+Shift+S, 2 "
                         "of 2"},
                        {palette_state(F::List, "save", 2),
                         "Quilmo Command Centre, Matching commands, 2 matching commands"},
                        {palette_state(F::Field, "", 82),
                         "Quilmo Command Centre, Command, blank, 82 matching commands"},
                        {palette_state(F::Field, "xyz", 0),
                         "Quilmo Command Centre, Command, xyz, 0 matching commands"},
                    },
            },
        .save_document =
            [](ConformanceRun& run, const std::filesystem::path& document) {
                frame(run)->start_load_document(document.string());
                shell::testing::keys_to(run.main, frame(run)->editor(),
                                        "ctrl+End a d d e d ctrl+s");
            },
        .keys_not_pressed =
            {
                {"Print", "opens the desktop's print dialog, which is no window of the program's"},
                {"Cut", "an edit of the text, heard as the text changes"},
                {"Copy", "an edit of the text, heard as the text changes"},
                {"Paste", "an edit of the text, heard as the text changes"},
                {"Select All", "an edit of the text, heard as the text changes"},
                // The desktop's keyboard map keeps these two to switch consoles; the
                // same keys with Shift added are pressed.
                {"Control+Alt+F6", "the X server's key to switch to console 6"},
                {"Control+Alt+F7", "the X server's key to switch to console 7"},
            },
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoWord, word_line());
