// The holiday import from the main window against a loopback HTTPS server that
// speaks the service's request and answers: the service's address and key asked
// once, the year's checks, the stored country, one new holiday beside two the
// diary has, error statuses and error answers, and the key kept out of sight.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "diary/holiday_dialogs.h"
#include "diary/main_frame.h"
#include "diary/tests/diary_gui_support.h"
#include "shell/diagnostics.h"
#include "shell/form_builder.h"
#include "shell/scheduler.h"
#include "tests/peers/tls/peer_certificate.h"

using namespace quilmo;
using namespace quilmo::diary;
using namespace quilmo::diary::testing;

namespace {

// The same constant is typed into the dialog and later searched for in the files, the speech, the
// boxes and the log, so each search looks for exactly what was entered.
const char* const SERVICE_KEY = "0123456789abcdef0123456789abcdef";

/// The public-holiday service on 127.0.0.1 over TLS: it records each request and
/// answers with the status and body the test sets.
class HolidayServer {
  public:
    HolidayServer() {
        const auto& cert = quilmo::testing::peer_certificate();
        server_ =
            std::make_unique<httplib::SSLServer>(cert.cert_file.c_str(), cert.key_file.c_str());
        // Runs on a server thread while the test looks on from its own, so the shared fields are
        // used under the mutex.
        server_->Get("/v1/", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock<std::mutex> lock(mutex_);
            // A slow service: the answer waits until the test lets it go (or 5 s pass).
            if (stall) {
                stalled = true;
                // Waiting gives up the mutex, which lets is_stalled and set_stall in meanwhile.
                // The condition is checked again at each wake-up, so a chance wake-up does not
                // release the answer.
                released.wait_for(lock, std::chrono::seconds(5), [this] { return !stall; });
                stalled = false;
            }
            // Recorded after the hold, so a stalled request is seen through is_stalled and joins
            // `targets` only once it is let go.
            targets.push_back(request.target);
            agents.push_back(request.get_header_value("User-Agent"));
            response.status = status;
            response.set_content(body, "application/json");
        });
        // The port is bound before the thread starts, so url() already gives the real port when
        // the constructor returns.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    ~HolidayServer() {
        // Stopping makes listen_after_bind return. Without that the join would wait forever, and
        // destroying a thread that was not joined would end the program.
        server_->stop();
        thread_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

    bool is_stalled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stalled;
    }
    void set_stall(bool on) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stall = on;
        }
        // Notified after the lock is released, so the woken handler can take the mutex at once.
        released.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable released;
    bool stall = false, stalled = false;
    // Status and body make up the next answer; the tests set them before starting the import that
    // asks for it.
    int status = 200;
    std::string body;
    std::vector<std::string> targets, agents;

  private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// Changes only the year and leaves the country and kinds as the dialog offered them. The year is
// captured by copy because the step runs after this function has returned.
DialogScript::Step request_year(const std::string& year) {
    return DialogScript::on<HolidayImportDialog>([year](HolidayImportDialog& d) {
        d.year_ctrl->SetValue(wxString::FromUTF8(year));
        EXPECT_TRUE(d.confirm());
    });
}

class DiaryHolidayImport : public DiaryWindowTest {
  protected:
    void SetUp() override {
        DiaryWindowTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file.c_str(),
                 1);
        clock.set(at("2026-05-06", 9));
    }
    void TearDown() override {
        // Stays null in a test that never calls open().
        if (frame) frame->Destroy();
        // wxWidgets deletes a destroyed frame later, from the event loop. Pumping here lets that
        // happen while the store, clock and scheduler the frame was given still exist.
        pump(20ms);
        ::unsetenv("QUILMO_SERVICE_CA_FILE");
        DiaryWindowTest::TearDown();
    }
    MainFrame& open() {
        MainFrameOptions options;
        // With the manual scheduler, what workers hand back runs only when the test calls
        // run_posted, directly or through settle.
        options.scheduler = &scheduler;
        options.clock = &clock;
        options.instance_server = false;
        frame =
            new MainFrame(*store, store->file_path(), dir.path() / "bin" / "QuilmoDiary", options);
        frame->Show();
        // Runs what building and showing the window has posted, so the test starts from a settled
        // window.
        scheduler.run_posted();
        return *frame;
    }
    shell::ManualScheduler scheduler;
    MainFrame* frame = nullptr;
    HolidayServer server;
};

