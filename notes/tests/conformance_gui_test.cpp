// QuilmoNotes' line of the conformance suite: the advanced window over a small tree
// and the dialogs it opens, its saves, its data file and its data-folder road.
#include <fstream>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "notes/link_dialog.h"
#include "notes/notes_dialogs.h"
#include "notes/notes_frame.h"
#include "notes/notes_location.h"
#include "notes/quick_note_dialog.h"
#include "notes/simple_notes_frame.h"
#include "notes/variant.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using notes::QuilmoNotesFrame;
using shell::testing::ConformanceRun;
using shell::testing::palette_state;
using shell::testing::press;
using F = shell::PaletteFocus;
// Short names for the palettes' "enters" rows. A row gives where Enter was pressed, the text, the
// number of matches, the selected row if any, the expected choice and the row that runs, counted
// from 0. With 2 matches and row 1 selected, row 1 runs; with nothing selected, row 0 does; with
// no matches there is nothing to run.
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
constexpr auto RUN = shell::EnterChoice::Run;
constexpr auto NONE = shell::EnterChoice::NothingToRun;

// Fits only lines whose main window is the advanced one. The simple window has its own accessor
// further down.
QuilmoNotesFrame* frame(ConformanceRun& run) { return run.main_as<QuilmoNotesFrame>(); }

// Arms the answer for a dialog that is not open yet. It has to be called before the step that
// opens the dialog, because a modal dialog holds that step until it closes.
void then_ok(ConformanceRun& run, std::function<void(wxDialog&)> fill) {
    // The filler is captured by value, since it runs after then_ok has returned.
    run.in_next_dialog([fill](wxDialog& dialog) {
        // An empty function is allowed and means OK without any typing.
        if (fill) fill(dialog);
        press(dialog.FindWindow(wxID_OK));
        // When OK is refused the dialog stays open. Cancel then ends its modal loop, so a failed
        // save shows up as a failed check and not as a run that hangs.
        if (dialog.IsShown()) press(dialog.FindWindow(wxID_CANCEL));
    });
}

// The ids are those of the fixture's JSON, so renaming one there means changing the calls here as
// well.
void select(ConformanceRun& run, const std::string& id) { frame(run)->select_tree_id(id); }

// Options opens from its key, as the user opens it.
void options_by_keys(ConformanceRun& run) {
    // The key goes to the tree, so this also covers the way from the accelerator to the dialog. It
    // needs the advanced window, because it asks frame(run) for that tree.
    shell::testing::keys_to(run.main, frame(run)->tree(), "ctrl+comma");
}

