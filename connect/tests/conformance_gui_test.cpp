// QuilmoConnect's line of the conformance suite: the contacts window over three
// contacts, and the dialogs it opens.
#include <fstream>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "connect/contact_dialogs.h"
#include "connect/contact_store.h"
#include "connect/data_location_config.h"
#include "connect/main_frame.h"
#include "connect/options_dialog.h"
#include "connect/variant.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using connect::MainFrame;
using shell::testing::ConformanceRun;
using shell::testing::press;

// Looks the window up in the run at each call, so the table's lambdas hold no frame pointer of
// their own.
MainFrame* frame(ConformanceRun& run) { return run.main_as<MainFrame>(); }

using Enter = shell::testing::ConformancePalette::Enter;
using F = shell::PaletteFocus;
using shell::testing::palette_state;
// FIELD and LIST say where Enter was pressed. In the field the text must leave exactly one match:
// "mailto" leaves 1 and runs index 0, while "contact" leaves 2 and does nothing, although row 0 is
// selected.
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
// Paired with the zero-based index of the command to run: the list with row 1 of 2 selected
// expects 1, which the spoken position gives as "2 of 2".
constexpr auto RUN = shell::EnterChoice::Run;
// Kept apart from IGNORE: Enter in the list with no selection gives this, even with 2 matches
// showing, whereas the field's refusals give IGNORE.
constexpr auto NONE = shell::EnterChoice::NothingToRun;
constexpr auto IGNORE = shell::EnterChoice::Ignore;

// The next dialog gets `fill` and then OK, or Cancel when OK leaves it up.
void then_ok(ConformanceRun& run, std::function<void(wxDialog&)> fill) {
    // Only arranges the answer, so call it before the command that opens the dialog. The callback
    // outlives this call, hence `fill` is captured by value.
    run.in_next_dialog([fill](wxDialog& dialog) {
        // An empty function is allowed and accepts the dialog as it opened.
        if (fill) fill(dialog);
        press(dialog.FindWindow(wxID_OK));
        // A dialog that refuses its input stays shown after OK; without Cancel its modal loop
        // would go on and the command that opened it would not return.
        if (dialog.IsShown()) press(dialog.FindWindow(wxID_CANCEL));
    });
}

