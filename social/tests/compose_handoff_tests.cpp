// A handed-over post text as python3 writes it in the encodings the suite's
// programs use, and the files that cannot become a post.
#include <gtest/gtest.h>

#include "social/commands/compose_handoff.h"
#include "social/tests/social_test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;

// Three files are written by python3 and read through read_quilmoword_handoff_file. Each row
// compares text and error together, so a file that is decoded but refused shows both.
TEST(ComposeHandoff, TheTextIsReadInEitherEncodingAndBlankOrMissingFilesAreRefused) {
    TempDir dir;
    const fs::path cp1252 = dir.path / "QuilmoWordPost-20261214-091500-0123abcd.txt";
    const fs::path utf8 = dir.path / "utf8.txt";
    const fs::path blank = dir.path / "blank.txt";
    // The doubled backslashes leave the escapes for Python to read. With newline='\r\n' it writes
    // each \n as CR LF, so the first file holds caf, one byte E9, CR LF and second, while the
    // expected text has UTF-8 and a bare \n. The utf-8-sig files start with a byte order mark,
    // which must not show up in the text.
    ASSERT_EQ(run_shell("python3 -c " +
                        quoted("import sys\n"
                               "open(sys.argv[1], 'w', encoding='cp1252', newline='\\r\\n')"
                               ".write('caf\\u00e9\\nsecond')\n"
                               "open(sys.argv[2], 'w', encoding='utf-8-sig').write('na\\u00efve')\n"
                               "open(sys.argv[3], 'w', encoding='utf-8-sig').write(' \\n\\t ')\n") +
                        " " + quoted(cp1252.string()) + " " + quoted(utf8.string()) + " " +
                        quoted(blank.string())),
              0);
    // The first path is given inside quotes and spaces, which the reader has to strip.
    const struct {
        std::string path;
        std::string text;
        std::string error;
    } cases[] = {
        {" \"" + cp1252.string() + "\" ", "caf\xC3\xA9\nsecond", ""},
        {utf8.string(), "na\xC3\xAFve", ""},
        {blank.string(), " \n\t ", HANDOFF_TEXT_EMPTY},
    };
    for (const auto& c : cases) {
        const HandoffText read = read_quilmoword_handoff_file(c.path);
        EXPECT_EQ(read.text, c.text) << c.path;
        EXPECT_EQ(read.error, c.error) << c.path;
    }
    const HandoffText missing = read_quilmoword_handoff_file((dir.path / "gone.txt").string());
    // rfind from position 0 can match only at the start, so the rest of the message is free.
    EXPECT_EQ(missing.error.rfind("Could not open the text from QuilmoWord. ", 0), 0u)
        << missing.error;
    // Refused files stay where they are.
    EXPECT_TRUE(fs::exists(blank));
    EXPECT_TRUE(fs::exists(cp1252));
}

}  // namespace