// Built at the first call and then shared by reference. The designated initialisers must stay in
// the order in which the struct declares its fields. In the where_am_i rows the selected row is
// counted from 0 but spoken from 1: row 1 of 2 matches is read as "2 of 2". Without a selected row
// the number of matches is spoken instead, and an empty field is read as "blank".
const shell::testing::ConformanceLine& notes_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoNotes",
        .record = &notes::quilmo_notes_variant(),
        .data_folder = [] { return notes::default_data_dir(); },
        .fixture =
            [](const std::filesystem::path& data) {
                // Category c1 holds note n1 and the reference r1, which points to n2; n2 and n3
                // lie at the top level. The windows below rely on details of n1: its misspelt
                // "teh", its links, its field and its link to n2. The temporary stream closes at
                // the end of the statement, so the whole file is on disk before a window reads it.
                std::ofstream(data / notes::DATA_FILE_NAME) << R"({
  "items": [
    {"id": "c1", "type": "category", "title": "Work", "children": [
      {"id": "n1", "type": "note", "title": "Plan", "text": "Buy milk teh", "attachments": [],
       "links": [{"title": "Site", "url": "https://example.org"},
                 {"title": "Shop", "url": "https://shop.example"}],
       "note_links": ["n2"], "fields": [{"name": "Shop", "text": "Market"}]},
      {"id": "r1", "type": "note_ref", "note_id": "n2"}]},
    {"id": "n2", "type": "note", "title": "Ideas", "text": "one\ntwo", "attachments": [],
     "links": [], "note_links": [], "fields": []},
    {"id": "n3", "type": "note", "title": "Trip", "text": "", "attachments": [], "links": [],
     "note_links": [], "fields": []}],
  "expanded_categories": ["c1"], "last_selected_id": "n1", "cursor_positions": {},
  "recent_note_ids": ["n1", "n2"], "notes_mode": "advanced",
  "field_templates": [{"id": "t1", "name": "Letter", "fields": [{"name": "To", "text": ""}]}]})";
            },
        .open_main =
            [](ConformanceRun& run) {
                // The window gets the speaker as a plain pointer.
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(notes::quilmo_notes_variant().speech);
                // Hands a share of the speaker to the run. Without it the speaker would be gone
                // when this function returns, while the window still points to it.
                run.keep.push_back(speaker);
                notes::FrameServices services;
                services.data_dir = run.data_folder;
                services.speaker = speaker.get();
                services.scheduler = &run.make<shell::ManualScheduler>();
                // Created with new and not deleted here, as wxWidgets top-level windows are
                // removed through Destroy. The services are moved in, which leaves the speaker and
                // the scheduler where they are.
                auto* main = new QuilmoNotesFrame(std::move(services));
                main->Show();
                return main;
            },
        .windows =
            {
                {"Options", [](ConformanceRun& run) { options_by_keys(run); }},
                {"Command Centre", [](ConformanceRun& run) { frame(run)->on_command_centre(); }},
                {"New Note", [](ConformanceRun& run) { frame(run)->on_new_note(); }},
                {"Rename",
                 [](ConformanceRun& run) {
                     // Rename works on the selected item, so the selection comes first. The same
                     // order holds for the other entries that select before they open.
                     select(run, "n2");
                     frame(run)->on_rename();
                 }},
                {"Find", [](ConformanceRun& run) { frame(run)->on_find(); }},
                {"Find and Replace",
                 [](ConformanceRun& run) {
                     // Uses n1 because its text has words to search, while n3 is empty.
                     select(run, "n1");
                     frame(run)->on_replace();
                 }},
                {"Search All Notes", [](ConformanceRun& run) { frame(run)->on_search_all(); }},
                {"Move to Category",
                 [](ConformanceRun& run) {
                     // Trip lies at the top level, so Work is a real destination for it.
                     select(run, "n3");
                     frame(run)->on_move_to_category();
                 }},
                {"Recent Notes", [](ConformanceRun& run) { frame(run)->run_command(802); }},
                {"Read Only View",
                 [](ConformanceRun& run) {
                     // A note with text, so that the view has something to show.
                     select(run, "n1");
                     frame(run)->on_read_only_view();
                 }},
                {"Spell Check",
                 [](ConformanceRun& run) {
                     // The text of n1 ends in "teh", which gives the check a word to stop at.
                     select(run, "n1");
                     frame(run)->on_spell_check();
                 }},
                {"Undo History",
                 [](ConformanceRun& run) {
                     // Nothing has been changed in a window just opened, so one entry is pushed by
                     // hand for the history to list.
                     frame(run)->push_undo("created note Test");
                     frame(run)->on_undo_history();
                 }},
                {"Quick Note",
                 [](ConformanceRun& run) {
                     // Built directly with a callback that ignores the text, so nothing is saved
                     // whatever happens in the dialog.
                     auto* dialog =
                         new notes::QuickNoteDialog(frame(run), [](const std::string&) {});
                     // Returns when the dialog is closed. Only then may Destroy be called, which
                     // removes a wxWidgets dialog made with new.
                     dialog->ShowModal();
                     dialog->Destroy();
                 }},
                {"Add Link",
                 [](ConformanceRun& run) {
                     // Opened on its own instead of from a note, so no link in the fixture can
                     // change.
                     auto* dialog = new notes::LinkDialog(frame(run), "Add Link");
                     dialog->ShowModal();
                     dialog->Destroy();
                 }},
                {"Advanced Note",
                 [](ConformanceRun& run) {
                     // The note with links, a note link and a field fills the lists of this
                     // window.
                     select(run, "n1");
                     frame(run)->on_advanced_note();
                 }},
                {"Related Notes",
                 [](ConformanceRun& run) {
                     // Plan links to Ideas through note_links, so there is a relation to show.
                     select(run, "n1");
                     frame(run)->on_related_notes();
                 }},
                {"Choose Template",
                 [](ConformanceRun& run) { frame(run)->on_new_note_from_template(); }},
                {"Record Audio Note",
                 [](ConformanceRun& run) {
                     // A take needs a note to belong to, hence the selection.
                     select(run, "n1");
                     frame(run)->on_record_audio_note();
                 }},
            },
        .saves =
            {
                {"New Note",
                 [](ConformanceRun& run) {
                     // Armed before on_new_note, which opens the dialog and waits in it.
                     then_ok(run, [](wxDialog& dialog) {
                         // The cast to a reference throws if another kind of dialog came up, so
                         // the text cannot end up in the wrong window unnoticed.
                         dynamic_cast<notes::TextEntryDialog&>(dialog).text_box()->SetValue("Dee");
                     });
                     frame(run)->on_new_note();
                 },
                 {"Note added"}},
                {"Rename",
                 [](ConformanceRun& run) {
                     // Selects before arming the answer, so the name typed belongs to Trip and not
                     // to the note selected at the start.
                     select(run, "n3");
                     then_ok(run, [](wxDialog& dialog) {
                         dynamic_cast<notes::TextEntryDialog&>(dialog).text_box()->SetValue(
                             "Journey");
                     });
                     frame(run)->on_rename();
                 },
                 {"Renamed"}},
                {"Delete",
                 [](ConformanceRun& run) {
                     // Trip is not referred to by any other item, which keeps this deletion to one
                     // row.
                     select(run, "n3");
                     frame(run)->on_delete();
                 },
                 {"Deleted"},
                 [](ConformanceRun& run) {
                     // Aims at another note, since n3 is no longer there once the action above has
                     // deleted it.
                     select(run, "n2");
                     frame(run)->on_delete();
                 }},
                {"Save", [](ConformanceRun& run) { frame(run)->on_save(); }, {"Notes saved"}},
            },
        .failed_saves_kept = true,
        .data_files = {notes::DATA_FILE_NAME},
        .data_file_max_bytes = notes::NOTES_FILE_MAX_BYTES,
        .pointer_file = [] { return notes::default_data_dir() / notes::DATA_LOCATION_SETTINGS; },
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                // The path is captured by value because the answer runs later, while Options is
                // open.
                then_ok(run, [typed](wxDialog& dialog) {
                    // FromUTF8 keeps letters outside ASCII intact whatever the locale; the plain
                    // conversion from std::string depends on it.
                    dynamic_cast<notes::OptionsDialog&>(dialog).location_box()->SetValue(
                        wxString::FromUTF8(typed));
                });
                // Comes last, because the key opens the dialog that the armed answer is waiting
                // for.
                options_by_keys(run);
            },
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    // The lambda names its reference type because a deduced one would return a
                    // copy of the spec.
                    return notes::notes_command_centre_spec();
                },
                .table = [](ConformanceRun& run) { return frame(run)->command_definitions(); },
                .matches =
                    {
                        {"copy text", {"Copy Note", "Copy Note and Fields"}},
                        {"control+shift+d", {"Advanced Note Fields, Control+Shift+D"}},
                        {"NEW NOTE template", {"New Note from Template, Control+Shift+T"}},
                        {"nothing like it", {}},
                    },
                .enters =
                    {
                        {"the field takes the selection", FIELD, "copy text", 2, 1, RUN, 1},
                        {"or the first row", FIELD, "copy text", 2, std::nullopt, RUN, 0},
                        {"the list's row", LIST, "copy text", 2, 1, RUN, 1},
                        {"an empty list", FIELD, "nothing", 0, std::nullopt, NONE},
                    },
                .where_am_i =
                    {
                        {palette_state(F::List, "copy text", 2, 1, "Copy Note and Fields",
                                       "Copy Note and Fields"),
                         "Quilmo Command Centre, Matching commands, Copy Note and Fields, 2 of 2"},
                        {palette_state(F::List, "copy text", 2),
                         "Quilmo Command Centre, Matching commands, 2 matching commands"},
                        {palette_state(F::Field, "", 50),
                         "Quilmo Command Centre, Command, blank, 50 matching commands"},
                        {palette_state(F::Field, "copy", 3),
                         "Quilmo Command Centre, Command, copy, 3 matching commands"},
                    },
            },
        .help_in_own_words = true,
    };
    return line;
}

