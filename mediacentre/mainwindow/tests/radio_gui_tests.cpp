// The Radio task against loopback fakes of the station directory, Radio Browser,
// SHOUTcast, the song-facts service and the stream-submission service, with real
// mpv on the loopback ICY stream: searches, favourites, song history and song
// facts, and the names of the panel and its dialogs.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/stream_dialogs.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/mpv_player.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/radio_dialogs.h"
#include "mediacentre/mainwindow/radio_task.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "mediacentre/player/playback_routing.h"
#include "mediacentre/player/player_frame.h"
#include "mediacentre/player/tests/help_window_probe.h"
#include "mediacentre/player/tests/stream_server.h"
#include "shell/access_key.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

using quilmo::shell::testing::last_said;

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::media;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quilmo::media::testing::LoopbackServer;
using quilmo::media::testing::quiet_speech;
using quilmo::media::testing::StreamServer;
using quilmo::media::testing::when_shown;
using shell::testing::wait_until;

namespace {

// Each test sets the fakes' replies and the settings first, then calls open() to get a window.
// Results are read from four places: the window's controls, the recorded speech in said, the
// prompts, and settings.json on disk. Timers run only when a test advances the scheduler, while
// mpv and the loopback servers work in real time, so many checks poll with wait_until.
class Radio : public ::testing::Test {
  protected:
    // The server is started before the settings are written, because they carry its address. The
    // handlers are registered first, so no request can meet a server without its routes.
    void SetUp() override {
        shell::testing::print_wx_asserts();
        folder = quilmo::media::testing::fresh_folder("radio-data");
        update_data_paths(folder);
        auto& s = web.server();
        // The handlers capture the fixture and read its strings when a request comes in, so a test
        // can change a reply between two searches and the next request gets the new one.
        s.Get("/quilmo/MediaCentre/radio_stations.json",
              [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(directory, "application/json");
              });
        // The pattern takes any search term, so the reply depends on radio_browser alone and not
        // on what was searched for.
        s.Get(R"(/json/stations/byname/(.*))",
              [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(radio_browser, "application/json");
              });
        s.Get("/legacy/stationsearch", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<stationlist><tunein base=\"/sbin/tunein-station.pls\" "
                "base-m3u=\"/sbin/tunein-station.m3u\"/>"
                "<station name=\"Rock One\" id=\"12\"/></stationlist>",
                "text/xml");
        });
        // Keeps the raw request body, so a test can check how the song was worded, and wraps the
        // facts text in the nested choices and message shape of a chat completion.
        s.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            facts_request = req.body;
            res.set_content(
                ordered_json{
                    {"choices",
                     ordered_json::array({ordered_json{
                         {"message", ordered_json{{"role", "assistant"}, {"content", facts}}}}})}}
                    .dump(),
                "application/json");
        });
        // Keeps the whole target with its query string still encoded, so a test can check both the
        // number of submissions and the escaping of their values.
        s.Get("/quilmo/MediaCentre/CustomStream.php",
              [this](const httplib::Request& req, httplib::Response& res) {
                  submissions.push_back(req.target);
                  res.set_content(submission_reply, "text/plain");
              });
        web.start();
        write_settings({});
        quilmo::media::testing::write_bytes(platform::map_windows_path(shell::OPENAI_ACCESS_INI),
                                            "[APIKey]\nAPIKey=sk-test\n");
    }
    void TearDown() override {
        close();
        terminate_media_centre_mpv_processes();
    }

    // Points every web service at the loopback server and lays the given values over that, key by
    // key at the top level. Passing {} gives a null value, not an empty object, and update()
    // throws on null, hence the is_object() test.
    void write_settings(ordered_json values) {
        ordered_json settings{{"maker_server_url", web.base()},
                              {"radio_browser_api_url", web.base()},
                              {"shoutcast_api_url", web.base()},
                              {"openai_api_url", web.base()}};
        if (values.is_object()) settings.update(values);
        quilmo::media::testing::write_bytes(folder / "settings.json", settings.dump());
    }
    // Reads the file again on each call, so a check through this proves that a change was written
    // to disk and not just held in the window.
    ordered_json saved_settings() const {
        return ordered_json::parse(quilmo::media::testing::read_bytes(folder / "settings.json"));
    }

    // Builds the window and hands it the playback tasks. The frame owns them; routing is a
    // borrowed pointer that tests use to reach the player. The SHOUTcast key is put into a copy of
    // the current service settings, so the loopback addresses in them stay as they are.
    MainFrame& open() {
        frame = new MainFrame(false, speaker, scheduler);
        auto tasks = std::make_unique<PlaybackRouting>(*frame, scheduler);
        routing = tasks.get();
        frame->tasks = std::move(tasks);
        WebServiceSettings services = web_service_settings();
        services.shoutcast_api_key = "KEY1234567890abc";
        set_web_service_settings(services);
        EXPECT_TRUE(quilmo::media::testing::show_active(*frame));
        return *frame;
    }
    // Also called by a test that reopens the window to simulate a restart, and again by TearDown.
    // The routing pointer is cleared because the object it points to belongs to the frame.
    void close() {
        quilmo::media::testing::close_for_good(frame);
        routing = nullptr;
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    // Reads the texts the list control shows, not the task's own station vector, so it proves what
    // the user is offered.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& row : frame->station_list->GetStrings()) out.push_back(row.utf8_string());
        return out;
    }
    // Focus can arrive some events after the call that asked for it, so this waits up to three
    // seconds instead of looking once.
    bool focused(wxWindow* control) {
        return wait_until([control] { return wxWindow::FindFocus() == control; }, 3s);
    }

    fs::path folder;
    LoopbackServer web;
    // The entries are chosen for the category rules: Classical is already a fixed category,
    // Private Streams must not be offered, and ambient and Jazz differ in case so that the sort
    // order can be told apart from plain byte order.
    std::string directory =
        R"([{"name":"Jazz Local","category":"Jazz","stream_url":"http://jazz.example/Live"},
            {"name":"Alpha","category":"Classical","stream_url":"http://a.example/s"},
            {"name":"Secret","category":"Private Streams","stream_url":"http://p.example/s"},
            {"name":"Beta","category":"ambient","stream_url":"http://b.example/s"}])";
    std::string radio_browser;
    std::string facts = "Blue Song - The Band\n\nA song about the sea.";
    std::string facts_request;
    std::string submission_reply = "SUCCESS";
    std::vector<std::string> submissions;
    // Everything spoken, oldest first. The speaker's output holds a pointer to this vector, so it
    // is declared before the speaker and outlives it.
    std::vector<std::string> said;
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&said)};
    shell::testing::RecordingPrompts prompts;
    // A weak reference, which becomes null by itself when wxWidgets destroys the window, so it
    // cannot dangle after a close.
    wxWeakRef<MainFrame> frame;
    PlaybackRouting* routing = nullptr;
};

