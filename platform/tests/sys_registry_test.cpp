/*
 * Exercises the registry functions against a backend that keeps its keys in JSON files, and
 * against a fake that can refuse chosen keys. The free functions work on whichever backend
 * set_registry_for_testing installed last, so the tests swap backends to force a reread from disk,
 * to withhold or grant writing to the machine root, or to provoke refusals. A test that installs a
 * backend passes nullptr as its last step, so that the next test does not inherit it. Key paths
 * and value names match without regard to case.
 */
#include <quilmo/platform/paths.h>
#include <quilmo/platform/registry.h>
#include <quilmo/platform/testing.h>

#include <fstream>

#include "platform/fake/fake_registry.h"
#include "sys_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::platform;

namespace {

constexpr auto HKCU = RegistryRoot::CurrentUser;

class RegistryTest : public testing_support::TempHomeTest {
  protected:
    // Where the default backend keeps the current user's root inside the temporary home. Its
    // parent folder is also handed to backends built by hand, so that they share the same store.
    fs::path store_file() { return home / ".config" / "quilmo" / "registry" / "HKCU.json"; }
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheFileWithCaseInsensitiveNames) {
    // The key is created here as .MP3 and addressed as .mp3 from then on, which must reach the
    // same key.
    registry_set_string(HKCU, R"(Software\Classes\.MP3\OpenWithProgids)", "QuilmoMediaCentre.Audio",
                        "x");
    // The same value in another spelling: its type and data are replaced, while the name stays as
    // first written.
    registry_set_value(HKCU, R"(Software\Classes\.mp3\OpenWithProgids)", "quilmomediacentre.audio",
                       RegistryValue{RegistryType::None, "", 0});
    // An empty value name addresses the key's default value.
    registry_set_string(HKCU, R"(Software\Classes\.mp3)", "", "QuilmoMediaCentre.Audio");
    registry_set_value(HKCU, R"(Software\Quilmo)", "Count",
                       RegistryValue{RegistryType::DWord, "", 7});
    ASSERT_TRUE(fs::exists(store_file()));

    // A fresh backend reads the file, not memory.
    set_registry_for_testing(make_file_registry_backend());
    EXPECT_EQ(
        registry_value_names(HKCU, R"(software\classes\.mp3\openwithprogids)"),
        std::vector<std::string>{"QuilmoMediaCentre.Audio"});  // first spelling kept, one value
    EXPECT_EQ(registry_get_value(HKCU, R"(SOFTWARE\CLASSES\.Mp3\OpenWithProgids)",
                                 "QUILMOMEDIACENTRE.AUDIO"),
              (RegistryValue{RegistryType::None, "", 0}));
    // Leading, doubled and trailing backslashes are ignored, so this path comes down to
    // Software\Classes\.mp3.
    EXPECT_EQ(registry_query_string(HKCU, R"(\Software\\Classes\.mp3\)", ""),
              "QuilmoMediaCentre.Audio");
    EXPECT_EQ(registry_query_string(HKCU, R"(Software\Quilmo)", "Count"), "");  // not a string
    EXPECT_EQ(registry_get_value(HKCU, R"(Software\Quilmo)", "count")->dword, 7u);
    EXPECT_EQ(registry_query_string(HKCU, R"(Software\Missing)", "x"), "");
    // One subkey, although it was written as .MP3 and as .mp3; the listing shows the first
    // spelling.
    EXPECT_EQ(registry_subkey_names(HKCU, R"(Software\Classes)"), std::vector<std::string>{".MP3"});
    set_registry_for_testing(nullptr);
}

TEST_F(RegistryTest, DeletionsCountMissingAsGoneAndKeepSubkeysUnlessATree) {
    registry_set_string(HKCU,
                        R"(Software\Classes\Applications\QuilmoMediaCentre.exe\shell\open\command)",
                        "", "run");
    EXPECT_TRUE(registry_delete_value(HKCU, R"(Software\Nothing)", "x"));
    EXPECT_TRUE(registry_delete_key(HKCU, R"(Software\Nothing)"));
    EXPECT_TRUE(registry_delete_tree(HKCU, R"(Software\Nothing)"));

    // Refused because the shell subkey still sits below this key; only the tree variant removes a
    // key together with its children.
    EXPECT_FALSE(
        registry_delete_key(HKCU, R"(Software\Classes\Applications\QuilmoMediaCentre.exe)"));
    EXPECT_TRUE(
        registry_key_exists(HKCU, R"(software\classes\applications\quilmomediacentre.exe\shell)"));
    // Takes away the default value alone. The emptied command key and its parents remain for the
    // tree deletion that follows.
    EXPECT_TRUE(registry_delete_value(
        HKCU, R"(Software\Classes\Applications\QuilmoMediaCentre.exe\shell\open\command)", ""));
    EXPECT_TRUE(
        registry_delete_tree(HKCU, R"(SOFTWARE\classes\APPLICATIONS\quilmomediacentre.EXE)"));
    EXPECT_FALSE(
        registry_key_exists(HKCU, R"(Software\Classes\Applications\QuilmoMediaCentre.exe)"));
    EXPECT_TRUE(registry_key_exists(HKCU, R"(Software\Classes\Applications)"));
    EXPECT_FALSE(registry_delete_tree(HKCU, ""));  // never the root
}

TEST_F(RegistryTest, MachineRootIsReadOnlyAndADamagedStoreIsSetAside) {
    // The store as a user without administrator rights sees it (the tests may run as root).
    set_registry_for_testing(make_file_registry_backend(store_file().parent_path()));
    // The error for a refused write is a std::system_error, which derives from std::runtime_error,
    // so this check accepts it.
    EXPECT_THROW(registry_set_string(RegistryRoot::LocalMachine, "Software\\X", "", "y"),
                 std::runtime_error);
    // Under the user's root a missing tree counts as deleted, but here the answer is false because
    // this root cannot be written.
    EXPECT_FALSE(registry_delete_tree(RegistryRoot::LocalMachine, "Software\\X"));

    fs::create_directories(store_file().parent_path());
    // The temporary stream closes at the end of the statement, so the broken text is on disk
    // before the next read.
    std::ofstream(store_file()) << "{ broken";
    // A store that cannot be parsed reads as empty instead of throwing, and the write after it
    // starts a new one.
    EXPECT_EQ(registry_query_string(HKCU, "Software\\X", ""), "");
    registry_set_string(HKCU, "Software\\X", "", "fresh");
    EXPECT_EQ(registry_query_string(HKCU, "Software\\X", ""), "fresh");
    // The read and the write both met the damaged store, yet it must have been renamed exactly
    // once. The rfind call with position 0 tests for a prefix, because the rest of the name
    // varies.
    int set_aside = 0;
    for (const auto& entry : fs::directory_iterator(store_file().parent_path()))
        if (entry.path().filename().string().rfind("HKCU.json.damaged-", 0) == 0) ++set_aside;
    EXPECT_EQ(set_aside, 1);
    set_registry_for_testing(nullptr);
}

TEST_F(RegistryTest, TheMachineRootHasA32BitViewOfItsOwnAndTakesWritesFromAnAdministrator) {
    constexpr auto HKLM = RegistryRoot::LocalMachine;
    constexpr auto BITS32 = RegistryView::Bits32;
    constexpr auto DEFAULT = RegistryView::Default;
    const char* run = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
    const fs::path folder = store_file().parent_path();

    set_registry_for_testing(make_file_registry_backend(folder));
    try {
        registry_set_value(HKLM, DEFAULT, run, "Tool", {RegistryType::String, "tool", 0});
        ADD_FAILURE() << "a user wrote to the machine root";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::permission_denied);
        EXPECT_STREQ(e.what(), "Access is denied.");
    }