// Describes the program to the shared suite as data and callbacks: the fixture writes the contacts
// file, open_main builds the window over that same file, and the remaining entries drive the
// window through its public commands or state the expected results. The static is built on the
// first call and lives until exit, so the returned reference stays good.
const shell::testing::ConformanceLine& connect_line() {
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoConnect",
        .record = &connect::quilmo_connect_variant(),
        .data_folder = [] { return connect::get_default_data_dir(); },
        .fixture =
            [](const std::filesystem::path& data) {
                // The stream is a temporary, closed at the end of this statement, so the file is
                // complete before a store opens it. The contacts differ on purpose in what they
                // lack: Bo has neither surname nor email, and each of the three has a different
                // kind of phone number.
                std::ofstream(data / "contacts.json")
                    << R"({"custom_fields": ["Team"], "contacts": [
  {"first_name": "Ann", "last_name": "Lee", "email": "ann@example.org", "mobile_phone": "+44 1"},
  {"first_name": "Bo", "city": "Leeds", "home_phone": "555"},
  {"first_name": "Cy", "last_name": "Moss", "work_phone": "020 2"}]})";
            },
        .open_main =
            [](ConformanceRun& run) {
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(connect::quilmo_connect_variant().speech);
                // MainFrame keeps only a reference to the speaker, so the run has to share
                // ownership; otherwise the speaker would die when this lambda returns.
                run.keep.push_back(speaker);
                // A bare new is right for a wxWidgets top-level window, which is ended with
                // Destroy rather than a smart pointer. The scheduler passed here takes the place
                // of the UI scheduler that a null pointer would select for the JAWS watch.
                auto* main = new MainFrame(
                    std::make_unique<connect::ContactStore>(run.data_folder / "contacts.json"),
                    *speaker, &run.make<shell::ManualScheduler>());
                main->Show();
                return main;
            },
        .windows =
            {
                {"New contact", [](ConformanceRun& run) { frame(run)->on_new(); }},
                {"View contact", [](ConformanceRun& run) { frame(run)->on_view(); }},
                {"Edit contact", [](ConformanceRun& run) { frame(run)->on_edit(); }},
                {"Manage custom fields",
                 [](ConformanceRun& run) { frame(run)->on_manage_custom_fields(); }},
                {"Options", [](ConformanceRun& run) { frame(run)->on_options(); }},
                {"Command Centre", [](ConformanceRun& run) { frame(run)->on_command_centre(); }},
            },
        .saves =
            {
                {"New contact",
                 [](ConformanceRun& run) {
                     // Fills in the first name alone, so the save also shows that a contact needs
                     // no other field.
                     then_ok(run, [](wxDialog& dialog) {
                         // The cast is to a reference, so a different dialog turning up throws
                         // std::bad_cast instead of being filled in wrongly.
                         dynamic_cast<connect::ContactDialog&>(dialog)
                             .field("first_name")
                             ->SetValue("Dee");
                     });
                     // Comes after then_ok, since the answer must be waiting when the dialog
                     // opens.
                     frame(run)->on_new();
                 },
                 {"Contact added."}},
                {"Edit contact",
                 [](ConformanceRun& run) {
                     // Changes one field and leaves the others as the dialog loaded them.
                     then_ok(run, [](wxDialog& dialog) {
                         dynamic_cast<connect::ContactDialog&>(dialog).field("city")->SetValue(
                             "York");
                     });
                     frame(run)->on_edit();
                 },
                 {"Contact updated."}},
                {"Delete contact",
                 [](ConformanceRun& run) { frame(run)->on_delete(); },
                 {"Contact deleted."}},
            },
        .failed_saves_kept = true,
        .data_files = {"contacts.json"},
        .pointer_file = [] { return connect::get_pointer_file_path(); },
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                // `typed` is copied because the callback runs later, when the dialog is up. A path
                // the dialog will not accept ends in Cancel through then_ok.
                then_ok(run, [typed](wxDialog& dialog) {
                    // SetValue raises the text event as typing does, so the dialog reports a plain
                    // move and not a restore.
                    dynamic_cast<connect::OptionsDialog&>(dialog).location_field()->SetValue(
                        wxString::FromUTF8(typed));
                });
                frame(run)->on_options();
            },
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    // The written-out return type keeps this a reference to the spec; a lambda
                    // without it would return a copy.
                    return connect::connect_command_centre_spec();
                },
                .table = [](ConformanceRun& run) { return frame(run)->command_definitions(); },
                .matches =
                    {
                        {"mailto", {"Create email"}},
                        {"  Copy Phone ", {"Copy phone"}},
                        // One unbroken piece: the words in another order, or split between
                        // the name and a keyword, find nothing.
                        {"phone copy", {}},
                        {"email mailto", {}},
                        {"   ", {}},
                    },
                .enters =
                    {
                        {"one match runs", FIELD, "mailto", 1, 0, RUN, 0},
                        {"two matches do nothing", FIELD, "contact", 2, 0, IGNORE},
                        {"no match does nothing", FIELD, "zzz", 0, std::nullopt, IGNORE},
                        {"the list runs its selection", LIST, "contact", 2, 1, RUN, 1},
                        {"the list without selection", LIST, "contact", 2, std::nullopt, NONE},
                    },
                .where_am_i =
                    {
                        {palette_state(F::Field, "", 0),
                         "Quilmo Command Centre, Command, blank, 0 matching commands."},
                        {palette_state(F::Field, "mailto", 1),
                         "Quilmo Command Centre, Command, mailto, 1 matching commands."},
                        {palette_state(F::List, "", 0),
                         "Quilmo Command Centre, Matching commands, no matches."},
                        {palette_state(F::List, "copy", 2),
                         "Quilmo Command Centre, Matching commands, 2 available."},
                        {palette_state(F::List, "copy", 2, 1, "Copy phone"),
                         "Quilmo Command Centre, Matching commands, Copy phone, 2 of 2."},
                        {palette_state(F::Button, "", 0, std::nullopt, "", "", "Cancel"),
                         "Quilmo Command Centre, Cancel."},
                        {palette_state(F::Other, "", 0), "Quilmo Command Centre."},
                    },
            },
        .keys_not_pressed = {{"Close", "ends the program"}},
        // The form's own labels give M and W twice, Mobile and Mastodon, Work phone
        // and Web site URL.
        .shared_keys = {{"New contact", {"Alt+M", "Alt+W"}}, {"Edit contact", {"Alt+M", "Alt+W"}}},
        .pending =
            {
                {"AccessKeys/main window",
                 "Alt+E is Edit contact's shortcut, which takes the key before the Edit menu's "
                 "access key, and the buttons Edit, Create email and Copy email mark E as well, "
                 "so no press of it reaches them"},
            },
        .help_in_own_words = true,
    };
    return line;
}

}  // namespace

// Stands outside the unnamed namespace but in the same file, the only place where connect_line can
// be named.
QUILMO_CONFORMANCE_LINE(QuilmoConnect, connect_line());
