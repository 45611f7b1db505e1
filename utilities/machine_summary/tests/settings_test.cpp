// The report folder setting: its defaults, a damaged file set aside, and the
// file's form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "utilities/machine_summary/settings.h"

namespace {

using namespace quilmo::machine_summary;
namespace fs = std::filesystem;

// The folder is removed before each test as well as after it, and is not made until write() is
// called, so a test starts with no settings file and no folder.
class SettingsTest : public ::testing::Test {
  protected:
    fs::path folder =
        fs::temp_directory_path() / ("machine_summary_settings_" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(folder); }
    void TearDown() override { fs::remove_all(folder); }
    void write(const std::string& text) {
        fs::create_directories(folder);
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the next load. Each call replaces the text of the one before.
        std::ofstream(folder / "settings.json") << text;
    }
};

TEST_F(SettingsTest, MissingEmptyOrBrokenGivesTheDefaultFolder) {
    EXPECT_EQ(load_settings(folder).report_dir, default_report_dir().string());
    // All four are valid JSON: an empty value, a blank one, the key absent, and a number where a
    // text belongs.
    for (const char* text : {R"({"report_dir": ""})", R"({"report_dir": "  "})", R"({"other": 1})",
                             R"({"report_dir": 5})"}) {
        write(text);
        EXPECT_EQ(load_settings(folder).report_dir, default_report_dir().string()) << text;
    }
    write("{not json");
    auto broken = load_settings(folder);
    EXPECT_EQ(broken.report_dir, default_report_dir().string());
    EXPECT_FALSE(broken.notice.empty());
    EXPECT_FALSE(fs::exists(folder / "settings.json"));  // set aside before any save
}

TEST_F(SettingsTest, SavesTheOneKeyAndReadsItBack) {
    // The folder "new" does not exist, so saving has to create it. The second field, the notice,
    // is not written.
    ASSERT_TRUE(save_settings(folder / "new", {"/srv/r\xC3\xA9ports", ""}));
    std::ifstream in(folder / "new" / "settings.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "{\n  \"report_dir\": \"/srv/r\xC3\xA9ports\"\n}");
    EXPECT_EQ(load_settings(folder / "new").report_dir, "/srv/r\xC3\xA9ports");
}

}  // namespace
