// QuilmoSocial started as its user starts it, on a data folder planted before the
// start, with keys pressed through the desktop: what the screen reader reads of
// its windows at a start without accounts, of a text a second start hands over
// and between the managers' rounds.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>

#include "base/file_lock.h"
#include "base/tests/test_paths.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "social/core/handoffs.h"
#include "social/core/http_layer.h"
#include "social/tests/plain_accounts.h"
#include "social/tests/social_test_env.h"
#include "social/timeline/timeline_items.h"
#include "tests/peers/mastodon/mastodon_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using shell::testing::Heard;
using shell::testing::HeardLog;
using shell::testing::send_keys;
using shell::testing::wait_until;

// A test plants files under `data` first, then calls start(), presses keys and judges what `heard`
// collected. Planting comes before the start because accounts, settings and the outbox are put on
// disk as an earlier run would have left them.
class SocialProgram : public ::testing::Test {
  protected:
    // Just the Settings folder is made here; tests that queue posts create Outbox themselves.
    void SetUp() override {
        data = dir.path / "QuilmoData" / "QuilmoSocial";
        fs::create_directories(data / "Settings");
    }
    void TearDown() override {
        // Either program may be missing: `second` is filled by the hand-over test alone, and a
        // test that stops early may never have started the first. Each is ended before its stderr
        // is read, so the writing end of a pipe is closed and the read can come to its end.
        for (auto* program : {&second, &program_}) {
            if (!*program) continue;
            (*program)->terminate();
            // What GTK printed is in the failure message.
            const std::string printed = (*program)->read_all_stderr();
            if (HasFailure() && !printed.empty()) std::fprintf(stderr, "%s\n", printed.c_str());
        }
    }

