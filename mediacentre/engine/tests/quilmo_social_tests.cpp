// The QuilmoSocial hand-off: the file's bytes and name, the program found at its
// install path, and its start by argv in its own folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "mediacentre/engine/quilmo_social.h"
#include "mediacentre/engine/tests/engine_test_support.h"

namespace fs = std::filesystem;
using namespace quilmo::media;
using namespace std::chrono_literals;
using quilmo::media::testing::fresh_folder;
using quilmo::media::testing::read_bytes;
using quilmo::media::testing::write_bytes;

namespace {

TEST(QuilmoSocialHandoff, LineEndsBecomeLineFeedsAndNothingIsAdded) {
    // In "a\r\r\nb\n" the first \r stands alone and becomes one line feed, while the \r\n after it
    // becomes a second one, not two more. Bytes outside ASCII pass unchanged and no byte order
    // mark is put in front.
    const struct {
        std::string text, bytes;
    } cases[] = {
        {"a\r\nb", "a\nb"},
        {"a\rb\r", "a\nb\n"},
        {"a\r\r\nb\n", "a\n\nb\n"},
        {"I am listening to Café Jazz.", "I am listening to Café Jazz."},
        {"", ""},
    };
    const fs::path folder = fresh_folder("handoff");
    for (const auto& c : cases) {
        EXPECT_EQ(quilmo_social_handoff_bytes(c.text), c.bytes);
        // The same name is written in each round, so the last, empty text also shows that nothing
        // of the longer one before it remains.
        write_quilmo_social_handoff_file(folder / "post.txt", c.text);
        EXPECT_EQ(read_bytes(folder / "post.txt"), c.bytes);
    }
    // A missing folder is not created; the writer reports it by throwing.
    EXPECT_THROW(write_quilmo_social_handoff_file(folder / "no" / "post.txt", "a"),
                 std::runtime_error);
}

TEST(QuilmoSocialHandoff, TheHandoffIsWrittenWholeBesideAndNeverThroughWhatIsAtItsName) {
    // A link planted at the name: written in place, the file it names would be cut to the post.
    const fs::path folder = fresh_folder("handoff-road");
    write_bytes(folder / "notes.txt", "the user's own notes");
    fs::create_symlink(folder / "notes.txt", folder / "post.txt");
    write_quilmo_social_handoff_file(folder / "post.txt", "Listening");
    EXPECT_EQ(read_bytes(folder / "notes.txt"), "the user's own notes");
    // The link itself has been replaced by a regular file, while the notes it pointed to are
    // untouched.
    EXPECT_FALSE(fs::is_symlink(folder / "post.txt"));
    EXPECT_EQ(read_bytes(folder / "post.txt"), "Listening");
    // Listing the folder shows that no temporary file is left beside the post.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "post.txt"}));
}

TEST(QuilmoSocialHandoff, NamesCarryTheLocalTimeAndEightRandomHexDigits) {
    std::tm local{};
    // A std::tm counts years from 1900 and months from 0, so month 6 is July.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 6;
    local.tm_mday = 8;
    local.tm_hour = 21;
    local.tm_min = 5;
    local.tm_sec = 9;
    // With -1 mktime itself works out whether summer time applies; a fixed value could move the
    // hour in some zones.
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    EXPECT_EQ(quilmo_social_handoff_name(when, "0a1b2c3d"),
              "QuilmoMediaCentrePost-20260708-210509-0a1b2c3d.txt");
    const std::string a = random_hex8();
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}"))) << a;
    // Two equal draws are possible, but just once in 16^8, about 4.3 billion.
    EXPECT_NE(a, random_hex8());
}

TEST(QuilmoSocialHandoff, TheInstalledProgramIsStartedByArgvInItsOwnFolder) {
    const fs::path apps = fresh_folder("social-apps");
    ::setenv("QUILMO_APPS_DIR", apps.c_str(), 1);
    // The folder exists but is empty: a missing program is an empty result, not an error.
    EXPECT_EQ(quilmo_social_executable(), std::nullopt);

    const fs::path program = apps / "QuilmoSocial" / "QuilmoSocial";
    const fs::path log = apps / "argv.txt";
    // The script stands in for the program and logs its working folder, the number of arguments
    // and the arguments. It writes to a ".part" file and renames it, so once the log exists it is
    // complete.
    write_bytes(program, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$#\" \"$@\" > '" + log.string() +
                             ".part'\nmv '" + log.string() + ".part' '" + log.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_EQ(quilmo_social_executable(), program);
    // The spaces matter: split by a shell, this path would be three arguments and the logged count
    // 4 instead of 2.
    const fs::path handoff = apps / "post with space.txt";
    EXPECT_EQ(
        quilmo_social_launch_argv(program, handoff),
        (std::vector<std::string>{program.string(), "--compose-from-file", handoff.string()}));
    launch_quilmo_social_with_handoff(program, handoff);
    // The launched program runs beside the test, so the test looks for the log every 20 ms and
    // gives up after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_bytes(log), (apps / "QuilmoSocial").string() + "\n2\n--compose-from-file\n" +
                                   handoff.string() + "\n");

    // The file is still there but can no longer be executed, and that has to reach the caller as
    // an exception.
    fs::permissions(program, fs::perms::owner_read);
    EXPECT_THROW(launch_quilmo_social_with_handoff(program, handoff), std::runtime_error);
    ::unsetenv("QUILMO_APPS_DIR");
}

}  // namespace
