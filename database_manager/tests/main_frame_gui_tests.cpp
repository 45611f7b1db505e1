// The main window in this process, with the prompts recorded and speech
// captured: the entry form's validation and what it stores.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <functional>

#include <quilmo/platform/accessibility.h>

#include "database_manager/command_centre.h"
#include "shell/command_palette.h"

#include "base/tests/test_support.h"
#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using database::Json;

namespace {

// Appends to a vector owned elsewhere, which must outlive the speaker holding this object.
// Returning true reports the text as spoken.
struct SpeechLog : shell::SpeechOutput {
    explicit SpeechLog(std::vector<std::string>& said) : said(said) {}
    bool speak(std::string_view text, bool) override {
        said.emplace_back(text);
        return true;
    }
    std::vector<std::string>& said;
};

// The results list: the DataView control that is not a list of its own rows.
wxDataViewCtrl* results_list(wxWindow* root) {
    for (wxWindow* child : root->GetChildren()) {
        auto* list = dynamic_cast<wxDataViewCtrl*>(child);
        // wxDataViewListCtrl derives from wxDataViewCtrl, so the first cast alone would accept
        // those lists too; the second cast rules them out.
        if (list && !dynamic_cast<wxDataViewListCtrl*>(child)) return list;
        if (auto* found = results_list(child)) return found;
    }
    return nullptr;
}

// The list whose first column is titled `first_column`.
wxDataViewListCtrl* list_with_column(wxWindow* root, const char* first_column) {
    for (wxWindow* child : root->GetChildren()) {
        auto* list = dynamic_cast<wxDataViewListCtrl*>(child);
        // The column count is tested first, as GetColumn(0) has nothing to return for a list
        // without columns. Hidden lists match as well, unlike in shown_control.
        if (list && list->GetColumnCount() > 0 &&
            list->GetColumn(0)->GetTitle().utf8_string() == first_column)
            return list;
        if (auto* found = list_with_column(child, first_column)) return found;
    }
    return nullptr;
}

// Shown, and every window around it up to the frame shown too.
bool shown_within_frame(wxWindow* w) {
    // IsShown tells only of the window's own flag: a button on a hidden panel still reports true.
    // Hence the walk up through the parents, which stops before the frame, so the frame's own
    // state does not count.
    for (; w && !w->IsTopLevel(); w = w->GetParent())
        if (!w->IsShown()) return false;
    return true;
}

// The shown control of type T whose label (or name) is `label`.
template <class T>
T* shown_control(wxWindow* root, const char* label) {
    for (wxWindow* child : root->GetChildren()) {
        auto* control = dynamic_cast<T*>(child);
        // Several screens of the frame can hold a button with the same label, so a hidden match is
        // passed over and the search goes on, depth first. The accessible name serves controls
        // such as text boxes that carry no label of their own.
        if (control && shown_within_frame(child) &&
            (child->GetLabel().utf8_string() == label ||
             platform::accessible_name(child).utf8_string() == label))
            return control;
        if (auto* found = shown_control<T>(child, label)) return found;
    }
    return nullptr;
}

void press(wxWindow* root, const char* label) {
    wxButton* button = shown_control<wxButton>(root, label);
    // A fatal assertion leaves only this helper, not the calling test, which carries on with the
    // failure recorded.
    ASSERT_NE(button, nullptr) << label;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    // The handler runs before this returns, so callers can check its effects on their next line.
    button->ProcessWindowEvent(click);
}

// A main window over one database, Books, with a text field and a whole number field. All members
// are built before the constructor body makes the frame, so prompts is already in place when the
// frame starts, though it is not passed to it.
struct Window {
    explicit Window(Json entries = Json::array()) {
        Json doc = database::starter_database_data();
        Json db = {{"id", "books"},
                   {"name", "Books"},
                   {"fields", Json::array({database::starter_field("title", "Title", "edit"),
                                           database::starter_field("pages", "Pages", "integer")})},
                   {"entries", entries}};
        doc["databases"] = Json::array({db});
        doc["default_database_id"] = "books";
        // Must come before the DatabaseStore is made, as the store opens on this folder.
        base::testing::write_all(dir / "databases.json", database::database_file_text(doc));
        shell::SpeechVariant quiet;
        quiet.braille = false;
        quiet.status_bar_fallback = false;
        speaker = std::make_unique<shell::Speaker>(quiet, nullptr, shell::Speaker::StatusFallback{},
                                                   std::make_unique<SpeechLog>(said));
        frame = new database::MainFrame(
            *speaker, std::make_unique<database::DatabaseStore>(dir.path), scheduler);
        frame->Show();
    }
    ~Window() { frame->Destroy(); }
    void type(const char* field_id, const char* text) {
        // The cast is unchecked: the entry form must be open and the id must belong to a text
        // field. ChangeValue sets the text without sending a text event.
        static_cast<wxTextCtrl*>(frame->entry_control(field_id))
            ->ChangeValue(wxString::FromUTF8(text));
    }
    base::testing::TempDir dir;
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
    shell::ManualScheduler scheduler;
    shell::testing::RecordingPrompts prompts;
    database::MainFrame* frame = nullptr;
};

}  // namespace

