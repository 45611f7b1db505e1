// The Lookup Book Information command in the main window against the loopback
// stand-in: the form filled through the mapping window, the failure box after the
// tries, closing the progress window mid-answer; the progress speech on the manual
// clock; applying values; the sample databases and the results context menu.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include "shell/foreground.h"

#include <filesystem>

#include "database_manager/book_lookup_dialogs.h"
#include "database_manager/tests/fake_responses.h"
#include "database_manager/tests/help_window_fixture.h"
#include "shell/form_builder.h"
#include "shell/tests/heard_log.h"

using quilmo::shell::testing::last_said;

using namespace quilmo;
using namespace std::chrono_literals;
using database::Json;
using database::testing::Answer;
using database::testing::FakeResponses;
using database::testing::HelpWindow;

using platform::testing::thread_count;

namespace {

// Runs the book lookup, sample database and context menu commands on a real main window and checks
// what was spoken, asked and shown. A lookup test builds a HelpWindow and then a Lookup, which
// turns the window's service to the local server and records the waits between tries. The lookup
// command and the popup menu run loops of their own and return when they are closed, so a Poller
// made beforehand acts from inside them. The worker's result waits in the manual scheduler until
// run_posted is called, which is why the lookup pollers call it on each round. The checks follow
// once the command has returned.
template <typename Dialog>
Dialog* shown_dialog() {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<Dialog*>(top); d && d->IsShown()) return d;
    return nullptr;
}

// The cast is unchecked, so pass text controls alone.
std::string text_of(wxWindow* control) {
    return static_cast<wxTextCtrl*>(control)->GetValue().utf8_string();
}

// Finds an exact phrase anywhere in what was spoken; it says nothing about order or repeats. Use
// last_said where the final phrase matters.
bool said(const HelpWindow& w, const std::string& text) {
    return std::find(w.said.begin(), w.said.end(), text) != w.said.end();
}

// The book's JSON sits in a code fence inside a string of the outer JSON, hence the double
// escaping. The year is a string and the page count a number, so both kinds pass through the form.
const char* const HOBBIT =
    R"({"output_text": "```json\n{\"title\": \"The Hobbit\", \"author\": \"J. R. R. Tolkien\",)"
    R"( \"publication_year\": \"1937\", \"print_pages\": 320, \"synopsis\": \"A journey.\"}\n```"})";

// Points the window's lookups at the fake, with a recording clock for the waits.
struct Lookup {
    // The wait callback captures `this`, so a Lookup must stay alive and in place while a lookup
    // runs.
    Lookup(HelpWindow& w, std::vector<Answer> answers) : fake(std::move(answers)) {
        auto& service = w.frame->book_lookup_service();
        service.api_base = fake.base();
        service.read_key = [] { return std::string("sk-test"); };
        // Notes the length and returns at once, so retries cost the test no real time. Returning
        // true lets the next try go ahead.
        service.wait = [this](std::chrono::milliseconds d) {
            waits.push_back(d.count());
            return true;
        };
        // A valid query by default; a test that needs another one sets it after building the
        // Lookup.
        w.prompts.text_answer = "Tolkien - The Hobbit";
    }
    FakeResponses fake;
    std::vector<long> waits;
};

}  // namespace

