// The data folder's rules, its pointer file and the JSON files' exact bytes.
#include <gtest/gtest.h>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "social/core/storage.h"
#include "social/tests/social_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;

namespace {

// What Debian's python3 writes for the JSON text, with CR LF line ends.
std::string python_json_dump(const std::string& json_text) {
    TempDir dir;
    write_all(dir / "in.json", json_text);
    // The paths go in as arguments, so only the shell's quoting matters and not Python's. The
    // output is opened as binary so that the CR LF pairs are written just as they were made.
    const int rc = run_shell(
        "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
        "s=json.dumps(d, indent=2); open(sys.argv[2],\"wb\").write(s.replace(\"\\n\",\"\\r\\n\")"
        ".encode())' " +
        quoted((dir / "in.json").string()) + " " + quoted((dir / "out.json").string()));
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(rc, 0);
    return read_all(dir / "out.json");
}

fs::path data_root() { return quilmo::platform::data_root(); }

TEST(SocialJsonFiles, SaveJsonWritesPythonsBytesWithCrLfAndNoTemporaryLeft) {
    TempDir dir;
    const std::string fixture =
        R"({"name": "caf\u00e9 \ud83d\ude00 \u007f", "list": [1, 2.5, true, null, []],)"
        R"( "empty": {}, "nested": {"a": [{"b": "x"}], "big": 12345678901234567890}})";
    // The ordered type keeps the keys as they stand in the text, as Python does. The plain json
    // type would sort them and the bytes would differ.
    const auto data = nlohmann::ordered_json::parse(fixture);
    // The folder Sub does not exist yet, so saving has to make it.
    const fs::path file = dir / "Sub" / "data.json";
    save_json(file, data);
    const std::string bytes = read_all(file);
    EXPECT_EQ(bytes, python_json_dump(fixture));
    EXPECT_NE(bytes.find("\"caf\\u00e9 \\ud83d\\ude00 \\u007f\""), std::string::npos);
    EXPECT_NE(bytes.back(), '\n');
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "data.json");
    EXPECT_EQ(load_json(file, nullptr), data);
}

TEST(SocialJsonFiles, BadFilesLoadAsTheDefault) {
    TempDir dir;
    const auto fallback = nlohmann::ordered_json{{"default", true}};
    // The first text is good JSON after its three leading bytes, and the second is spoiled only by
    // E9, which is not valid UTF-8 on its own. Neither may be repaired or read in part.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}"},
        {"Latin-1", "{\"a\": \"caf\xE9\"}"},
        {"not JSON", "{\"a\": "},
    };
    for (const auto& c : cases) {
        write_all(dir / "f.json", c.bytes);
        EXPECT_EQ(load_json(dir / "f.json", fallback), fallback) << c.name;
        // Set aside whole before anything can write over it.
        EXPECT_FALSE(fs::exists(dir / "f.json")) << c.name;
    }
    // The same file name was set aside three times in quick succession. Finding three files shows
    // that each got a name of its own and none overwrote another.
    size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(dir.path))
        kept += entry.path().filename().string().rfind("f.json.unreadable-", 0) == 0;
    EXPECT_EQ(kept, 3u);
    // A missing file is an ordinary case and gives the default as well.
    EXPECT_EQ(load_json(dir / "missing.json", fallback), fallback);
    // Any JSON type is handed back; the caller checks it.
    write_all(dir / "f.json", "[1]");
    EXPECT_EQ(load_json(dir / "f.json", fallback), nlohmann::ordered_json::array({1}));
}