TEST(EntryForm, AFractionInAWholeNumberFieldIsRefusedInAMessageBox) {
    Window w;
    w.frame->on_add_entry();
    EXPECT_EQ(last_said(w.said), "Add entry");
    w.type("title", "Rivers");
    w.type("pages", "12.5");
    w.frame->on_save_entry_form();
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_EQ(w.prompts.shown[0], (std::pair<std::string, std::string>{
                                      "Pages must be a whole number.", "Quilmo Database Manager"}));
    EXPECT_EQ(w.prompts.shown_kinds[0], shell::MessageKind::Error);
    // A new store reads the folder afresh, so this checks what reached the disk and not what the
    // frame holds in memory.
    EXPECT_TRUE(database::DatabaseStore(w.dir.path).get_database("books")->at("entries").empty());

    // A comma between digit groups is accepted as a whole number, where the fraction above was
    // not.
    w.type("pages", "1,200");
    w.frame->on_save_entry_form();
    EXPECT_EQ(last_said(w.said), "Entry added");
    const Json entries = database::DatabaseStore(w.dir.path).get_database("books")->at("entries");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["values"], (Json{{"title", "Rivers"}, {"pages", "1,200"}}));  // as typed

    // The same first field again: the question, and No keeps the form open.
    w.frame->on_add_entry();
    // Differs from the stored "Rivers" in case and outer spaces, yet must count as the same. No
    // answer has been set on the prompts, and the count below stays at 1.
    w.type("title", " rivers ");
    w.frame->on_save_entry_form();
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_EQ(w.prompts.questions[0].message,
              "An entry with the same first field already exists. Add this entry anyway?");
    EXPECT_EQ(w.prompts.questions[0].default_answer, shell::Answer::No);
    EXPECT_EQ(database::DatabaseStore(w.dir.path).get_database("books")->at("entries").size(), 1u);
}

// A folder in the data file's place: no write can replace it, even as root.
void block_data_file(const base::testing::TempDir& dir) {
    // Whatever is there goes first, be it file or folder, because create_directories cannot make a
    // folder where a file stands. The inner folder keeps the outer one from being empty.
    std::filesystem::remove_all(dir / "databases.json");
    std::filesystem::create_directories(dir / "databases.json" / "in-the-way");
}

// Compares whole utterances, not parts of them, and looks through the entire log where last_said
// sees only its end.
bool said_any_of(const std::vector<std::string>& said, std::initializer_list<const char*> words) {
    for (const auto& s : said)
        for (const char* w : words)
            if (s == w) return true;
    return false;
}