TEST_F(Radio, CategoriesListTheFixedOnesThenTheDirectorysWithoutUserStreamCategories) {
    MainFrame& f = open();
    std::vector<std::string> categories;
    for (const auto& entry : f.category_choice->GetStrings())
        categories.push_back(entry.utf8_string());
    // Of the directory's four categories two are added. Classical is not repeated and Private
    // Streams is dropped. ambient comes before Jazz, which shows that case is ignored: in byte
    // order the capital J would come first.
    std::vector<std::string> expected = CATEGORIES;
    expected.insert(expected.end(), {"ambient", "Jazz"});
    EXPECT_EQ(categories, expected);

    // A fixed category without stations lists nothing; Enter on it says so.
    f.radio->on_category();
    EXPECT_EQ(status(), "0 stations in Public Community and Speech.");
    f.category_choice->SetSelection(1);
    // The return value tells that the key was handled. Besides filling the list, Enter moves the
    // focus there, which on_category above is not asked to do.
    EXPECT_TRUE(f.radio->on_category_key(WXK_RETURN));
    EXPECT_EQ(rows(), std::vector<std::string>{"Alpha"});
    EXPECT_TRUE(focused(f.station_list));
    // With nothing to show, the keypad Enter gives a message of its own in place of the count that
    // on_category reports.
    f.category_choice->SetSelection(2);
    EXPECT_TRUE(f.radio->on_category_key(WXK_NUMPAD_ENTER));
    EXPECT_EQ(status(), "No stations in this category.");

    // An empty search shows the category again without asking the directories.
    f.category_choice->SetSelection(1);
    f.radio->search_all_directories("   ");
    EXPECT_EQ(status(), "1 stations in Classical.");
}

