// The Podcasts task's ways in and out for feeds, and its transcription, against
// loopback fakes of the podcast directory, the feeds and the speech-to-text
// service: search, preview and subscribe; INI, recommended and OPML imports;
// OPML export; and the spoken progress of one transcription.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "mediacentre/dialogs/transcript_dialog.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/station_files.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "mediacentre/engine/tests/web_test_support.h"
#include "mediacentre/engine/transcription.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_directory.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "mediacentre/mainwindow/podcast_feeds_task.h"
#include "mediacentre/mainwindow/podcast_transcription_task.h"
#include "mediacentre/mainwindow/tests/main_window_test_support.h"
#include "shell/clipboard.h"
#include "shell/diagnostics.h"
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
using quilmo::media::testing::read_bytes;
using quilmo::media::testing::when_shown;
using quilmo::media::testing::write_bytes;
using shell::testing::DialogScript;
using shell::testing::wait_until;

namespace {

// Runs the real main window against a loopback web server and checks what the user would see, hear
// and find stored. SetUp() registers the fake services and writes settings that point at them, a
// test may then call subscribe(), and open() builds the window on top of those files. The tests
// call the tasks' handlers directly; modal dialogs are driven by scripts or pollers that have to
// exist before the handler blocks. Background results wait in the manual scheduler until a test
// runs them. Outcomes are read from the list rows, the status bar, the recorded speech and
// prompts, and podcasts.json.
const std::string SERVICE_KEY = "0123456789abcdef0123456789abcdef";

// The server's handlers use this object's members while a test runs, so a test steers the fakes by
// changing those members between requests.
class PodcastDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::testing::print_wx_asserts();
        folder = quilmo::media::testing::fresh_folder("podcast-directory");
        // The data paths move to the fresh folder before anything is written or any window is
        // built, so the test's settings and feeds are the ones in use.
        update_data_paths(folder);
        auto& s = web.server();
        // /<name>.xml: a feed titled "<name> Cast" with `episodes` items.
        s.Get(R"(/(\w+)\.xml)", [this](const httplib::Request& req, httplib::Response& res) {
            std::string items;
            // The feed has two episodes whatever its name, and the tests rely on that count and on
            // the texts "Episode 1" and "Talk 1".
            for (int i = 1; i <= 2; ++i)
                items +=
                    "<item><title>Episode " + std::to_string(i) + "</title><description>Talk " +
                    std::to_string(i) + "</description><enclosure url=\"" +
                    web.url("/ep" + std::to_string(i) + ".mp3") + "\" type=\"audio/mpeg\"/></item>";
            // The title comes from the requested path with its letter case kept: /BETA.xml gives
            // "BETA Cast". It differs from the title in the search results, so a test can tell
            // which of the two was stored.
            res.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" +
                                std::string(req.matches[1]) +
                                " Cast</title><description>About it</description>" + items +
                                "</channel></rss>",
                            "application/rss+xml");
        });
        // This answers with success and an HTML body, so a refusal has to come from looking at the
        // content and not from the HTTP status.
        s.Get("/notafeed", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>hello</body></html>", "text/html");
        });
        s.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // The term is recorded before the failure is decided, so a search that fails is
            // recorded as well.
            searched.push_back(req.get_param_value("term"));
            if (search_fails) {
                res.status = 503;
                return;
            }
            res.set_content(search_answer.dump(), "application/json");
        });
        // The body is read at request time, so a test can change `recommended` between two
        // imports.
        s.Get(RECOMMENDED_PODCASTS_PATH, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(recommended, "text/plain");
        });
        // The speech-to-text service: each poll answers the stage the test has set.
        s.Post("/v2/transcript", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"id":"tr-7","status":"queued"})", "application/json");
        });
        s.Get(R"(/v2/transcript/([^/]+))", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // The stage goes out exactly as the test wrote it, capitals included, so the client's
            // handling of unusual status words can be tested.
            ordered_json answer = {{"id", "tr-7"}, {"status", stage}};
            if (stage == "completed")
                answer["utterances"] = ordered_json::array(
                    {ordered_json{{"speaker", "A"}, {"text", "Welcome to the show."}}});
            if (stage == "error") answer["error"] = "Audio file could not be decoded.";
            res.set_content(answer.dump(), "application/json");
        });
        // HEAD requests are answered with 200 before routing, so an address without a route, such
        // as /ep1.mp3, still looks present. Other methods go on to the routes above.
        s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            if (req.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
            res.status = 200;
            return httplib::Server::HandlerResponse::Handled;
        });
        web.start();
        // All three service addresses lead to the fake server. The file is written after the
        // server has started and before open() builds the window.
        write_bytes(folder / "settings.json", ordered_json{{"maker_server_url", web.base()},
                                                           {"itunes_search_url", web.base()},
                                                           {"assemblyai_api_url", web.base()}}
                                                  .dump());
        write_bytes(folder / "radio_stations.json", "[]");
        // The service's pause between polls is a real, short one, so the fake's
        // stages are met in order without the test waiting on the engine's 5 s.
        set_transcription_timing_for_testing(
            {[] { return std::chrono::steady_clock::now(); },
             [](std::chrono::milliseconds) { std::this_thread::sleep_for(1ms); }});
    }
    // The window is closed first, while the server, scheduler and speaker it works with still
    // exist. The test's clock and pause are then taken out, so they do not carry over into later
    // tests.
    void TearDown() override {
        close();
        set_transcription_timing_for_testing({});
    }

    // Call this after subscribe(), which writes the feed file directly. The key is added to the
    // settings already in force, so the addresses that point at the fake server are kept.
    MainFrame& open() {
        frame = new MainFrame(false, speaker, scheduler);
        EXPECT_TRUE(quilmo::media::testing::show_active(*frame));
        WebServiceSettings ws = web_service_settings();
        ws.assemblyai_api_key = SERVICE_KEY;
        set_web_service_settings(ws);
        return *frame;
    }
    void close() { quilmo::media::testing::close_for_good(frame); }
    // Replaces the whole podcasts.json with the given feeds, turning each path into an address on
    // the fake server.
    void subscribe(const std::vector<std::pair<std::string, std::string>>& feeds) {
        ordered_json list = ordered_json::array();
        for (const auto& [title, path] : feeds)
            list.push_back({{"title", title}, {"url", web.url(path)}});
        write_bytes(folder / "podcasts.json", list.dump());
    }
    std::string status() const { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& row : frame->podcast_list->GetStrings()) out.push_back(row.utf8_string());
        return out;
    }
    // Parses the file again on each call, so it shows what was really saved and not what the
    // window holds in memory.
    std::vector<std::pair<std::string, std::string>> stored_feeds() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& f : ordered_json::parse(read_bytes(folder / "podcasts.json")))
            out.emplace_back(f["title"], f["url"]);
        return out;
    }
    // Looks through everything spoken so far, for texts that may have been followed by others;
    // last_said() checks the latest one.
    bool said(const std::string& text) const {
        return std::find(spoken.begin(), spoken.end(), text) != spoken.end();
    }
    void set_stage(const std::string& s) {
        // The poll handler reads `stage` under the same lock, on the server's side.
        std::lock_guard lock(mutex);
        stage = s;
    }
    // Runs the posted calls until the status bar shows `text`.
    bool status_becomes(const std::string& text) {
        return wait_until([&] {
            // Calls posted to the manual scheduler do not run by themselves. Without this line the
            // status text would stay as it was and the wait would run out.
            scheduler.run_posted();
            return status() == text;
        });
    }

    fs::path folder;
    LoopbackServer web;
    std::mutex mutex;
    bool search_fails = false;
    std::vector<std::string> searched;
    // As an empty object, the default answer has no results at all; a test that searches fills it
    // first.
    ordered_json search_answer = ordered_json::object();
    std::string recommended;
    std::string stage = "queued";
    // Declared before the speaker, whose output writes through a pointer to this list. Members are
    // destroyed in reverse order, so the list outlives that output.
    std::vector<std::string> spoken;
    // Time in this scheduler moves when a test calls advance(), which makes checks to the
    // millisecond possible.
    shell::ManualScheduler scheduler;
    shell::Speaker speaker{
        quiet_speech(), nullptr, {}, std::make_unique<shell::testing::RecordingOutput>(&spoken)};
    // Records message boxes and file choosers in place of showing them, and answers the choosers
    // through the functions a test sets.
    shell::testing::RecordingPrompts prompts;
    // The window is created with new and destroyed through wxWidgets, not by this fixture. The
    // weak reference turns null when that happens, and close() then does nothing.
    wxWeakRef<MainFrame> frame;
};