TEST(SavingFails, TheEntryFormStaysOpenWithWhatWasTypedAndSavesOnTheNextTry) {
    Window w;
    w.frame->on_add_entry();
    w.type("title", "Rivers");
    // Blocked only after the window has opened, so loading succeeds and the save is the first
    // thing to fail.
    block_data_file(w.dir);
    w.frame->on_save_entry_form();
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_EQ(w.prompts.shown_kinds[0], shell::MessageKind::Error);
    // rfind from position 0 tests for a prefix. The text after the blank line is left unchecked.
    EXPECT_EQ(
        w.prompts.shown[0].first.rfind("The change could not be saved to databases.json.\n\n", 0),
        0u);
    EXPECT_EQ(last_said(w.said), "Save failed");
    ASSERT_NE(w.frame->entry_control("title"), nullptr);
    EXPECT_EQ(static_cast<wxTextCtrl*>(w.frame->entry_control("title"))->GetValue(), "Rivers");
    // The frame's own store must not keep the refused entry either; otherwise the second try would
    // leave two entries, where the last check expects 1.
    EXPECT_TRUE(w.frame->store().get_database("books")->at("entries").empty());

    // This leaves no data file at all, so the second save has to create it from nothing.
    std::filesystem::remove_all(w.dir / "databases.json");
    w.frame->on_save_entry_form();
    EXPECT_EQ(last_said(w.said), "Entry added");
    EXPECT_EQ(database::DatabaseStore(w.dir.path).get_database("books")->at("entries").size(), 1u);
}

TEST(SavingFails, EveryRecordCommandShowsTheErrorAndSpeaksNoSuccess) {
    struct Case {
        const char* name;
        std::function<void(database::MainFrame*)> run;
        const char* success;
    };
    // press finds only controls that are shown, so each case first brings up the screen that holds
    // its button. A new command that saves needs a row here with the exact words it speaks on
    // success.
    const std::vector<Case> cases = {
        {"delete entry",
         [](auto* f) {
             f->update_mode();
             press(f, "Delete Entry");
         },
         "Entry deleted"},
        {"sort",
         [](auto* f) {
             f->on_sort_entries();
             press(f, "Sort");
         },
         "Entries sorted by Title ascending"},
        {"delete database",
         [](auto* f) {
             f->on_manage_databases();
             press(f, "Delete");
         },
         "Database deleted"},
        {"set default",
         [](auto* f) {
             f->on_manage_databases();
             press(f, "Set Default");
         },
         "Default database set"},
        {"save fields",
         [](auto* f) {
             f->on_manage_databases();
             press(f, "Change Fields");
             press(f, "Save");
         },
         "Fields saved"},
        {"add sample databases", [](auto* f) { f->on_add_sample_databases(); },
         "5 sample databases added"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window and folder, since the blocked file would spoil the next
        // one. The one entry gives delete and sort something to work on.
        Window w(Json::array({{{"id", "a"}, {"values", {{"title", "Alpha"}}}}}));
        // Yes to every question, so that a command asking for confirmation goes on to the save
        // instead of stopping there.
        w.prompts.answer_all(true);
        // Taken before the command runs and compared afterwards: a failed save has to leave the
        // document in memory as it was, not just the file.
        const Json before = w.frame->store().document();
        block_data_file(w.dir);
        c.run(w.frame);
        // Fatal, because back() on an empty vector below would be undefined.
        ASSERT_FALSE(w.prompts.shown.empty());
        EXPECT_EQ(w.prompts.shown.back().first.rfind("The change could not be saved", 0), 0u);
        // Searches everything said, so a success spoken before the failure is caught too; the last
        // utterance alone would hide it.
        EXPECT_FALSE(said_any_of(w.said, {c.success}));
        EXPECT_EQ(last_said(w.said), "Save failed");
        EXPECT_EQ(w.frame->store().document(), before);
        EXPECT_TRUE(w.frame->IsShown());
    }
}

TEST(StartUp, ADatabaseOfTheWrongShapeIsToldOnceWithTheFileKept) {
    base::testing::TempDir dir;
    // The first database has neither fields nor entries and is still accepted; the second has a
    // number for its name and is dropped, which leaves the 1 expected at the end.
    base::testing::write_all(
        dir / "databases.json",
        R"({"databases": [{"id": "b", "name": "Books"}, {"id": "c", "name": 42}]})");
    std::vector<std::string> said;
    shell::SpeechVariant quiet;
    quiet.braille = false;
    quiet.status_bar_fallback = false;
    shell::Speaker speaker(quiet, nullptr, shell::Speaker::StatusFallback{},
                           std::make_unique<SpeechLog>(said));
    shell::ManualScheduler scheduler;
    // Made before the frame, so that a notice raised during start-up is recorded.
    shell::testing::RecordingPrompts prompts;
    auto* frame = new database::MainFrame(
        speaker, std::make_unique<database::DatabaseStore>(dir.path), scheduler);
    frame->Show();
    // The notice may come from the event loop after Show returns, so the test waits for it and
    // does not look just once.
    ASSERT_TRUE(shell::testing::wait_until([&] { return !prompts.shown.empty(); }));
    shell::testing::pump(std::chrono::milliseconds(100));  // and nothing more comes
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown_kinds[0], shell::MessageKind::Warning);
    const std::string& notice = prompts.shown[0].first;
    // Only the start is compared, as the kept file's name goes on after the hyphen.
    EXPECT_EQ(notice.rfind("databases.json could not be read. It was kept as "
                           "databases.json.unreadable-",
                           0),
              0u);
    // Databases are counted from 1 in the notice: the one at index 1 in the file is "Database 2".
    EXPECT_NE(notice.find("\nDatabase 2 was left out: its name is not text."), std::string::npos);
    EXPECT_EQ(frame->store().databases().size(), 1u);
    frame->Destroy();
}

