/*
 * Pins down how file manager settings are saved, read back and interpreted, plus several small
 * text and path parsers. Tests that touch the disk seed files in their own temporary directory
 * with write_bytes, call the function under test, then compare its result or the exact bytes left
 * behind. Python's json module serves as the reference for the saved format. The interpreting
 * functions take a settings object directly, so their tests pass small literals instead of files.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "filemanager/settings.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::filemanager;
namespace fs = std::filesystem;
using quilmo::shell::testing::read_bytes;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

// Returns only what the script prints. A failed start gives an empty string and the exit status is
// dropped, so a caller must check for emptiness. The directory lives until the function returns,
// so the script file exists while Python runs.
std::string python(const std::string& script) {
    TempDir dir;
    write_bytes(dir / "s.py", script);
    std::string out;
    if (FILE* p = ::popen(("/usr/bin/python3 " + (dir / "s.py").string()).c_str(), "r")) {
        char buf[4096];
        // Appending by count rather than as a C string keeps the output byte for byte, even with
        // zero bytes in it.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

TEST(Settings, SaveMergesKeepsUnknownKeysAndWritesPythonsBytes) {
    TempDir dir;
    const fs::path file = dir / "FileManager" / "settings.json";
    // Each key plays a part: start_folder must be replaced in its old position, while detail_mode
    // and window, which the save does not mention, must survive. The new key goes last.
    write_bytes(file, R"({"detail_mode": "name", "window": {"x": 1}, "start_folder": "/old"})");
    ASSERT_TRUE(save_settings(
                    {{"start_folder", "/tmp/caf\u00e9"}, {"skip_delete_confirmation", true}}, file)
                    .ok());
    const std::string expected = python(
        "import json,sys\n"
        "d={'detail_mode':'name','window':{'x':1},'start_folder':'/tmp/caf\\u00e9',"
        "'skip_delete_confirmation':True}\n"
        "sys.stdout.write(json.dumps(d, indent=2))\n");
    // Stops here when Python produced nothing, so that is not mistaken for a wrongly saved file.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(read_bytes(file), expected);
}

TEST(Settings, AFileOfTheWrongShapeIsSetAsideAndReadsAsDefaults) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    // Valid JSON, but an array where an object of settings is needed, so parsing alone does not
    // catch it.
    write_bytes(file, "[1, 2]");
    const SettingsRead read = read_settings(file);
    EXPECT_TRUE(read.settings.empty());
    EXPECT_NE(read.notice.find(
                  "settings.json could not be read. It was kept as settings.json.unreadable-"),
              std::string::npos);
    EXPECT_TRUE(setting_truth(read.settings, "show_full_path_title", true));
    ASSERT_TRUE(save_settings({{"detail_mode", "name"}}, file).ok());
    // Nothing from the rejected array is merged in: the save starts from an empty object.
    EXPECT_EQ(read_bytes(file), "{\n  \"detail_mode\": \"name\"\n}");
    int kept = 0;
    // The suffix varies, so copies are counted by prefix. Exactly one shows that the save after
    // the read did not set a second file aside.
    for (const auto& e : fs::directory_iterator(dir.path()))
        kept += e.path().filename().string().rfind("settings.json.unreadable-", 0) == 0;
    EXPECT_EQ(kept, 1);

    EXPECT_EQ(detail_mode({{"detail_mode", "grid"}}), "details");
    EXPECT_EQ(detail_mode({{"detail_mode", "name"}}), "name");
    // Truth follows Python's rules: empty or zero values are false and a non-empty string such as
    // "no" is true. The default passed is always the opposite of the expected answer, so falling
    // back to it would fail.
    for (const Json& falsy :
         {Json(false), Json(0), Json(""), Json(nullptr), Json::array(), Json::object()})
        EXPECT_FALSE(setting_truth({{"k", falsy}}, "k", true)) << falsy.dump();
    EXPECT_TRUE(setting_truth({{"k", "no"}}, "k", false));
}

TEST(Settings, StartFolders) {
    TempDir dir;
    fs::create_directories(dir / "Music");
    ::setenv("QUILMO_TEST_MUSIC", (dir / "Music").c_str(), 1);
    // Outer spaces and quotes are stripped and %NAME% is expanded from the environment before the
    // folder is looked up.
    EXPECT_EQ(configured_start_folder({{"start_folder", " \"%QUILMO_TEST_MUSIC%\" "}}),
              dir / "Music");
    // A missing folder, a bare drive letter, a non-string value and an absent key all end at the
    // root.
    EXPECT_EQ(configured_start_folder({{"start_folder", (dir / "gone").string()}}), fs::path("/"));
    EXPECT_EQ(configured_start_folder({{"start_folder", "C:"}}), fs::path("/"));
    EXPECT_EQ(configured_start_folder({{"start_folder", 5}}), fs::path("/"));
    EXPECT_EQ(configured_start_folder(Json::object()), fs::path("/"));
}

TEST(Settings, ShortcutTexts) {
    // Case does not matter and a hyphen separates as a plus does.
    const auto p = parse_shortcut_text("ctrl-shift-f13");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->ctrl && p->shift && !p->alt);
    EXPECT_EQ(p->key.kind, ShortcutKey::Kind::Function);
    EXPECT_EQ(p->key.function, 13);
    // Refused are a function key past the range, modifiers without a key, anything with the
    // Windows key, and empty text.
    for (const char* nothing : {"F25", "Ctrl+", "Alt+Windows+N", "win+a", "Ctrl+Shift", ""})
        EXPECT_FALSE(parse_shortcut_text(nothing)) << nothing;
    const auto space = parse_shortcut_text("Ctrl + Shift + Space");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->key.named, NamedKey::Space);
    const auto letter = parse_shortcut_text("alt+x+p");  // a later key replaces an earlier one
    ASSERT_TRUE(letter);
    EXPECT_EQ(letter->key.character, U'P');
    EXPECT_TRUE(letter->alt);
    // The inner space belongs to the key name here, unlike the spaces around plus signs above.
    EXPECT_EQ(parse_shortcut_text("Page Down")->key.named, NamedKey::PageDown);
    // The configured F2 is not accepted for this command, which gets Ctrl+Shift+Space instead.
    EXPECT_EQ(load_keyboard_shortcuts({{"tag_item", "F2"}}).at("tag_item"), "Ctrl+Shift+Space");
}

TEST(Settings, CaptionsLinksAndSendToNames) {
    EXPECT_EQ(sendto_display_name("/s/Mail Recipient.MAPIMail"), "Mail Recipient");
    EXPECT_EQ(sendto_display_name("/s/Notes.txt"), "Notes.txt");
    // The ampersand and dots go, the tab becomes a space, and the rest is trimmed and lowercased.
    EXPECT_EQ(shell_menu_text(" &Eject...\tNow "), "eject now");
    // Only an existing dl=0 parameter is changed. A link without one comes back as it was, with
    // nothing added, and other parameters stay.
    struct L {
        const char* link;
        const char* direct;
    } links[] = {
        {" https://x/s/a?dl=0 ", "https://x/s/a?dl=1"},
        {"https://x/s/a?dl=1", "https://x/s/a?dl=1"},
        {"https://x/s/report2020", "https://x/s/report2020"},
        {"https://x/s/a?dl=0&raw=x", "https://x/s/a?dl=1&raw=x"},
        {"https://x/s/a", "https://x/s/a"},
    };
    for (const auto& l : links) EXPECT_EQ(dropbox_download_link(l.link), l.direct) << l.link;
}

TEST(Settings, AttachmentPathsStayInsideTheAttachFolder) {
    TempDir dir;
    const fs::path attach = dir / "Attach";
    write_bytes(attach / "letter.pdf", "%PDF");
    const std::string file = (attach / "letter.pdf").string();
    EXPECT_EQ(quilmo_attachment_path_from_clipboard_text(file, attach), attach / "letter.pdf");
    EXPECT_EQ(quilmo_attachment_path_from_clipboard_text(" \"" + file + "\" ", attach),
              attach / "letter.pdf");
    // In turn: a path that climbs out, the folder itself, a relative name, two paths on separate
    // lines, and empty text.
    for (const std::string& no : {(attach / ".." / "x.pdf").string(), attach.string(),
                                  std::string("letter.pdf"), file + "\n" + file, std::string("")})
        EXPECT_FALSE(quilmo_attachment_path_from_clipboard_text(no, attach)) << no;
    // A link inside the folder that leads out of it does not count either.
    write_bytes(dir / "secret.txt", "s");
    // The target exists, so the refusal cannot come from a dangling link.
    fs::create_symlink(dir / "secret.txt", attach / "out.txt");
    EXPECT_FALSE(quilmo_attachment_path_from_clipboard_text((attach / "out.txt").string(), attach));
}

TEST(Settings, SoundPreferenceFromTheJawsFile) {
    TempDir dir;
    const fs::path ini = dir / "Quilmo.ini";
    EXPECT_EQ(quilmo_sound_preference(ini), 0);
    // The key matches in any case, a colon works like an equals sign, and the lone \xe9 byte,
    // which is not valid UTF-8, must not stop the reading.
    write_bytes(ini, "[Sound Preference Settings]\nsoundpreferencesettings : 2\nName=Caf\xe9\n");
    EXPECT_EQ(quilmo_sound_preference(ini), 2);
    write_bytes(ini, "[Sound Preference Settings]\nSoundPreferenceSettings=3\n");
    EXPECT_EQ(quilmo_sound_preference(ini), 3);
    // Unlike the key, the section name must match in case. This, a non-numeric value and a file
    // without sections all give 0, the same as a missing file.
    write_bytes(ini, "[sound preference settings]\nSoundPreferenceSettings=1\n");
    EXPECT_EQ(quilmo_sound_preference(ini), 0);
    write_bytes(ini, "[Sound Preference Settings]\nSoundPreferenceSettings=two\n");
    EXPECT_EQ(quilmo_sound_preference(ini), 0);
    write_bytes(ini, "no section\n");
    EXPECT_EQ(quilmo_sound_preference(ini), 0);
}

}  // namespace
