// The data folder: the rule for a chosen folder, moves that keep a settings file
// already at the target and carry the backups and formatted files, the restore
// that keeps the default's own settings first, the pointer, the settings file's
// byte form and the save formats.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/tests/test_support.h"
#include "word/engine/data_folder.h"
#include "word/engine/tests/python_reference.h"
#include "word/engine/tests/word_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using base::testing::read_all;
using base::testing::write_all;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Each test starts with a fresh data root. The folder a user would choose lies beside that root,
// not in it, so TearDown removes it separately; otherwise one test's files would be found by the
// next.
class WordDataFolder : public ::testing::Test {
  protected:
    void SetUp() override { word::testing::fresh_data_root(); }
    fs::path root() const { return platform::data_root().parent_path() / "chosen"; }
    void TearDown() override { fs::remove_all(root()); }
};

// Makes the missing parent folders first, so a test can name a deep path at once.
void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    write_all(file, bytes);
}

// The rule in numbers of parts added: an ordinary folder gets two, QuilmoData gets one, and a
// folder already ending in QuilmoData/Word gets none. Case is ignored in the comparison but kept
// in the result, and a folder that is merely called Word counts as ordinary.
TEST_F(WordDataFolder, ChosenFoldersFollowTheBaseLocationRule) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/d/Stuff", "/d/Stuff/QuilmoData/Word"},     {"/d/QuilmoData", "/d/QuilmoData/Word"},
        {"/d/QuilmoData/Word", "/d/QuilmoData/Word"}, {"/d/quilmodata/WORD", "/d/quilmodata/WORD"},
        {"/d/Word", "/d/Word/QuilmoData/Word"},       {"/d/QuilmoData/Word/", "/d/QuilmoData/Word"},
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ(word_data_dir_for_base_location(chosen), fs::path(expected)) << chosen;
    EXPECT_EQ(default_data_dir(), platform::data_root() / "Word");
    EXPECT_EQ(data_location_settings_file(), default_data_dir() / DATA_LOCATION_SETTINGS);
}

TEST_F(WordDataFolder, AMoveKeepsTheTargetsSettingsAndCarriesBackupsAndFormattedFiles) {
    const fs::path old_folder = default_data_dir();
    write_file(old_folder / SETTINGS_FILE_NAME, "{\"mine\": 1}");
    write_file(old_folder / "Backups" / "k1" / "a.txt", "backup");
    write_file(old_folder / "Formatted Files" / "k1.quilmoformat", "format");
    const fs::path target = root() / "QuilmoData" / "Word";
    // Both folders now have a settings file with different contents, so the test can tell which
    // one survived the move.
    write_file(target / SETTINGS_FILE_NAME, "{\"theirs\": 2}");

    // The quotes around the path are part of the argument, as in a path pasted with them, and must
    // be taken off before the base location rule is applied.
    ASSERT_TRUE(change_data_location("\"" + root().string() + "\""));
    EXPECT_EQ(data_dir(), target);
    EXPECT_EQ(settings_file(), target / SETTINGS_FILE_NAME);
    EXPECT_EQ(backup_dir(), target / "Backups");
    EXPECT_EQ(read_all(target / SETTINGS_FILE_NAME), "{\"theirs\": 2}");
    EXPECT_EQ(read_all(target / "Backups" / "k1" / "a.txt"), "backup");
    EXPECT_EQ(read_all(target / "Formatted Files" / "k1.quilmoformat"), "format");
    // The new folder was also written to the pointer file, from which the next start finds it.
    EXPECT_EQ(load_data_location_setting(), target);
    // Already there: nothing to do.
    EXPECT_FALSE(change_data_location(target.string()));
    // The inner catch checks the message and throws again, because EXPECT_THROW has to see the
    // exception itself; without the second throw it would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                change_data_location("  ");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Data location is empty.");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(WordDataFolder, AMoveToAnEmptyFolderTakesTheSettingsAlong) {
    write_file(default_data_dir() / SETTINGS_FILE_NAME, "{\"mine\": 1}");
    // The chosen folder is QuilmoData itself, so only Word is added. With no settings file at the
    // target, the old one is carried over.
    ASSERT_TRUE(change_data_location((root() / "QuilmoData").string()));
    EXPECT_EQ(read_all(root() / "QuilmoData" / "Word" / SETTINGS_FILE_NAME), "{\"mine\": 1}");
    // The test made no backups, so the folder is there because the move creates it.
    EXPECT_TRUE(fs::is_directory(root() / "QuilmoData" / "Word" / "Backups"));
}

TEST_F(WordDataFolder, RestoringTheDefaultKeepsItsSettingsInBackupsFirst) {
    write_file(default_data_dir() / SETTINGS_FILE_NAME, "{\"old default\": true}");
    const fs::path custom = root() / "QuilmoData" / "Word";
    write_file(custom / SETTINGS_FILE_NAME, "{\"custom\": true}");
    write_file(custom / "Formatted Files" / "k2.quilmoformat", "f2");
    // The target has its own settings, so the default folder's file is not carried over and the
    // two differ when the default is restored.
    ASSERT_TRUE(change_data_location(custom.string()));
    ASSERT_TRUE(fs::exists(data_location_settings_file()));

    ASSERT_TRUE(restore_default_data_location());
    EXPECT_EQ(data_dir(), default_data_dir());
    EXPECT_FALSE(fs::exists(data_location_settings_file()));
    EXPECT_EQ(read_all(default_data_dir() / SETTINGS_FILE_NAME), "{\"custom\": true}");
    EXPECT_EQ(read_all(default_data_dir() / "Formatted Files" / "k2.quilmoformat"), "f2");
    // Collects the settings backups to show there is exactly one, and that it holds the default's
    // earlier settings, which the custom ones have just replaced.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(default_data_dir() / "Backups" / "settings"))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].filename().string().starts_with("quilmo_word_settings.backup-"));
    EXPECT_EQ(kept[0].extension(), ".json");
    EXPECT_EQ(read_all(kept[0]), "{\"old default\": true}");
    // At the default already: the pointer goes, nothing else happens.
    EXPECT_FALSE(restore_default_data_location());
}