TEST(RecordScreen, ValuesAreTrimmedAndAnEmptyOneReadsBlank) {
    // The title begins with a space and a no-break space, so trimming must cover more than ASCII
    // blanks. The pages value is a lone space, which trims to nothing and is shown as "Blank".
    Window w(
        Json::array({{{"id", "a"}, {"values", {{"title", " \u00a0Alpha  "}, {"pages", " "}}}}}));
    w.frame->on_view_entry();
    EXPECT_EQ(last_said(w.said), "Record");
    wxDataViewListCtrl* record = list_with_column(w.frame, "Field");
    ASSERT_NE(record, nullptr);
    // One row for each field, with the name in column 0 and the value in column 1. A field without
    // a value keeps its row.
    ASSERT_EQ(record->GetItemCount(), 2);
    EXPECT_EQ(record->GetTextValue(0, 1).utf8_string(), "Alpha");
    EXPECT_EQ(record->GetTextValue(1, 0).utf8_string(), "Pages");
    EXPECT_EQ(record->GetTextValue(1, 1).utf8_string(), "Blank");
}

TEST(FieldEditor, AMissingNameOrChoiceIsShownInTheErrorBoxAlone) {
    Window w;
    w.frame->on_create_add_field();
    press(w.frame, "OK");
    ASSERT_FALSE(w.prompts.shown.empty());
    EXPECT_EQ(w.prompts.shown.back().first, "Enter a field name.");
    EXPECT_EQ(w.prompts.shown_kinds.back(), shell::MessageKind::Error);
    shown_control<wxTextCtrl>(w.frame, "Field name")->ChangeValue("Status");
    wxListBox* types = shown_control<wxListBox>(w.frame, "Field type");
    ASSERT_NE(types, nullptr);
    // Selecting from code sends no list box event, so the type has to be picked up from the list
    // itself when OK is pressed.
    types->SetStringSelection("Combo Box");
    press(w.frame, "OK");
    EXPECT_EQ(w.prompts.shown.back().first, "Enter at least one choice.");
    // The whole log is searched, since a spoken copy of the error followed by other speech would
    // escape a look at the last utterance.
    for (const auto& said : w.said) {
        EXPECT_NE(said, "Enter a field name");
        EXPECT_NE(said, "Enter at least one choice");
    }
}