// The feed address is taken as it is, so a test can also pass one that the search should reject.
ordered_json itunes_result(const std::string& title, const std::string& artist,
                           const std::string& feed) {
    return {{"collectionName", title}, {"artistName", artist}, {"feedUrl", feed}};
}

// The keys go through the desktop; a step that opens a preview returns at once, so
// that the script's next step can act on it.
TEST_F(PodcastDirectory, SearchPreviewAndAddTwoResultsWhileTheDialogStaysOpen) {
    subscribe({{"Old Name", "/beta.xml"}});
    // Four results give three rows, because the one with an ftp address is left out. The empty
    // artist makes its row the bare title "Beta Show", without a comma.
    search_answer = {
        {"results", ordered_json::array({itunes_result("Alpha Show", "Ann", web.url("/alpha.xml")),
                                         itunes_result("Beta Show", "", web.url("/BETA.xml")),
                                         itunes_result("Broken", "Bo", web.url("/notafeed")),
                                         itunes_result("No feed", "Cy", "ftp://x/feed")})}};
    MainFrame& f = open();
    f.show_task("Podcasts");
    using Search = PodcastSearchDialog;
    using Preview = PodcastPreviewDialog;
    // Keys pressed in the results list.
    auto in_list = [](Search& d, const std::string& keys) {
        d.results_list->SetFocus();
        EXPECT_TRUE(shell::testing::wait_focus(d.results_list));
        shell::testing::send_keys(keys);
    };
    std::size_t said_before = 0;
    // The handler called further down blocks while its dialog is open, so the script is set up
    // beforehand. Its steps run in order, each on the dialog type it names, which is how control
    // passes between the search and its previews.
    shell::testing::DialogScript script({
        DialogScript::on<Search>([&](Search& d) {
            // A blank search does nothing; a search trims its term.
            EXPECT_TRUE(shell::testing::wait_focus(d.search_text));
            d.search_text->ChangeValue("   ");
            // The first Return meets three spaces and must not search. The typed letters and
            // trailing space then give "talk" after trimming. One recorded term proves both
            // points, since a blank search would have added a second.
            shell::testing::send_keys("Return t a l k space Return");
            ASSERT_TRUE(wait_until([&] { return d.results_list->GetCount() == 3; }));
            EXPECT_EQ(searched, std::vector<std::string>{"talk"});
            EXPECT_EQ(d.results_list->GetString(0), "Alpha Show, Ann");
            EXPECT_EQ(d.results_list->GetString(1), "Beta Show");
            // The first row is selected and the list takes the focus after a search, so Return can
            // preview at once without an arrow key.
            EXPECT_EQ(d.results_list->GetSelection(), 0);
            EXPECT_TRUE(shell::testing::wait_focus(d.results_list));
            // Enter on the list previews (once: the next step meets the search again).
            shell::testing::send_keys("Return");
        }),
        DialogScript::on<Preview>([&](Preview& p) {
            // The preview shows the feed's own title, not "Alpha Show" from the search results.
            EXPECT_EQ(p.title_text->GetLabel(), "alpha Cast");
            EXPECT_EQ(p.description_text->GetValue(), "About it");
            EXPECT_EQ(p.samples_text->GetValue(), "Episode 1\nTalk 1\n\nEpisode 2\nTalk 2");
            EXPECT_TRUE(shell::testing::wait_focus(p.description_text));
            shell::testing::send_keys("alt+a");
        }),
        DialogScript::on<Search>([&](Search& d) {
            EXPECT_EQ(shell::testing::last_said(spoken), "Podcast added.");
            // The second result is subscribed under other letters: it takes the new title.
            in_list(d, "Down alt+p");
        }),
        DialogScript::on<Preview>([](Preview&) { shell::testing::send_keys("alt+a"); }),
        DialogScript::on<Search>([&](Search& d) {
            // /BETA.xml counts as the stored /beta.xml because letter case is ignored. The entry
            // is updated, not added a second time.
            EXPECT_EQ(shell::testing::last_said(spoken), "Podcast already subscribed.");
            // A preview refused by the feed, and Cancel in a preview, add nothing.
            const std::size_t boxes = prompts.shown.size();
            in_list(d, "Down alt+p");
            ASSERT_TRUE(wait_until([&] { return prompts.shown.size() > boxes; }));
            EXPECT_EQ(prompts.shown.back(),
                      std::make_pair(std::string("Could not preview this podcast. This feed does "
                                                 "not look like an RSS podcast feed."),
                                     std::string("Podcast Preview")));
            // Taken before the preview opens, so the next search step can show that opening and
            // cancelling it spoke nothing.
            said_before = spoken.size();
            // Home goes back to row 0, whose feed can be previewed, from the broken one on row 2.
            in_list(d, "Home alt+p");
        }),
        DialogScript::on<Preview>([](Preview&) { shell::testing::send_keys("Escape"); }),
        DialogScript::on<Search>([&](Search& d) {
            EXPECT_EQ(spoken.size(), said_before);
            // A failed search keeps the list it had.
            search_fails = true;
            const std::size_t boxes = prompts.shown.size();
            d.search_text->SetFocus();
            EXPECT_TRUE(shell::testing::wait_focus(d.search_text));
            shell::testing::send_keys("Return");
            ASSERT_TRUE(wait_until([&] { return prompts.shown.size() > boxes; }));
            EXPECT_EQ(prompts.shown.back().second, "Search Podcasts");
            // Just the start of the message is compared, as the rest describes the HTTP failure in
            // the client's own words.
            EXPECT_EQ(prompts.shown.back().first.rfind("Could not search podcasts. ", 0), 0u);
            EXPECT_EQ(d.results_list->GetCount(), 3u);
            // Ending the dialog lets the blocked handler return; the checks after the script
            // depend on that.
            d.EndModal(wxID_CANCEL);
        }),
    });
    f.podcast_directory->on_search_podcast_directory();
    // Without this check, steps that never ran would go unnoticed, together with the expectations
    // inside them.
    EXPECT_TRUE(script.finished());
    // "Old Name" is gone, replaced by the feed's title and the new address. The rows are sorted
    // without regard to case, so "alpha Cast" comes before "BETA Cast".
    EXPECT_EQ(rows(), (std::vector<std::string>{"alpha Cast", "BETA Cast"}));
    EXPECT_EQ(stored_feeds(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"alpha Cast", web.url("/alpha.xml")}, {"BETA Cast", web.url("/BETA.xml")}}));
    EXPECT_EQ(f.podcast_list->GetStringSelection(), "BETA Cast");
    EXPECT_FALSE(f.podcasts->podcast_new_check_done);
}

