// QuilmoSocial's drafts in the main window: opening one into the empty tab or a new
// one, deleting only QuilmoSocial's own draft files, refusing a draft without a
// token, and Send to QuilmoSocial returning the edit under its token to a real
// loopback listener, or saying why it could not.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include <quilmo/platform/single_instance.h>

#include "base/tests/test_support.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/window/command_ids.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/social_return.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::pump;
namespace fs = std::filesystem;

struct DraftWindow {
    DraftWindow() {
        shell::testing::print_wx_asserts();
        word::testing::fresh_data_root();
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        speaker = make_word_speaker();
        frame = new QuilmoWordFrame(WordFrameServices{speaker.get()});
        frame->Show();
        pump(50ms);
    }
    ~DraftWindow() {
        frame->Destroy();
        pump(30ms);
    }
    // Writes the JSON as it is given, well formed or not, and returns the file's path. The default
    // folder is the one from which opened drafts are deleted.
    static fs::path draft(const std::string& name, const std::string& json,
                          const fs::path& folder = quilmo_social_temp_folder()) {
        fs::create_directories(folder);
        base::testing::write_all(folder / name, json);
        return folder / name;
    }
    std::unique_ptr<shell::Speaker> speaker;
    QuilmoWordFrame* frame = nullptr;
};

// What a loopback listener of ours received, waited for with a deadline.
struct Received {
    // The mutex and the notification let the listener deliver a line from another thread while the
    // test waits.
    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        changed.notify_all();
    }
    // Waits until at least count lines have come and returns the one at that place, counted from
    // one: wait(1) gives lines[0]. A line that came before the call is found at once; after ten
    // seconds without enough lines the result is empty.
    std::optional<std::string> wait(std::size_t count) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 10s, [&] { return lines.size() >= count; }))
            return std::nullopt;
        return lines[count - 1];
    }
    // Guards lines; add and wait both hold it while they touch the vector.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

// Two different tokens, so that an edit returned under another draft's token would show.
constexpr const char* TOKEN_A = "0123456789abcdef0123456789abcdef";
constexpr const char* TOKEN_B = "fedcba9876543210fedcba9876543210";