TEST(CommandCentre, RecordDeleteListsOnlyDeleteEntryAndEnterRunsIt) {
    Window w(Json::array({{{"id", "a"}, {"values", {{"title", "Alpha"}}}},
                          {{"id", "b"}, {"values", {{"title", "Beta"}}}}}));
    w.frame->update_mode();
    const auto commands = w.frame->command_definitions();
    // This count and the index 3 below depend on the order of command_definitions: adding or
    // moving a command means changing them here.
    ASSERT_EQ(commands.size(), 19u);
    auto* palette =
        new shell::CommandCentreDialog(w.frame, commands, database::database_command_centre(),
                                       shell::ContextHelpVariant{}, w.speaker.get());
    palette->field()->ChangeValue("record delete");
    palette->update_matches();
    // filtered_commands holds indexes into commands, not names or rows, so {3} means that the
    // fourth command is the sole match.
    ASSERT_EQ(palette->filtered_commands(), std::vector<size_t>{3});
    EXPECT_EQ(commands[3].name, "Delete Entry");
    const auto enter =
        shell::choose_on_enter(database::database_command_centre().rules, shell::EnterSource::Field,
                               "record delete", 1, std::nullopt);
    ASSERT_EQ(enter.kind, shell::EnterChoice::Run);
    // enter.row counts within the filtered list, so it is mapped back: row 0 gives index 3, Delete
    // Entry. The lookup comes before Destroy because the list belongs to the palette.
    const size_t chosen = palette->filtered_commands()[enter.row];
    palette->Destroy();
    w.prompts.answer_all(true);
    commands[chosen].handler();
    EXPECT_EQ(w.prompts.questions.at(0).message, "Delete this entry?");
    EXPECT_EQ(last_said(w.said), "Entry deleted");
    EXPECT_EQ(database::DatabaseStore(w.dir.path).get_database("books")->at("entries").size(), 1u);
}

TEST(WhereAmI, ResultsGiveTheRecordPosition) {
    Window w(Json::array({{{"id", "a"}, {"values", {{"title", "Alpha"}}}},
                          {{"id", "b"}, {"values", {{"title", "Beta"}}}},
                          {{"id", "c"}, {"values", {{"title", "Gamma"}}}}}));
    w.frame->update_mode();
    wxDataViewCtrl* list = results_list(w.frame);
    // Rows count from 0 here and from 1 in speech, so row 1 is heard as "record 2 of 3". The cast
    // relies on the results using a virtual list model.
    list->Select(static_cast<wxDataViewVirtualListModel*>(list->GetModel())->GetItem(1));
    w.frame->on_where_am_i();
    EXPECT_EQ(
        last_said(w.said),
        "Books results, record 2 of 3. Up and Down move through records. Home and End move to the "
        "first and "
        "last records. Left and Right move by columns. Alt Home and Alt End move to the first and "
        "last "
        "columns. Alt Down and Alt Up browse this column. Enter reads the record. Alt E edits.");
    // The speaker here has its status bar fallback off and no callback for it, so this text has to
    // be set by the window itself.
    EXPECT_EQ(w.frame->GetStatusBar()->GetStatusText().utf8_string(), last_said(w.said));
}