TEST(BookLookupCommand, AFencedAnswerFillsTheAddEntryFormThroughTheMappingWindow) {
    HelpWindow w;
    Lookup lookup(w, {{200, HOBBIT}});
    auto* f = w.frame;
    std::vector<std::string> offered;
    // Stays at -1 if the check is never reached, so the 0 expected at the end also proves that it
    // ran.
    int mapping_names = -1;
    shell::testing::Poller poller(
        [&] {
            w.scheduler.run_posted();  // the worker's finish reaches the progress window
            auto* mapping = shown_dialog<database::BookLookupMappingDialog>();
            // False means try again on the next round, as the mapping window opens only after the
            // answer has come in.
            if (!mapping) return false;
            mapping_names = shell::testing::atspi_names_check("Book Lookup Results");
            for (unsigned i = 0; i < mapping->items_list()->GetCount(); ++i) {
                // Item and field are read before on_accept_next, which moves on to the next item.
                const Json* field = mapping->current_field();
                offered.push_back(mapping->current_item()->label + " -> " +
                                  (field ? (*field)["name"].get<std::string>() : "none"));
                mapping->on_accept_next();
            }
            // Without this the mapping window would stay open and on_book_lookup would not return.
            shell::end_dialog(mapping, wxID_CLOSE);
            return true;
        },
        [] {});
    f->on_book_lookup();
    ASSERT_TRUE(poller.done() && !poller.timed_out());

    EXPECT_EQ(w.prompts.text_requests,
              std::vector<std::string>{"Enter the book as author - title.|"});
    // The year is the odd one: it is offered onto Writer, the field that took the author just
    // before, and so leads to the question checked below.
    EXPECT_EQ(offered, (std::vector<std::string>{
                           "Title -> Book Title", "Author -> Writer", "Publication year -> Writer",
                           "Print pages -> Print Pages", "Synopsis -> Synopsis"}));
    EXPECT_EQ(text_of(f->entry_control("title")), "The Hobbit");
    // Still the author, so the year did not replace it.
    EXPECT_EQ(text_of(f->entry_control("author")), "J. R. R. Tolkien");
    EXPECT_EQ(text_of(f->entry_control("pages")), "320");
    EXPECT_EQ(text_of(f->entry_control("synopsis")), "A journey.");
    // The year offered onto Writer, which already holds the author: asked, No by default.
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_EQ(w.prompts.questions[0].message, "Writer already contains information. Replace it?");
    EXPECT_EQ(w.prompts.questions[0].default_answer, shell::Answer::No);
    for (const char* s : {"Add entry", "Looking up book information.", "Book lookup complete",
                          "Book Title updated", "Print Pages updated"})
        EXPECT_TRUE(said(w, s)) << s;
    // Takes the parents into account as well, so this fails if the form was filled behind another
    // panel.
    EXPECT_TRUE(f->entry_control("title")->IsShownOnScreen());
    EXPECT_EQ(mapping_names, 0) << "a control of the mapping window has no name";
}

// A single 503 answer is listed and serves all three requests. The command gives up after the
// third.
TEST(BookLookupCommand, ThreeBusyAnswersGiveTheHttpFailureAfterTheWaits) {
    HelpWindow w;
    Lookup lookup(w, {{503, "busy"}});
    // This poller presses nothing; it is there to run the posted work, without which the progress
    // window would never learn that the lookup had ended.
    shell::testing::Poller poller(
        [&] {
            w.scheduler.run_posted();
            return !shown_dialog<database::BookLookupProgressDialog>() &&
                   lookup.fake.request_count() == 3;
        },
        [] {});
    w.frame->on_book_lookup();
    EXPECT_EQ(lookup.fake.request_count(), 3u);
    // Two waits for three tries, the second twice the first, and none after the last failure.
    EXPECT_EQ(lookup.waits, (std::vector<long>{1500, 3000}));
    ASSERT_FALSE(w.prompts.shown.empty());
    // The box ends with the body of the server's reply, here "busy".
    EXPECT_EQ(w.prompts.shown.back().first,
              "Book lookup failed.\n\nBook lookup failed. HTTP 503.\n\nbusy");
    EXPECT_EQ(w.prompts.shown_kinds.back(), shell::MessageKind::Error);
    EXPECT_EQ(last_said(w.said), "Book lookup failed");
}

// The thread count is taken before, during and straight after the lookup, so the worker must have
// ended by the time the command returns.
TEST(BookLookupCommand, ClosingTheProgressWindowDuringASlowAnswerLeavesNoThreadRunning) {
    HelpWindow w;
    Lookup lookup(w, {{200, HOBBIT}});
    lookup.fake.make_slow();
    // The server's pool of threads starts with its first connection.
    httplib::Client(lookup.fake.base()).Get("/");
    const size_t threads_before = thread_count();
    size_t threads_during = 0;
    int progress_names = -1;
    shell::testing::Poller poller(
        [&] {
            w.scheduler.run_posted();
            auto* progress = shown_dialog<database::BookLookupProgressDialog>();
            // A wait of 0 ms asks without blocking whether the request has reached the server.
            // Closing before that would test a lookup that had not yet been sent.
            if (!progress || !lookup.fake.arrived().wait_for(0ms)) return false;
            threads_during = thread_count();
            progress_names = shell::testing::atspi_names_check("Book Lookup");
            progress->Close();
            return true;
        },
        [] {});
    const auto started = std::chrono::steady_clock::now();
    w.frame->on_book_lookup();
    // Closing the window must not leave the command hanging on the slow server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    ASSERT_TRUE(poller.done() && !poller.timed_out());
    // One more than before: the lookup's worker.
    EXPECT_EQ(threads_during, threads_before + 1);
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_EQ(progress_names, 0);
    // Nothing arrives later either.
    w.scheduler.run_posted();
    shell::testing::pump(50ms);
    EXPECT_EQ(last_said(w.said), "No book information returned");
    EXPECT_EQ(w.prompts.shown.back().first, "No book information was returned.");
    // A single box shows that the abandoned answer raised no message of its own.
    EXPECT_EQ(w.prompts.shown.size(), 1u);
}