// The imports form one long run because the later ones rely on the address and key entered in the
// first.
TEST_F(DiaryHolidayImport, OneNewHolidayBesideTwoKnownOnesWithTheKeyAskedOnce) {
    Appointment christmas;
    christmas.appointment_id = "christmas";
    christmas.start_date = christmas.end_date = "2026-12-25";
    christmas.subject = "Holiday: Christmas Day";
    store->add(christmas);
    Appointment boxing = christmas;
    boxing.appointment_id = "boxing";
    boxing.start_date = boxing.end_date = "2026-12-26";
    // Written in lower case, unlike the service's "Boxing Day", so the import recognises it only
    // if it compares without regard to case.
    boxing.subject = "holiday: boxing day";
    store->add(boxing);
    // The older "uk" must select United Kingdom in the dialog, go out as GB in the request and be
    // stored as GB afterwards.
    store->update_settings({{"last_holiday_country", "uk"}});
    server.body = R"([
        {"name": "Boxing Day", "date": "2026-12-26", "type": ["National holiday"]},
        {"name": "New Year's Day", "date": "2026-01-01", "type": ["National holiday"]},
        {"name": "Christmas Day", "date": "2026-12-25", "type": ["National holiday"]}])";
    MainFrame& w = open();

    std::string shown;
    size_t holidays_listed = 0;
    // Lines spoken before this point are not counted, so wait_spoken can only match what the
    // import itself says.
    const size_t before = spoken_count();
    {
        // The script has to exist before the import starts, since its four steps answer the modal
        // dialogs in the order they open.
        DialogScript script(
            {DialogScript::on<HolidayImportDialog>([&](HolidayImportDialog& d) {
                 EXPECT_EQ(d.country_ctrl->GetStringSelection().utf8_string(), "United Kingdom");
                 EXPECT_EQ(d.year_ctrl->GetValue().utf8_string(), "2026");
                 // 2000 lies just under the first supported year and "20x6" is no number. Each
                 // refusal leaves the dialog open, so the next value is tried in the same dialog.
                 d.year_ctrl->SetValue("2000");
                 EXPECT_FALSE(d.confirm());
                 EXPECT_EQ(prompts.shown.back().first, "Years from 2001 onwards are supported.");
                 d.year_ctrl->SetValue("20x6");
                 EXPECT_FALSE(d.confirm());
                 EXPECT_EQ(prompts.shown.back().first, "Please enter a valid year.");
                 d.year_ctrl->SetValue("2026");
                 EXPECT_TRUE(d.confirm());
             }),
             DialogScript::on<HolidayServiceDialog>([&](HolidayServiceDialog& d) {
                 EXPECT_TRUE(d.key_ctrl->HasFlag(wxTE_PASSWORD));
                 d.host_ctrl->SetValue(wxString::FromUTF8(server.url()));
                 d.key_ctrl->SetValue(SERVICE_KEY);
                 EXPECT_TRUE(d.confirm());
             }),
             DialogScript::on<HolidaySelectionDialog>([&](HolidaySelectionDialog& d) {
                 // The list offers the two known holidays as well. They are dropped only at the
                 // import: 3 listed, 1 added, 2 skipped.
                 holidays_listed = d.boxes.size();
                 EXPECT_EQ(shell::testing::atspi_names_check("Select holidays to import"), 0);
                 EXPECT_TRUE(d.confirm());
             }),
             read_message(shown)});
        w.on_import_holidays();
        // The fourth step counts as done while its message window may still be closing, so the
        // wait also asks that no modal dialog is left before the script goes out of scope.
        EXPECT_TRUE(
            settle(scheduler, [&] { return script.done() == 4u && !newest_modal_dialog(); }));
    }
    EXPECT_EQ(holidays_listed, 3u);
    const std::string message =
        "1 holidays imported. 2 were already in the diary and were skipped.";
    EXPECT_EQ(shown, message);
    EXPECT_EQ(w.GetStatusBar()->GetStatusText().utf8_string(), message);
    EXPECT_TRUE(wait_spoken(message, before));
    // One request in all, so the refused years never reached the service. ASSERT stops the test
    // here because the next lines read the first entry.
    ASSERT_EQ(server.targets.size(), 1u);
    EXPECT_EQ(server.targets[0],
              std::string("/v1/?api_key=") + SERVICE_KEY + "&country=GB&year=2026");
    EXPECT_EQ(server.agents[0], "QuilmoDiary");
    EXPECT_EQ(store->settings().last_holiday_country, "GB");
    ASSERT_EQ(store->appointments().size(), 3u);
    bool found = false;
    for (const Appointment& a : store->appointments())
        if (a.subject == "Holiday: New Year's Day") {
            found = true;
            EXPECT_EQ(a.notes,
                      "Imported holiday.\nCountry: GB\nHoliday type: Public holiday\n"
                      "Source types: National holiday");
        }
    EXPECT_TRUE(found);
    // The selection has moved from the clock's day, 6 May, to the holiday that was added.
    EXPECT_EQ(w.selected_date(), day("2026-01-01"));

    // The key lies protected outside the data file and is never said.
    EXPECT_EQ(shell::testing::read_bytes(store->file_path()).find(SERVICE_KEY), std::string::npos);
    // Finding the address first shows that this is the right file and that it has content, so the
    // key's absence means something.
    const std::string service_file =
        shell::testing::read_bytes(dir.path() / "config" / "quilmo" / "diary_holiday_service.json");
    EXPECT_NE(service_file.find(server.url()), std::string::npos);
    EXPECT_EQ(service_file.find(SERVICE_KEY), std::string::npos);
    for (const std::string& said : spoken_by_us())
        EXPECT_EQ(said.find(SERVICE_KEY), std::string::npos) << said;

    // A failed status, then an error answer: the key kept from before, no question.
    server.status = 500;
    server.body = "oops";
    // Taken anew for each import, because the same "Holiday retrieval failed" is said twice and an
    // old mark would let the first one satisfy the second check.
    size_t mark = spoken_count();
    size_t boxes = prompts.shown.size();
    {
        DialogScript script({request_year("2027")});
        w.on_import_holidays();
        // Failures go to the recorded prompts and open no dialog, so the wait is for one more
        // recorded box.
        EXPECT_TRUE(settle(scheduler, [&] { return prompts.shown.size() > boxes; }));
    }
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first,
              "The holidays could not be retrieved.\n\nHTTP 500 Internal Server Error");
    EXPECT_TRUE(wait_spoken("Holiday retrieval failed", mark));
    server.status = 200;
    // A status of 200 with an error object still counts as a failure, and the service's own words
    // are shown unchanged.
    server.body = R"({"error": "Your key has expired."})";
    mark = spoken_count();
    boxes = prompts.shown.size();
    {
        DialogScript script({request_year("2027")});
        w.on_import_holidays();
        EXPECT_TRUE(settle(scheduler, [&] { return prompts.shown.size() > boxes; }));
    }
    EXPECT_EQ(prompts.shown.back().first, "Your key has expired.");
    EXPECT_TRUE(wait_spoken("Holiday retrieval failed", mark));
    for (const auto& [text, title] : prompts.shown) {
        EXPECT_EQ(text.find(SERVICE_KEY), std::string::npos) << text;
    }
    // The log is searched only if it exists, as reading a file that was never written would prove
    // nothing.
    if (const auto log = shell::diagnostics().log_path(); std::filesystem::exists(log)) {
        EXPECT_EQ(shell::testing::read_bytes(log).find(SERVICE_KEY), std::string::npos);
    }
    // One successful import and two failures make three requests, while the appointments stay at
    // the three from the first import.
    EXPECT_EQ(server.targets.size(), 3u);
    EXPECT_EQ(store->appointments().size(), 3u);

    // Nothing returned: said and shown, nothing asked.
    server.body = "[]";
    mark = spoken_count();
    boxes = prompts.shown.size();
    {
        DialogScript script({request_year("2027")});
        w.on_import_holidays();
        EXPECT_TRUE(settle(scheduler, [&] { return prompts.shown.size() > boxes; }));
    }
    EXPECT_EQ(prompts.shown.back().first, "No holidays were returned for those settings.");
    EXPECT_TRUE(wait_spoken("No holidays found", mark));
}