TEST_F(PodcastDirectory, CopyingAFeedAddressNeedsAResult) {
    search_answer = {
        {"results", ordered_json::array({itunes_result("Alpha", "Ann", web.url("/alpha.xml"))})}};
    MainFrame& f = open();
    shell::testing::DialogScript script(
        {DialogScript::on<PodcastSearchDialog>([&](PodcastSearchDialog& d) {
            EXPECT_TRUE(shell::testing::wait_focus(d.search_text));
            // No search has been made yet, so the list is empty and the command has nothing to
            // copy.
            shell::testing::send_keys("alt+u");
            ASSERT_TRUE(wait_until([&] { return !prompts.shown.empty(); }));
            EXPECT_EQ(prompts.shown.back(), std::make_pair(std::string("No podcast selected."),
                                                           std::string("Search Podcasts")));
            EXPECT_EQ(prompts.shown_kinds.back(), shell::MessageKind::Information);
            d.search_text->SetFocus();
            EXPECT_TRUE(shell::testing::wait_focus(d.search_text));
            d.search_text->ChangeValue("alpha");
            shell::testing::send_keys("Return");
            ASSERT_TRUE(shell::testing::wait_focus(d.results_list));
            // A plain C is the list's own; Control+C copies, once.
            shell::set_unicode_clipboard_text("before", media_centre_variant().clipboard);
            shell::testing::send_keys("c ctrl+c");
            ASSERT_TRUE(wait_until([&] { return said("Feed URL copied."); }));
            // Had the plain C copied as well, the text would have been spoken twice.
            EXPECT_EQ(std::count(spoken.begin(), spoken.end(), "Feed URL copied."), 1);
            EXPECT_EQ(shell::read_clipboard_text(), web.url("/alpha.xml"));
            d.EndModal(wxID_CANCEL);
        })});
    f.podcast_directory->on_search_podcast_directory();
    EXPECT_TRUE(script.finished());
}

