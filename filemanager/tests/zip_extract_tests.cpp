// Copying out of archives made to mislead: a member that holds more than it says.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "filemanager/view.h"
#include "filemanager/zip_archive.h"
#include "shell/tests/shell_test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo::filemanager;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

TEST(ZipExtraction, AMemberHoldingMoreThanItDeclaresStopsTheCopyAndLeavesNothing) {
    TempDir dir;
    // The script writes a real archive first and then patches it. The one entry's local header
    // begins at byte 0, so its uncompressed size is at offset 22. In the central directory record,
    // found by its signature, the same field is at offset 24.
    const fs::path zip = dir / "liar.zip";
    // 100,000 bytes whose headers claim 10: both size fields are rewritten.
    write_bytes(dir / "make.py",
                "import zipfile,struct,sys\n"
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('liar.bin', b'L' * 100000)\n"
                "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                "struct.pack_into('<I', data, 22, 10)\n"
                "struct.pack_into('<I', data, data.find(b'PK\\x01\\x02') + 24, 10)\n"
                "open(sys.argv[1], 'wb').write(data)\n");
    // The shell splits the command at blanks, so both paths stand in single quotes. A nonzero exit
    // ends the test here, before a missing archive is opened.
    ASSERT_EQ(
        std::system(("/usr/bin/python3 '" + (dir / "make.py").string() + "' '" + zip.string() + "'")
                        .c_str()),
        0);
    const auto rows = archive_entries(zip, "");
    ASSERT_EQ(rows.size(), 1u);
    const fs::path clipboard = dir / "ZipClipboard";
    try {
        // A copy that does not throw is recorded as a failure, and the test still goes on to check
        // the folder.
        extract_zip_items_to_temp(zip, rows, clipboard);
        ADD_FAILURE() << "the copy went on past the declared size";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "\"liar.bin\" holds more than the archive says it does.");
    }
    // is_empty throws for a missing folder, so the refused copy must leave the clipboard folder
    // there with no partial file in it.
    EXPECT_TRUE(fs::is_empty(clipboard));
}

}  // namespace
