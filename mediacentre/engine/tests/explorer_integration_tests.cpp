// Desktop integration against a private registry store, applications folder,
// mimeapps.list and autostart folder: registration checked by the desktop's own
// tools, removal, launchers from outside station data, and the Transcribe hand-off.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/registry.h>
#include <quilmo/platform/shell_links.h>
#include <quilmo/platform/testing.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/explorer_integration.h"
#include "mediacentre/engine/tests/engine_test_support.h"
#include "platform/fake/fake_registry.h"

namespace quilmo::media {
namespace {
namespace fs = std::filesystem;

/// Exit code and stdout of a command run by argv.
std::pair<int, std::string> run(const std::vector<std::string>& argv) {
    const auto result = platform::run_and_capture(argv, std::chrono::seconds(20));
    // stderr is appended to the text, so a tool's complaints are seen whichever stream it uses. A
    // query compared exactly, such as the xdg-mime ones, therefore also fails when the tool prints
    // a warning.
    return {result.exit_code, result.stdout_text + result.stderr_text};
}

// Gives each test its own folder tree and points the environment, the registry and the engine's
// data folder into it. Environment variables and the registry override belong to the whole
// process, so TearDown has to undo them or later tests would work in this test's folders.
class Integration : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testing::fresh_folder("integration");
        for (const char* sub : {"home", "config", "share", "registry", "data", "apps"})
            fs::create_directories(folder / sub);
        ::setenv("HOME", (folder / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (folder / "share").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (folder / "config").c_str(), 1);
        ::setenv("QUILMO_DATA_ROOT", (folder / "data").c_str(), 1);
        ::setenv("QUILMO_APPS_DIR", (folder / "apps").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
        // The fixture keeps a pointer to the fake itself, because a test needs calls such as
        // refuse that the platform functions do not offer.
        registry = std::make_shared<platform::FakeRegistry>(folder / "registry");
        platform::set_registry_for_testing(registry);
        // Resets the data folder for each test, since one of the tests moves it elsewhere with
        // this same call. It comes after the setenv calls so that the default is worked out under
        // this test's variables.
        update_data_paths(default_user_data_dir());
    }
    void TearDown() override {
        platform::set_registry_for_testing(nullptr);
        // These three variables go back to the subfolders that the run's global environment
        // created.
        const fs::path root = testing::test_root();
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("QUILMO_DATA_ROOT", (root / "data").c_str(), 1);
        // The global environment gives these four no value, so they are removed and not restored.
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "QUILMO_APPS_DIR"})
            ::unsetenv(name);
    }
    fs::path desktop_file() const {
        return folder / "share" / "applications" / "quilmo-media-centre.desktop";
    }
    // The fake's whole store as raw JSON, which lets a test compare or search the entire registry
    // state without listing keys.
    std::string registry_text() const {
        return testing::read_bytes(folder / "registry" / "HKCU.json");
    }
    // Called without a name, it reads the key's default value, which is where Windows keeps the
    // ProgID of an extension and the display name of a ProgID.
    std::string reg(const std::string& key, const std::string& name = "") const {
        return platform::registry_query_string(platform::RegistryRoot::CurrentUser, key, name);
    }
    fs::path folder;
    std::shared_ptr<platform::FakeRegistry> registry;
};

