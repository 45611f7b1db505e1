// QuilmoDatabaseManager's line of the conformance suite: the main window over a
// database of three books, each of its screens and the Command Centre.
#include <wx/dataview.h>
#include <wx/textctrl.h>

#include "base/tests/test_support.h"
#include "database_manager/command_centre.h"
#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "database_manager/variant.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/speech_ui.h"
#include "shell/tests/conformance.h"

namespace {

using namespace quilmo;
using database::Json;
using database::MainFrame;
using shell::testing::ConformanceRun;
using shell::testing::ConformanceWindow;
using shell::testing::keys_to;

// Usable only once open_main has made the window, so the functions below call it when they run and
// not while the line is being built.
MainFrame* frame(ConformanceRun& run) { return run.main_as<MainFrame>(); }

using Enter = shell::testing::ConformancePalette::Enter;
using F = shell::PaletteFocus;
using shell::testing::palette_state;
// Short names for the rows of .enters, which give the source of Enter, the typed text, the number
// of rows listed, the selected row, the expected choice and the row it runs. With "entry" typed, 4
// rows listed and row 3 selected, Enter in the field runs row 0 and Enter in the list runs row 3.
constexpr auto FIELD = shell::EnterSource::Field;
constexpr auto LIST = shell::EnterSource::List;
constexpr auto RUN = shell::EnterChoice::Run;
// Expected when no row is listed, so its case names no row to run.
constexpr auto NONE = shell::EnterChoice::NothingToRun;
constexpr auto IGNORE = shell::EnterChoice::Ignore;

// The results list: the DataView control that is not a list of its own rows.
wxDataViewCtrl* results(wxWindow* root) {
    // Searches depth first and returns the first match, or null when there is none under this
    // window.
    for (wxWindow* child : root->GetChildren()) {
        auto* list = dynamic_cast<wxDataViewCtrl*>(child);
        // wxDataViewListCtrl derives from wxDataViewCtrl, so the first cast accepts it too and the
        // second is needed to rule it out. A control ruled out here still has its children
        // searched.
        if (list && !dynamic_cast<wxDataViewListCtrl*>(child)) return list;
        if (auto* found = results(child)) return found;
    }
    return nullptr;
}

// A screen shown in place of the results; Escape goes back to them.
ConformanceWindow screen(std::string name, void (MainFrame::*open)()) {
    // Only the member pointer is captured; the window is looked up from the run at each call.
    // Escape is sent with no control named, so it does not depend on which control the screen has.
    return {std::move(name), [open](ConformanceRun& run) { (frame(run)->*open)(); }, true,
            [](ConformanceRun& run) { keys_to(run.main, nullptr, "Escape"); }};
}

void type_into(ConformanceRun& run, const std::string& name, const std::string& text) {
    // Does nothing when no control has this name or when it is not a text box. SetValue sends a
    // text event as typing would, which ChangeValue does not.
    if (auto* field = dynamic_cast<wxTextCtrl*>(shell::testing::control_named(run.main, name)))
        field->SetValue(wxString::FromUTF8(text));
}

const shell::testing::ConformanceLine& database_manager_line() {
    // Built at the first call and kept for the life of the program, so the reference returned
    // stays valid. It holds the address of the variant record and not a copy.
    static const shell::testing::ConformanceLine line{
        .program = "QuilmoDatabaseManager",
        .record = &database::database_manager_variant(),
        .fixture =
            [](const std::filesystem::path& data) {
                // Starts from the program's own starter data and replaces only the databases and
                // the default, so the rest of the file is what a new user would have.
                Json doc = database::starter_database_data();
                Json entries = Json::array();
                // Each title serves as the entry's id too, so the three must differ. Moving an
                // entry down needs a second row to pass.
                for (const char* title : {"Emma", "Middlemarch", "Persuasion"})
                    entries.push_back({{"id", title}, {"values", {{"title", title}}}});
                doc["databases"] = Json::array(
                    {{{"id", "books"},
                      {"name", "Books"},
                      {"fields", Json::array({database::starter_field("title", "Title", "edit")})},
                      {"entries", entries}}});
                // Has to match the id given to the database above.
                doc["default_database_id"] = "books";
                // Written in the program's own file format, into the folder that the store in
                // open_main is later given.
                base::testing::write_all(data / "databases.json",
                                         database::database_file_text(doc));
            },
        .open_main =
            [](ConformanceRun& run) {
                // The main window takes the speaker by reference and does not own it. The run
                // keeps a shared pointer to it, without which the speaker would be gone as soon as
                // this function returned.
                std::shared_ptr<shell::Speaker> speaker =
                    shell::make_speaker(database::database_manager_variant().speech);
                run.keep.push_back(speaker);
                // Made with new and not deleted here, as wxWidgets frames are: a top-level window
                // is freed through Destroy(). The store, by contrast, is handed over and belongs
                // to the window.
                auto* main = new MainFrame(
                    *speaker, std::make_unique<database::DatabaseStore>(run.data_folder),
                    run.make<shell::ManualScheduler>());
                main->Show();
                return main;
            },
        .windows =
            {
                screen("Add entry", &MainFrame::on_add_entry),
                screen("Edit entry", &MainFrame::on_edit_entry),
                screen("View entry", &MainFrame::on_view_entry),
                screen("Search", &MainFrame::on_show_search),
                screen("Choose database", &MainFrame::on_choose_database),
                screen("Sort entries", &MainFrame::on_sort_entries),
                screen("Advanced filter", &MainFrame::on_advanced_filter),
                screen("Options", &MainFrame::on_options),
                {"Command Centre", [](ConformanceRun& run) { frame(run)->on_command_centre(); }},
            },
        .saves =
            {
                {"Add entry",
                 [](ConformanceRun& run) {
                     // The form has to be open before its control can be looked up. "title" is the
                     // id of the field that the fixture gave the database, not the label shown.
                     frame(run)->on_add_entry();
                     if (auto* title =
                             dynamic_cast<wxTextCtrl*>(frame(run)->entry_control("title")))
                         title->ChangeValue("Sanditon");
                     frame(run)->on_save_entry_form();
                 },
                 {"Entry added"}},
                {"Delete entry",
                 [](ConformanceRun& run) { keys_to(run.main, results(run.main), "Delete"); },
                 {"Entry deleted"}},
                {"Move entry down",
                 [](ConformanceRun& run) { keys_to(run.main, results(run.main), "alt+d"); },
                 {"Moved"}},
            },
        .failed_saves_kept = true,
        .data_files = {"databases.json"},
        .move_data =
            [](ConformanceRun& run, const std::string& typed) {
                // Follows the user's path through the Options screen: open it, fill in the folder,
                // press OK. Both controls are found by name, so a renamed label would break this
                // step.
                frame(run)->on_options();
                type_into(run, "Data location", typed);
                shell::testing::press(shell::testing::control_named(run.main, "OK"));
            },
        .palette =
            shell::testing::ConformancePalette{
                .spec = []() -> const shell::CommandCentreSpec& {
                    // The spec and the command table are the program's own, so renaming a command
                    // or changing its key alters the lines expected below, such as "Options,
                    // Control+Comma" for the typed word "comma".
                    return database::database_command_centre();
                },
                .table = [](ConformanceRun& run) { return frame(run)->command_definitions(); },
                .matches =
                    {
                        {"record delete", {"Delete Entry, Delete"}},
                        {"comma", {"Options, Control+Comma"}},
                        {"CONTROL+SHIFT",
                         {"Sort Entries, Control+Shift+S", "Where Am I, Control+Shift+I"}},
                        {"zzz", {}},
                    },
                .enters =
                    {
                        {"a blank field runs the selected first row", FIELD, "", 19, 0, RUN, 0},
                        {"typed text runs the first row, not the selection", FIELD, "entry", 4, 3,
                         RUN, 0},
                        {"the list runs its selection", LIST, "entry", 4, 3, RUN, 3},
                        {"no selection takes row 0", LIST, "entry", 4, std::nullopt, RUN, 0},
                        {"nothing listed", FIELD, "zzz", 0, std::nullopt, NONE},
                    },
                .where_am_i =
                    {
                        {palette_state(F::Field, "zzz", 0),
                         "Quilmo Command Centre, Command, zzz, 0 matching commands"},
                        {palette_state(F::Field, "record delete", 1),
                         "Quilmo Command Centre, Command, record delete, 1 matching command"},
                        {palette_state(F::Button, "", 19),
                         "Quilmo Command Centre, Command, 19 matching commands"},
                        {palette_state(F::List, "", 19, 0, "Add Entry"),
                         "Quilmo Command Centre, Matching commands, Add Entry, 1 of 19"},
                        {palette_state(F::List, "zzz", 0),
                         "Quilmo Command Centre, Matching commands, no matches"},
                    },
            },
    };
    return line;
}

}  // namespace

// The name stands here as a bare word and in the line's .program as a string, spelled alike.
QUILMO_CONFORMANCE_LINE(QuilmoDatabaseManager, database_manager_line());