// The counterpart of frame for the simple window. Every step in the line below has to use this
// one.
notes::SimpleNotesFrame* simple(ConformanceRun& run) {
    return run.main_as<notes::SimpleNotesFrame>();
}

// The simple window over the same data file: its top-level notes.
const shell::testing::ConformanceLine& simple_line() {
    // The lambda runs once, when the static is first needed, and its finished copy is what later
    // calls return.
    static const shell::testing::ConformanceLine line = [] {
        // A copy, so the advanced line stays as it is. The fixture, the data folder, the data
        // files and the pointer file are kept from it. Each step that calls frame must be replaced
        // below, since it expects the advanced window: the opening, the windows, the saves, the
        // palette and the data move.
        shell::testing::ConformanceLine l = notes_line();
        l.program = "QuilmoNotes simple window";
        // Selecting a note shows it; Enter has no action of its own there.
        l.lists_without_enter = {"Notes list"};
        // Reads the same fixture as the advanced line, only with another window class.
        l.open_main = [](ConformanceRun& run) {
            std::shared_ptr<shell::Speaker> speaker =
                shell::make_speaker(notes::quilmo_notes_variant().speech);
            // Keeps the speaker alive for the window's plain pointer, as in the advanced line.
            run.keep.push_back(speaker);
            notes::FrameServices services;
            services.data_dir = run.data_folder;
            services.speaker = speaker.get();
            services.scheduler = &run.make<shell::ManualScheduler>();
            auto* main = new notes::SimpleNotesFrame(std::move(services));
            main->Show();
            return main;
        };
        // Replaces the whole list, so windows that only the advanced frame opens are not asked for
        // here.
        l.windows = {
            {"Options", [](ConformanceRun& run) { simple(run)->on_options(); }},
            {"Command Centre", [](ConformanceRun& run) { simple(run)->run_command(803); }},
            {"New Note", [](ConformanceRun& run) { simple(run)->on_new_note(); }},
            {"Rename", [](ConformanceRun& run) { simple(run)->on_rename(); }},
            {"Find", [](ConformanceRun& run) { simple(run)->on_find(); }},
            {"Search All Notes", [](ConformanceRun& run) { simple(run)->on_search_all(); }},
            {"Recent Notes", [](ConformanceRun& run) { simple(run)->on_recent_notes(); }},
        };
        // Makes an answer that types the given text. The text is copied into it, and the saves
        // below copy entry itself, because both are used long after this initialiser has ended.
        auto entry = [](const std::string& text) {
            return [text](wxDialog& dialog) {
                dynamic_cast<notes::TextEntryDialog&>(dialog).text_box()->SetValue(text);
            };
        };
        l.saves = {
            {"New Note",
             [entry](ConformanceRun& run) {
                 // The answer must be waiting before the next call opens the dialog.
                 then_ok(run, entry("Dee"));
                 simple(run)->on_new_note();
             },
             {"Note added"}},
            {"Rename",
             [entry](ConformanceRun& run) {
                 // No selection is made first, so the rename applies to the note the window itself
                 // has selected.
                 then_ok(run, entry("Journey"));
                 simple(run)->on_rename();
             },
             {"Renamed"}},
            {"Delete", [](ConformanceRun& run) { simple(run)->on_delete(); }, {"Deleted"}},
            {"Save", [](ConformanceRun& run) { simple(run)->on_save(); }, {"Notes saved"}},
        };
        // The word "settings" finds Options, although the label does not contain it, and "copy
        // text" finds nothing, while the advanced palette has two commands for it. In the label
        // "Find, Control+F" the key is part of the spoken row.
        l.palette = shell::testing::ConformancePalette{
            .spec = []() -> const shell::CommandCentreSpec& {
                // Returned by reference for the same reason as in the advanced palette.
                return notes::simple_command_centre_spec();
            },
            .table = [](ConformanceRun& run) { return simple(run)->command_definitions(); },
            .matches =
                {
                    {"find", {"Find, Control+F", "Find Next, F3", "Find Previous, Shift+F3"}},
                    {"settings", {"Options, Control+Comma"}},
                    {"copy text", {}},
                },
            .enters =
                {
                    {"the field takes the selection", FIELD, "find", 3, 2, RUN, 2},
                    {"or the first row", FIELD, "find", 3, std::nullopt, RUN, 0},
                    {"an empty list", FIELD, "copy text", 0, std::nullopt, NONE},
                },
            .where_am_i =
                {
                    {palette_state(F::List, "find", 3, 0, "Find", "Find, Control+F"),
                     "Quilmo Command Centre, Matching commands, Find, Control+F, 1 of 3"},
                    {palette_state(F::Field, "", 13),
                     "Quilmo Command Centre, Command, blank, 13 matching commands"},
                },
        };
        // The copied version would press a key in the advanced window's tree, so Options is opened
        // through the simple window's own method.
        l.move_data = [](ConformanceRun& run, const std::string& typed) {
            then_ok(run, [typed](wxDialog& dialog) {
                // A dialog other than Options makes this cast throw.
                dynamic_cast<notes::OptionsDialog&>(dialog).location_box()->SetValue(
                    wxString::FromUTF8(typed));
            });
            simple(run)->on_options();
        };
        return l;
    }();
    return line;
}

}  // namespace

// Registers both windows as separate lines. Their order does not matter: simple_line calls
// notes_line, which builds its static on first use.
QUILMO_CONFORMANCE_LINE(QuilmoNotes, notes_line());
QUILMO_CONFORMANCE_LINE(QuilmoNotesSimple, simple_line());