TEST(WordSocialDraft, DraftsOpenInTheirTabsAndSendReturnsTheEditUnderItsToken) {
    DraftWindow w;
    HeardLog heard;
    Received received;
    // Port 0 lets the system pick a free port, which the frame is told on the next line. The
    // callback uses received, so that has to be declared before the listener and outlive it.
    platform::LoopbackListener listener(0, [&](const std::string& line) { received.add(line); });
    w.frame->set_social_return_port(listener.port());

    const fs::path first = w.draft("QuilmoSocialDraft-1.json",
                                   std::string(R"({"source": "QuilmoSocial", "token": " )") +
                                       TOKEN_A + R"( ", "title": " Reply ", "text": "Caf\u00e9"})");
    w.frame->open_quilmo_social_return_draft(first.string());
    EXPECT_TRUE(heard.wait_heard("Opened Reply from QuilmoSocial"));
    EXPECT_FALSE(fs::exists(first));
    ASSERT_EQ(w.frame->documents().size(), 1u);  // the empty tab took it
    EXPECT_EQ(w.frame->active_document()->social_return_token, TOKEN_A);
    EXPECT_EQ(w.frame->active_document()->suggested_filename, "Reply");
    EXPECT_FALSE(w.frame->dirty());

    // A draft file outside QuilmoSocial's Temp, or of another name, is not deleted.
    const fs::path elsewhere =
        w.draft("QuilmoSocialDraft-2.json", std::string(R"({"token": ")") + TOKEN_B + R"("})",
                quilmo_social_temp_folder().parent_path());
    w.frame->open_quilmo_social_return_draft(elsewhere.string());
    // This draft has no title, so the default name is spoken.
    EXPECT_TRUE(heard.wait_heard("Opened QuilmoSocial Draft from QuilmoSocial"));
    EXPECT_TRUE(fs::exists(elsewhere));
    // The first tab now holds a draft and is no longer empty, so the second draft gets a tab of
    // its own.
    ASSERT_EQ(w.frame->documents().size(), 2u);
    // The right folder but another file name: both have to match before a file is deleted.
    const fs::path other_name =
        w.draft("Notes.json", std::string(R"({"token": ")") + TOKEN_B + R"(", "title": "Other"})");
    w.frame->open_quilmo_social_return_draft(other_name.string());
    EXPECT_TRUE(heard.wait_heard("Opened Other from QuilmoSocial"));
    EXPECT_TRUE(fs::exists(other_name));

    // Send in the first tab returns the first draft, é kept.
    w.frame->select_document(*w.frame->documents()[0]);
    w.frame->editor()->AppendText(" au lait");
    ASSERT_TRUE(w.frame->dirty());
    w.frame->run_command_id(SEND_TO_QUILMO_SOCIAL_ID);
    EXPECT_TRUE(heard.wait_heard("Returned draft to QuilmoSocial"));
    const auto line = received.wait(1);
    ASSERT_TRUE(line);
    // The exact comparison covers the order of the keys, the closing newline, and é sent as its
    // two UTF-8 bytes rather than as an escape.
    EXPECT_EQ(*line, std::string(R"({"action":"quilmoword_return","token":")") + TOKEN_A +
                         "\",\"text\":\"Caf\xC3\xA9 au lait\"}\n");
    EXPECT_FALSE(w.frame->dirty());
    EXPECT_EQ(w.frame->active_document()->social_return_token, TOKEN_A);  // a later Send again
}

TEST(WordSocialDraft, ABrokenOrTokenlessDraftStaysAndAFailedReturnKeepsTheTab) {
    DraftWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    // A token of nothing but spaces is empty once trimmed and counts as missing.
    const fs::path tokenless =
        w.draft("QuilmoSocialDraft-3.json", R"({"token": "  ", "text": "x"})");
    w.frame->open_quilmo_social_return_draft(tokenless.string());
    EXPECT_TRUE(heard.wait_heard("Could not open QuilmoSocial draft"));
    // The JSON breaks off after the colon, so this draft fails in the parser and not at the token
    // check.
    const fs::path broken = w.draft("QuilmoSocialDraft-4.json", R"({"token": )");
    w.frame->open_quilmo_social_return_draft(broken.string());
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].first,
              "Could not open the QuilmoSocial draft because its return token is missing.");
    // rfind with position 0 tests for a prefix only; the text after the blank line gives the
    // details of the error and is left unchecked.
    EXPECT_EQ(prompts.shown[1].first.rfind("Could not open the QuilmoSocial draft.\n\n", 0), 0u);
    EXPECT_EQ(prompts.shown[1].second, "Quilmo Word");
    // Folder and name both match here, so these files would have been deleted had they opened. A
    // failed draft stays on disk.
    EXPECT_TRUE(fs::exists(tokenless));
    EXPECT_TRUE(fs::exists(broken));
    EXPECT_EQ(w.frame->documents().size(), 1u);
    EXPECT_TRUE(w.frame->active_document()->social_return_token.empty());

    // An ordinary empty document has nothing to send.
    w.frame->run_command_id(SEND_TO_QUILMO_SOCIAL_ID);
    EXPECT_TRUE(heard.wait_heard("No text to send to QuilmoSocial"));
    w.frame->editor()->SetValue("one two");
    // The end position is exclusive: 4 to 7 in "one two" selects "two".
    w.frame->editor()->SetSelection(4, 7);
    EXPECT_EQ(w.frame->selected_or_document_text_for_social(),
              (std::pair<std::string, std::string>{"two", "selection"}));

    // With nothing listening the return fails, said and shown, and the tab stays changed.
    std::uint16_t closed_port = 0;
    {
        // Takes a free port from the system and gives it up at the end of the block, which leaves
        // a port number with nothing listening on it.
        platform::LoopbackListener gone(0, [](const std::string&) {});
        closed_port = gone.port();
    }
    w.frame->set_social_return_port(closed_port);
    // This draft has no text, so the tab opens empty and holds just "edited" when it is sent.
    const fs::path good =
        w.draft("QuilmoSocialDraft-5.json", std::string(R"({"token": ")") + TOKEN_A + R"("})");
    w.frame->open_quilmo_social_return_draft(good.string());
    w.frame->editor()->AppendText("edited");
    w.frame->run_command_id(SEND_TO_QUILMO_SOCIAL_ID);
    EXPECT_TRUE(heard.wait_heard("Could not return draft to QuilmoSocial"));
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[2].first.rfind("Could not return the draft to QuilmoSocial.\n\n", 0),
              0u);
    // Only a successful return clears the changed state, so after this failure the edit still
    // counts as unsaved.
    EXPECT_TRUE(w.frame->dirty());
}