TEST_F(Radio, TheFavouritesViewIsInTheHelpAndAFailedOnlineSearchCountsTheLocalStations) {
    write_settings({{"favourites", ordered_json::array({{{"name", "One"},
                                                         {"category", "Jazz"},
                                                         {"stream_url", "http://1"},
                                                         {"source", "Quilmo"}}})}});
    MainFrame& f = open();
    const std::string viewing = "You are currently viewing favourites.";
    f.radio->on_view_favourites();
    // Looks for the sentence inside the whole help text, so the rest of the help may be reworded
    // freely. The second check, after leaving the view, proves that the sentence follows the view
    // and is not fixed text.
    EXPECT_NE(quilmo::media::testing::help_shown_on(&f, f.station_list).find(viewing),
              std::string::npos);
    f.radio->on_all_stations();
    EXPECT_EQ(quilmo::media::testing::help_shown_on(&f, f.station_list).find(viewing),
              std::string::npos);

    // The online directory answers nonsense: the local match is shown with its count.
    radio_browser = "not a station list";
    f.radio->search_all_directories("jazz");
    // The wording "Quilmo stations" marks a result from the directory alone; a search that also
    // reached the online services says "stations found".
    EXPECT_EQ(status(), "1 Quilmo stations found.");
    EXPECT_EQ(rows(), std::vector<std::string>{"Jazz Local"});
}

TEST_F(Radio, SearchListsDirectoryThenOnlineStationsOnceAndEnterPlaysTheChosenOneInMpv) {
    StreamServer stream;
    // Jazz Copy has the address of Jazz Local with scheme and host in capitals, so it must be
    // dropped as a duplicate. Swing FM points at the real loopback stream, whose address is known
    // only at run time and is therefore spliced into the JSON.
    radio_browser = R"([
        {"name":"Jazz Copy","url_resolved":"HTTP://JAZZ.EXAMPLE/Live","tags":"jazz"},
        {"name":"Swing FM","url_resolved":")" +
                    stream.url("/icy") + R"(","tags":"swing, jazz"}])";
    MainFrame& f = open();
    // ChangeValue sets the text without sending a text event, so the search starts from the Return
    // key alone. The spaces around the word check that the term is trimmed.
    f.search_text->ChangeValue("  jazz ");
    f.search_text->SetFocus();
    said.clear();
    shell::testing::send_keys("Return");
    ASSERT_TRUE(wait_until([&] { return status() == "3 stations found."; }, 10s))
        << status() << " " << ::testing::PrintToString(rows());
    // One directory station, one of the two Radio Browser entries after the duplicate is dropped,
    // and one from SHOUTcast make the three announced, in that order of sources.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Jazz Local", "Swing FM", "Rock One"}));
    EXPECT_EQ(f.radio->visible_stations[1].source, "Radio Browser");
    // The tags were "swing, jazz": the first one becomes the category, with a capital letter.
    EXPECT_EQ(f.radio->visible_stations[1].category, "Swing");
    EXPECT_EQ(f.radio->visible_stations[2].source, "Shoutcast");
    EXPECT_EQ(said, (std::vector<std::string>{"Searching stations.", "3 stations found."}));
    EXPECT_TRUE(shell::testing::wait_focus(f.station_list));

    f.station_list->SetSelection(1);
    shell::testing::send_keys("Return");
    ASSERT_TRUE(wait_until([&] { return routing->player_frame != nullptr; }, 10s));
    PlayerFrame& player = *routing->player_frame;
    // Both conditions are needed: the path shows that mpv was given the chosen row's address, and
    // is_playing() that the stream really runs.
    EXPECT_TRUE(wait_until(
        [&] {
            return player.player && player.player->get_property("path") == stream.url("/icy") &&
                   player.player->is_playing();
        },
        15s));
    // The played station is the most recent one, first in the recent list.
    const ordered_json saved = saved_settings();
    EXPECT_EQ(saved["recent_radio_station"]["name"], "Swing FM");
    EXPECT_EQ(saved["recent_radio_stations"][0]["stream_url"], stream.url("/icy"));

    // A failing online step falls back to the directory alone.
    radio_browser = "not json";
    // The SHOUTcast fake would still answer with Rock One, yet only Jazz Local is listed. One
    // failing online step drops all the online results, not just its own, and nothing stays from
    // the earlier search.
    f.radio->search_all_directories("jazz");
    EXPECT_EQ(rows(), std::vector<std::string>{"Jazz Local"});
    EXPECT_EQ(status(), "1 Quilmo stations found.");
    EXPECT_EQ(last_said(said), "1 Quilmo stations found.");
}

