// QuilmoSocial started as its user starts it, on a data folder planted before the
// start, with keys pressed through the desktop: what the screen reader reads of
// its windows at a start without accounts, of a text a second start hands over
// and between the managers' rounds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/windows.h>

#include "base/file_lock.h"
#include "base/tests/test_paths.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "social/core/handoffs.h"
#include "social/tests/plain_accounts.h"
#include "social/tests/social_test_env.h"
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

class SocialProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        data = dir.path / "QuilmoData" / "QuilmoSocial";
        fs::create_directories(data / "Settings");
    }
    void TearDown() override {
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
        options.stderr_mode = platform::StdioMode::Pipe;
        program_.emplace(argv, options);
    }
    int pid() { return program_ ? program_->pid() : 0; }

    // The stand-in's readings of the program's windows since the mark.
    std::vector<Heard> readings() const {
        std::vector<Heard> out;
        for (const Heard& h : heard.entries())
            if (h.pid == program_->pid() && h.kind == "read") out.push_back(h);
        return out;
    }
    std::string told(const std::vector<Heard>& readings) const {
        std::string out;
        for (const Heard& h : readings) out += "[" + h.event + " " + h.text + "] ";
        return out;
    }
    ::testing::AssertionResult wait_read(const std::function<bool(const Heard&)>& match,
                                         std::chrono::milliseconds timeout = 30s) {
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
        if (auto read = wait_read([](const Heard& h) {
                return h.event == "window" && h.text.starts_with("QuilmoSocial");
            });
            !read)
            return read;
        if (!wait_until([&] {
                const auto front = platform::foreground_window();
                return front && platform::window_pid(front) == pid();
            }))
            return ::testing::AssertionFailure() << "the window did not come to the front";
        heard.settle(500ms, 10s);
        return ::testing::AssertionSuccess();
    }
    // An account of the loopback server, active, as an earlier run left it.
    Account plant_account() {
        peer.start();
        const std::string id = peer.add_account("carol", "Carol");
        const Account carol{peer.url(), "client", "s3cr3t",  peer.issue_token(id),
                            "carol",    id,       "mastodon"};
        write_plain_accounts(data, {carol}, carol);
        return carol;
    }

    // The program takes the one activation port: tests that listen there take turns.
    base::FileLock port{"/tmp/quilmo-49731.lock"};
    TempDir dir;
    std::optional<ScopedVariable> root;
    fs::path data;
    quilmo::testing::MastodonPeer peer;
    HeardLog heard;
    std::optional<platform::ChildProcess> program_;
    std::optional<platform::ChildProcess> second;

  public:
    SocialProgram() : root(std::in_place, "QUILMO_DATA_ROOT", (dir.path / "QuilmoData").c_str()) {}
};

TEST_F(SocialProgram, AStartWithoutAccountsReadsTheAddAccountDialogOnce) {
    // Started from another program's window, as from a terminal or a launcher.
    shell::testing::OtherProgram other;
    ASSERT_TRUE(other.take_foreground());
    // A new user's first start: no data folder yet.
    fs::remove_all(dir.path / "QuilmoData");
    start();
    ASSERT_TRUE(wait_read([](const Heard& h) { return h.text.starts_with("Add Account"); }));
    heard.settle(1s, 10s);
    const auto read = readings();
    size_t dialog = 0;
    bool main_after = false;
    for (const Heard& h : read) {
        if (h.event == "window" && h.text.starts_with("Add Account")) ++dialog;
        if (dialog > 0 && h.text.starts_with("QuilmoSocial")) main_after = true;
    }
    EXPECT_EQ(dialog, 1u) << told(read);
    EXPECT_FALSE(main_after) << told(read);
}

TEST_F(SocialProgram, AHandedOverTextIsReadInThePostField) {
    plant_account();
    start();
    ASSERT_TRUE(wait_main_window());
    // A document QuilmoWord hands over: its text and the line end of its last line.
    const fs::path file = compose_handoff_folder() / "QuilmoWordPost-20261217-091500-0a1b2c3d.txt";
    fs::create_directories(file.parent_path());
    write_all(file, "I am listening to Blue Monday\n");
    heard.mark();
    second.emplace(std::vector<std::string>{(quilmo::testing::bin_dir() / "QuilmoSocial").string(),
                                            "--compose-from-file", file.string()});
    EXPECT_EQ(second->wait(platform::testing::scaled(30s)), 0);
    ASSERT_TRUE(wait_read([](const Heard& h) { return h.text.starts_with("Post text"); }));
    heard.settle(600ms, 10s);
    const auto read = readings();
    std::vector<std::string> field;
    for (const Heard& h : read)
        if (h.text.starts_with("Post text")) field.push_back(h.text);
    ASSERT_FALSE(field.empty()) << told(read);
    EXPECT_EQ(field.back(), "Post text, text, I am listening to Blue Monday") << told(read);
}

TEST_F(SocialProgram, TheManagersRoundsReadNothingOfTheMainWindow) {
    const Account carol = plant_account();
    // A queued post due in an hour: the Outbox lists it and the tick leaves it.
    const double later =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() +
        3600;
    fs::create_directories(data / "Outbox");
    write_all(
        data / "Outbox" / "queued_posts.json",
        ordered_json::array({{{"id", std::string(32, 'a')},
                              {"account_key", account_key(carol)},
                              {"created_at", "2026-03-05T09:00:00+00:00"},
                              {"updated_at", "2026-03-05T09:00:00+00:00"},
                              {"next_attempt_at", later},
                              {"attempt_count", 1},
                              {"last_error", ""},
                              {"success_message", "Post sent"},
                              {"post", {{"text", "Queued hello"}, {"visibility", "public"}}}}})
            .dump(2));
    start();
    ASSERT_TRUE(wait_main_window());
    const auto main_window_read = [&](const std::vector<Heard>& read) {
        for (const Heard& h : read)
            if (h.text.starts_with("QuilmoSocial") || h.text.starts_with("Accounts")) return true;
        return false;
    };
    // Each round's key and what the round says.
    const struct {
        const char* manager;
        const char* open;
        std::vector<std::pair<const char*, const char*>> rounds;
    } managers[] = {
        {"Outbox",
         "alt+o Down Down Return",
         {{"alt+n", "Queued post will retry now"}, {"alt+r", ""}}},
        {"Lists Manager", "ctrl+shift+s", {{"alt+r", "Lists refreshed"}, {"alt+r", ""}}},
    };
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
        heard.mark();
        for (const auto& [keys, says] : m.rounds) {
            const size_t before = *says ? said(says) : 0;
            send_keys(keys);
            if (*says) {
                EXPECT_TRUE(wait_until([&] { return said(says) > before; }, 10s))
                    << keys << " did not say " << says;
            }
            heard.settle(500ms, 10s);
        }
        const auto read = readings();
        EXPECT_FALSE(main_window_read(read)) << told(read);
        send_keys("Escape");
        ASSERT_TRUE(wait_read([](const Heard& h) {
            return h.event == "window" && h.text.starts_with("QuilmoSocial");
        }));
        heard.settle(500ms, 10s);
    }
}

}  // namespace