TEST(SocialDataFolder, ChosenFoldersResolveUnderQuilmoDataQuilmoSocial) {
    // Only the missing parts are added: both for a plain folder, just the last when the path
    // already ends in the data folder, and none when it ends in both. Names are compared without
    // regard to case, and the spelling already in the path is kept.
    EXPECT_EQ(resolve_custom_data_folder("/x"), fs::path("/x/QuilmoData/QuilmoSocial"));
    EXPECT_EQ(resolve_custom_data_folder("/x/Stuff/quilmodata"),
              fs::path("/x/Stuff/quilmodata/QuilmoSocial"));
    EXPECT_EQ(resolve_custom_data_folder("/x/quilmodata/quilmosocial"),
              fs::path("/x/quilmodata/quilmosocial"));
    const std::string home = std::getenv("HOME");
    // Outer spaces and quotes are removed and %HOME% is filled in before the data folder's names
    // are added.
    EXPECT_EQ(resolve_custom_data_folder(clean_typed_path("  \"%HOME%/Documents\" ")),
              fs::path(home) / "Documents/QuilmoData/QuilmoSocial");
    // The quotes need not match: one in front and two different ones behind are all removed, and
    // the tilde becomes the home folder.
    EXPECT_EQ(clean_typed_path("'~/Music'\""), fs::path(home) / "Music");
}

TEST(SocialDataFolder, SafeCacheNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"bluesky|service|did:plc:x", "bluesky_service_did_plc_x"},
        {"..", "default"},
        {"United View", "United_View"},
        {"https://host|42", "https_host_42"},
        {"_.a b.c_", "a_b.c"},
        {"", "default"},
    };
    // A run of unsuitable characters becomes one underscore, so "://" in the fourth case leaves a
    // single "_". Dots and underscores are trimmed from the ends while a dot inside stays, as in
    // "a_b.c". When nothing is left, the name is "default".
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_cache_name(in), out) << in;
}

TEST(SocialDataFolder, PointerFileNamesTheFolderInPythonsFormAndGoesForTheDefault) {
    const fs::path pointer = data_root() / "QuilmoSocial/Settings/quilmo_social_location.json";
    // The private home is shared by the tests, so a pointer from an earlier one must not decide
    // the first answer.
    fs::remove(pointer);
    const fs::path default_folder = data_root() / "QuilmoSocial";
    EXPECT_EQ(read_data_folder(), default_folder);

    // The accented letters make the comparison with Python cover escaping inside a path. The
    // folder does not have to exist for the pointer to be saved or read.
    const fs::path chosen = "/srv/d\xC3\xA9j\xC3\xA0/QuilmoData/QuilmoSocial";
    save_data_folder_pointer(chosen);
    EXPECT_EQ(read_data_folder(), chosen);
    EXPECT_EQ(read_all(pointer),
              python_json_dump(nlohmann::json{{"data_folder", chosen.string()}}.dump()));

    // These are a wrong JSON type, an empty path and text that is not JSON. Each leads back to the
    // default folder without an exception.
    for (const char* damaged : {"[]", "{\"data_folder\": \"\"}", "not json"}) {
        write_all(pointer, damaged);
        EXPECT_EQ(read_data_folder(), default_folder) << damaged;
    }
    // Saved again because the loop left damaged text in its place; the next call then has a proper
    // pointer to remove. Choosing the default is expressed by having no pointer at all.
    save_data_folder_pointer(chosen);
    save_data_folder_pointer(default_folder);
    EXPECT_FALSE(fs::exists(pointer));
}

TEST(SocialDataFolder, TheFolderIsMadePrivateWithItsSubfolders) {
    const fs::path pointer = data_root() / "QuilmoSocial/Settings/quilmo_social_location.json";
    TempDir dir;
    const fs::path chosen = dir / "QuilmoData" / "QuilmoSocial";
    // The pointer is what leads ensure_data_folder to the temporary folder, none of which has been
    // made yet.
    save_data_folder_pointer(chosen);
    EXPECT_EQ(ensure_data_folder(), chosen);
    EXPECT_TRUE(fs::is_directory(chosen / "Cache"));
    EXPECT_TRUE(fs::is_directory(chosen / "Settings"));
    EXPECT_EQ(fs::status(chosen).permissions(), fs::perms::owner_all);
    // Later tests in the same home would otherwise be sent to a temporary folder that is gone.
    fs::remove(pointer);
}

