/*
 * Exercises reading and writing JSON data files in real temporary folders. A read ends as missing,
 * read or set aside, and in the last case the unusable bytes are kept under another name before a
 * later save can replace them. A write returns a SaveResult with the file and the reason, and text
 * over the file's bound is refused with the old file left alone. Reader and writer each apply a
 * bound, so the last test raises it on both sides.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "shell/data_files.h"
#include "shell/tests/shell_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::shell;
namespace base = quilmo::base;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

int files_in(const fs::path& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(DataFileRead, UsableFilesAreReadAndAMissingOneIsNotCreated) {
    TempDir dir;
    const DataFileRead missing = read_json_data_file(dir / "none.json");
    EXPECT_EQ(missing.state, DataFileRead::State::Missing);
    EXPECT_TRUE(missing.writable());
    EXPECT_EQ(files_in(dir.path()), 0);

    // The three leading bytes are a UTF-8 byte-order mark, skipped unless the options reject it.
    write_bytes(dir / "list.json", "\xEF\xBB\xBF[1, 2]");
    const DataFileRead list = read_json_data_file(dir / "list.json", {JsonShape::Array});
    ASSERT_TRUE(list.read());
    EXPECT_EQ(list.value, nlohmann::ordered_json::parse("[1,2]"));
    EXPECT_EQ(set_aside_notice(list), "");
}

// Each unusable file is moved aside whole, under the name the notice gives, so the
// program's next save cannot destroy what the user still might recover.
TEST(DataFileRead, AnUnusableFileIsSetAsideWholeBeforeAnythingWritesOverIt) {
    const std::string deep(100000, '[');
    struct Case {
        const char* what;
        std::string bytes;
        JsonReadOptions options;
    } cases[] = {
        {"trailing comma", R"({"playlists": [1, 2,]})", {}},
        {"array where an object belongs", "[1, 2]", {JsonShape::Object}},
        {"object where a list belongs", R"({"a": 1})", {JsonShape::Array}},
        {"nested too deep", deep, {JsonShape::Any}},
        {"byte-order mark refused",
         "\xEF\xBB\xBF{}",
         {JsonShape::Object, quilmo::base::BomPolicy::Reject}},
        {"its own check fails",
         R"({"version": 9})",
         {JsonShape::Object, quilmo::base::BomPolicy::Skip,
          [](const nlohmann::ordered_json& v) {
              // A check returns its reason for refusing, or an empty string to accept. A missing
              // version counts as 0 and passes; the 9 in this case is over 2.
              return v.value("version", 0) > 2 ? std::string("unknown version") : std::string();
          }}},
        {"not text at all", std::string("\0\x01\x02", 3), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "data.json";
        write_bytes(file, c.bytes);
        const DataFileRead read = read_json_data_file(file, c.options);
        ASSERT_EQ(read.state, DataFileRead::State::SetAside);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(read.kept_as.parent_path(), dir.path());
        EXPECT_EQ(read.kept_as.filename().string().rfind("data.json.unreadable-", 0), 0u);
        EXPECT_EQ(read_bytes(read.kept_as), c.bytes);
        EXPECT_FALSE(read.reason.empty());
        EXPECT_TRUE(read.value.is_null());
        EXPECT_EQ(set_aside_notice(read), "data.json could not be read. It was kept as " +
                                              read.kept_as.filename().string() + ".");
    }
}

TEST(DataFileRead, SetAsideNamesStayDistinctWithinOneSecondAndLinksMoveNotTheirTargets) {
    TempDir dir;
    const auto now = std::chrono::system_clock::now();
    const fs::path file = dir / "cuts.json";
    std::set<fs::path> kept;
    // All three calls get the same moment, so a time in the name cannot tell them apart. A
    // repeated path would leave fewer than 3 entries in the set.
    for (int i = 0; i < 3; ++i) {
        write_bytes(file, "bad " + std::to_string(i));
        kept.insert(set_aside_unreadable(file, "test", now));
    }
    EXPECT_EQ(kept.size(), 3u);
    for (const auto& k : kept) EXPECT_EQ(read_bytes(k).rfind("bad ", 0), 0u);

    // A data file that is a link: the link is moved aside, the file it names is left.
    write_bytes(dir / "elsewhere.txt", "not ours");
    fs::create_symlink(dir / "elsewhere.txt", dir / "linked.json");
    const DataFileRead read = read_json_data_file(dir / "linked.json");
    ASSERT_TRUE(read.set_aside());
    // Reading through the link would not tell a moved link from a copied file; is_symlink looks at
    // the entry itself.
    EXPECT_TRUE(fs::is_symlink(read.kept_as));
    EXPECT_EQ(read_bytes(dir / "elsewhere.txt"), "not ours");
}

TEST(DataFileRead, KeptCopiesOfAFixedNameNeverReplaceAnEarlierOne) {
    TempDir dir;
    const fs::path file = dir / "notes.json";
    JsonReadOptions options;
    // Naming the kept copy changes the procedure: the bytes are copied and the data file stays,
    // where the default moves it away. The first copy gets this very name, later ones get -2 and
    // -3 before the extension.
    options.kept_copy_name = "notes.invalid.json";
    std::vector<fs::path> kept;
    for (int i = 0; i < 3; ++i) {
        write_bytes(file, "{broken " + std::to_string(i));
        ::chmod(file.c_str(), 0600);
        // Times 24, 48 and 72 hours back, so a copy stamped with the moment of copying would not
        // match.
        const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * (i + 1));
        fs::last_write_time(file, when);
        const DataFileRead read = read_json_data_file(file, options);
        ASSERT_TRUE(read.set_aside());
        kept.push_back(read.kept_as);
        // The file stays for the program to write over; its copy keeps mode and time.
        EXPECT_EQ(read_bytes(file), "{broken " + std::to_string(i));
        EXPECT_EQ(fs::last_write_time(read.kept_as), when);
        EXPECT_EQ(fs::status(read.kept_as).permissions() & fs::perms::all, fs::perms(0600));
    }
    EXPECT_EQ(kept, (std::vector<fs::path>{dir / "notes.invalid.json", dir / "notes.invalid-2.json",
                                           dir / "notes.invalid-3.json"}));
    // Read again after the last round, since a later copy overwriting an earlier one would show
    // only now.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read_bytes(kept[i]), "{broken " + std::to_string(i));
}

TEST(DataFileSave, ResultsCarryTheReasonAndSuccessWritesTheBytes) {
    TempDir dir;
    // As the expected bytes show, these options give two-space indentation, CR LF between lines,
    // an escape in place of é and no line end after the closing brace.
    const SaveResult saved =
        write_json_data_file(dir / "settings.json", {{"a", "é"}}, {2, true, true, false});
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(read_bytes(dir / "settings.json"), "{\r\n  \"a\": \"\\u00e9\"\r\n}");

    // The folder is a file: nothing can be written, and the caller hears why.
    write_bytes(dir / "blocker", "x");
    const SaveResult failed = write_data_file(dir / "blocker" / "playlists.json", "[]");
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(static_cast<bool>(failed));
    EXPECT_EQ(failed.file(), dir / "blocker" / "playlists.json");
    EXPECT_NE(failed.reason().find("playlists.json"), std::string::npos);

    // run_save turns an exception from the callable into a failed result, with the exception's own
    // text as the reason.
    const SaveResult thrown =
        run_save(dir / "x.json", [] { throw std::runtime_error("disk full"); });
    EXPECT_EQ(thrown.reason(), "disk full");
}

TEST(DataFileSave, BytesPastTheFilesBoundAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const fs::path file = dir / "history.json";
    write_bytes(file, "[\"old\"]");
    const DataFileBound bound{1 << 20, "Delete old clipboard entries."};
    // The bound is inclusive: 1 << 20 is 1048576 bytes, fits has exactly that many and over has
    // one more.
    const std::string fits(1 << 20, ' '), over((1 << 20) + 1, ' ');
    struct Case {
        const char* name;
        std::function<SaveResult()> save;
    } cases[] = {
        {"bytes", [&] { return write_data_file(file, over, bound); }},
        {"private", [&] { return write_private_data_file(file, over, bound); }},
        {"json",
         [&] { return write_json_data_file(file, nlohmann::ordered_json(fits), {}, bound); }},
    };
    // The JSON case hands in fits, not over. Written as a JSON string it gains two quotes and
    // comes to 1048578 bytes, so the bound applies to the finished text and not to the value.
    for (const Case& c : cases) {
        const SaveResult refused = c.save();
        EXPECT_FALSE(refused.ok()) << c.name;
        // One or two bytes too many still round to 1 MB, so the sentence says "over 1 MB" to make
        // sense.
        EXPECT_EQ(refused.reason(),
                  "It would hold over 1 MB, more than the 1 MB history.json may hold, so the "
                  "file was left as it was. Delete old clipboard entries.")
            << c.name;
        EXPECT_EQ(read_bytes(file), "[\"old\"]") << c.name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "a temporary was left";
    ASSERT_TRUE(write_data_file(file, fits, bound).ok());
    EXPECT_EQ(read_bytes(file), fits);

    // The default bound is the default reader's, and its sentence names sizes and a way out.
    EXPECT_EQ(over_bound_reason(file, base::DATA_FILE_MAX_BYTES, {}), "");
    // 53 << 20 combined with 600 << 10 is 56188928 bytes, about 53.59 MB, shown as 53.6. With no
    // advice in the bound, a general last sentence is used.
    EXPECT_EQ(over_bound_reason(file, std::uintmax_t(53) << 20 | 600 << 10, {}),
              "It would hold 53.6 MB, more than the 48 MB history.json may hold, so the file "
              "was left as it was. Remove some of what it holds, then save again.");
}

TEST(DataFileSave, AFileWithinARaisedBoundIsReadByReadersOfThatBoundOnly) {
    TempDir dir;
    const fs::path file = dir / "notes.json";
    const std::size_t raised = base::DATA_FILE_MAX_BYTES + (1 << 20);
    // Brackets and quotes add four bytes to the filler, so this is just over the default bound and
    // within the raised one.
    const std::string big = "[\"" + std::string(base::DATA_FILE_MAX_BYTES, 'n') + "\"]";
    ASSERT_FALSE(write_data_file(file, big).ok());
    ASSERT_FALSE(fs::exists(file));
    ASSERT_TRUE(write_data_file(file, big, {raised, ""}).ok());

    // The file does not record the bound it was written under, so the reader has to be given the
    // writer's figure.
    JsonReadOptions own(JsonShape::Array);
    own.max_bytes = raised;
    const DataFileRead read = read_json_data_file(file, own);
    ASSERT_TRUE(read.read()) << read.reason;
    EXPECT_EQ(read.value[0].get_ref<const std::string&>().size(), base::DATA_FILE_MAX_BYTES);
    // A reader of the default bound takes it for damage: reader and writer must agree.
    EXPECT_TRUE(read_json_data_file(file, JsonShape::Array).set_aside());
}

}  // namespace
