// The hand-offs' formats as the other programs meet them: the command line, the
// activation and return lines over a real loopback listener, the draft file
// against python3's own json.dump, and the compose files with the rule that
// decides which of them may be deleted.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <quilmo/platform/single_instance.h>

#include "base/files.h"
#include "social/core/constants.h"
#include "social/core/handoffs.h"
#include "social/tests/social_test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::social;
using namespace quilmo::social::testing;
using namespace std::chrono_literals;

// Puts a program name first, as a real command line has it. The parsers skip that element: no case
// below expects "QuilmoSocial" among the launch paths.
std::vector<std::string> argv(std::initializer_list<std::string> rest) {
    std::vector<std::string> out{"QuilmoSocial"};
    out.insert(out.end(), rest);
    return out;
}

// Both parsers read the same arguments and must agree on which of them belong to the option. In
// the fourth case "b.txt" is taken as the compose file and so is missing from the paths, "-v" is
// dropped as a switch, and "a.txt" and "c.txt" remain in their order.
TEST(SocialHandoffs, TheCommandLineGivesTheComposeFileAndTheLaunchPaths) {
    const struct {
        std::vector<std::string> args;
        std::string compose;
        std::vector<std::string> paths;
    } cases[] = {
        {argv({"--compose-from-file=C:\\x.txt"}), "C:\\x.txt", {}},
        {argv({"--compose-from-file", "C:\\x.txt"}), "C:\\x.txt", {}},
        {argv({"--compose-from-file"}), "", {}},
        {argv({"a.txt", "-v", "--compose-from-file", "b.txt", "c.txt"}),
         "b.txt",
         {"a.txt", "c.txt"}},
        // The value of the two-argument form is taken whatever it looks like.
        {argv({"--compose-from-file", "-odd", "--compose-from-file=second"}), "-odd", {}},
    };
    for (const auto& c : cases) {
        // The printed size counts the program name too, so the cases show as 2, 3, 2, 6 and 4.
        EXPECT_EQ(compose_file_argument(c.args), c.compose) << c.args.size();
        EXPECT_EQ(launch_file_arguments(c.args), c.paths) << c.args.size();
    }
}

TEST(SocialHandoffs, LinesAreOneJsonObjectEachAndReadBackAsTheyWereMeant) {
    EXPECT_EQ(activation_line({"/t/caf\xC3\xA9.txt"}, ""),
              "{\"action\": \"activate\", \"paths\": [\"/t/caf\\u00e9.txt\"]}\n");
    // An empty path list is still written, while "compose_file" appears just when there is one, as
    // the line above shows by lacking it.
    EXPECT_EQ(activation_line({}, "/t/p.txt"),
              "{\"action\": \"activate\", \"paths\": [], \"compose_file\": \"/t/p.txt\"}\n");
    EXPECT_EQ(
        quilmoword_return_line("ab12", "caf\xC3\xA9"),
        "{\"action\": \"quilmoword_return\", \"token\": \"ab12\", \"text\": \"caf\xC3\xA9\"}\n");

    // The blank path " " goes in with the real one and must be gone after the round trip, leaving
    // one path.
    const ActivationMessage activation =
        read_activation_line(activation_line({"/t/caf\xC3\xA9.txt", " "}, "/t/p.txt"));
    EXPECT_FALSE(activation.quilmoword_return);
    EXPECT_EQ(activation.paths, std::vector<std::string>{"/t/caf\xC3\xA9.txt"});
    EXPECT_EQ(activation.compose_file, "/t/p.txt");
    const ActivationMessage back = read_activation_line(quilmoword_return_line("ab12", "\xC3\xA9"));
    EXPECT_TRUE(back.quilmoword_return);
    EXPECT_EQ(back.token, "ab12");
    EXPECT_EQ(back.text, "\xC3\xA9");
    // Text that is no JSON, JSON that is no object, an empty line and "paths" of the wrong type
    // all give an empty message instead of an exception.
    for (const char* plain : {"not json", "[1, 2]", "", "{\"paths\": \"x\"}"}) {
        const ActivationMessage m = read_activation_line(plain);
        EXPECT_FALSE(m.quilmoword_return) << plain;
        EXPECT_TRUE(m.paths.empty() && m.compose_file.empty()) << plain;
    }
    // Six paths go in and five come out: the summary stops after the fifth.
    EXPECT_EQ(launch_paths_summary({"1", "2", "3", "4", "5", "6"}), "1|2|3|4|5");
}

