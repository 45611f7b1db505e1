// File-type registration: the registry store's entries, the application file that
// desktop-file-validate accepts, QuilmoWord among the added associations, and the
// user's default programs left as they were, also when registering twice.
#include <filesystem>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/registry.h>

#include "base/tests/test_support.h"
#include "shell/desktop_associations.h"
#include "word/engine/file_registration.h"
#include "word/engine/tests/word_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using platform::RegistryRoot;
namespace fs = std::filesystem;

// Runs a tool to its end and returns its exit code with everything it printed. Stderr is merged
// into stdout, so complaints land in the same string that the checks below compare or print.
std::pair<int, std::string> run(const std::vector<std::string>& argv) {
    platform::SpawnOptions options;
    options.stdout_mode = platform::StdioMode::Pipe;
    options.stderr_to_stdout = true;
    platform::ChildProcess child(argv, options);
    // Drain the pipe before waiting: a child that fills it would block on its write and never
    // exit.
    std::string out = child.read_all_stdout();
    // -1 stands for a wait that yields no exit code, so it cannot pass for success.
    return {child.wait().value_or(-1), out};
}

// Reads one value of the current user's hive; an empty name means the key's unnamed default value.
std::string hkcu(const std::string& key, const std::string& name) {
    return platform::registry_query_string(RegistryRoot::CurrentUser, key, name);
}

TEST(WordFileRegistration, TheOpenCommandQuotesAPathWithBlanks) {
    EXPECT_EQ(get_open_file_command("/opt/Quilmo Apps/QuilmoWord"),
              "\"/opt/Quilmo Apps/QuilmoWord\" \"%1\"");
    // Without a blank the program path stays bare, yet %1 keeps its quotes because the document's
    // path may hold blanks too.
    EXPECT_EQ(get_open_file_command("/opt/quilmo/QuilmoWord"), "/opt/quilmo/QuilmoWord \"%1\"");
    const auto& extensions = openable_document_extensions();
    // Fatal on mismatch, since front() and back() below need a non-empty list.
    ASSERT_EQ(extensions.size(), 31u);
    EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
    EXPECT_EQ(extensions.front(), ".brf");
    EXPECT_EQ(extensions.back(), ".xml");
    // Each suffix offered must map to a MIME type; the suffix is printed when one does not.
    for (const auto& ext : extensions) EXPECT_NE(document_mime_type(ext), "") << ext;
}

TEST(WordFileRegistration, RegisteringTwiceOffersQuilmoWordAndChangesNoDefault) {
    // Both variables must be set beforehand, as a path cannot be built from a null pointer.
    const fs::path home = std::getenv("HOME");
    const fs::path config = std::getenv("XDG_CONFIG_HOME");
    ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
    fs::create_directories(config);
    // Three starting points: text/plain has a default, PDF already has another program's
    // association, and DOCX has no entry at all.
    base::testing::write_all(config / "mimeapps.list",
                             "[Default Applications]\ntext/plain=org.example.Editor.desktop\n\n"
                             "[Added Associations]\napplication/pdf=viewer.desktop;\n");
    // Taken after seeding and before registering, so the later comparison needs no fixed answer
    // from xdg-mime.
    const auto [status_before, default_before] =
        run({"xdg-mime", "query", "default", "text/plain"});
    const fs::path exe = "/opt/Quilmo Apps/QuilmoWord";
    register_file_explorer_entries(exe);
    // The second call must add nothing: a repeated id would break the exact list comparisons
    // below.
    register_file_explorer_entries(exe);

    const auto [valid, problems] = run({"desktop-file-validate", word_desktop_file().string()});
    EXPECT_EQ(valid, 0) << problems;
    // The validator can print warnings and still exit with 0, so silence is checked as well.
    EXPECT_EQ(problems, "");
    const auto [status_after, default_after] = run({"xdg-mime", "query", "default", "text/plain"});
    EXPECT_EQ(default_after, default_before);
    EXPECT_EQ(status_after, status_before);
    const std::string docx =
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    EXPECT_EQ(shell::added_mime_associations(docx), std::vector<std::string>{WORD_DESKTOP_ID});
    // The existing viewer keeps its first place and QuilmoWord follows it once.
    EXPECT_EQ(shell::added_mime_associations("application/pdf"),
              (std::vector<std::string>{"viewer.desktop", WORD_DESKTOP_ID}));
    const std::string list = base::testing::read_all(config / "mimeapps.list");
    EXPECT_NE(list.find("text/plain=org.example.Editor.desktop\n"), std::string::npos) << list;
    // Offered, never made the default of any type.
    const size_t defaults = list.find("[Default Applications]");
    // Cuts from one section header up to the next, so a line added anywhere among the defaults
    // would show. This relies on the defaults section still coming first.
    EXPECT_EQ(list.substr(defaults, list.find("[Added Associations]") - defaults),
              "[Default Applications]\ntext/plain=org.example.Editor.desktop\n\n");

    // One command is expected in two places: the application's own open verb and the .md context
    // menu entry.
    const std::string open = "\"/opt/Quilmo Apps/QuilmoWord\" \"%1\"";
    EXPECT_EQ(hkcu(APPLICATION_KEY, "FriendlyAppName"), "Quilmo Word");
    EXPECT_EQ(hkcu(std::string(APPLICATION_KEY) + "\\Capabilities", "ApplicationDescription"),
              APPLICATION_DESCRIPTION);
    EXPECT_EQ(hkcu(std::string(APPLICATION_KEY) + "\\Capabilities\\FileAssociations", ".docx"),
              PROG_ID);
    // The value holds the path of the Capabilities key, relative to the hive, whose contents were
    // checked just above.
    EXPECT_EQ(hkcu("Software\\RegisteredApplications", "Quilmo Word"),
              std::string(APPLICATION_KEY) + "\\Capabilities");
    EXPECT_EQ(hkcu(std::string(APPLICATION_KEY) + "\\shell\\open\\command", ""), open);
    EXPECT_EQ(hkcu("Software\\Classes\\QuilmoWord.Document", ""), "QuilmoWord document");
    EXPECT_EQ(hkcu("Software\\Classes\\SystemFileAssociations\\.md\\shell\\QuilmoWord", ""),
              "Open with QuilmoWord");
    EXPECT_EQ(
        hkcu("Software\\Classes\\SystemFileAssociations\\.md\\shell\\QuilmoWord\\command", ""),
        open);
    // Here the value's name carries the ProgID, so the check looks at its presence and type
    // instead of a string.
    const auto progid = platform::registry_get_value(
        RegistryRoot::CurrentUser, "Software\\Classes\\.txt\\OpenWithProgids", PROG_ID);
    // Must hold before progid is dereferenced.
    ASSERT_TRUE(progid);
    EXPECT_EQ(progid->type, platform::RegistryType::None);
    // No default is written under the suffix itself.
    EXPECT_FALSE(
        platform::registry_get_value(RegistryRoot::CurrentUser, "Software\\Classes\\.txt", ""));
    // For this entry the key's existence alone is checked, not a value in it.
    EXPECT_TRUE(platform::registry_key_exists(
        RegistryRoot::CurrentUser, "Software\\Classes\\.txt\\OpenWithList\\QuilmoWord.exe"));
}

}  // namespace