TEST_F(PodcastDirectory, OpmlExportThenImportGivesTheSameFeeds) {
    MainFrame& f = open();
    // Nothing to export: no chooser at all.
    f.podcast_directory->on_export_opml();
    EXPECT_EQ(last_said(spoken), "No podcast feeds to export.");
    EXPECT_TRUE(prompts.save_requests.empty());

    // The titles and one address hold ampersands, quotes and angle brackets, which have to be
    // escaped in XML and restored on import.
    const std::vector<PodcastFeed> feeds = {{"Zeta & Co", web.url("/zeta.xml"), ""},
                                            {"\"Quoted\" <Talk>", web.url("/q.xml?a=1&b=2"), ""},
                                            {"alpha", web.url("/alpha.xml"), ""}};
    f.podcasts->merge_podcast_feeds(feeds);
    const auto exported = folder / "out" / "feeds.opml";
    // The chooser returns a path in this folder, so the folder is made before the export writes
    // there.
    fs::create_directories(exported.parent_path());
    prompts.save_file = [&](const shell::FileRequest&) { return exported.string(); };
    f.podcast_directory->on_export_opml();
    ASSERT_EQ(prompts.save_requests.size(), 1u);
    EXPECT_EQ(prompts.save_requests[0].title, "Export podcast feeds to OPML");
    EXPECT_EQ(prompts.save_requests[0].file_name, "Quilmo Podcast Feeds.opml");
    EXPECT_EQ(prompts.save_requests[0].folder,
              platform::known_folder(platform::KnownFolder::Documents).string());
    EXPECT_EQ(status(), "Podcast feeds exported to " + exported.string() + ".");
    EXPECT_EQ(last_said(spoken), "Podcast feeds exported.");
    const auto before = stored_feeds();

    // Deleted and imported again, the list is the same; a lower-case xmlurl counts too.
    f.podcast_feeds.clear();
    f.podcasts->merge_podcast_feeds({});
    std::string text = read_bytes(exported);
    // This address has no character that XML escapes, so it can be found in the file as plain
    // text. The six letters of xmlUrl are replaced for this feed alone; the other two keep the
    // usual spelling, and the import meets both.
    const auto at = text.find("xmlUrl=\"" + web.url("/alpha.xml"));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 6, "xmlurl");
    write_bytes(exported, text);
    prompts.open_files = [&](const shell::FileRequest&) {
        return std::vector<std::string>{exported.string()};
    };
    f.podcast_directory->on_import_opml();
    EXPECT_EQ(prompts.open_requests.back().title, "Import podcast feeds from OPML");
    EXPECT_EQ(status(), "3 podcast feeds imported from OPML.");
    EXPECT_EQ(last_said(spoken), "3 podcast feeds imported.");
    EXPECT_EQ(stored_feeds(), before);
    // A quotation mark sorts before letters, and "alpha" comes before "Zeta & Co" because case is
    // ignored.
    EXPECT_EQ(rows(), (std::vector<std::string>{"\"Quoted\" <Talk>", "alpha", "Zeta & Co"}));

    // A file without feeds is an error and changes nothing.
    write_bytes(exported, "<opml version=\"2.0\"><body><outline text=\"x\"/></body></opml>");
    f.podcast_directory->on_import_opml();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first,
              "Could not import OPML podcast feeds. No podcast feeds were found in the OPML file.");
    EXPECT_EQ(stored_feeds(), before);
}