    // The program as the desktop starts it: its data root and the desktop's session.
    void start(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv = {(quilmo::testing::bin_dir() / "QuilmoSocial").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        platform::SpawnOptions options;
        // Piped so that TearDown can fetch the output and show it when the test fails.
        options.stderr_mode = platform::StdioMode::Pipe;
        // emplace replaces an earlier process, so a test may start the program again after
        // terminating it; pid() and readings() then follow the new one.
        program_.emplace(argv, options);
    }
    // 0 until start() has run.
    int pid() { return program_ ? program_->pid() : 0; }

    // The stand-in's readings of the program's windows since the mark.
    std::vector<Heard> readings() const {
        // Dereferences `program_`, so start() must have been called. Filtering by process keeps
        // out the foreign window and the second start; filtering by kind keeps out what the
        // program speaks by itself, which the log holds as "speak".
        std::vector<Heard> out;
        for (const Heard& h : heard.entries())
            if (h.pid == program_->pid() && h.kind == "read") out.push_back(h);
        return out;
    }
    // For failure messages: a window and a focus reading come out as "[window Options] [focus
    // Posts, table] ".
    std::string told(const std::vector<Heard>& readings) const {
        std::string out;
        for (const Heard& h : readings) out += "[" + h.event + " " + h.text + "] ";
        return out;
    }
    ::testing::AssertionResult wait_read(const std::function<bool(const Heard&)>& match,
                                         std::chrono::milliseconds timeout = 30s) {
        // Every poll looks again at all readings since the mark, so one that came before this call
        // matches too. Where an earlier reading could satisfy the match, mark the log before
        // pressing the keys. `match` may see the same reading several times, so whatever it
        // captures must stand being set again.
        if (wait_until(
                [&] {
                    for (const Heard& h : readings())
                        if (match(h)) return true;
                    return false;
                },
                timeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not read; read: " << told(readings());
    }
    // The main window in front, its focus read.
    ::testing::AssertionResult wait_main_window() {
        // The failure is returned as it is, since it already lists what was read instead.
        if (auto read = wait_read([](const Heard& h) {
                return h.event == "window" && h.text.starts_with("QuilmoSocial");
            });
            !read)
            return read;
        // The reading alone doesn't show that the window has the keyboard. Keys sent through the
        // desktop go to the window in front, so the program must own that one before a test
        // presses anything. With no window in front the check fails and is tried again.
        if (!wait_until([&] {
                const auto front = platform::foreground_window();
                return front && platform::window_pid(front) == pid();
            }))
            return ::testing::AssertionFailure() << "the window did not come to the front";
        // Lets the readings that belong to the start run out, so they don't mix with those of the
        // first key.
        heard.settle(500ms, 10s);
        return ::testing::AssertionSuccess();
    }
    // An account of the loopback server, active, as an earlier run left it.
    Account plant_account() {
        // The server is up before the program that will talk to it. The token is issued for the id
        // just added, so a test can also use the returned account for requests of its own, as the
        // list test does, and for account_key() when it plants settings or jobs.
        peer.start();
        const std::string id = peer.add_account("carol", "Carol");
        const Account carol{peer.url(), "client", "s3cr3t",  peer.issue_token(id),
                            "carol",    id,       "mastodon"};
        write_plain_accounts(data, {carol}, carol);
        return carol;
    }

    // A post of `account` in the outbox, its next try an hour from now.
    void plant_post_queued_for_an_hour(const Account& account) {
        // Seconds since the epoch as a fraction, the form next_attempt_at is planted in: a clock
        // at 1,000,000.5 gives 1,003,600.5.
        const double later =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count() +
            3600;
        fs::create_directories(data / "Outbox");
        // One job that has been tried once already. No "state" is written; the test with refused
        // media finds that member set to "failed" after a refusal.
        write_all(
            data / "Outbox" / "queued_posts.json",
            ordered_json::array({{{"id", std::string(32, 'a')},
                                  {"account_key", account_key(account)},
                                  {"created_at", "2026-03-05T09:00:00+00:00"},
                                  {"updated_at", "2026-03-05T09:00:00+00:00"},
                                  {"next_attempt_at", later},
                                  {"attempt_count", 1},
                                  {"last_error", ""},
                                  {"success_message", "Post sent"},
                                  {"post", {{"text", "Queued hello"}, {"visibility", "public"}}}}})
                .dump(2));
    }

    // The program takes the one activation port: tests that listen there take turns.
    base::FileLock port{"/tmp/quilmo-49731.lock"};
    // Must stay declared before `root`: members are built in order of declaration, and the
    // constructor takes the variable's value from dir.path.
    TempDir dir;
    // Set for as long as the fixture lives, so the programs started by a test inherit the data
    // root through their environment.
    std::optional<ScopedVariable> root;
    fs::path data;
    quilmo::testing::MastodonPeer peer;
    HeardLog heard;
    std::optional<platform::ChildProcess> program_;
    // The second start of the hand-over test. Its process id differs from the first one's, so
    // nothing it shows is counted by readings().
    std::optional<platform::ChildProcess> second;

  public:
    // Runs before SetUp, so the variable is in place before any start. The folder named here has
    // to agree with the parent of `data`, or the program would not see the planted files.
    SocialProgram() : root(std::in_place, "QUILMO_DATA_ROOT", (dir.path / "QuilmoData").c_str()) {}
};

// The dialog must be announced exactly once, and the main window must not be read over it
// afterwards.
TEST_F(SocialProgram, AStartWithoutAccountsReadsTheAddAccountDialogOnce) {
    // Started from another program's window, as from a terminal or a launcher.
    shell::testing::OtherProgram other;
    // With a foreign window in front first, the dialog has to come forward by itself instead of
    // inheriting an empty desktop.
    ASSERT_TRUE(other.take_foreground());
    // A new user's first start: no data folder yet.
    fs::remove_all(dir.path / "QuilmoData");
    start();
    ASSERT_TRUE(wait_read([](const Heard& h) { return h.text.starts_with("Add Account"); }));
    // Counting waits for quiet, because a second announcement or a late main window reading would
    // come after the first match.
    heard.settle(1s, 10s);
    const auto read = readings();
    size_t dialog = 0;
    bool main_after = false;
    for (const Heard& h : read) {
        // Counts window announcements, not focus readings that happen to begin with the same
        // title. A main window reading counts against the program from the first announcement on;
        // one that came earlier is let through.
        if (h.event == "window" && h.text.starts_with("Add Account")) ++dialog;
        if (dialog > 0 && h.text.starts_with("QuilmoSocial")) main_after = true;
    }
    EXPECT_EQ(dialog, 1u) << told(read);
    EXPECT_FALSE(main_after) << told(read);
}

// The running program must take the text from the second start and have it read in its own window,
// without the file's last line end.
TEST_F(SocialProgram, AHandedOverTextIsReadInThePostField) {
    plant_account();
    start();
    ASSERT_TRUE(wait_main_window());
    // A document QuilmoWord hands over: its text and the line end of its last line.
    const fs::path file = compose_handoff_folder() / "QuilmoWordPost-20261217-091500-0a1b2c3d.txt";
    fs::create_directories(file.parent_path());
    write_all(file, "I am listening to Blue Monday\n");
    // Drops the readings of the start, so what follows belongs to the hand-over.
    heard.mark();
    second.emplace(std::vector<std::string>{(quilmo::testing::bin_dir() / "QuilmoSocial").string(),
                                            "--compose-from-file", file.string()});
    // An exit with 0 shows that the second start finished by itself and left the window to the
    // first. The limit is scaled for slow machines.
    EXPECT_EQ(second->wait(platform::testing::scaled(30s)), 0);
    ASSERT_TRUE(wait_read([](const Heard& h) { return h.text.starts_with("Post text"); }));
    // The field may be read first and again once its text is in, so the test waits for quiet and
    // judges the last reading, not the first.
    heard.settle(600ms, 10s);
    const auto read = readings();
    std::vector<std::string> field;
    for (const Heard& h : read)
        if (h.text.starts_with("Post text")) field.push_back(h.text);
    ASSERT_FALSE(field.empty()) << told(read);
    // The comparison is exact: a "\n" kept from the file would make it fail.
    EXPECT_EQ(field.back(), "Post text, text, I am listening to Blue Monday") << told(read);
}

// Opens four managers in turn, works in each with its keys, and requires that nothing of the
// window beneath is read until the manager is closed.
TEST_F(SocialProgram, TheManagersRoundsReadNothingOfTheMainWindow) {
    const Account carol = plant_account();
    // A queued post due in an hour: the Outbox lists it and the tick leaves it.
    plant_post_queued_for_an_hour(carol);
    start();
    ASSERT_TRUE(wait_main_window());
    // Matches the start of the text, so "Accounts" at the front counts as the main window while
    // "Manage Accounts", the title of one of the managers, does not.
    const auto main_window_read = [&](const std::vector<Heard>& read) {
        for (const Heard& h : read)
            if (h.text.starts_with("QuilmoSocial") || h.text.starts_with("Accounts")) return true;
        return false;
    };
    // Each round's key and what the round says.
    const struct {
        // The start of the window's title, by which its opening is recognised and later windows
        // are told apart.
        const char* manager;
        // The keys that open it from the main window, separated by spaces and sent in order.
        const char* open;
        // Keys paired with the message they must cause. An empty message means nothing is waited
        // for by name; the round is then judged by its readings alone.
        std::vector<std::pair<const char*, const char*>> rounds;
    } managers[] = {
        {"Outbox",
         "alt+o Down Down Return",
         {{"alt+n", "Queued post will retry now"}, {"alt+r", ""}}},
        {"Lists Manager", "ctrl+shift+s", {{"alt+r", "Lists refreshed"}, {"alt+r", ""}}},
        {"Filters Manager",
         "alt+o Down Down Down Return",
         {{"ctrl+Page_Down", ""},
          {"alt+r", "Server filters refreshed"},
          {"alt+r", "Server filters refreshed"}}},
        // Over Options, which is beneath it.
        {"Manage Accounts",
         "ctrl+comma alt+m",
         {{"alt+u", "Account cannot be moved further"},
          {"alt+u", "Account cannot be moved further"}}},
    };
    // Counts exact matches so that a repeated message can be told from the earlier one. In the
    // Filters Manager the second alt+r has to raise the count from 1 to 2; a mere search would be
    // content with the first.
    const auto said = [&](const std::string& text) {
        size_t count = 0;
        for (const std::string& t : heard.texts(pid())) count += t == text;
        return count;
    };
    for (const auto& m : managers) {
        SCOPED_TRACE(m.manager);
        heard.mark();
        send_keys(m.open);
        ASSERT_TRUE(wait_read(
            [&](const Heard& h) { return h.event == "window" && h.text.starts_with(m.manager); }));
        heard.settle(500ms, 10s);
        // A second mark after the opening: from here to the check below, a reading of the main
        // window means that a round let it through.
        heard.mark();
        for (const auto& [keys, says] : m.rounds) {
            // Taken before the keys go out, since the message may be there by the time send_keys
            // returns.
            const size_t before = *says ? said(says) : 0;
            send_keys(keys);
            if (*says) {
                EXPECT_TRUE(wait_until([&] { return said(says) > before; }, 10s))
                    << keys << " did not say " << says;
            }
            // For a round without a message this is the sole wait, giving a stray reading time to
            // appear.
            heard.settle(500ms, 10s);
        }
        const auto read = readings();
        EXPECT_FALSE(main_window_read(read)) << told(read);
        // Stricter than the check above: a window announcement of any other title fails as well,
        // whichever window it is.
        for (const Heard& h : read)
            EXPECT_FALSE(h.event == "window" && !h.text.starts_with(m.manager)) << told(read);
        send_keys("Escape");
        // This manager lies over Options, so it takes two Escapes to get back. The second waits
        // until Options has been announced, so that it is pressed in that window.
        if (std::string(m.manager) == "Manage Accounts") {
            ASSERT_TRUE(wait_read([](const Heard& h) {
                return h.event == "window" && h.text.starts_with("Options");
            }));
            send_keys("Escape");
        }
        // The next manager's keys are meant for the main window, so it must be back first. The
        // mark set before the rounds keeps earlier announcements from matching.
        ASSERT_TRUE(wait_read([](const Heard& h) {
            return h.event == "window" && h.text.starts_with("QuilmoSocial");
        }));
        heard.settle(500ms, 10s);
    }
}

// Plants marks in a display name, warning, poll and list title, then visits the windows that show
// them. The log is never marked here, so the last pass can examine everything heard since the
// start.
TEST_F(SocialProgram, TheAuthorsNamesWarningsPollsAndListsAreHeardWithoutControlsAndARowIsCapped) {
    const Account carol = plant_account();
    // A stranger's marks that reorder a Braille line, the bell and a terminal
    // escape in every text of theirs the program reads out.
    const std::string mallory = peer.add_account("mallory", "Mal\u202Elory\x07");
    // Starts with 11 bytes and grows by 9 at a time: after 11,110 additions it is 100,001 bytes
    // long, far above the 1,200 allowed for a row.
    std::string body = "Long story.";
    while (body.size() < 100'000) body += " and then";
    const auto post = peer.post_as(mallory, body);
    // The warning and the poll are put onto the post on the server before the program starts, so
    // it first meets the post complete.
    peer.update_status(
        id_member(post, "id"),
        {{"spoiler_text", "\u2066Spoiler\u2069\x1b[2J"},
         {"poll",
          {{"id", "77"},
           {"expired", false},
           {"multiple", false},
           {"voted", false},
           {"votes_count", 0},
           {"options", ordered_json::array({{{"title", "Ye\u202Es\x07"}, {"votes_count", 0}},
                                            {{"title", "N\x1bo"}, {"votes_count", 0}}})}}}});
    // Made through the server's own interface with carol's token, so the marks are stored in the
    // title; the end of the test compares the stored title with this one.
    const Form list{{"title", "Fri\u2066ends\x07"}};
    ASSERT_TRUE(http_json(peer.url() + "/api/v1/lists", "POST", carol.access_token, &list));
    // Warnings are read before the text.
    write_all(data / "Settings" / "settings.json",
              ordered_json{{"active_account", account_key(carol)},
                           {"accounts",
                            {{account_key(carol),
                              {{"reading", {{"content_warning_mode", "warning_then_text"}}}}}}}}
                  .dump());
    start();
    ASSERT_TRUE(wait_main_window());
    // The posts list, Post Details, Vote in Poll and the Lists Manager, by keys.
    send_keys("Tab Tab");
    std::string row;
    ASSERT_TRUE(wait_read([&](const Heard& h) {
        // "lory" is what follows the mark inside the author's name, so the row is found whether or
        // not the mark was taken out. The matched text is kept for the length check.
        if (h.text.find("lory") == std::string::npos) return false;
        row = h.text;
        return true;
    }));
    // A row is short enough to be heard at once; Post Details has the whole post.
    EXPECT_LE(row.size(), 1'200u) << row.substr(0, 200);
    heard.settle(500ms, 10s);
    // Each of these windows is opened from the main window and closed with Escape before the next
    // keys.
    for (const auto& [keys, window] :
         std::vector<std::pair<const char*, const char*>>{{"Return", "Post Details"},
                                                          {"ctrl+shift+v", "Vote in Poll"},
                                                          {"ctrl+shift+s", "Lists Manager"}}) {
        send_keys(keys);
        ASSERT_TRUE(wait_read([&](const Heard& h) {
            return h.event == "window" && h.text.starts_with(window);
        })) << window;
        heard.settle(500ms, 10s);
        // Moves on within the dialog, so that more of it than its opening is read and reaches the
        // final check.
        if (std::string(window) == "Vote in Poll") {
            send_keys("Down");
            heard.settle(500ms, 10s);
        }
        send_keys("Escape");
        ASSERT_TRUE(wait_read([&](const Heard& h) {
            return h.event == "window" && h.text.starts_with("QuilmoSocial");
        }));
        heard.settle(500ms, 10s);
    }
    // The relationship said, the composer's completion offered, and the list
    // edited with its name left as it was: OK keeps the name as stored.
    size_t from = 0;
    // Searches from the index `from` on instead of marking the log, which would drop the earlier
    // entries that the last pass needs. Set `from` to the current size before sending keys;
    // anything heard earlier is then ignored.
    const auto heard_since = [&](const std::function<bool(const Heard&)>& match) {
        return wait_until([&] {
            const auto all = heard.entries();
            for (size_t i = from; i < all.size(); ++i)
                if (all[i].pid == pid() && match(all[i])) return true;
            return false;
        });
    };
    // The completion menu shows itself by a focus reading that starts with "menu", not by a window
    // announcement, so the event can be chosen.
    const auto window_read = [&](const std::string& window, const char* event = "window") {
        return heard_since([&](const Heard& h) {
            return h.kind == "read" && h.event == event && h.text.starts_with(window);
        });
    };
    const struct {
        // Pressed in the main window to begin the step.
        const char* keys;
        const char* window;    // what the keys open, "" for none
        const char* then;      // pressed in it
        const char* inner;     // the window or menu those keys open, "" for none
        const char* in_inner;  // pressed there
        const char* said;      // heard at the end
    } steps[] = {
        {"ctrl+shift+y", "", "", "", "", "following"},
        {"ctrl+n", "New Post", "at m a l alt+a", "menu", "Down", "lory @mallory"},
        {"ctrl+shift+s", "Lists Manager", "alt+e", "Edit List", "Return", "List updated"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        from = heard.entries().size();
        send_keys(step.keys);
        // The relationship step opens nothing: its keys are enough, and the answer is looked for
        // straight away. The other steps wait for each window or menu before the next keys, so
        // that no key lands in the one before.
        if (*step.window) {
            ASSERT_TRUE(window_read(step.window)) << told(readings());
            heard.settle(500ms, 10s);
            send_keys(step.then);
            if (*step.inner) {
                const bool menu = std::string(step.inner) == "menu";
                ASSERT_TRUE(window_read(step.inner, menu ? "focus" : "window")) << told(readings());
                heard.settle(500ms, 10s);
                send_keys(step.in_inner);
            }
        }
        // Accepts speech as well as readings: a completion entry is read, while a result may be
        // spoken.
        EXPECT_TRUE(heard_since([&](const Heard& h) {
            return h.text.find(step.said) != std::string::npos;
        })) << step.said
            << "; read: " << told(readings());
        heard.settle(500ms, 10s);
        if (!*step.window) continue;
        // Moved on so that the main window's announcement must come after the closing keys.
        from = heard.entries().size();
        // The composer takes two Escapes here. In the lists step, Return has already closed the
        // inner window, so a single one closes the manager.
        send_keys(std::string(step.window) == "New Post" ? "Escape Escape" : "Escape");
        ASSERT_TRUE(window_read("QuilmoSocial"));
        heard.settle(500ms, 10s);
    }
    // Asks the server, not the program: still one list, its title holding the marks. Cleaning is
    // for what is heard, and saving an untouched name must not write the cleaned form back.
    const auto lists = http_json(peer.url() + "/api/v1/lists", "GET", carol.access_token);
    ASSERT_TRUE(lists && lists->is_array() && lists->size() == 1u);
    EXPECT_EQ((*lists)[0].value("title", ""), "Fri\u2066ends\x07");
    // Looks for the bytes of the planted marks: the direction controls, the bell and the escape.
    const auto unspeakable = [](const std::string& text) {
        for (const char* mark : {"\u202E", "\u2066", "\u2069", "\x07", "\x1b"})
            if (text.find(mark) != std::string::npos) return true;
        return false;
    };
    // These prove that the planted texts were heard at all; without them, a program that read none
    // of them would pass the check for marks.
    bool warning = false, option = false, title = false;
    for (const Heard& h : heard.entries()) {
        if (h.pid != pid()) continue;
        EXPECT_FALSE(unspeakable(h.text))
            << h.kind << " " << h.event << ": " << h.text.substr(0, 200);
        // Removing the escape leaves the printable rest of its sequence, so the warning is
        // expected as "Spoiler[2J". Likewise the planted choice becomes "Yes" and the list title
        // "Friends".
        warning = warning || h.text.find("Spoiler[2J") != std::string::npos;
        option = option || h.text.find("Yes") != std::string::npos;
        title = title || h.text.find("Friends") != std::string::npos;
    }
    std::string read;
    // Cut to 120 bytes a reading to keep the failure message legible beside a very long post.
    for (const Heard& h : readings()) read += "[" + h.event + " " + h.text.substr(0, 120) + "] ";
    EXPECT_TRUE(warning && option && title) << read;
}

// Three jobs whose media can't be used are retried by hand. Each must be refused with its reason,
// send nothing, and stay in the outbox unchanged but for its failure.
TEST_F(SocialProgram, AQueuedPostRefusedForItsMediaIsKeptWholeAndTheReasonSaidOnce) {
    const Account carol = plant_account();
    const fs::path media = data / "Outbox" / "Media";
    fs::create_directories(media);
    // No job names this file. It lies in the right folder and must still be there at the end.
    write_all(media / "kept.png", "png");
    write_all(dir.path / "elsewhere.png", "png");
    // Each job's media as a hand-edited or damaged file may leave it.
    const struct {
        // A path outside the media folder gets the same reason whether the file exists
        // (elsewhere.png) or not (gone.png). Just the path inside the folder is reported as not
        // found.
        std::string media_path;
        const char* reason;
    } cases[] = {
        {(dir.path / "elsewhere.png").string(),
         "The queued media file is not in the outbox's media folder, so it was not sent."},
        {(dir.path / "gone.png").string(),
         "The queued media file is not in the outbox's media folder, so it was not sent."},
        {(media / "gone.png").string(), "The queued media file could not be found."},
    };
    // Due in an hour: each is tried when the user asks for it.
    const double later =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() +
        3600;
    ordered_json jobs = ordered_json::array();
    // The ids differ in their last character, 0 to 2, and the number in the text and description
    // lets a row or a kept job be traced to its case.
    for (size_t i = 0; i < std::size(cases); ++i)
        jobs.push_back({{"id", std::string(31, 'a') + char('0' + i)},
                        {"account_key", account_key(carol)},
                        {"created_at", "2026-03-05T09:00:00+00:00"},
                        {"updated_at", "2026-03-05T09:00:00+00:00"},
                        {"next_attempt_at", later},
                        {"attempt_count", 1},
                        {"last_error", ""},
                        {"success_message", "Post sent"},
                        {"post",
                         {{"text", "Look at this " + std::to_string(i)},
                          {"visibility", "public"},
                          {"media_path", cases[i].media_path},
                          {"alt_text", "A cat " + std::to_string(i)}}}});
    write_all(data / "Outbox" / "queued_posts.json", jobs.dump(2));
    start();
    ASSERT_TRUE(wait_main_window());
    // Counts speech alone and whole texts, so a row read with the same reason in it doesn't raise
    // the count.
    const auto said = [&](const std::string& text) {
        size_t count = 0;
        for (const Heard& h : heard.entries())
            count += h.pid == pid() && h.kind == "speak" && h.text == text;
        return count;
    };
    const auto told_with = [](const std::string& reason) {
        return "Queued post could not be sent. It will remain in the outbox. " + reason;
    };
    send_keys("alt+o Down Down Return");
    ASSERT_TRUE(wait_read(
        [](const Heard& h) { return h.event == "window" && h.text.starts_with("Outbox"); }));
    heard.settle(500ms, 10s);
    // How often each reason should have been spoken so far. The first two cases share one, so it
    // is expected once after the first and twice after the second; the third case starts its own
    // count at 1.
    std::map<std::string, size_t> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].media_path);
        // The job's row, by its words as the user finds it.
        const std::string words = "Look at this " + std::to_string(i);
        // Judged by the latest reading, which tells where the focus is now.
        const auto on_row = [&] {
            const auto read = readings();
            return !read.empty() && read.back().text.find(words) != std::string::npos;
        };
        // Each search begins at the top and goes by the words, so it doesn't depend on the order
        // of the rows or on where the last retry left the focus.
        send_keys("Home");
        heard.settle(300ms, 10s);
        for (int down = 0; down < 3 && !on_row(); ++down) {
            send_keys("Down");
            heard.settle(300ms, 10s);
        }
        ASSERT_TRUE(on_row()) << told(readings());
        send_keys("alt+n");
        // Said once, and the list shows the job failed with its reason.
        ++expected[cases[i].reason];
        EXPECT_TRUE(wait_until(
            [&] { return said(told_with(cases[i].reason)) >= expected[cases[i].reason]; }, 20s));
        // The row still says "1 attempt", the count planted with the job: a refusal for its media
        // does not add to it.
        EXPECT_TRUE(wait_read([&](const Heard& h) {
            return h.text.starts_with("Failed. " + words + ". 1 attempt. " + cases[i].reason);
        }));
        heard.settle(500ms, 10s);
    }
    // Checked for equality after all the retries, since the waits above accept a count that is too
    // high.
    for (const auto& [reason, times] : expected)
        EXPECT_EQ(said(told_with(reason)), times) << reason;
    // The sentence without a reason after it must not be spoken as well.
    EXPECT_EQ(said("Queued post could not be sent. It will remain in the outbox."), 0u);
    // Neither the upload nor the post itself may have reached the server, so the text is not sent
    // without its picture.
    EXPECT_TRUE(peer.requests_to("/api/v2/media").empty());
    EXPECT_TRUE(peer.requests_to("/api/v1/statuses").empty());
    // Each job stays with its words, media and description, marked failed.
    const auto kept = ordered_json::parse(read_all(data / "Outbox" / "queued_posts.json"));
    // Compared by position: the jobs must also be kept in the order they were planted in.
    ASSERT_EQ(kept.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(kept[i]["post"]["text"], "Look at this " + std::to_string(i));
        EXPECT_EQ(kept[i]["post"]["media_path"], cases[i].media_path);
        EXPECT_EQ(kept[i]["post"]["alt_text"], "A cat " + std::to_string(i));
        EXPECT_EQ(kept[i].value("state", ""), "failed");
        EXPECT_EQ(kept[i].value("last_error", ""), cases[i].reason);
    }
    // Refusing a job must remove neither the unused file in the media folder nor the one outside
    // it.
    EXPECT_TRUE(fs::exists(media / "kept.png"));
    EXPECT_TRUE(fs::exists(dir.path / "elsewhere.png"));
}

// With the setting on and nothing cached, the focus must already be on a post by the time the
// timeline's name is spoken.
TEST_F(SocialProgram, WithFocusOnPostsAtStartAndNoCacheTheFocusIsOnThePostsWhenHomeIsSaid) {
    const Account carol = plant_account();
    // Two posts, so that the table has a row for the focus to land on.
    peer.add_statuses(carol.account_id, 2);
    write_all(data / "Settings" / "settings.json",
              ordered_json{{"active_account", account_key(carol)}, {"focus_posts_on_startup", true}}
                  .dump());
    start();
    // "Home" is looked for among speech, which readings() leaves out, so the log is searched
    // directly.
    ASSERT_TRUE(wait_until(
        [&] {
            for (const Heard& h : heard.entries())
                if (h.pid == pid() && h.kind == "speak" && h.text == "Home") return true;
            return false;
        },
        30s))
        << told(readings());
    heard.settle(500ms, 10s);
    // What the user is on when the timeline is named: a post of it.
    std::string focus;
    // Each focus reading overwrites the one before, leaving the last, which is where the user ends
    // up.
    for (const Heard& h : readings())
        if (h.event == "focus") focus = h.text;
    EXPECT_TRUE(focus.starts_with("Posts, table, ")) << told(readings());
    const auto front = platform::foreground_window();
    EXPECT_TRUE(front && platform::window_pid(front) == pid());
}

// Choosing a window in the Command Centre must lead straight to it, without the main window being
// read as the Centre closes.
TEST_F(SocialProgram, ACommandCentreRoadReadsNothingOfTheMainWindowBeforeTheChosenWindow) {
    plant_account();
    start();
    ASSERT_TRUE(wait_main_window());
    // The command typed into the Centre and the window it opens.
    for (const auto& [typed, window] : std::vector<std::pair<const char*, const char*>>{
             {"l i s t s space m a n a g e r", "Lists Manager"},
             {"o u t b o x", "Outbox"},
             {"o p t i o n s", "Options"}}) {
        SCOPED_TRACE(window);
        send_keys("ctrl+shift+c");
        ASSERT_TRUE(wait_read([](const Heard& h) {
            return h.event == "window" && h.text.starts_with("Quilmo Command Centre");
        }));
        // Typed key by key, so a blank in the command is written as the key name "space".
        send_keys(typed);
        heard.settle(500ms, 10s);
        // Marked after the typing and right before Return, so the main window's earlier
        // announcements and the Centre's own readings don't count.
        heard.mark();
        send_keys("Return");
        ASSERT_TRUE(wait_read(
            [&](const Heard& h) { return h.event == "window" && h.text.starts_with(window); }));
        heard.settle(500ms, 10s);
        const auto read = readings();
        // Covers the main window's title and the beginnings "Accounts" and "Posts", so a brief
        // return of focus to it shows even if its title isn't read.
        for (const Heard& h : read)
            EXPECT_FALSE(h.text.starts_with("QuilmoSocial") || h.text.starts_with("Accounts") ||
                         h.text.starts_with("Posts"))
                << told(read);
        send_keys("Escape");
        ASSERT_TRUE(wait_read([](const Heard& h) {
            return h.event == "window" && h.text.starts_with("QuilmoSocial");
        }));
        heard.settle(500ms, 10s);
    }
}

// The main thread's context switches, every thread's, and every thread's processor
// time in seconds (the scheduler's nanoseconds: tick counts are too coarse here).
struct IdleCounters {
    // Totals since the threads began, so a single sample says little; the test subtracts two of
    // them.
    long main = 0, every = 0;
    double cpu = 0;
};
// Adds up what Linux reports for every thread under /proc/<pid>/task. If that folder can't be
// opened, the error code keeps the loop from running and all counters stay 0.
IdleCounters idle_counters(int pid) {
    IdleCounters out;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::ifstream status(task.path() / "status"), sched(task.path() / "schedstat");
        long switches = 0;
        // Both kinds are summed. The test for "voluntary" doesn't match the "nonvoluntary" line,
        // as it looks at the start of the line, hence the two conditions. The number follows the
        // colon, and stol skips the blank before it.
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches") ||
                line.starts_with("nonvoluntary_ctxt_switches"))
                switches += std::stol(line.substr(line.find(':') + 1));
        long long ns = 0;
        // The first number in schedstat is the time spent on the processor. Leaving before
        // anything is added means a vanished thread counts in neither total.
        if (!(sched >> ns)) continue;  // a thread that ended meanwhile
        out.cpu += double(ns) / 1e9;
        out.every += switches;
        // On Linux the main thread's id equals the process id.
        if (task.path().filename() == std::to_string(pid)) out.main = switches;
    }
    return out;
}

TEST_F(SocialProgram, LeftAloneWithItsStreamOpenItSleeps) {
    // A copy kept running all day, its live updates open, costs next to nothing
    // while nothing comes: under a wakeup a second, under a fiftieth of a second a minute.
    // A post waiting in the outbox for a later try changes nothing of that.
    peer.set_heartbeat(15s);
    const Account carol = plant_account();
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "a post queued for later" : "an empty outbox");
        if (queued) {
            program_->terminate();
            // The old stream must be gone first, or the wait for one open stream further down
            // could be met by the terminated program's.
            ASSERT_TRUE(wait_until([&] { return peer.open_streams() == 0; }, 30s));
            // Written while no program is running, so the next start finds it in the outbox.
            plant_post_queued_for_an_hour(carol);
        }
        start();
        ASSERT_TRUE(wait_main_window());
        // Measuring begins with the live stream open, since the limits are meant for that state.
        ASSERT_TRUE(wait_until([&] { return peer.open_streams() == 1; }, 30s));
        heard.settle(2s, 10s);  // the start's own stir dies down
        // Ten seconds, longer on slow machines; the figures are divided by the time that really
        // passed.
        const double window = 10 * platform::testing::timeout_scale();
        const IdleCounters before = idle_counters(pid());
        const auto started = std::chrono::steady_clock::now();
        // The program's own time passing is what is measured: nothing here to wait on.
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        const IdleCounters after = idle_counters(pid());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // With 6 switches in 10 seconds the rate is 0.6 a second and passes. For the processor,
        // 0.002 s in 10 seconds makes 0.012 s a minute, below the 0.02 allowed.
        const double main = double(after.main - before.main) / seconds;
        const double every = double(after.every - before.every) / seconds;
        const double cpu_per_minute = (after.cpu - before.cpu) * 60 / seconds;
        const std::string figures = "main thread " + std::to_string(main) +
                                    " wakeups/s, every thread " + std::to_string(every) + "/s, " +
                                    std::to_string(cpu_per_minute) + " s CPU a minute";
        EXPECT_LT(main, 1.0) << figures;
        // The limit holds for all threads together, so several threads that each wake now and then
        // can break it even while the main thread sleeps.
        EXPECT_LT(every, 1.0) << figures;
        EXPECT_LT(cpu_per_minute, 0.02) << figures;
        // Low figures count for nothing if the program had dropped its live updates, so the stream
        // must still be there.
        EXPECT_EQ(peer.open_streams(), 1) << "the stream closed while idle";
    }
}

}  // namespace