TEST(SocialDataFolder, AMoveCopiesAsideEveryFileItOverwritesAtAnyDepth) {
    TempDir dir;
    const fs::path from = dir / "old";
    const fs::path to = dir / "new";
    // The comma operator makes the folder first and then hands on the file's path, so the write
    // finds its folder in place.
    write_all((fs::create_directories(from / "Settings"), from / "Settings/settings.json"), "new");
    write_all(from / "Settings/accounts.json", "[]");
    fs::create_directories(from / "Cache/acct");
    write_all(from / "Cache/acct/Home.json", "home");
    write_all((fs::create_directories(to / "Settings"), to / "Settings/settings.json"), "older");
    fs::create_directories(to / "Cache/other");
    write_all(to / "Cache/other/Home.json", "kept");

    // Only settings.json exists on both sides. The other files have no counterpart, and the two
    // named Home.json lie in different folders, so neither may disturb the other.
    copy_data_contents(from, to);
    EXPECT_EQ(read_all(to / "Settings/settings.json"), "new");
    EXPECT_EQ(read_all(to / "Settings/accounts.json"), "[]");
    EXPECT_EQ(read_all(to / "Cache/acct/Home.json"), "home");
    EXPECT_EQ(read_all(to / "Cache/other/Home.json"), "kept");
    std::vector<std::string> asides;
    for (const auto& entry : fs::directory_iterator(to / "Settings"))
        if (entry.path().filename().string().rfind("settings.json.backup-", 0) == 0)
            asides.push_back(entry.path().filename().string());
    // Exactly one copy is set aside for the one file that was overwritten.
    ASSERT_EQ(asides.size(), 1u);
    // The rest of the name must be digits alone: the time of the move in seconds, checked below to
    // within five of now.
    const std::string seconds = asides[0].substr(std::string("settings.json.backup-").size());
    EXPECT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_NEAR(std::stoll(seconds), std::time(nullptr), 5);
    EXPECT_EQ(read_all(to / "Settings" / asides[0]), "older");
    EXPECT_EQ(read_all(from / "Settings/settings.json"), "new");  // the source stays
}

TEST(SocialDataFolder, AMoveIntoAFolderInsideTheDataLeavesThatFolderOut) {
    TempDir dir;
    const fs::path from = dir / "data";
    write_all((fs::create_directories(from / "Settings"), from / "Settings/settings.json"), "{}");
    // The second round starts with the result of the first inside the source, so "inner" is by
    // then ordinary data and may be copied, but not into itself.
    for (const fs::path& to : {from / "inner", from / "Cache" / "deep" / "deeper"}) {
        copy_data_contents(from, to);
        EXPECT_EQ(read_all(to / "Settings/settings.json"), "{}");
        // A copy that walked into its own target would meet the files it had just made and nest
        // them again, giving inner/inner in the first round.
        EXPECT_FALSE(fs::exists(to / to.filename())) << to;
        EXPECT_FALSE(fs::exists(to / "inner" / "inner")) << to;
    }
    // The same check for the deep target, where nesting would repeat the whole path from the
    // source and not just the last name.
    EXPECT_FALSE(fs::exists(from / "Cache/deep/deeper/Cache/deep/deeper"));
}

// The folder where queued posts are kept is a file: the reason reaches the user
// as a sentence, not as the library's words.
TEST(SocialStorage, AFolderThatCannotBeMadeIsToldAsASentence) {
    TempDir dir;
    // A plain file now stands where save_json needs a folder, so making the folder must fail.
    write_all(dir.path / "Outbox", "a file");
    try {
        save_json(dir.path / "Outbox" / "queued_posts.json", nlohmann::ordered_json::array());
        // Reached only if saving did not throw. FAIL records the failure and returns from the
        // test; it does not throw, so the handler below cannot swallow it.
        FAIL() << "saved through a file";
    } catch (const std::exception& error) {
        const std::string said = error.what();
        EXPECT_EQ(said.find("filesystem error"), std::string::npos) << said;
        // The whole sentence is fixed: it names the folder, not the JSON file, and ends with the
        // system's own reason and a full stop.
        EXPECT_EQ(said, "The folder " + (dir.path / "Outbox").string() +
                            " could not be made: Not a directory.");
    }
}

}  // namespace