TEST_F(PodcastDirectory, IniAndRecommendedImportsReportWhatTheyRead) {
    subscribe({{"Mine", "/one.xml"}});
    MainFrame& f = open();
    const fs::path ini = platform::map_windows_path(QUILMO_PODCAST_INI);
    // Removes what an earlier run may have left, so the first import really meets a missing file.
    fs::remove(ini);
    f.podcast_directory->on_import_quilmocast_podcasts();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first,
              "Could not import from the previous QuilmoCast interface. Podcast file not found: " +
                  ini.string());

    fs::create_directories(ini.parent_path());
    // The file starts with a UTF-8 byte order mark, which must not hide the section header behind
    // it. Each entry is a title, an equals sign and an address.
    write_bytes(ini, "\xEF\xBB\xBF[Podcasts]\nFrom file=" + web.url("/one.xml") + "\nTwo=" +
                         web.url("/two.xml") + "\nThree=" + web.url("/three.xml") + "\n");
    f.podcast_directory->on_import_quilmocast_podcasts();
    EXPECT_EQ(status(), "3 podcast feeds imported from the previous QuilmoCast interface.");
    EXPECT_EQ(last_said(spoken), "3 podcast feeds imported.");
    // The feed at /one.xml was stored as "Mine" and now has the title from the file. Three feeds
    // result, not four, because the address decides which feed is meant.
    EXPECT_EQ(rows(), (std::vector<std::string>{"From file", "Three", "Two"}));

    // The recommended list keeps the titles already subscribed.
    recommended = "Renamed=" + web.url("/two.xml") + "\nFour=" + web.url("/four.xml") + "\n";
    f.podcast_list->SetSelection(1);
    f.podcast_directory->on_import_recommended_podcasts();
    // Two feeds are served, yet the text says 4, which matches the size of the list after the
    // merge: the three from before plus "Four".
    EXPECT_EQ(status(), "4 Quilmo recommended podcast feeds imported.");
    EXPECT_EQ(last_said(spoken), "4 podcast feeds imported.");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Four", "From file", "Three", "Two"}));
    // "Three" was selected on row 1 and now stands on row 2, as "Four" was sorted in above it. The
    // selection follows the feed, not the row number.
    EXPECT_EQ(f.podcast_list->GetStringSelection(), "Three");

    recommended = "[Podcasts]\n";
    f.podcast_directory->on_import_recommended_podcasts();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first,
              "Could not import Quilmo recommended podcasts. No podcast feeds were found in the "
              "recommended podcast list.");
}

