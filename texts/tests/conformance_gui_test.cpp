// QuilmoTexts' line of the conformance suite: the resident window over a data
// file with a snippet, and the help window.
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "shell/command_palette.h"
#include "shell/tests/conformance.h"
#include "texts/data_store.h"
#include "texts/list_dialogs.h"
#include "texts/main_frame.h"
#include "texts/services.h"
#include "texts/snippet_dialogs.h"
#include "texts/texts_dialogs.h"
#include "texts/variant.h"

namespace {

using namespace quilmo;
using shell::testing::ConformanceRun;
using shell::testing::palette_state;
using F = shell::PaletteFocus;
// Short names for the palette's Enter cases below. Rows count from 0: with "convert", 2 rows and
// row 1 selected, Enter runs row 1; with no selection it runs row 0; with 0 rows there is nothing
// to run.
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
constexpr auto RUN = shell::EnterChoice::Run;
constexpr auto NONE = shell::EnterChoice::NothingToRun;

// The run's main window in its own type, so that the entries below can call its handlers directly.
// It is the window that open_main returned.
texts::MainFrame* host(ConformanceRun& run) { return run.main_as<texts::MainFrame>(); }

// Moves the data through the options (Ctrl+Comma), the location field set to `typed`.
void move_through_options(ConformanceRun& run, const std::string& typed) {
    // Handed over before the key is pressed, because the options dialog is modal and holds up the
    // caller until it closes. The text is captured by value, so the handler has its own copy.
    run.in_next_dialog([typed](wxDialog& dialog) {
        // The cast gives null when the named control is no text field; the location then stays as
        // it was and OK is still pressed.
        if (auto* field =
                dynamic_cast<wxTextCtrl*>(shell::testing::control_named(&dialog, "Data location")))
            field->SetValue(wxString::FromUTF8(typed));
        shell::testing::press(dialog.FindWindow(wxID_OK));
        // A dialog still shown after OK has not accepted the location. Cancel closes it, or its
        // modal loop would keep the run waiting.
        if (dialog.IsShown()) shell::testing::press(dialog.FindWindow(wxID_CANCEL));
    });
    shell::testing::keys_to(run.main, host(run)->list, "ctrl+comma");
}

const shell::testing::ConformanceLine& texts_line() {
    // Built on the first call and kept until the process ends, so the returned reference and the
    // addresses inside stay valid. The designated initializers must follow the order in which
    // ConformanceLine declares its fields; the compiler rejects another order.
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoTexts",
        .record = &texts::quilmo_texts_variant(),
        .fixture =
            [](const std::filesystem::path& folder) {
                texts::QuilmoText signature;
                signature.id = "sig";
                signature.name = "Signature";
                signature.text = "Kind regards";
                signature.abbreviation = "sig";
                // Starts as a copy of the first text, so it keeps the body "Kind regards". The id
                // and the abbreviation must be changed, or the two texts would share them.
                texts::QuilmoText address = signature;
                address.id = "address";
                address.name = "Address";
                address.abbreviation = "adr";
                address.category = "Work";
                texts::AppSettings settings;
                settings.legacy_quilmotexts_import_attempted = true;
                // The category that the second text names has to be in the settings' own list too.
                settings.categories = {"Work"};
                // Gives the Clipboard Entry window and the F2 command an entry to open. The fixed
                // time keeps the fixture the same at each run.
                texts::ClipboardHistoryEntry copied{"c1", "https://example.org",
                                                    "2026-01-02T10:00:00"};
                // An output stream creates the file but not its folder, so the folder comes first.
                std::filesystem::create_directories(folder);
                // Binary mode writes the line ends just as data_file_text made them. The stream is
                // a temporary: it is flushed and closed at the end of this statement, before the
                // main window reads the file.
                std::ofstream(folder / texts::DATA_FILE_NAME, std::ios::binary)
                    << texts::data_file_text({signature, address}, {copied}, settings);
            },
        .open_main =
            [](ConformanceRun& run) {
                // Opens the file the fixture wrote. Store and speaker are made through the run and
                // not as locals, because the window goes on using them after this function
                // returns.
                auto& store = run.make<texts::DataStore>(run.data_folder / texts::DATA_FILE_NAME);
                auto& speaker = run.make<texts::StatusSpeaker>();
                // The keyboard stays the desktop's: the suite types into these windows.
                texts::MainFrameOptions options;
                options.start_engine = false;
                options.sync_startup_entry = false;
                // The instance port is 45578 for every program path, so a run that served it could
                // collide with a copy already running on this desktop.
                options.instance_server = false;
                options.global_hotkeys = false;
                // A plain new, as wxWidgets deletes top-level windows itself through Destroy; a
                // smart pointer would delete the frame a second time.
                auto* main = new texts::MainFrame("QuilmoTexts", store, speaker, options);
                main->Show();
                // Told after Show, so that a notice about the loaded file comes from a window
                // already on the screen.
                main->tell_load_notice();
                return main;
            },
        .windows =
            {
                {"Help",
                 [](ConformanceRun& run) {
                     texts::show_context_help(host(run), std::string("QuilmoTexts help."));
                 }},
                {"New QuilmoText", [](ConformanceRun& run) { host(run)->on_new(); }},
                {"QuilmoText Properties", [](ConformanceRun& run) { host(run)->on_edit(); }},
                {"Choose sound",
                 [](ConformanceRun& run) {
                     // Two choices made up here, so the window does not depend on the sounds
                     // installed on the machine.
                     texts::SoundChoiceDialog dialog(host(run), "",
                                                     {{"No sound", ""}, {"Ding (Windows)", "/d"}});
                     dialog.ShowModal();
                 }},
                {"New Category", [](ConformanceRun& run) { host(run)->on_new_category(); }},
                {"Move to Category", [](ConformanceRun& run) { host(run)->on_move_to_category(); }},
                {"Manage Categories",
                 [](ConformanceRun& run) { host(run)->on_manage_categories(); }},
                {"Clipboard Entry",
                 [](ConformanceRun& run) {
                     // The clipboard page must be in front before its properties are asked for.
                     host(run)->focus_clipboard_tab();
                     host(run)->on_clipboard_properties();
                 }},
                {"QuilmoTexts options", [](ConformanceRun& run) { host(run)->on_options(); }},
                {"Paste list", [](ConformanceRun& run) { host(run)->open_paste_list(0); }},
                {"Clipboard paste list",
                 [](ConformanceRun& run) { host(run)->open_clipboard_paste_list(0); }},
                {"Review list", [](ConformanceRun& run) { host(run)->open_review_list(); }},
                {"Review QuilmoText",
                 [](ConformanceRun& run) {
                     // front() needs at least one text, which the fixture provides. The dialog
                     // lives on the stack, and ShowModal returns before it is destroyed.
                     texts::QuilmoTextReviewDialog dialog(host(run), host(run)->store(),
                                                          host(run)->store().texts().front(), 4);
                     dialog.ShowModal();
                 }},
                {"Edit QuilmoText",
                 [](ConformanceRun& run) {
                     // Takes the first text as well, so this window too relies on a store that is
                     // not empty.
                     texts::QuilmoTextBodyEditDialog dialog(host(run), host(run)->store(),
                                                            host(run)->store().texts().front());
                     dialog.ShowModal();
                 }},
                {"Copy to Quilmo Clip",
                 [](ConformanceRun& run) {
                     texts::QuilmoClipSlotDialog dialog(host(run));
                     dialog.ShowModal();
                 }},
            },
        .saves = {{"Sort",
                   [](ConformanceRun& run) { host(run)->on_sort(); },
                   {"Sorted current list alphabetically"}},
                  {"Options",
                   [](ConformanceRun& run) {
                       // Set up before on_options, which returns only when the dialog has closed.
                       run.in_next_dialog([](wxDialog& dialog) {
                           // The two values alternate: "!?" becomes "?!", and anything else
                           // becomes "!?". Writing the same value twice would leave nothing to
                           // save, and the expected message might not come.
                           if (auto* field = dynamic_cast<wxTextCtrl*>(
                                   shell::testing::control_named(&dialog, "Punctuation signs")))
                               // Another value at each run: each is a change to save.
                               field->SetValue(field->GetValue() == "!?" ? "?!" : "!?");
                           shell::testing::press(dialog.FindWindow(wxID_OK));
                       });
                       host(run)->on_options();
                   },
                   {"Punctuation expansion updated"}},
                  {"Delete in the paste list",
                   [](ConformanceRun& run) {
                       // Answers the question about deleting in advance; an open prompt would stop
                       // the run.
                       run.prompts.answer_all(true);
                       run.in_next_dialog([](wxDialog& dialog) {
                           // A cast to a reference throws std::bad_cast if another dialog comes
                           // up, so the deletion cannot go to the wrong window.
                           dynamic_cast<texts::PasteListDialog&>(dialog).delete_selected();
                           // Cancel only closes the list here; the deletion before it is already
                           // done.
                           shell::testing::press(dialog.FindWindow(wxID_CANCEL));
                       });
                       host(run)->open_paste_list(0);
                   },
                   {"QuilmoText deleted"}}},
        .failed_saves_kept = true,
        .data_files = {texts::DATA_FILE_NAME},
        .move_data = move_through_options,
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    // The return type is written out because a deduced one would drop the
                    // reference and return a copy.
                    return texts::texts_command_centre_spec();
                },
                .table = [](ConformanceRun& run) { return host(run)->command_definitions(); },
                .matches =
                    {
                        {"clipboard edit", {"Edit Clipboard Entry, F2"}},
                        {"CONTROL+SHIFT+S", {"Sort Current List, Control+Shift+S"}},
                        {"new text", {"New QuilmoText, Control+N"}},
                        {"nothing like it", {}},
                    },
                .enters =
                    {
                        {"the field takes the selection", FIELD, "convert", 2, 1, RUN, 1},
                        {"or the first row", FIELD, "convert", 2, std::nullopt, RUN, 0},
                        {"the list's row", LIST, "convert", 2, 1, RUN, 1},
                        {"an empty list", FIELD, "nothing", 0, std::nullopt, NONE},
                    },
                .where_am_i =
                    {
                        {palette_state(F::List, "convert", 2, 1,
                                       "Convert Clipboard Entry to Quilmo Clip",
                                       "Convert Clipboard Entry to Quilmo Clip, Control+Shift+L"),
                         "Quilmo Command Centre, Matching commands, Convert Clipboard Entry to "
                         "Quilmo Clip, Control+Shift+L, 2 of 2"},
                        {palette_state(F::List, "x", 1),
                         "Quilmo Command Centre, Matching commands, no selection, 1 item"},
                        {palette_state(F::Field, "", 21),
                         "Quilmo Command Centre, Command, blank, 21 matching commands"},
                        {palette_state(F::Button, "convert", 2, 0, "", "", "Cancel"),
                         "Quilmo Command Centre, Command, convert, 2 matching commands"},
                    },
            },
        .keys_not_pressed = {{"Close", "ends the program"}},
        // F2 edits the entry under the clipboard list's cursor, on the Clipboard page.
        .key_start = [](ConformanceRun& run, const shell::CommandDefinition& command) -> wxWindow* {
            // Only this command needs a start of its own; null means that none is named for the
            // others.
            if (command.name != "Edit Clipboard Entry") return nullptr;
            // The page is brought to the front first, as a list on a hidden page cannot take the
            // keyboard focus.
            host(run)->focus_clipboard_tab();
            return host(run)->clipboard_list;
        },
        // The program's own labels give these letters to more than one control.
        .shared_keys =
            {
                {"New QuilmoText", {"Alt+C", "Alt+O", "Alt+S"}},
                {"QuilmoText Properties", {"Alt+C", "Alt+O", "Alt+S"}},
                {"Choose sound", {"Alt+C"}},
                {"Manage Categories", {"Alt+D"}},
                // "&Delete" and "Move &Down", "S&uspend abbreviations" and "Move &Up";
                // from the texts list the two keys move the selected text.
                {"main window", {"Alt+C", "Alt+D", "Alt+U"}},
            },
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

// The line is reached through a call and not a global object, so it is complete whenever it is
// asked for, whatever order the files' globals are set up in.
QUILMO_CONFORMANCE_LINE(QuilmoTexts, texts_line());