TEST(WordSocialDraft, TheReturnGoesOnlyToAListenerOfOurOwnUser) {
    // Only root can start a process as another user, so the test is skipped for anyone else.
    if (::geteuid() != 0 || ::access("/usr/sbin/runuser", X_OK) != 0)
        GTEST_SKIP() << "needs root and runuser to listen as another user";
    DraftWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    base::testing::TempDir folder;
    // The listener runs as nobody, and it has to read its script in this folder and create its two
    // files there.
    fs::permissions(folder.path, fs::perms::all);
    std::uint16_t port = 0;
    {
        // The script needs its port number before it starts, so a free one is found and released
        // first.
        platform::LoopbackListener free(0, [](const std::string&) {});
        port = free.port();
    }
    // Another user's listener writes down how many bytes reached it.
    const fs::path ready = folder / "ready", got = folder / "got";
    // The script creates the ready file only after listen, so a connection made from then on is
    // accepted. It writes the byte count once the sender has closed the connection. Its time
    // limits of 20 seconds for a connection and 5 for data end the process even if nothing comes.
    const std::string script =
        "import socket\n"
        "s = socket.socket()\n"
        "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
        "s.bind(('127.0.0.1', " +
        std::to_string(port) +
        "))\n"
        "s.listen(1)\n"
        "s.settimeout(20)\n"
        "open('" +
        ready.string() +
        "', 'w').close()\n"
        "c, _ = s.accept()\n"
        "c.settimeout(5)\n"
        "data = b''\n"
        "while True:\n"
        "    part = c.recv(65536)\n"
        "    if not part: break\n"
        "    data += part\n"
        "open('" +
        got.string() + "', 'w').write(str(len(data)))\n";
    base::testing::write_all(folder / "listen.py", script);
    // The ampersand leaves the listener running in the background, so a result of 0 means only
    // that the shell started it; the ready file tells when it listens.
    ASSERT_EQ(base::testing::run_shell("/usr/sbin/runuser -u nobody -- /usr/bin/python3 '" +
                                       (folder / "listen.py").string() + "' &"),
              0);
    ASSERT_TRUE(shell::testing::wait_until([&] { return fs::exists(ready); }, 20s));
    w.frame->set_social_return_port(port);
    const fs::path draft =
        w.draft("QuilmoSocialDraft-6.json", std::string(R"({"token": ")") + TOKEN_A + R"("})");
    w.frame->open_quilmo_social_return_draft(draft.string());
    w.frame->editor()->AppendText("private words");
    w.frame->run_command_id(SEND_TO_QUILMO_SOCIAL_ID);
    EXPECT_TRUE(heard.wait_heard("Could not return draft to QuilmoSocial"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].first.find("another user"), std::string::npos)
        << prompts.shown[0].first;
    // The file exists, still empty, from the moment the script opens it, so the wait also asks for
    // content.
    ASSERT_TRUE(shell::testing::wait_until(
        [&] { return fs::exists(got) && !base::testing::read_all(got).empty(); }, 20s));
    // The count is written only after a connection was accepted. Zero therefore means that the
    // frame connected, saw whose listener it was, and closed without sending a byte of the draft.
    EXPECT_EQ(base::testing::read_all(got), "0");
    EXPECT_TRUE(w.frame->dirty());
}

TEST(WordSocialDraft, AnOrdinaryDocumentHandsItsSelectionToANewPost) {
    DraftWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    base::testing::TempDir apps;
    ::setenv("QUILMO_APPS_DIR", apps.path.c_str(), 1);
    // Three kinds of line ending in one text; the file handed over must contain only \n.
    w.frame->editor()->SetValue("skip\nline one\r\nline two\rend");
    // "skip" and its newline take up positions 0 to 4, so the selection starts at "line one" and
    // runs to the end.
    w.frame->editor()->SetSelection(5, static_cast<long>(w.frame->editor()->GetLastPosition()));
    w.frame->run_command_id(SEND_TO_QUILMO_SOCIAL_ID);
    // The folder of programs is still empty, so the first Send finds nothing to start.
    EXPECT_TRUE(heard.wait_heard("QuilmoSocial was not found"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "QuilmoSocial was not found.");

    // A stand-in program that records its arguments, its folder and the file it got.
    const fs::path folder = apps.path / "QuilmoSocial", record = apps.path / "record.txt";
    fs::create_directories(folder);
    // The record is written under a .part name and then renamed, so it appears complete in one
    // step and the wait below cannot find it half written.
    base::testing::write_all(folder / "QuilmoSocial",
                             "#!/bin/sh\n{ echo \"$1\"; pwd; cat \"$2\"; } > " + record.string() +
                                 ".part && mv " + record.string() + ".part " + record.string() +
                                 "\n");
    fs::permissions(folder / "QuilmoSocial", fs::perms::owner_all);
    // The selection from the first try is still in place and is sent again.
    w.frame->run_command_id(SEND_TO_QUILMO_SOCIAL_ID);
    EXPECT_TRUE(heard.wait_heard("Sent selection to QuilmoSocial"));
    EXPECT_TRUE(shell::testing::wait_until([&] { return fs::exists(record); }, 10s));
    // The lines are the option, the folder the program was started in, which is its own, and the
    // text of the file it was given. That file ends without a newline.
    EXPECT_EQ(base::testing::read_all(record),
              "--compose-from-file\n" + folder.string() + "\nline one\nline two\nend");
    std::vector<std::string> handoffs;
    for (const auto& entry : fs::directory_iterator(quilmo_social_temp_folder()))
        handoffs.push_back(entry.path().filename().string());
    // Send ran twice but one file is left, so the try that found no program left none behind.
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(handoffs[0], std::regex(R"(QuilmoWordPost-\d{8}-\d{6}-[0-9a-f]{8}\.txt)")))
        << handoffs[0];
    ::unsetenv("QUILMO_APPS_DIR");
}

}  // namespace
