// Library exceptions as the user reads them: real failures of the filesystem, the
// JSON readers, the web road and the archive reader, each a sentence with its path.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/json.h"
#include "base/zip_reader.h"
#include "shell/error_words.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo;
using quilmo::shell::plain_current_error;
using quilmo::shell::plain_error;

namespace {

// Runs `failing` and returns the sentence made from what it threw. plain_current_error takes no
// exception, so it has to be called inside the handler, while one is in flight. Catching
// everything lets even a thrown int through, and the fixed text at the end makes a case that
// unexpectedly succeeds fail its comparison.
std::string told(const std::function<void()>& failing, const std::string& own = {}) {
    try {
        failing();
    } catch (...) {
        return plain_current_error(own);
    }
    return "(no failure)";
}

TEST(ErrorWords, LibraryFailuresAreSentencesWithTheirPath) {
    shell::testing::TempDir dir;
    const fs::path file = dir.path() / "notes.txt";
    shell::testing::write_bytes(file, "x");
    // The inner folder is what makes removing "full" fail, as fs::remove takes only an empty
    // folder.
    fs::create_directories(dir.path() / "full" / "inner");
    const std::string d = dir.path().string();
    const struct {
        std::function<void()> failing;
        std::string own;
        std::string said;
    } cases[] = {
        {[&] { fs::create_directories(file / "sub"); }, "",
         "Could not create the folder \"" + d +
             "/notes.txt/sub\": a part of its path is a file, not a folder."},
        {[&] { fs::remove(dir.path() / "full"); }, "QuilmoNotes could not tidy its folder.",
         "QuilmoNotes could not tidy its folder. Could not remove \"" + d +
             "/full\": the folder is not empty."},
        {[&] { fs::copy_file(file, file); }, "",
         "Could not copy \"" + d + "/notes.txt\" to \"" + d +
             "/notes.txt\": something of that name is already there."},
        {[&] { fs::rename(dir.path() / "gone", dir.path() / "moved"); }, "",
         "Could not move \"" + d + "/gone\" to \"" + d + "/moved\": it does not exist."},
        {[&] { [[maybe_unused]] const auto size = fs::file_size(dir.path() / "gone"); }, "",
         "Could not read the size of \"" + d + "/gone\": it does not exist."},
        {[] { base::parse_json(""); }, "", "The text is not valid JSON (at line 1, column 1)."},
        {[] { base::parse_json("{\"a\": 1,\n  }"); }, "",
         "The text is not valid JSON (at line 2, column 3)."},
        {[] { base::parse_json(std::string(5000, '[')); }, "",
         "The data is nested too deeply to be read."},
        {[] { [[maybe_unused]] const auto value = nlohmann::json::parse("{"); }, "",
         "The text is not valid JSON."},
        {[] { (void)nlohmann::json(nullptr).get<std::string>(); }, "",
         "The data is not in the form expected."},
        {[] { base::ZipReader reader("/nonexistent/book.epub"); }, "", ""},
        {[] { throw base::HttpError(base::HttpErrorKind::timeout, 28, "There was no answer."); },
         "", "There was no answer."},
        {[] { throw std::runtime_error("The program's own words."); }, "",
         "The program's own words."},
        {[] { throw 7; }, "Nothing was saved.", "Nothing was saved."},
    };
    for (const auto& c : cases) {
        const std::string said = told(c.failing, c.own);
        if (c.said.empty()) {
            EXPECT_EQ(said.rfind("The archive could not be opened", 0), 0u) << said;
        } else {
            EXPECT_EQ(said, c.said);
        }
        // The libraries' own prefixes must not leak into any sentence. For the archive case this
        // is the one check on the words after its opening.
        EXPECT_EQ(said.find("filesystem error"), std::string::npos) << said;
        EXPECT_EQ(said.find("json.exception"), std::string::npos) << said;
    }
    // An exception object, outside a catch block, reads the same.
    EXPECT_EQ(
        plain_error(fs::filesystem_error("cannot rename", dir.path() / "a", dir.path() / "b",
                                         std::make_error_code(std::errc::read_only_file_system))),
        "Could not move \"" + d + "/a\" to \"" + d + "/b\": the disk can only be read.");
}

}  // namespace