    set_registry_for_testing(make_file_registry_backend(folder, /*machine_writable=*/true));
    registry_set_value(HKLM, DEFAULT, run, "Tool", {RegistryType::String, "tool64", 0});
    // The same key and name as the line before, but in the 32-bit view: had the views shared a
    // store, this would have replaced tool64.
    registry_set_value(HKLM, BITS32, run, "Tool", {RegistryType::ExpandString, "%X%\\t", 0});
    EXPECT_EQ(registry_get_value(HKLM, DEFAULT, run, "tool")->data, "tool64");
    EXPECT_EQ(registry_get_value(HKLM, BITS32, run, "tool")->type, RegistryType::ExpandString);
    EXPECT_TRUE(fs::exists(folder / "HKLM32.json"));

    // The user's root is one store in both views.
    registry_set_value(HKCU, BITS32, run, "Mine", {RegistryType::String, "mine", 0});
    EXPECT_EQ(registry_value_names(HKCU, DEFAULT, run), std::vector<std::string>{"Mine"});

    // Removing throws when the value is missing, whereas registry_delete_value reports a missing
    // value as success. The second removal below relies on that difference.
    registry_remove_value(HKLM, BITS32, run, "TOOL");
    EXPECT_FALSE(registry_get_value(HKLM, BITS32, run, "Tool"));
    EXPECT_TRUE(registry_get_value(HKLM, DEFAULT, run, "Tool"));
    try {
        registry_remove_value(HKLM, BITS32, run, "Tool");
        ADD_FAILURE() << "a missing value was removed";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    set_registry_for_testing(nullptr);
}

TEST_F(RegistryTest, FakeRefusesChosenKeys) {
    // The test keeps its own typed pointer, since refuse belongs to the fake and not to the
    // registry functions.
    auto fake = std::make_shared<FakeRegistry>(root / "fake-registry");
    set_registry_for_testing(fake);
    const char* choice =
        R"(Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.mp3\UserChoice)";
    // Written before the refusal is set, so there is a value that must survive the failed
    // attempts.
    registry_set_string(HKCU, choice, "ProgId", "QuilmoMediaCentre.Audio");
    fake->refuse(choice);
    EXPECT_FALSE(registry_delete_key(HKCU, choice));
    // The refused key lies inside this tree, so deleting from its parent must fail as well.
    EXPECT_FALSE(registry_delete_tree(
        HKCU, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.mp3)"));
    EXPECT_THROW(registry_set_string(HKCU, choice, "ProgId", "x"), std::runtime_error);
    EXPECT_EQ(registry_query_string(HKCU, choice, "progid"), "QuilmoMediaCentre.Audio");
    EXPECT_FALSE(fs::exists(store_file()));  // the fake's own folder was used
    set_registry_for_testing(nullptr);
}

}  // namespace