TEST_F(Integration, RegisteringIsValidForTheDesktopAndRemovalLeavesNothing) {
    // Another program's choice for a type of ours must survive both steps.
    testing::write_bytes(folder / "config" / "mimeapps.list",
                         "[Default Applications]\naudio/flac=other-player.desktop;\n");
    // The competing default needs a desktop entry behind it, because a lookup may pass over a
    // default that names a program that is not installed.
    fs::create_directories(folder / "share" / "applications");
    testing::write_bytes(
        folder / "share" / "applications" / "other-player.desktop",
        "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=audio/flac;\n");
    const RegistrationResult first = register_file_explorer_entries();
    EXPECT_TRUE(first.updated_legacy.empty());
    // Registering again must change nothing. Comparing the complete store catches duplicates and
    // stray values that checks on single keys would miss.
    const std::string once = registry_text();
    register_file_explorer_entries();
    EXPECT_EQ(registry_text(), once);

    ASSERT_TRUE(fs::exists(desktop_file()));
    auto [valid, messages] = run({"desktop-file-validate", desktop_file().string()});
    EXPECT_EQ(valid, 0) << messages;
    // The exit code alone is not relied on; the validator's text must be free of the word too.
    EXPECT_EQ(messages.find("error"), std::string::npos) << messages;
    // No one had claimed audio/mpeg, so registration makes this program its default, while
    // audio/flac keeps the choice written above. The trim drops the line end that xdg-mime prints.
    EXPECT_EQ(base::trim(run({"xdg-mime", "query", "default", "audio/mpeg"}).second),
              "quilmo-media-centre.desktop");
    EXPECT_EQ(base::trim(run({"xdg-mime", "query", "default", "audio/flac"}).second),
              "other-player.desktop");

    EXPECT_EQ(reg("Software\\Classes\\.m3u8"), "QuilmoMediaCentre.m3u8");
    EXPECT_EQ(reg("Software\\Classes\\QuilmoMediaCentre.3gp"), "3GP video file");
    EXPECT_EQ(reg("Software\\Classes\\Applications\\QuilmoMediaCentre."
                  "exe\\Capabilities\\FileAssociations",
                  ".mp3"),
              "QuilmoMediaCentre.mp3");
    // Player is the selection model for verbs that take any number of selected files, which suits
    // a verb that plays the whole selection.
    EXPECT_EQ(
        reg("Software\\Classes\\SystemFileAssociations\\.mp3\\shell\\QuilmoMediaCentrePlayAll",
            "MultiSelectModel"),
        "Player");
    EXPECT_EQ(reg("Software\\Classes\\SystemFileAssociations\\."
                  "wav\\shell\\QuilmoMediaCentreConvert\\command"),
              get_convert_file_command());
    // The Convert verb exists for .wav but must not appear on .mkv.
    EXPECT_FALSE(platform::registry_key_exists(
        platform::RegistryRoot::CurrentUser,
        "Software\\Classes\\SystemFileAssociations\\.mkv\\shell\\QuilmoMediaCentreConvert"));

    EXPECT_TRUE(unregister_file_explorer_entries().blocked_defaults.empty());
    EXPECT_FALSE(fs::exists(desktop_file()));
    const std::string mimeapps = testing::read_bytes(folder / "config" / "mimeapps.list");
    // The search is case-sensitive: mimeapps.list would hold the lower-case desktop file name,
    // whereas the registry entries searched below are spelled with a capital Q.
    EXPECT_EQ(mimeapps.find("quilmo"), std::string::npos) << mimeapps;
    EXPECT_NE(mimeapps.find("audio/flac=other-player.desktop;"), std::string::npos) << mimeapps;
    const std::string left = registry_text();
    EXPECT_EQ(left.find("Quilmo"), std::string::npos) << left;
    // A second removal finds nothing to do.
    EXPECT_TRUE(unregister_file_explorer_entries().blocked_defaults.empty());
}

TEST_F(Integration, LegacyUserChoicesAreReplacedOrReportedBlocked) {
    using platform::RegistryRoot;
    const std::string choices =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
    // Written in lower case on purpose, unlike the .wav value: the old ProgID has to be recognised
    // whatever its case.
    platform::registry_set_string(RegistryRoot::CurrentUser, choices + ".mp3\\UserChoice", "ProgId",
                                  "quilmomediacentre.audio");
    platform::registry_set_string(RegistryRoot::CurrentUser, choices + ".wav\\UserChoice", "ProgId",
                                  "QuilmoMediaCentre.Audio");
    platform::registry_set_string(RegistryRoot::CurrentUser, choices + ".ogg\\UserChoice", "ProgId",
                                  "Other.Ogg");
    // Makes the fake reject changes to this key, so .wav must come back as blocked and not as
    // updated.
    registry->refuse(choices + ".wav\\UserChoice");
    const RegistrationResult result = register_file_explorer_entries();
    EXPECT_EQ(result.updated_legacy, std::vector<std::string>{".mp3"});
    EXPECT_EQ(result.blocked_legacy, std::vector<std::string>{".wav"});
    // Replacing an old choice means deleting its UserChoice key, not writing a new ProgId into it.
    EXPECT_FALSE(
        platform::registry_key_exists(RegistryRoot::CurrentUser, choices + ".mp3\\UserChoice"));

    const UnregistrationResult removed = unregister_file_explorer_entries();
    // Removal meets the same locked key and reports it again; .mp3 is absent because its choice
    // went during registration.
    EXPECT_EQ(removed.blocked_defaults, std::vector<std::string>{".wav"});
    EXPECT_EQ(reg(choices + ".ogg\\UserChoice", "ProgId"), "Other.Ogg");
}