// Two refusals in turn: a query without the dash between author and title, then a lookup started
// while the Options screen is open.
TEST(BookLookupCommand, RefusedBeforeAnyRequest) {
    HelpWindow w;
    Lookup lookup(w, {{200, HOBBIT}});
    w.prompts.text_answer = "The Hobbit";
    w.frame->on_book_lookup();
    EXPECT_EQ(w.prompts.shown.back().first, "Enter the book as author - title.");
    EXPECT_TRUE(said(w, "Enter author dash title"));

    w.frame->on_options();
    w.frame->on_book_lookup();
    EXPECT_EQ(w.prompts.shown.back().first, "Finish the current screen before using Book Lookup.");
    EXPECT_EQ(last_said(w.said), "Finish the current screen first");
    // The count covers both attempts, so neither reached the server.
    EXPECT_EQ(lookup.fake.request_count(), 0u);
}

// Time moves by scheduler.advance alone, so over a minute of messages is tested without waiting.
TEST(BookLookupProgress, MessagesEveryFifteenSecondsOnTheManualClock) {
    std::vector<std::string> said;
    shell::SpeechVariant quiet;
    // The braille and status bar routes are switched off, leaving the recording output to show
    // what was spoken.
    quiet.braille = false;
    quiet.status_bar_fallback = false;
    shell::Speaker speaker(quiet, nullptr, {},
                           std::make_unique<shell::testing::RecordingOutput>(&said));
    shell::ManualScheduler scheduler;
    auto* progress = new database::BookLookupProgressDialog(nullptr, speaker, scheduler);
    EXPECT_EQ(progress->progress_text(), "Looking up book information. Please wait.");
    progress->announce_progress();  // as the window starts running
    // One millisecond short of the first interval, so the opening message still stands alone.
    scheduler.advance(14999ms);
    EXPECT_EQ(said.size(), 1u);
    // Five steps bring the clock to 14999 + 75000 = 89999 ms. That passes the marks at 15, 30, 45,
    // 60 and 75 seconds but not 90, giving five messages after the opening one. The last text
    // repeats once the list has run out.
    for (int i = 0; i < 5; ++i) scheduler.advance(15000ms);
    EXPECT_EQ(said, (std::vector<std::string>{"Looking up book information.", "Still working.",
                                              "Preparing book details.", "Preparing synopsis.",
                                              "Almost done.", "Almost done."}));
    EXPECT_EQ(progress->progress_text(), "Almost done.");
    // Finishing must stop the timer: another 60 seconds would otherwise add four messages.
    progress->finish(std::nullopt, std::string("x"));
    scheduler.advance(60000ms);
    EXPECT_EQ(said.size(), 6u);
    // Destroy puts off the deletion to the event loop, so the loop has to run while the speaker
    // and scheduler still exist.
    progress->Destroy();
    shell::testing::pump(20ms);  // gone before the clock it used
}