TEST_F(DiaryHolidayImport, ASlowServiceLeavesTheWindowAnsweringAndTheFocusComesBack) {
    server.body =
        R"([{"name": "New Year's Day", "date": "2027-01-01", "type": ["National holiday"]}])";
    MainFrame& w = open();
    // Set before any key is sent, so the request is certain to be held.
    server.set_stall(true);
    // The focus starts on the day list because the last check expects it back there after all the
    // dialogs.
    schedule_diary_foreground(frame, w.day_choice);
    ASSERT_TRUE(wait_until([&] { return w.IsActive() && w.day_choice->HasFocus(); }));

    std::string shown;
    DialogScript script(
        {request_year("2027"), DialogScript::on<HolidayServiceDialog>([&](HolidayServiceDialog& d) {
             d.host_ctrl->SetValue(wxString::FromUTF8(server.url()));
             d.key_ctrl->SetValue(SERVICE_KEY);
             EXPECT_TRUE(d.confirm());
         }),
         DialogScript::on<HolidaySelectionDialog>(
             [](HolidaySelectionDialog& d) { EXPECT_TRUE(d.confirm()); }),
         read_message(shown)},
        20s);
    const size_t asked = spoken_count();
    // Alt+Comma opens the Tools menu, whose O is Import holidays.
    bool menu_open = false;
    // The flag tells the key sender that the menu is really open. Skip passes the event on, so the
    // window's own menu handling still takes place.
    w.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        menu_open = true;
        event.Skip();
    });
    int typed = 0;
    // The keys are sent from a poller because the menu and the dialogs they open run while the
    // test is already waiting below. "o" goes out only after the menu has opened; sent earlier, it
    // would land in the window.
    shell::testing::Poller keys(
        [&] {
            if (typed == 0) {
                send_keys("alt+comma");
                ++typed;
            } else if (typed == 1 && menu_open) {
                send_keys("o");
                ++typed;
            }
            return typed == 2;
        },
        {}, 20s);
    // The command has handed the request on while the service still holds it.
    EXPECT_TRUE(settle(
        scheduler, [&] { return server.is_stalled(); }, 20s));
    // Said, not only put in the status line: the service may take its whole time.
    EXPECT_TRUE(wait_spoken("Retrieving holidays", asked));
    // Keys go to whichever window is active, so the main window has to be in front again after the
    // dialogs.
    ASSERT_TRUE(wait_until([&] { return w.IsActive(); }));
    const size_t before = spoken_count();
    send_keys("ctrl+shift+i");
    // Any new spoken line will do: it shows that the window handled the key while the answer was
    // outstanding.
    EXPECT_TRUE(settle(scheduler, [&] { return spoken_count() > before; }));
    // Rules out that the speech came only after the server's 5-second hold had run out.
    EXPECT_TRUE(server.is_stalled());
    // Lets the answer go, after which the selection dialog and the message window follow as the
    // last two of the four steps.
    server.set_stall(false);
    ASSERT_TRUE(settle(
        scheduler, [&] { return script.done() == 4u && !newest_modal_dialog(); }, 20s));
    // The diary was empty, so nothing was skipped and the message has no second sentence.
    EXPECT_EQ(shown, "1 holidays imported.");
    EXPECT_TRUE(wait_spoken("1 holidays imported.", asked));
    EXPECT_TRUE(wait_until([&] { return w.day_choice->HasFocus(); }));
}

