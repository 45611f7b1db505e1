// QuilmoCuts' line of the conformance suite: the main window over three cuts in
// two categories, and the dialogs it opens.
#include <fstream>

#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "cuts/category_dialogs.h"
#include "cuts/cuts_files.h"
#include "cuts/data_location.h"
#include "cuts/quilmo_cuts_frame.h"
#include "cuts/variant.h"
#include "shell/command_palette.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using cuts::QuilmoCutsFrame;
using shell::testing::ConformanceRun;
using shell::testing::press;

QuilmoCutsFrame* frame(ConformanceRun& run) { return run.main_as<QuilmoCutsFrame>(); }

using Enter = shell::testing::ConformancePalette::Enter;
using F = shell::PaletteFocus;
using shell::testing::palette_state;
// Short names for the rows of .enters below. There, two rows with row 1 selected expect Run with
// row 1, two rows without a selection expect Run with row 0, and an empty list expects
// NothingToRun.
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
constexpr auto RUN = shell::EnterChoice::Run;
constexpr auto NONE = shell::EnterChoice::NothingToRun;
constexpr auto IGNORE = shell::EnterChoice::Ignore;

// The program folder: not a portable one, so the data lies in the data root.
std::filesystem::path program_folder(ConformanceRun& run) {
    // A sibling of the data folder, so that the two do not lie inside each other.
    return run.data_folder.parent_path() / "Program";
}

// Arranges in advance what happens to the next dialog. It must be called before the command that
// opens one, because a modal dialog does not return until it is closed.
void then_ok(ConformanceRun& run, std::function<void(wxDialog&)> fill) {
    run.in_next_dialog([fill](wxDialog& dialog) {
        // An empty function, as the Options save passes, means the dialog is accepted as it
        // stands.
        if (fill) fill(dialog);
        press(dialog.FindWindow(wxID_OK));
        // A dialog that refuses OK stays up and would hold the run in its modal loop, so Cancel
        // closes it.
        if (dialog.IsShown()) press(dialog.FindWindow(wxID_CANCEL));
    });
}

// Finds the field by its accessible name. With no such text field it does nothing, so a renamed
// field shows up only in what the test expects afterwards.
void type_into(wxDialog& dialog, const std::string& name, const std::string& text) {
    if (auto* field = dynamic_cast<wxTextCtrl*>(shell::testing::control_named(&dialog, name)))
        field->SetValue(wxString::FromUTF8(text));
}