// Enter on a favourite whose address answers 404 or redirects without end: the player
// says the station could not be reached and why, once, within the connect bound (it
// said "Connecting to" and then nothing for 40 s and more). Nine redirects are more
// than mpv follows but within the opener's ten: that station plays.
TEST_F(Radio, AStationThatCannotBeReachedIsSaidSoAndWhyWithinTheConnectBound) {
    StreamServer stream;
    const std::string host = stream.url("").substr(std::string("http://").size());
    const std::string loop =
        " could not be reached. The service at " + host + " redirected more than 10 times.";
    struct Case {
        std::string name;
        std::string path;
        std::string heard;  // empty: it plays
    };
    // The number after /hops/ is how many redirects are still to come. Twenty passes the limit of
    // ten and is reported just like the endless loop; nine stays below it and ends at a playing
    // stream.
    const std::vector<Case> cases{
        {"Gone FM", "/gone", "Gone FM could not be reached. Its server answered 404 (Not Found)."},
        {"Loop FM", "/redirect-loop", "Loop FM" + loop},
        {"Far FM", "/hops/20", "Far FM" + loop},
        {"Nine FM", "/hops/9", ""},
    };
    ordered_json favourites = ordered_json::array();
    for (const Case& c : cases)
        favourites.push_back({{"name", c.name}, {"stream_url", stream.url(c.path)}});
    write_settings({{"favourites", favourites}});
    MainFrame& f = open();
    f.station_list->SetFocus();
    ASSERT_TRUE(shell::testing::wait_focus(f.station_list));
    // Waiting for the exact rows also proves that the list has the order of the cases, which the
    // loop relies on when it uses one number for both.
    shell::testing::send_keys("alt+v");
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.name);
    ASSERT_TRUE(wait_until([&] { return rows() == names; }, 10s));
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        f.station_list->SetSelection(static_cast<int>(row));
        f.station_list->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(f.station_list));
        // Emptied before the key is sent, so that the first entry must be the announcement for
        // this station and the exact comparisons below hold nothing from the case before.
        said.clear();
        shell::testing::send_keys("Return");
        ASSERT_TRUE(wait_until([&] { return !said.empty(); }, 10s));
        EXPECT_EQ(said.front(), "Connecting to " + c.name + ".");
        // Fetched again for each case and only after the first announcement, when the player
        // window is known to exist.
        PlayerFrame& player = *routing->player_frame;
        // The player's first check, 1.5 s after the start, rebuilds it once; the next
        // one after mpv has given the address up again (2 s after the start, well within
        // the connect bound) finds out why and says it. Time moves on only once mpv has
        // done what the checks look at.
        scheduler.advance(1500ms);
        ASSERT_TRUE(wait_until([&] { return player.player->has_given_up(); }, 10s));
        scheduler.advance(500ms);
        if (c.heard.empty()) {
            // Results found in the background are posted to the scheduler and take effect when
            // run_posted() is called, so the wait has to run them itself or it would time out.
            EXPECT_TRUE(wait_until(
                [&] {
                    scheduler.run_posted();
                    return player.player->is_playing();
                },
                15s));
            // The nine redirects count down to /hops/0. mpv is handed that final address, not the
            // favourite's own, so it has no redirects left to follow.
            EXPECT_EQ(player.player->get_property("path"), stream.url("/hops/0"));
            EXPECT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
            continue;
        }
        EXPECT_TRUE(wait_until(
            [&] {
                scheduler.run_posted();
                return std::count(said.begin(), said.end(), c.heard) > 0;
            },
            10s))
            << ::testing::PrintToString(said);
        EXPECT_EQ(status(), c.heard);
        // Told once, however long the window stays.
        for (int i = 0; i < 40; ++i) scheduler.advance(500ms);
        shell::testing::pump(300ms);
        EXPECT_EQ(said, (std::vector<std::string>{"Connecting to " + c.name + ".", c.heard}));
    }
}