// The dialogs are built directly on the parent frame, without the main window or a request to the
// server.
TEST_F(DiaryHolidayImport, TheRequestDialogsChecksKeepItOpen) {
    HolidayImportDialog dialog(parent, store->settings(), day("2026-05-06"));
    EXPECT_EQ(dialog.country_ctrl->GetStringSelection().utf8_string(), "United Kingdom");
    // Public holidays are the only kind ticked at the start, so clearing that box leaves none and
    // the check refuses.
    dialog.public_ctrl->SetValue(false);
    EXPECT_FALSE(dialog.confirm());
    EXPECT_EQ(prompts.shown.back().first, "Please choose at least one type of holiday to include.");
    // With one kind chosen again, confirm gets past the first check and reaches the one for the
    // country.
    dialog.religious_ctrl->SetValue(true);
    dialog.country_ctrl->SetSelection(wxNOT_FOUND);
    EXPECT_FALSE(dialog.confirm());
    EXPECT_EQ(prompts.shown.back().first, "Please choose a country.");
    dialog.country_ctrl->SetStringSelection("Germany");
    EXPECT_TRUE(dialog.confirm());
    // The result is read only after confirm has returned true; it carries the country's code, DE,
    // and not the name shown in the list.
    EXPECT_EQ(dialog.result()->country_code, "DE");
    EXPECT_TRUE(dialog.result()->kinds.religious);
    EXPECT_FALSE(dialog.result()->kinds.public_);

    HolidaySelectionDialog choose(parent, {{"Christmas Day", "2026-12-25", "public", "GB", {}}},
                                  "GB", 2026);
    shell::testing::show_modal(choose, [&] {
        EXPECT_EQ(shell::testing::atspi_names_check("Select holidays to import"), 0);
        // The click is made by hand: the event carries the button's id and object, and
        // ProcessWindowEvent takes it through the same handlers as a real press.
        wxCommandEvent clear(wxEVT_BUTTON, choose.clear_all_button->GetId());
        clear.SetEventObject(choose.clear_all_button);
        choose.clear_all_button->ProcessWindowEvent(clear);
        EXPECT_FALSE(choose.boxes[0]->GetValue());
        // Clearing the single box leaves nothing to import, so confirm refuses and the dialog
        // stays open.
        EXPECT_FALSE(choose.confirm());
        EXPECT_EQ(prompts.shown.back().first, "Please choose at least one holiday to import.");
    });
    // The accessible names are read from a window on the screen, so the dialog, until now used
    // without being shown, is shown for this check.
    shell::testing::show_modal(
        dialog, [&] { EXPECT_EQ(shell::testing::atspi_names_check("Import holidays"), 0); });
}

}  // namespace