// The cases share one form and run in order, each starting from what the one before left. Moving
// or removing a row changes the questions expected of those after it.
TEST(BookLookupApply, ValuesOntoEachKindOfControl) {
    HelpWindow w;
    auto* f = w.frame;
    f->on_add_entry();
    const Json& fields = (*f->current_database())["fields"];
    // Returns a copy, or a null value when no field has that id.
    auto field = [&](const char* id) {
        for (const Json& x : fields)
            if (x["id"] == id) return x;
        return Json();
    };
    auto* owned = static_cast<wxCheckBox*>(f->entry_control("owned"));
    struct Case {
        const char* field;
        const char* value;
        bool yes;
        std::string existing_after;
        size_t questions;
        const char* box;  // the information box shown, or ""
    };
    // "Owned" ticks an empty box unasked; "maybe" then meets a ticked box, so it asks and unticks
    // it. "Vinyl" asks and gets a yes, but is not among the choices, so "Braille" stays and the
    // box explains why. The title shows that surrounding spaces are trimmed.
    const std::vector<Case> cases = {
        {"owned", "Owned", false, "Yes", 0, ""},
        {"owned", "maybe", true, "", 1, ""},             // asked first, then cleared
        {"format", "Braille", true, "Braille", 1, ""},   // "Audio" was selected: asked
        {"format", "Braille", false, "Braille", 0, ""},  // the same text asks nothing
        {"format", "Vinyl", true, "Braille", 1,
         "That value is not one of the choices for this field."},
        {"status", "Reading", true, "Reading", 1, ""},
        {"title", "  The Hobbit ", false, "The Hobbit", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        // Emptied for each case, so the counts below belong to that case alone.
        w.prompts.questions.clear();
        w.prompts.shown.clear();
        w.prompts.answer_all(c.yes);
        f->apply_book_lookup_value(field(c.field), c.value);
        EXPECT_EQ(f->field_existing_value(field(c.field)), c.existing_after);
        EXPECT_EQ(w.prompts.questions.size(), c.questions);
        EXPECT_EQ(w.prompts.shown.empty() ? "" : w.prompts.shown.back().first, c.box);
    }
    // Left unticked by the "maybe" case, and read from the control itself rather than through the
    // frame.
    EXPECT_FALSE(owned->GetValue());
    // With the author still blank the title stands alone as the query; once there is an author,
    // both are joined in the form the command asks for.
    EXPECT_EQ(f->book_lookup_initial_query(*f->current_database()), "The Hobbit");
    static_cast<wxTextCtrl*>(f->entry_control("author"))->ChangeValue("Tolkien");
    EXPECT_EQ(f->book_lookup_initial_query(*f->current_database()), "Tolkien - The Hobbit");
}

TEST(SampleDatabases, AddedOnceThenReportedPresent) {
    HelpWindow w;
    w.frame->on_add_sample_databases();
    ASSERT_FALSE(w.prompts.shown.empty());
    const std::string first = w.prompts.shown.back().first;
    // A match at position 0 means the box opens with the spoken sentence, so the two cannot drift
    // apart.
    EXPECT_EQ(first.rfind(last_said(w.said) + ".\n\n", 0), 0u) << first;
    EXPECT_NE(first.find("\nSample Reading List"), std::string::npos) << first;
    // One database was there before, so the rest are samples. Deriving the number keeps the test
    // valid when samples are added.
    const size_t added = w.frame->store().databases().size() - 1;
    EXPECT_EQ(last_said(w.said), std::to_string(added) + " sample databases added");

    w.frame->on_add_sample_databases();
    EXPECT_EQ(last_said(w.said), "Sample databases already present");
    EXPECT_EQ(w.prompts.shown.back().first, "All sample databases are already present.");
    // The second run must add nothing, so the total is unchanged.
    EXPECT_EQ(w.frame->store().databases().size(), added + 1);
}

TEST(ResultsContextMenu, ItemsInOrderWithTheirShortcutTexts) {
    HelpWindow w;
    const auto menu = w.frame->results_context_menu();
    std::vector<std::string> labels;
    // The label includes the part after the tab, so the shortcut texts are compared too, and
    // separators appear as "-" to pin their place.
    for (const wxMenuItem* item : menu->GetMenuItems())
        labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"Add Entry", "Edit Entry", "Delete Entry",
                                                "Sort Entries\tCtrl+Shift+S", "Tools\tAlt+T", "-",
                                                "Manage Databases", "Options"}));
}

TEST(ResultsContextMenu, ShiftF10OnTheListOpensItOnce) {
    HelpWindow w(Json::array({{{"id", "a"}, {"values", {{"title", "Alpha"}}}}}));
    auto* f = w.frame;
    wxWindow* list = f->primary_focus_control();
    int opened = 0;
    f->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        // Menus of the menu bar raise the same event, so popups alone are counted. Skip passes the
        // event on to the frame's other handlers.
        if (e.IsPopup()) ++opened;
        e.Skip();
    });
    shell::force_foreground_window(f, list, shell::ForegroundVariant{});
    // Simulated keys go to the active window, so sending them any earlier could miss the list.
    ASSERT_TRUE(shell::testing::wait_until([&] { return f->IsActive(); }));
    // The menu runs a loop of its own: closed from a poller inside it.
    shell::testing::Poller closer(
        [&] {
            // Escape is held back until the menu has opened, or it would go to the window instead.
            if (opened == 0) return false;
            shell::testing::send_keys("Escape");
            return true;
        },
        [] {});
    shell::testing::send_keys("shift+F10");
    EXPECT_TRUE(shell::testing::wait_until([&] { return closer.done(); }));
    // Leaves time for a second menu to open, so that the count of 1 means something.
    shell::testing::pump(300ms);
    EXPECT_FALSE(closer.timed_out());
    EXPECT_EQ(opened, 1);
}