// Built at the first call and kept for the whole run, so the reference stays valid. The designated
// initialisers must follow the order in which ConformanceLine declares its fields.
const shell::testing::ConformanceLine& cuts_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoCuts",
        .record = &cuts::quilmo_cuts_variant(),
        .data_folder =
            [] {
                return cuts::DataLocation(cuts::quilmo_cuts_variant().data_location)
                    .default_data_dir();
            },
        .fixture =
            [](const std::filesystem::path& data) {
                // One folder cut in Work and two web cuts in Home, so deleting the folder cut
                // leaves the files view empty; the repeated Delete below counts on the two web
                // cuts. The stream is a temporary, closed at the end of the statement, so the file
                // is complete before the main window reads it.
                std::ofstream(data / "quilmo_cuts_data.json") << R"({"version": 1,
 "categories": ["Work", "Home"], "items": [
  {"id": "0000000000000000000000000000000a", "name": "News", "target": "https://news.example",
   "kind": "web", "category": "Home", "created": "", "updated": ""},
  {"id": "0000000000000000000000000000000b", "name": "Reports", "target": "/tmp",
   "kind": "folder", "category": "Work", "created": "", "updated": ""},
  {"id": "0000000000000000000000000000000c", "name": "Weather", "target": "https://weather.example",
   "kind": "web", "category": "Home", "created": "", "updated": ""}]})";
            },
        .open_main =
            [](ConformanceRun& run) {
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(cuts::quilmo_cuts_variant().speech);
                // The frame receives only a plain pointer, so the run holds the speaker for as
                // long as the window may use it.
                run.keep.push_back(speaker);
                cuts::FrameStart start;
                start.program_folder = program_folder(run);
                start.location.emplace(cuts::quilmo_cuts_variant().data_location);
                // Runs posted tasks only when told to, which lets the test decide when the start's
                // notices are spoken.
                auto& scheduler = run.make<shell::ManualScheduler>();
                // Made with new and not deleted here, since wx top-level windows free themselves
                // when destroyed.
                auto* main = new QuilmoCutsFrame(cuts::CutsStore(run.data_folder), speaker.get(),
                                                 start, scheduler, [] { return 0.0; });
                main->Show();
                scheduler
                    .run_posted();  // the start's notices and count, as the event loop runs them
                return main;
            },
        .windows =
            {
                {"New QuilmoCut", [](ConformanceRun& run) { frame(run)->on_new(); }},
                {"Edit QuilmoCut", [](ConformanceRun& run) { frame(run)->on_edit(); }},
                {"Rename QuilmoCut", [](ConformanceRun& run) { frame(run)->on_rename(); }},
                {"New Category", [](ConformanceRun& run) { frame(run)->on_new_category(); }},
                {"Manage Categories",
                 [](ConformanceRun& run) { frame(run)->on_manage_categories(); }},
                {"Move to Category",
                 [](ConformanceRun& run) { frame(run)->on_move_to_category(); }},
                {"Presets", [](ConformanceRun& run) { frame(run)->on_presets(); }},
                {"Options", [](ConformanceRun& run) { frame(run)->on_options(); }},
                {"Search Everywhere", [](ConformanceRun& run) { frame(run)->on_search_all(); }},
                {"Command Centre",
                 [](ConformanceRun&) { shell::testing::send_keys("ctrl+shift+c"); }},
            },
        .saves =
            {
                {"Rename",
                 [](ConformanceRun& run) {
                     // Set up before on_rename, whose dialog blocks until this handler has dealt
                     // with it. The cast is to a reference, so a dialog of another type throws
                     // instead of being passed over.
                     then_ok(run, [](wxDialog& dialog) {
                         // Another name at each run: each is a change to save.
                         auto* entry = dynamic_cast<cuts::TextEntryDialog&>(dialog).entry();
                         // From the fixture, "Reports" becomes "Headlines", then "Digest", then
                         // "Headlines" again.
                         entry->SetValue(entry->GetValue() == "Headlines" ? "Digest" : "Headlines");
                     });
                     frame(run)->on_rename();
                 },
                 {"Renamed"}},
                {"New Category",
                 [](ConformanceRun& run) {
                     then_ok(run, [](wxDialog& dialog) {
                         // The fixture has only Work and Home, so this name is a new category and
                         // not a duplicate.
                         dynamic_cast<cuts::TextEntryDialog&>(dialog).entry()->SetValue("Music");
                     });
                     frame(run)->on_new_category();
                 },
                 {"Category added"}},
                {"Delete",
                 [](ConformanceRun& run) { frame(run)->on_delete(); },
                 {"Deleted"},
                 // The one cut of Work is gone (unsaved): one of Home next.
                 [](ConformanceRun& run) {
                     // SetSelection changes the choice without sending an event, so the event a
                     // user's choice would cause is built and sent by hand; otherwise the frame
                     // would not refill its list.
                     const auto choose = [](wxChoice* choice, unsigned i) {
                         choice->SetSelection(static_cast<int>(i));
                         wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
                         chosen.SetEventObject(choice);
                         chosen.SetInt(static_cast<int>(i));
                         // Handled before the call returns, so the list is already up to date when
                         // empty() is asked next.
                         choice->ProcessWindowEvent(chosen);
                     };
                     wxChoice* show = frame(run)->show_choice();
                     wxChoice* category = frame(run)->category_choice();
                     // Asks the list afresh at each call, which is what stops both loops at the
                     // first view and category that show a cut.
                     const auto empty = [&] { return frame(run)->list()->GetItemCount() == 0; };
                     // With the folder cut gone, view 0 has nothing in any category, so the search
                     // goes on to view 1 and stops where a web cut appears.
                     for (unsigned s = 0; s < show->GetCount() && empty(); ++s) {
                         choose(show, s);
                         // The count is read at each step because choosing a view may change the
                         // categories on offer.
                         for (unsigned c = 0; c < category->GetCount() && empty(); ++c)
                             choose(category, c);
                     }
                     // on_delete works on the selected row, so one is selected first; if no cut
                     // was found anywhere, the selection is left alone.
                     if (frame(run)->list()->GetItemCount() > 0) frame(run)->list()->SelectRow(0);
                     frame(run)->on_delete();
                 }},
                {"Options",
                 [](ConformanceRun& run) {
                     // Nothing is filled in: pressing OK on unchanged options is enough to be told
                     // they were saved.
                     then_ok(run, {});
                     frame(run)->on_options();
                 },
                 {"Options saved"}},
            },
        .failed_saves_kept = true,
        .data_files = {"quilmo_cuts_data.json", "quilmo_cuts_settings.json"},
        .pointer_file =
            [] {
                return cuts::DataLocation(cuts::quilmo_cuts_variant().data_location).pointer_file();
            },
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                // The path goes into the options dialog as a user would type it, and then_ok
                // presses OK afterwards; the handler is in place before on_options opens the
                // dialog.
                then_ok(run,
                        [typed](wxDialog& dialog) { type_into(dialog, "Data location", typed); });
                frame(run)->on_options();
            },
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    // The lambda's written return type makes this a reference; left to deduction
                    // it would return a copy.
                    return cuts::cuts_command_centre_spec();
                },
                .table = [](ConformanceRun& run) { return frame(run)->command_definitions(); },
                .matches =
                    {
                        {"open loc", {"Open Location, Control+O"}},
                        {"LOC OPEN", {"Open Location, Control+O"}},
                        {"nothing like it", {}},
                    },
                .enters =
                    {
                        {"the field takes the selection", FIELD, "open", 2, 1, RUN, 1},
                        {"or the first row", FIELD, "open", 2, std::nullopt, RUN, 0},
                        {"an empty list", FIELD, "nothing", 0, std::nullopt, NONE},
                    },
                .where_am_i =
                    {
                        {palette_state(F::List, "open", 2, 1, "Open Location",
                                       "Open Location, Control+O"),
                         "Quilmo Command Centre, Matching commands, Open Location, Control+O, 2 of "
                         "2"},
                        {palette_state(F::List, "x", 1),
                         "Quilmo Command Centre, Matching commands, no selection, 1 item"},
                        {palette_state(F::Field, "", 21),
                         "Quilmo Command Centre, Command, blank, 21 matching commands"},
                        {palette_state(F::Button, "open loc", 1, 0, "", "", "Cancel"),
                         "Quilmo Command Centre, Command, open loc, 1 matching command"},
                    },
            },
        .operations = {shell::testing::data_move_operation(
            [](shell::testing::StartedProgram& program, const std::filesystem::path& typed) {
                program.keys("ctrl+comma");
                // Without the options window in front, the keys below would go to some other
                // window, so the operation stops here.
                if (!program.window_in_front("QuilmoCuts Options")) return;
                // Ctrl+A selects what the field holds, so that the typed path replaces it and is
                // not added to it.
                program.keys_here("alt+l ctrl+a");
                program.type(typed.string());
                program.keys_here("alt+o");
            },
            "Options saved", {"quilmo_cuts_settings.json"})},
    };
    return line;
}

}  // namespace

QUILMO_CONFORMANCE_LINE(QuilmoCuts, cuts_line());