TEST(SocialHandoffs, AnActivationReachesOurListenerAndNothingWhenNoneListens) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> received;
    // The callback uses the mutex, the condition variable and the vector, so these are declared
    // first and outlive the listener. Port 0 lets the system pick a free port, which is read back
    // below.
    auto listener = std::make_unique<platform::LoopbackListener>(0, [&](const std::string& r) {
        std::lock_guard lock(mutex);
        received.push_back(r);
        arrived.notify_all();
    });
    const int port = listener->port();
    ASSERT_TRUE(send_activation_request({"a.txt"}, "b.txt", port));
    {
        std::unique_lock lock(mutex);
        // A successful send does not mean that the callback has run, hence the wait. The predicate
        // also covers a line that arrived before the wait began.
        ASSERT_TRUE(arrived.wait_for(lock, 10s, [&] { return !received.empty(); }));
        EXPECT_EQ(read_activation_line(received[0]).compose_file, "b.txt");
    }
    // With the listener gone nobody holds the port, so the same request must now report false. The
    // lock was released at the end of the block above, so a callback wanting the mutex is not held
    // up here.
    listener.reset();
    EXPECT_FALSE(send_activation_request({}, "", port));
}

TEST(SocialHandoffs, TheDraftIsPythonsJsonDumpWithCrLf) {
    TempDir dir;
    // Quotes, an accent, a line feed, a zero-width space, a character outside the 16-bit range and
    // a tab: the places where two JSON writers are likely to differ.
    const std::string title = "Reply - caf\xC3\xA9 \"q\"";
    const std::string text = "line one\nzw\xE2\x80\x8Bj \xF0\x9F\x98\x80\ttab";
    const auto [token, path] = write_quilmoword_draft_file(dir.path, title, text);
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(path.parent_path(), dir.path / "Temp");
    EXPECT_EQ(path.filename().string().rfind("QuilmoSocialDraft-", 0), 0u);
    // The last 13 characters are the first 8 of the token and the 5 of ".json".
    EXPECT_EQ(path.filename().string().substr(path.filename().string().size() - 13),
              token.substr(0, 8) + ".json");
    const std::string bytes = base::read_file_bytes(path);
    // The time comes from the clock, so it is read back from the draft and given to python3;
    // otherwise the two files could not match.
    const std::string created = nlohmann::json::parse(bytes)["created"];
    EXPECT_EQ(created.size(), 19u);
    // python3 writes the same members; its line feeds become CR LF.
    write_all(
        dir.path / "values.json",
        nlohmann::json({{"token", token}, {"title", title}, {"text", text}, {"created", created}})
            .dump());
    // The order of the members in d is part of the expected format. The replacement touches just
    // the line feeds of the indentation, because json.dumps has already written the one inside the
    // text as an escape.
    const std::string script =
        "import json,sys\nv=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "d={'source':'QuilmoSocial','mode':'return_to_social','token':v['token'],"
        "'title':v['title'],'text':v['text'],'created':v['created']}\n"
        "sys.stdout.buffer.write(json.dumps(d,ensure_ascii=False,indent=2)"
        ".replace('\\n','\\r\\n').encode('utf-8'))\n";
    write_all(dir.path / "draft.py", script);
    ASSERT_EQ(run_shell("python3 " + quoted((dir.path / "draft.py").string()) + " " +
                        quoted((dir.path / "values.json").string()) + " > " +
                        quoted((dir.path / "python.json").string())),
              0);
    EXPECT_EQ(bytes, read_all(dir.path / "python.json"));
    // An empty title is replaced by a default one.
    EXPECT_NE(quilmoword_draft_bytes("t", "", "", "c").find("\"QuilmoSocial Draft\""),
              std::string::npos);
}

// The texts show the reading rules: CR LF and a lone CR become a line feed, bytes that are not
// valid UTF-8 are read as Windows-1252 (E9 gives é, 93 and 94 the curly quotes), and byte order
// marks go from both ends. Blanks are kept, not trimmed.
TEST(SocialHandoffs, ComposeFilesReadAsTheirTextAndOnlyOurHandoffsAreDeleted) {
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"BOM and CR LF", "\xEF\xBB\xBFone\r\ntwo\rthree", "one\ntwo\nthree"},
        {"Windows-1252", "caf\xE9 \x93quoted\x94", "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"BOM characters at both ends", "\xEF\xBB\xBF\xEF\xBB\xBFhi\xEF\xBB\xBF", "hi"},
        {"blanks", " \r\n\t\r\n", " \n\t\n"},
    };
    const fs::path temp = compose_handoff_folder();
    fs::create_directories(temp);
    for (const auto& c : cases) {
        const fs::path file = temp / "QuilmoWordPost-20250101-000000-0123abcd.txt";
        write_all(file, c.bytes);
        // The path is passed with quotes and blanks around it, which the reader has to strip
        // before opening the file.
        EXPECT_EQ(read_compose_text_file(" \"" + file.string() + "\" "), c.text) << c.name;
    }
    EXPECT_THROW(read_compose_text_file((temp / "missing.txt").string()), std::runtime_error);

    // Three files that must stay, each failing one condition: the right name in another folder,
    // another name in the right folder, and a symbolic link whose name and folder are right but
    // whose target lies elsewhere.
    TempDir elsewhere;
    const fs::path outside = elsewhere.path / "QuilmoWordPost-20250101-000000-0123abcd.txt";
    write_all(outside, "x");
    const fs::path other_name = temp / "notes.txt";
    write_all(other_name, "x");
    const fs::path link = temp / "QuilmoMediaCentrePost-20250101-000000-0123abcd.txt";
    fs::create_symlink(outside, link);
    const fs::path ours = temp / "QuilmoMediaCentrePost-20250101-000000-9999abcd.txt";
    write_all(ours, "x");
    for (const fs::path& kept : {outside, other_name, link}) {
        EXPECT_FALSE(delete_compose_file_after_composing(kept.string())) << kept;
        // symlink_status looks at the link itself; a plain exists would follow it and report on
        // the target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    }
    EXPECT_FALSE(delete_compose_file_after_composing((temp / ".." / "Temp" / "x").string()));
    // The target must survive too: a deletion through the link would have removed this file.
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(delete_compose_file_after_composing("\"" + ours.string() + "\""));
    EXPECT_FALSE(fs::exists(ours));
    fs::remove_all(temp);
}

TEST(SocialHandoffs, MissingProgramsAndOtherAddressesAreRefused) {
    TempDir apps;
    // Points the search for the programs at an empty folder, so that neither is found.
    ScopedVariable dir("QUILMO_APPS_DIR", apps.path.c_str());
    EXPECT_FALSE(quilmo_word_executable());
    try {
        launch_quilmoword_draft_editor(apps.path / "d.json");
        ADD_FAILURE() << "started";
    } catch (const NotFoundError& error) {
        EXPECT_STREQ(error.what(), "QuilmoWord was not found.");
    }
    try {
        // This address is acceptable, so the failure comes from the search for the program.
        launch_media_centre_url("https://radio.test/a.mp3", "");
        ADD_FAILURE() << "started";
    } catch (const NotFoundError& error) {
        EXPECT_STREQ(error.what(), "Quilmo Media Centre could not be found.");
    }
    // The program is still missing here, yet the error is invalid_argument: the address is checked
    // before the program is looked for. "https:x" has an allowed scheme but lacks the slashes and
    // host.
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.test/a", "https:x"})
        EXPECT_THROW(launch_media_centre_url(url, "t"), std::invalid_argument) << url;
}

}  // namespace