TEST(CommandLines, QuotingFollowsTheRunTimeRules) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"C:\\Program Files\\Q\\Q.exe", "--open-file"},
         "\"C:\\Program Files\\Q\\Q.exe\" --open-file"},
        {{"a", ""}, "a \"\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"C:\\dir\\", "x y\\"}, "C:\\dir\\ \"x y\\\\\""},
        {{"a\\\\\"b"}, "a\\\\\\\\\\\"b"},
    };
    for (const auto& [argv, text] : cases) EXPECT_EQ(join_command_line(argv), text);
    // Only the ends are compared, since the program path in front depends on where the tests run.
    // The quotes around %1 keep a path with spaces in one argument.
    EXPECT_TRUE(get_open_file_command().ends_with(" --open-file \"%1\""));
    EXPECT_TRUE(get_play_folder_command().ends_with(" --play-folder \"%1\""));
    EXPECT_TRUE(get_play_files_command().ends_with(" --play-files"));
    // Leading dots are dropped and the rest is lowered, so "..M3U8" gives m3u8. When nothing
    // usable is left, as with ".-", the ProgID falls back to "media".
    EXPECT_EQ(media_extension_prog_id("..M3U8"), "QuilmoMediaCentre.m3u8");
    EXPECT_EQ(media_extension_prog_id(".-"), "QuilmoMediaCentre.media");
    EXPECT_EQ(media_extension_type_description(".M4B"), "M4B audiobook file");
}

// Station data comes from outside, so the launchers must carry each field as exactly one argument
// and refuse any address that is not a plain web address.
TEST_F(Integration, PresetLaunchersKeepOutsideTextAsSingleArguments) {
    const fs::path presets = folder / "presets";
    // The fields hold characters that mean something to a shell or in a desktop entry: quotes,
    // command substitution, a semicolon, and a percent sign, which begins a field code in an Exec
    // line.
    const Station station{"Jazz \"FM\" $(rm -rf ~) `id`", "Radio; x",
                          "http://radio.example/a b?x=$HOME%20", "Quilmo"};
    const fs::path own = create_preset_shortcut_in_dir(3, station, PLAYER_QUILMO, presets);
    // Reading the launcher back undoes its escaping, so equal arguments show that no field was
    // split, expanded or shortened.
    auto link = platform::read_shell_link(own);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->arguments,
              (std::vector<std::string>{"--player-only", "--play-url", station.stream_url,
                                        "--station-name", station.name, "--station-category",
                                        station.category}));
    EXPECT_EQ(link->description, "Quilmo Media Centre preset 3: " + station.name);
    auto [valid, messages] = run({"desktop-file-validate", own.string()});
    EXPECT_EQ(valid, 0) << messages;

    const fs::path vlc = create_preset_shortcut_in_dir(4, station, "VLC", presets);
    link = platform::read_shell_link(vlc);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "vlc");
    EXPECT_EQ(link->arguments, (std::vector<std::string>{"--one-instance", "--no-playlist-enqueue",
                                                         station.stream_url}));
    // VBScript writes a quote inside a string as two. The address contains a space and so needs
    // quotes of its own; the three at its end are one escaped quote and the one that closes the
    // string.
    EXPECT_EQ(testing::read_bytes(presets / "Preset4.vbs"),
              "Set shell = CreateObject(\"WScript.Shell\")\r\n"
              "shell.Run \"vlc --one-instance --no-playlist-enqueue \"\"http://radio.example/a "
              "b?x=$HOME%20\"\"\", 0, "
              "False\r\n");
    // A player other than VLC gets the bare address with no extra options.
    EXPECT_EQ(external_player_args("Winamp", "http://x/"), std::vector<std::string>{"http://x/"});

    // The cases cover schemes other than http, a web address without a host, text that starts like
    // an option, and a line break that would add a second Exec line to the desktop file.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "http://",
                                "-e http://x/", "ftp://x/", "http://x/\nExec=evil"}) {
        Station bad = station;
        bad.stream_url = address;
        EXPECT_THROW(create_preset_shortcut_in_dir(5, bad, PLAYER_QUILMO, presets),
                     std::invalid_argument)
            << address;
        EXPECT_THROW(create_preset_shortcut_in_dir(5, bad, "VLC", presets), std::invalid_argument)
            << address;
    }
    // The address has to be checked before anything is written, so twelve refused calls leave no
    // script for preset 5.
    EXPECT_FALSE(fs::exists(presets / "Preset5.vbs"));
}