TEST(ExportDatabase, ProposesTheSafeNameAndWritesTheFormatOfTheExtension) {
    Window w(Json::array({{{"id", "a"}, {"values", {{"title", "Alpha"}, {"pages", "12"}}}}}));
    // Nothing here creates the "out" folder, so the export has to make it.
    const auto target = w.dir / "out" / "books";
    w.prompts.save_file = [&](const shell::FileRequest& r) {
        EXPECT_EQ(r.file_name, "Books.csv");
        EXPECT_EQ(r.title, "Export Database");
        // The capitals check that the extension is matched without regard to case while the file
        // name keeps them.
        return std::optional<std::string>(target.string() + ".TXT");
    };
    w.frame->on_export_database();
    EXPECT_EQ(base::testing::read_all(target.string() + ".TXT"),
              "Books\r\n\r\nRecord 1\r\nTitle: Alpha\r\nPages: 12\r\n");
    EXPECT_EQ(last_said(w.said), "Database exported");
    w.prompts.save_file = [&](const shell::FileRequest&) {
        return std::optional<std::string>(target.string());
    };
    // The path now has no extension: ".csv" is added and the content is CSV, opening with the
    // UTF-8 byte order mark.
    w.frame->on_export_database();
    EXPECT_EQ(base::testing::read_all(target.string() + ".csv"),
              "\xEF\xBB\xBFTitle,Pages\r\nAlpha,12\r\n");
}

TEST(ExportDatabase, TheChosenFilterDecidesTheExtensionAndTheFormat) {
    Window w(Json::array({{{"id", "a"}, {"values", {{"title", "Alpha"}, {"pages", "12"}}}}}));
    const std::string text = "Books\r\n\r\nRecord 1\r\nTitle: Alpha\r\nPages: 12\r\n";
    const std::string csv = "\xEF\xBB\xBFTitle,Pages\r\nAlpha,12\r\n";
    struct Case {
        const char* chosen;
        int filter;
        const char* written;
        std::string content;
    };
    // Filter 1 is text and 0 is CSV. The filter sets the content even against the typed extension:
    // "list.csv" with filter 1 keeps its name but holds text. An extension is added only where
    // none was typed, so "list" becomes "list.txt" and "plain" becomes "plain.csv".
    for (const Case& c : std::vector<Case>{{"list", 1, "list.txt", text},
                                           {"list.csv", 1, "list.csv", text},
                                           {"other.dat", 0, "other.dat", csv},
                                           {"plain", 0, "plain.csv", csv}}) {
        SCOPED_TRACE(c.chosen);
        w.prompts.save_filter_index = c.filter;
        w.prompts.save_file = [&](const shell::FileRequest&) {
            return std::optional<std::string>((w.dir / c.chosen).string());
        };
        w.frame->on_export_database();
        EXPECT_EQ(base::testing::read_all(w.dir / c.written), c.content);
    }
    // The same index means something else for templates, where 1 stands for the ".json" extension.
    w.prompts.save_filter_index = 1;
    w.prompts.save_file = [&](const shell::FileRequest&) {
        return std::optional<std::string>((w.dir / "layout").string());
    };
    w.frame->on_export_database_template();
    EXPECT_TRUE(std::filesystem::exists(w.dir / "layout.json"));
}

TEST(DatabaseTemplate, ExportThenImportCreatesTheNameTwo) {
    Window w;
    const auto file = w.dir / "Books template.qdbtemplate";
    w.prompts.save_file = [&](const shell::FileRequest& r) {
        EXPECT_EQ(r.file_name, "Books template.qdbtemplate");
        return std::optional<std::string>(file.string());
    };
    w.frame->on_export_database_template();
    EXPECT_EQ(last_said(w.said), "Database template exported");
    w.prompts.open_files = [&](const shell::FileRequest&) {
        return std::optional<std::vector<std::string>>({file.string()});
    };
    // The name Books is still taken by the database the template came from, so the import gets the
    // next free one, Books 2. The window title below shows that it also becomes the open database.
    w.frame->on_import_database_template();
    EXPECT_EQ(last_said(w.said), "Database template imported");
    EXPECT_EQ(w.prompts.shown.back().first, "Database template imported as Books 2.");
    EXPECT_EQ(w.frame->GetTitle().utf8_string(), "Quilmo Database Manager - Books 2");
    // Read by a new store, so both the original and the import are known to be on disk.
    EXPECT_EQ(database::DatabaseStore(w.dir.path).databases().size(), 2u);
}