TEST_F(WordDataFolder, ThePointerIsCleanedAsTypedText) {
    ::setenv("WORD_TEST_FOLDER", root().c_str(), 1);
    // After the C++ and JSON escapes are undone, the value is a quoted path that starts with a
    // variable. The loader has to drop the quotes and expand the variable to give root()/x.
    write_file(data_location_settings_file(), "{\"data_dir\": \"\\\"$WORD_TEST_FOLDER/x\\\"\"}");
    EXPECT_EQ(load_data_location_setting(), root() / "x");
    EXPECT_EQ(initialise_data_location(), root() / "x");
    // Valid JSON of the wrong kind: the loader answers with no folder instead of throwing.
    write_file(data_location_settings_file(), "[\"not a map\"]");
    EXPECT_EQ(load_data_location_setting(), std::nullopt);
    // The environment's folder wins and the pointer is not read.
    write_file(data_location_settings_file(), "{\"data_dir\": \"/elsewhere\"}");
    ::setenv(DATA_DIR_ENV, (root() / "env").c_str(), 1);
    EXPECT_EQ(initialise_data_location(), root() / "env");
    ::unsetenv(DATA_DIR_ENV);
}

TEST_F(WordDataFolder, LoadJsonGivesTheDefaultForTheWrongKindAndSetsTheFileAside) {
    const fs::path file = default_data_dir() / "settings_test.json";
    // A file that does not exist gives the default back.
    EXPECT_EQ(load_json(file, Json::object()), Json::object());
    write_file(file, "[1, 2]");
    shell::DataFileRead read;
    // The default's kind says what is expected: an array where an object is wanted is refused, and
    // the file is renamed, so its bytes can still be recovered through kept_as.
    EXPECT_EQ(load_json(file, Json::object(), &read), Json::object());
    EXPECT_TRUE(read.set_aside());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_all(read.kept_as), "[1, 2]");
    // The refused load moved the file away, so it is written again. The same bytes are now
    // accepted, because the default is an array.
    write_file(file, "[1, 2]");
    EXPECT_EQ(load_json(file, Json::array()), Json::parse("[1, 2]"));
    write_file(file, "\"text\"");
    EXPECT_EQ(load_json(file, Json("default")), Json("text"));
    write_file(file, "{\"a\": [1]}");
    EXPECT_EQ(load_json(file, Json::object())["a"][0], 1);
}

TEST_F(WordDataFolder, SaveJsonWritesPythonsIndentedFormWithCrLf) {
    // Picks the values on which two JSON writers tend to differ: letters outside ASCII, empty
    // containers, a fraction, null and escaped characters.
    const Json data = Json::parse(R"({"recent_files": ["/tmp/naïve €.txt", "/a"],
        "bookmarks": {"k": [{"name": "x", "position": 12}]}, "empty": {}, "list": [],
        "size": 12.5, "flag": true, "none": null, "quote": "a\"b\\c\td"})");
    const fs::path file = data_dir() / "sub" / "saved.json";
    ASSERT_TRUE(save_json(file, data).ok());
    // Python writes the same data, and the two results are compared byte for byte, so indentation,
    // escapes and line ends all count.
    const auto golden =
        word::testing::python_reference(Json::array({{{"op", "settings_json"}, {"arg", data}}}));
    EXPECT_EQ(read_all(file), golden[0].get<std::string>());
    EXPECT_EQ(read_all(file).find("\r\n") != std::string::npos, true);
    // A folder in the file's place: the save says why and changes nothing.
    fs::create_directories(data_dir() / "blocked.json");
    // A folder bears the file's name, so the file cannot be put there. The failure has to come
    // back as a result with a reason, not as an exception.
    const shell::SaveResult failed = save_json(data_dir() / "blocked.json", data);
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.reason().empty());
}

TEST_F(WordDataFolder, SaveFormatsNormaliseAndIndex) {
    // The order matters: an index into this list is also the index of the save dialog's filter, so
    // html is 2. An unknown format falls back to txt at 0, while an unknown suffix gives an empty
    // string, which lets a caller tell it from .txt.
    EXPECT_EQ(save_format_keys(), (std::vector<std::string>{"txt", "md", "html", "docx"}));
    EXPECT_EQ(normalize_save_format("  DOCX "), "docx");
    EXPECT_EQ(normalize_save_format("rtf"), "txt");
    EXPECT_EQ(save_format_for_suffix(".MD"), "md");
    EXPECT_EQ(save_format_for_suffix(".rtf"), "");
    EXPECT_EQ(save_format_index("html"), 2);
    EXPECT_EQ(save_format_index("odt"), 0);
    EXPECT_EQ(save_format_labels()[3], "Word document");
    EXPECT_EQ(save_format_wildcard(),
              "Text document (*.txt)|*.txt|Markdown (*.md)|*.md|HTML (*.html)|*.html|"
              "Word document (*.docx)|*.docx|All files (*.*)|*.*");
}

}  // namespace