TEST_F(Integration, PresetsAlsoLandInTheDefaultFolderWhenTheDataFolderMoved) {
    const Station station{"Jazz", "Radio", "https://radio.example/jazz", "Quilmo"};
    // Once the data folder is moved, the active preset folder and the default one differ, and a
    // launcher has to be written to both.
    update_data_paths(folder / "moved");
    const fs::path first = create_preset_shortcut(1, station, "Foobar");
    // The path returned is the one in the active folder; the copy in the default folder is a side
    // effect.
    EXPECT_EQ(first.parent_path(), folder / "moved" / "Presets");
    create_most_recent_shortcut();
    const fs::path defaults = default_preset_dir();
    for (const char* name : {"Preset1.desktop", "Preset1.vbs", "MostRecent.desktop"})
        EXPECT_TRUE(fs::exists(defaults / name)) << name;
    auto recent = platform::read_shell_link(defaults / "MostRecent.desktop");
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->arguments, (std::vector<std::string>{"--player-only", "--play-most-recent"}));

    // With the copies deleted, mirroring has to rebuild them from the launchers still in the moved
    // folder.
    fs::remove_all(defaults);
    mirror_active_preset_shortcuts_to_default();
    for (const char* name : {"Preset1.desktop", "Preset1.vbs", "MostRecent.desktop"})
        EXPECT_TRUE(fs::exists(defaults / name)) << name;
}

TEST_F(Integration, StartupShortcutFollowsTheTrayOption) {
    const fs::path path = get_startup_shortcut_path();
    EXPECT_EQ(path, folder / "config" / "autostart" / "Quilmo Media Centre.desktop");
    set_startup_shortcut(true);
    auto link = platform::read_shell_link(path);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->arguments, std::vector<std::string>{"--start-minimized-to-tray"});
    EXPECT_EQ(link->description, "Quilmo Media Centre");
    set_startup_shortcut(false);
    EXPECT_FALSE(fs::exists(path));
    // Switching it off twice must be harmless: a missing launcher is the wanted state, not an
    // error.
    set_startup_shortcut(false);
}

// Walks through the hand-off in order: audio missing, program missing, settings unreadable, then
// two programs to choose between. Each step builds on the files left by the one before.
TEST_F(Integration, TranscribeHandOffMergesSettingsAndStartsTheProgram) {
    const fs::path audio = folder / "talk.mp3";
    // The file has not been written yet, so the call must fail before it looks for a program.
    EXPECT_THROW(launch_transcribe_app(audio), std::runtime_error);
    testing::write_bytes(audio, "x");
    const fs::path settings =
        folder / "data" / "QuilmoApps" / "Transcribe" / "transcribe_settings.json";
    fs::create_directories(settings.parent_path());
    testing::write_bytes(settings, "{\"theme\": \"dark\", \"last_file\": \"old\"}");
    try {
        launch_transcribe_app(audio);
        FAIL() << "no program installed";
    } catch (const std::runtime_error& error) {
        // The text is compared because a missing audio file throws the same type; only the message
        // shows that the audio was accepted and the program was not found.
        EXPECT_STREQ(error.what(), "Audio Transcription was not found.");
    }
    // The settings are merged even though the launch failed. "theme" survives and stays first, so
    // keys keep their order and are not sorted; last_file is replaced and last_directory is added
    // at the end.
    EXPECT_EQ(testing::read_bytes(settings), "{\n  \"theme\": \"dark\",\n  \"last_file\": \"" +
                                                 audio.string() + "\",\n  \"last_directory\": \"" +
                                                 folder.string() + "\"\n}");

    const fs::path program = folder / "apps" / "Transcribe" / "Transcribe.exe";
    fs::create_directories(program.parent_path());
    // A shell script plays the program. It writes its working folder, then its first argument, to
    // a file beside itself, which shows the test how it was started.
    testing::write_bytes(program,
                         "#!/bin/sh\npwd > \"$0.seen\"\nprintf '%s' \"$1\" >> \"$0.seen\"\n");
    fs::permissions(program, fs::perms::owner_all);
    // Settings that cannot be parsed must be left as they are and must not stop the launch.
    testing::write_bytes(settings, "{not json");
    EXPECT_EQ(launch_transcribe_app(audio), program);
    EXPECT_EQ(testing::read_bytes(settings), "{not json");
    const fs::path seen = program.string() + ".seen";
    // The launch does not wait for the program, so the test polls for up to 100 times 20 ms, about
    // two seconds. It looks for ".mp3" because the folder line is written first and a non-empty
    // file could still be half done.
    for (int i = 0; i < 100 && testing::read_bytes(seen).find(".mp3") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The first line shows that the program was started in its own folder.
    EXPECT_EQ(testing::read_bytes(seen), program.parent_path().string() + "\n" + audio.string());

    // The program as the build makes it, without the Windows extension, comes first.
    const fs::path built = program.parent_path() / "Transcribe";
    testing::write_bytes(built, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.seen\"\n");
    fs::permissions(built, fs::perms::owner_all);
    EXPECT_EQ(launch_transcribe_app(audio), built);
    for (int i = 0; i < 100 && testing::read_bytes(built.string() + ".seen").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(testing::read_bytes(built.string() + ".seen"), audio.string());
}

}  // namespace
}  // namespace quilmo::media