TEST_F(PodcastDirectory, TranscriptionStatusWordsGiveTheSpokenProgress) {
    subscribe({{"Loop", "/loop.xml"}});
    ::unsetenv("QUILMO_MEDIA_CENTRE_DIAGNOSTICS");
    // The environment variable is removed before this call, so a setting on the test machine
    // cannot change which lines reach the log checked at the end.
    shell::configure_diagnostics(media_centre_variant().diagnostics, folder);
    MainFrame& f = open();
    f.show_task("Podcasts");
    PodcastTranscriptionTask& job = *f.podcast_transcription;
    // The palette's entry reaches the command.
    f.run_main_operation("on_transcribe_episode", "Transcribe podcast episode");
    EXPECT_EQ(last_said(spoken), "No episode selected.");

    f.podcast_list->SetSelection(0);
    f.episodes->on_refresh_episodes();
    // The episodes are loaded in the background, and the result is delivered through the
    // scheduler, so each round of the wait runs the posted calls.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !f.episodes->loading_episodes();
    }));
    ASSERT_EQ(f.episode_list->GetCount(), 2u);
    f.episode_list->SetSelection(1);
    job.on_transcribe_episode();
    EXPECT_EQ(status(), "Transcribing Episode 2.");
    EXPECT_EQ(last_said(spoken), "Transcription started.");
    EXPECT_TRUE(wait_until([&] { return wxWindow::FindFocus() == f.episode_notes_text; }));
    // A second start during a running job is refused with a message and leaves the first job
    // going.
    job.on_transcribe_episode();
    EXPECT_EQ(last_said(spoken), "Transcription is already in progress.");

    // Each stage of the fake, as the status bar shows it and the 15 s report says it.
    struct Stage {
        std::string word, shown, reported;
    };
    // "Queued" shows that capitals do not matter for known words. A word the task does not know,
    // such as "Rendering", is passed on as it stands. The queued stage reads differently in the
    // status bar and in the spoken report.
    for (const Stage& s : std::vector<Stage>{
             {"Queued", "Transcription queued.", "Transcription still in progress."},
             {"processing", "Transcription in progress.", "Transcription in progress."},
             {"Rendering", "Transcription status: Rendering.",
              "Transcription status: Rendering."}}) {
        set_stage(s.word);
        ASSERT_TRUE(status_becomes(s.shown)) << status();
        const std::size_t before = spoken.size();
        // The report is due 15000 ms after the previous one: nothing is said at 14999 and it comes
        // with the last millisecond. Waiting for the status uses real time and does not move this
        // clock, so the stages stay exactly one period apart.
        scheduler.advance(14999ms);
        EXPECT_EQ(spoken.size(), before) << s.word;
        scheduler.advance(1ms);
        EXPECT_EQ(last_said(spoken), s.reported);
    }

    std::string shown_title, shown_text;
    // The poller must exist before the stage becomes completed. The transcript dialog is modal and
    // opens from a posted call, so the wait below blocks inside it until the poller has read the
    // dialog and ended it. The texts are copied out because the dialog does not last.
    auto review = when_shown<PodcastTranscriptDialog>([&](PodcastTranscriptDialog& d) {
        shown_title = d.episode_title();
        shown_text = d.transcript_field->GetValue().utf8_string();
    });
    set_stage("completed");
    ASSERT_TRUE(status_becomes("Transcript ready."));
    EXPECT_EQ(shown_title, "Episode 2");
    EXPECT_NE(shown_text.find("Welcome to the show."), std::string::npos);
    EXPECT_TRUE(said("Transcription complete."));
    EXPECT_FALSE(job.podcast_transcription_in_progress);
    const std::size_t after = spoken.size();
    // Two full report periods pass in silence, which shows that the repeating report was stopped
    // on completion.
    scheduler.advance(30000ms);
    EXPECT_EQ(spoken.size(), after);

    // A failure is reported, stops the reports and lets the user start again.
    set_stage("error");
    job.on_transcribe_episode();
    // The wait is on the flag, because the failure ends the job and puts its text in a message
    // box.
    ASSERT_TRUE(wait_until([&] {
        scheduler.run_posted();
        return !job.podcast_transcription_in_progress;
    }));
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().first,
              "Could not transcribe episode. Audio file could not be decoded.");
    // Again two periods: a report still running would have spoken last, in place of the failure.
    scheduler.advance(30000ms);
    EXPECT_EQ(last_said(spoken), "Could not transcribe episode. Audio file could not be decoded.");
    // Only the failure reaches the log without detailed diagnostics.
    const std::string log = read_bytes(folder / "media_centre_diagnostics.txt");
    EXPECT_NE(log.find("Podcast transcription failed: Audio file could not be decoded."),
              std::string::npos);
    // The start of a job counts as detail and stays out of the log, while the failure above is
    // written without any extra setting.
    EXPECT_EQ(log.find("Podcast transcription started"), std::string::npos);
    // The stage is put back first, or the new job would meet the old error at its first poll. It
    // then stays queued, so the test ends with the job running and TearDown() closes the window
    // over it.
    set_stage("queued");
    job.on_transcribe_episode();
    EXPECT_EQ(last_said(spoken), "Transcription started.");
}

}  // namespace