TEST_F(Radio, FavouritesMovedUpAndDownKeepTheirOrderAcrossARestart) {
    // Broken has an empty address, so it is stored but not listed. The row numbers on screen
    // therefore differ from the positions in the stored array, which the moves must allow for.
    write_settings(
        {{"favourites", ordered_json::array({{{"name", "One"}, {"stream_url", "http://1"}},
                                             {{"name", "Broken"}, {"stream_url", ""}},
                                             {{"name", "Two"}, {"stream_url", "http://2"}},
                                             {{"name", "Three"}, {"stream_url", "http://3"}}})}});
    {
        MainFrame& f = open();
        // Outside the favourites view the move keys do nothing.
        EXPECT_FALSE(f.radio->on_station_key('U', wxMOD_ALT));
        f.radio->move_selected_favourite(1);
        EXPECT_EQ(last_said(said), "View favourites first.");

        f.radio->on_view_favourites();
        // Three rows for four stored entries: Two is row 1 here but position 2 in the settings.
        EXPECT_EQ(rows(), (std::vector<std::string>{"One", "Two", "Three"}));
        EXPECT_EQ(last_said(said), "3 favourite stations.");
        EXPECT_TRUE(f.move_favourite_up_button->IsEnabled());
        EXPECT_EQ(f.favourite_button->GetLabel(), "Already favourite");
        EXPECT_FALSE(f.favourite_button->IsEnabled());

        f.station_list->SetSelection(0);
        f.radio->move_selected_favourite(-1);
        EXPECT_EQ(last_said(said), "Cannot move further.");
        // Real keys: Alt+D moves One below Two, then Alt+U moves Three above One.
        f.station_list->SetFocus();
        ASSERT_TRUE(shell::testing::wait_focus(f.station_list));
        shell::testing::send_keys("alt+d");
        ASSERT_TRUE(wait_until([&] { return last_said(said) == "Moved One below Two."; }))
            << last_said(said);
        EXPECT_EQ(rows(), (std::vector<std::string>{"Two", "One", "Three"}));
        // The selection goes along with the moved station, so pressing the key again would move
        // One further and not its neighbour.
        EXPECT_EQ(f.station_list->GetSelection(), 1);
        f.station_list->SetSelection(2);
        shell::testing::send_keys("alt+u");
        ASSERT_TRUE(wait_until([&] { return last_said(said) == "Moved Three above One."; }))
            << last_said(said);
        EXPECT_EQ(status(), "Moved Three above One.");
        // Closed inside the block, so the reference f ends with the window and the next open() has
        // to take the favourites from the settings file.
        close();
    }
    // The broken entry keeps its stored place.
    std::vector<std::string> stored;
    // Each move swaps the places of two listed stations. One, Broken, Two, Three becomes Two,
    // Broken, One, Three, and then Two, Broken, Three, One, with Broken second throughout.
    const ordered_json saved = saved_settings();
    for (const auto& item : saved["favourites"]) stored.push_back(item["name"]);
    EXPECT_EQ(stored, (std::vector<std::string>{"Two", "Broken", "Three", "One"}));
    MainFrame& f = open();
    f.radio->on_view_favourites();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Two", "Three", "One"}));

    // Delete asks, removes and shows the favourites again.
    prompts.answer_all(true);
    // Row 1 is Three. The question below names it, which shows that the right station is about to
    // go before the yes takes effect.
    f.station_list->SetSelection(1);
    EXPECT_TRUE(f.radio->on_station_key(WXK_DELETE, 0));
    EXPECT_EQ(prompts.asked.back(),
              std::make_pair(std::string("Remove Three from favourites?"), std::string("Confirm")));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Two", "One"}));
    EXPECT_EQ(last_said(said), "Favourite removed.");
}

