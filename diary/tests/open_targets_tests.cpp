// Attachments and meeting links reach the desktop's default handler by
// argument vector: a recorder handler chosen by mimeapps.list gets the path
// without its quotes, and only web and mail addresses are opened as links.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "diary/open_targets.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::diary;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

// Sets up a private desktop configuration in which text files open with a small recording script,
// then checks what that script receives. The lookup runs from mimeapps.list to recorder.desktop to
// the script, and the XDG variables must point at the temporary folder before the attachment is
// opened. Links are tested mainly through the rule that admits them, so no browser is started.
TEST(DiaryOpenTargets, AQuotedAttachmentReachesTheDefaultHandlerWithoutItsQuotes) {
    TempDir dir;
    const fs::path applications = dir / "share" / "applications";
    // The script appends its first argument as one line, so a split path or a second launch would
    // show in the file.
    write_bytes(dir / "recorder",
                "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + (dir / "opened").string() + "\"\n");
    fs::permissions(dir / "recorder", fs::perms::owner_all);
    write_bytes(applications / "recorder.desktop",
                "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                    (dir / "recorder").string() + " %f\nMimeType=text/plain;\n");
    write_bytes(dir / "config" / "mimeapps.list",
                "[Default Applications]\ntext/plain=recorder.desktop\n");
    ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // A shell would split this name at the space and the semicolon and run the $(x); arriving
    // whole, it shows that no shell read it.
    const fs::path notes = dir / "my notes; $(x).txt";
    write_bytes(notes, "agenda\n");

    ASSERT_TRUE(open_attachment("  \"" + notes.string() + "\"  "));
    std::string opened;
    // The handler is a separate process, so its output is polled for up to 500 times 10 ms, five
    // seconds.
    for (int i = 0; i < 500 && opened.empty(); ++i) {
        opened = read_bytes(dir / "opened");
        if (opened.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(opened, notes.string() + "\n");
    EXPECT_FALSE(open_attachment("   "));
    EXPECT_FALSE(open_attachment((dir / "gone.txt").string()));
}

TEST(DiaryOpenTargets, OnlyWebAndMailLinksAreOpened) {
    for (const char* link :
         {"https://meet.example.org/abc", " HTTP://example.org ", "mailto:a@b.c"})
        EXPECT_TRUE(meeting_link_allowed(link)) << link;
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                             "ftp://example.org", "https://", ""})
        EXPECT_FALSE(meeting_link_allowed(link)) << link;
    EXPECT_FALSE(open_meeting_link("file:///etc/passwd"));
}
