// Three processes writing one notes file at once: with the data folder's lock every
// note stays; the same writes without it lose some.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "base/tests/test_paths.h"
#include "notes/notes_data.h"
#include "notes/tests/notes_test_support.h"

using namespace quilmo;
using namespace quilmo::notes;

namespace {

// Starts a writer process per kind on one folder, waits for them and counts the notes left in the
// file, including those inside categories. Writers that take the lock must leave exactly as many
// as they wrote, and writers without it must leave fewer.
size_t count_notes(const Json& nodes) {
    size_t n = 0;
    for (const Json& node : nodes) {
        if (node.value("type", "") == "note") ++n;
        if (node.contains("children")) n += count_notes(node["children"]);
    }
    return n;
}

size_t race(const fs::path& folder, const std::vector<std::string>& kinds, int each) {
    const std::string writer = (quilmo::testing::test_bin_dir() / "notes_race_writer").string();
    std::vector<platform::ChildProcess> writers;
    // All are started before any is waited for; waiting inside this loop would run them one after
    // another and nothing would race.
    for (size_t i = 0; i < kinds.size(); ++i)
        writers.emplace_back(std::vector<std::string>{writer, folder.string(), std::to_string(each),
                                                      kinds[i], "w" + std::to_string(i)});
    for (auto& w : writers) EXPECT_EQ(w.wait(std::chrono::seconds(120)), 0);
    return count_notes(NotesStore(folder).load()["items"]);
}

}  // namespace

TEST(NotesRace, TwoQuickNotesAndAThirdWriterKeepEveryNote) {
    notes::testing::TempFolder dir;
    // Three writers of 150 notes each make 450.
    EXPECT_EQ(race(dir.path(), {"quick", "quick", "window"}, 150), 450u);
    EXPECT_FALSE(fs::exists(dir.path() / INVALID_COPY_NAME));  // never a torn file
}

TEST(NotesRace, WithoutTheLockNotesAreLost) {
    notes::testing::TempFolder dir;
    // Two writers that load the same state each save it with their own note, and the later save
    // drops the other's.
    EXPECT_LT(race(dir.path(), {"unlocked", "unlocked", "unlocked"}, 150), 450u);
}