TEST_F(Radio, IcyTitleChangesFillTheSongHistoryAndSongFactsShowTheServicesAnswer) {
    StreamServer stream;
    stream.set_title("Blue Song - The Band");
    MainFrame& f = open();
    Station station{"Loopback FM", "Music", stream.url("/icy"), "Radio Browser"};
    ASSERT_TRUE(routing->play_station(station, true));
    // Moves the scheduler on by one second per poll so that the player's timers fire, while the
    // surrounding wait gives mpv real time to receive the new title. The 30 s are real time.
    auto tick_until = [&](const std::function<bool()>& condition) {
        return wait_until(
            [&] {
                scheduler.advance(1000ms);
                return condition();
            },
            30s);
    };
    auto newest = [&] {
        const ordered_json& history = f.user_data["song_history"];
        return history.empty() ? std::string() : history[0].value("title", "");
    };
    ASSERT_TRUE(tick_until([&] { return newest() == "Blue Song - The Band"; })) << newest();
    stream.set_title("Red Song - Other Band");
    ASSERT_TRUE(tick_until([&] { return newest() == "Red Song - Other Band"; })) << newest();
    // Steady ticks repeat the newest title and add nothing.
    const std::size_t count = f.user_data["song_history"].size();
    for (int i = 0; i < 3; ++i) scheduler.advance(1000ms);
    const ordered_json saved = saved_settings()["song_history"];
    ASSERT_EQ(saved.size(), count);
    // Newest first. Between the two the player may show mpv's fall-back title for
    // an address without metadata, which the player's title rule lets through.
    std::vector<std::string> titles;
    for (const auto& item : saved)
        if (item["title"] != "icy") titles.push_back(item["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"Red Song - Other Band", "Blue Song - The Band"}));
    // ordered_json keeps the keys in file order, so this fixes the order in which the fields are
    // written as well as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "station", "category", "stream_url",
                                              "source", "played_at"}));
    EXPECT_EQ(saved[0]["station"], "Loopback FM");
    // Just the length is checked, because the time itself differs on every run.
    EXPECT_EQ(saved[0]["played_at"].get<std::string>().size(), 19u);
    // With the player stopped, no further title can come in and change the history while the
    // dialogs are checked.
    routing->stop_player(true);

    std::string shown_facts, shown_label;
    // Set up before on_song_history(), which shows its dialog modally and returns only when that
    // is closed. The facts dialog opens from within the history dialog, so its texts are copied
    // out here and checked afterwards.
    auto facts_poller = when_shown<SongFactsDialog>([&](SongFactsDialog& d) {
        shown_facts = d.facts_text->GetValue().utf8_string();
        shown_label = d.GetTitle().utf8_string();
    });
    auto history_poller = when_shown<SongHistoryDialog>([&](SongHistoryDialog& d) {
        const int row = d.list->FindString("Blue Song - The Band, Loopback FM");
        // A failed ASSERT inside a lambda returns from the lambda alone; the test goes on with the
        // checks after on_song_history().
        ASSERT_NE(row, wxNOT_FOUND);
        d.list->SetSelection(row);
        d.update_details();
        EXPECT_EQ(d.details_text->GetValue(), "Blue Song - The Band");
        // The first call starts the request and disables the button. The answer is posted to the
        // scheduler, which does not run until the wait below, so the second call is sure to find
        // the request still open.
        d.on_tell_about_song();
        EXPECT_FALSE(d.facts_button->IsEnabled());
        d.on_tell_about_song();
        EXPECT_EQ(last_said(said), "Song facts are already in progress.");
        wait_until([&] {
            scheduler.run_posted();
            return !d.song_facts_in_progress;
        });
    });
    f.radio->on_song_history();
    EXPECT_EQ(shown_facts, "Blue Song - The Band\n\nA song about the sea.");
    // "Artist - Title" reaches the service as the song by its artist.
    EXPECT_NE(facts_request.find("The Band - Blue Song"), std::string::npos) << facts_request;
    EXPECT_EQ(status(), "Song facts ready.");
    EXPECT_NE(std::find(said.begin(), said.end(), "Getting song facts."), said.end());

    // A title the service cannot take is refused with the reason in the box.
    f.radio->add_song_history_item("Station jingle", station);
    auto refused = when_shown<SongHistoryDialog>([&](SongHistoryDialog& d) {
        // No row is selected here: the title just added is the newest, first in the list, and the
        // one the dialog starts on.
        d.on_tell_about_song();
        wait_until([&] {
            scheduler.run_posted();
            return !d.song_facts_in_progress;
        });
    });
    f.radio->on_song_history();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back(),
              std::make_pair(std::string("Could not retrieve song facts. Song facts need the "
                                         "artist and title in the form Artist - Title."),
                             std::string("Song facts")));
    EXPECT_EQ(last_said(said), "Could not retrieve song facts.");
}

TEST_F(Radio, SongHistoryRecordsOnlyNewRadioTitles) {
    MainFrame& f = open();
    const Station radio{"Wave", "Pop", "http://w", "Quilmo"};
    // count is the size of the history after this row has been offered, so the rows build on each
    // other and their order matters.
    struct Row {
        std::string title;
        Station station;
        std::size_t count;
    };
    // "Live" and the station's own name, compared without case or outer spaces, are no song
    // titles. A repeat is skipped only against the newest entry: "a - b" right after "A - B" adds
    // nothing, but "A - B" after "C - D" does. Titles from an audio file are left out.
    const std::vector<Row> rows = {
        {"Live", radio, 0},
        {" wave ", radio, 0},
        {"A  -\tB", radio, 1},
        {"a - b", radio, 1},  // the newest again
        {"C - D", radio, 2},
        {"A - B", radio, 3},  // returns after another
        {"E - F", {"Book", "Audio File", "/x.mp3", "Audio File"}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        f.radio->add_song_history_item(row.title, row.station);
        EXPECT_EQ(f.user_data["song_history"].size(), row.count);
    }
    // The oldest entry was offered as "A  -\tB": each run of white space is stored as a single
    // space.
    EXPECT_EQ(f.user_data["song_history"][2]["title"], "A - B");
}

TEST_F(Radio, RecentStationsKeepOneEntryPerAddressAndClearingForgetsTheMostRecent) {
    MainFrame& f = open();
    // Stations S0 to S50 are one more than the list holds, so S0 falls out. Again then has the
    // address of S50 in other case and takes its place at the front, leaving Again, S49 and so on
    // down to S1: 50 entries. S1 would be missing if the duplicate had counted as a new station.
    for (int i = 0; i < 51; ++i)
        f.radio->record_recent_radio_station(
            {"S" + std::to_string(i), "C", "http://s/" + std::to_string(i), "Quilmo"});
    f.radio->record_recent_radio_station({"Again", "C", "HTTP://S/50", "Quilmo"});
    const auto items = f.radio->recent_station_items();
    ASSERT_EQ(items.size(), 50u);
    EXPECT_EQ(items[0].name, "Again");
    EXPECT_EQ(items[1].name, "S49");
    EXPECT_EQ(items.back().name, "S1");

    // Clearing asks for confirmation, so the answer must be ready before the dialog opens.
    prompts.answer_all(true);
    auto clear = when_shown<RecentStationsDialog>([](RecentStationsDialog& d) { d.on_clear(); });
    f.radio->on_recent_stations();
    EXPECT_EQ(last_said(said), "Recent stations cleared.");
    // The most recent station is saved under a key of its own beside the list, so this checks that
    // clearing empties both.
    f.radio->on_most_recent();
    EXPECT_EQ(last_said(said), "No recent station.");
    f.radio->on_recent_stations();
    EXPECT_EQ(last_said(said), "No recent stations.");
}

TEST_F(Radio, SubmittedAndPrivateStreamsJoinTheFavourites) {
    MainFrame& f = open();
    // Starts in another task so that a switch to Radio can be seen: the refusal must not cause
    // one, the success must.
    f.show_task("Sound Control");
    // A refused proposal adds nothing and leaves the task.
    submission_reply = "ERROR";
    auto refused = when_shown<StreamDialog>([](StreamDialog& d) {
        d.url_text->ChangeValue("https://new.example/a b");
        d.name_text->ChangeValue("New & Co");
        wxCommandEvent event;
        d.on_ok(event);
    });
    f.radio->on_submit_custom_stream();
    EXPECT_EQ(last_said(said),
              "Could not submit stream. The server did not confirm that the stream "
              "was saved.");
    EXPECT_EQ(f.current_task(), "Sound Control");
    EXPECT_TRUE(f.radio->favourite_stations().empty());

    // The fixture's default reply is in capitals and this one is not; both count as a
    // confirmation, so case is ignored.
    submission_reply = "success";
    auto accepted = when_shown<StreamDialog>([](StreamDialog& d) {
        d.url_text->ChangeValue("https://new.example/a b");
        d.name_text->ChangeValue("New & Co");
        wxCommandEvent event;
        d.on_ok(event);
    });
    f.radio->on_submit_custom_stream();
    // The refused proposal was sent too, which makes two requests. Checking the count first also
    // keeps back() below valid.
    ASSERT_EQ(submissions.size(), 2u);
    // Spaces become plus signs and the ampersand %26. A bare ampersand would end the name's
    // parameter after "New".
    EXPECT_NE(submissions.back().find("New+%26+Co"), std::string::npos) << submissions.back();
    EXPECT_EQ(status(), "New & Co has been submitted for sharing and added to favourites.");
    EXPECT_EQ(last_said(said), "Stream submitted.");
    EXPECT_EQ(f.current_task(), "Radio");
    EXPECT_TRUE(f.radio->showing_favourites);

    auto privately = when_shown<StreamDialog>([](StreamDialog& d) {
        // The private variant of the dialog has no category to choose, so code that handles either
        // kind must expect a null pointer here.
        EXPECT_EQ(d.category_choice, nullptr);
        d.url_text->ChangeValue("http://mine.example/s");
        d.name_text->ChangeValue("Mine");
        wxCommandEvent event;
        d.on_ok(event);
    });
    f.radio->on_add_private_stream();
    // Still two: a private stream is kept in the favourites and never sent to the submission
    // service.
    EXPECT_EQ(submissions.size(), 2u);
    const auto favourites = f.radio->favourite_stations();
    ASSERT_EQ(favourites.size(), 2u);
    // The address is stored as typed, with its space; the escaping applies to the submission
    // request alone.
    EXPECT_EQ(favourites[0], (Station{"New & Co", CUSTOM_STREAMS_CATEGORY,
                                      "https://new.example/a b", "Custom Stream"}));
    EXPECT_EQ(favourites[1], (Station{"Mine", PRIVATE_STREAMS_CATEGORY, "http://mine.example/s",
                                      "Private Stream"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"New & Co", "Mine"}));
    EXPECT_EQ(last_said(said), "Private stream added to favourites.");
}

TEST_F(Radio, TheRadioPanelAndItsDialogsPassTheAccessibilityCheck) {
    MainFrame& f = open();
    f.radio->on_view_favourites();
    EXPECT_EQ(shell::testing::atspi_names_check("Quilmo Media Centre"), 0);

    // Each shown modally, as the program shows it.
    auto check = [](wxDialog& d) {
        shell::testing::show_modal(d, [&] {
            EXPECT_EQ(shell::testing::atspi_names_check(d.GetTitle().utf8_string()), 0)
                << d.GetTitle();
        });
    };
    {
        // Each dialog has a block of its own, so it is destroyed before the next one is built.
        ShoutcastCategoryDialog d(&f, {"Ambient", "Rock"});
        check(d);
    }
    {
        // Presets are keyed by their number as text, while list rows count from 0: key "2" fills
        // row 1, and row 0 stands for the unused preset 1.
        UserData presets{{"2", {{"name", "Two"}, {"stream_url", "http://2"}}}};
        PresetDialog d(&f, "Two", presets, speaker);
        EXPECT_EQ(d.list->GetString(1), "Preset 2, Two");
        EXPECT_EQ(d.list->GetString(0), "Preset 1, empty");
        check(d);
    }
    {
        RecentStationsDialog d(&f, {{"One", "C", "http://1", "Quilmo"}});
        check(d);
    }
    {
        // The entry has just a title and a station, fewer fields than a recorded one, and the
        // dialog must still open with it.
        SongHistoryDialog d(&f, {ordered_json{{"title", "A - B"}, {"station", "S"}}}, speaker,
                            scheduler);
        check(d);
    }
    {
        SongFactsDialog d(&f, "A - B", "Facts.", &speaker);
        check(d);
    }
}

}  // namespace
