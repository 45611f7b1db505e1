/*
 * Checks the list of installed applications, the start of an uninstaller, its log and the request
 * for an explanation, all without a window. Programs come from a registry store and packages from
 * a dpkg status file that the fixture places in a temporary folder; one test reads the machine's
 * own package database instead. The explanation goes to a local peer that records the request, so
 * the test can read back exactly what was sent. Items that are launched, logged or explained are
 * filled in by hand, so those tests don't depend on the listing.
 */
#include "utilities/quilmo_app_remover/installed_apps.h"

#include <quilmo/platform/processes.h>

#include <algorithm>
#include <set>
#include <thread>
#include "base/text.h"

#include <quilmo/platform/shell_links.h>
#include "tests/peers/openai/openai_peer.h"
#include "tests/peers/tls/peer_certificate.h"
#include "utilities/quilmo_app_remover/tests/app_remover_test_support.h"

namespace quilmo::app_remover {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;
using platform::RegistryView;
using testing::read_bytes;
using testing::write_bytes;
using Json = nlohmann::ordered_json;

class InstalledAppsTest : public testing::AppRemoverTest {
  protected:
    void app(RegistryRoot root, RegistryView view, const std::string& sub,
             const std::vector<std::pair<std::string, std::string>>& values) {
        uninstall_entry(root, view, sub, values);
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& a : enumerate_installed_apps()) out.push_back(a.list_label());
        return out;
    }
};

// Six programs are written and three remain. Patch is dropped for its ReleaseType, Hidden for
// SystemComponent and No way for having no uninstall command.
TEST_F(InstalledAppsTest, UninstallKeysGiveEachProgramOnceWithItsFields) {
    const auto HKLM = RegistryRoot::LocalMachine;
    // The same program in both registry views has to come out as one row.
    for (auto view : {RegistryView::Default, RegistryView::Bits32})
        app(HKLM, view, "Editor", {{"DisplayName", "Editor"}, {"UninstallString", "/opt/e/un"}});
    // Has only a quiet uninstall command, which is enough to be listed and removable. The spaces
    // around the name and publisher are there to be trimmed, and the eight-digit date to be turned
    // into day, month and year.
    app(HKLM, RegistryView::Bits32, "Quiet",
        {{"DisplayName", " Quiet Tool "},
         {"QuietUninstallString", "/opt/q/remove --silent"},
         {"InstallDate", "20240115"},
         {"EstimatedSize", "1536"},
         {"Publisher", " Quiet Ltd "}});
    app(RegistryRoot::CurrentUser, RegistryView::Default, "Patch",
        {{"DisplayName", "Patch"}, {"UninstallString", "x"}, {"ReleaseType", "Security Update"}});
    app(RegistryRoot::CurrentUser, RegistryView::Default, "Hidden",
        {{"DisplayName", "Hidden"}, {"UninstallString", "x"}, {"SystemComponent", "1"}});
    // This date is not eight plain digits, so it is expected back unchanged.
    app(RegistryRoot::CurrentUser, RegistryView::Default, "Dated",
        {{"DisplayName", "Dated"}, {"UninstallString", "x"}, {"InstallDate", "2024-01-15"}});
    app(RegistryRoot::CurrentUser, RegistryView::Default, "NoWay", {{"DisplayName", "No way"}});

    // The result is sorted by name, which the fixed indexes below rely on: Dated, Editor, Quiet
    // Tool.
    auto apps = enumerate_installed_apps();
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].list_label(), "Dated, Desktop app");
    EXPECT_EQ(apps[0].install_date, "2024-01-15");
    EXPECT_EQ(apps[1].list_label(), "Editor, Desktop app");
    const InstalledApp& quiet = apps[2];
    EXPECT_EQ(quiet.name, "Quiet Tool");
    EXPECT_EQ(quiet.install_date, "15/01/2024");
    EXPECT_EQ(quiet.size_kb, 1536);
    EXPECT_EQ(quiet.publisher, "Quiet Ltd");
    EXPECT_TRUE(quiet.can_uninstall());
    // Trailing letters make the whole number invalid and give 0, not 12, while spaces around it
    // are accepted.
    EXPECT_EQ(parse_int("12x"), 0);
    EXPECT_EQ(parse_int(" 42 "), 42);
}

// Uses a hand-written status file of three packages: one essential, one ordinary program and one
// library. None may be removable, whatever its priority.
TEST_F(InstalledAppsTest, PackagesAreNamedByTheirDesktopEntriesAndNeverRemovable) {
    // In name order, as dpkg writes its status file.
    write_bytes(dir.path() / "dpkg/status",
                "Package: bash\nStatus: install ok installed\nEssential: yes\nPriority: required\n"
                "Maintainer: Bash <b@example.org>\nVersion: 5.2\n\n"
                "Package: gnome-calculator\nStatus: install ok installed\nPriority: optional\n"
                "Maintainer: Calc Team <c@example.org>\nVersion: 43.0-1\nInstalled-Size: 300\n\n"
                "Package: libfoo1\nStatus: install ok installed\nPriority: optional\n"
                "Maintainer: Foo <f@example.org>\nVersion: 1.0\n");
    auto apps = enumerate_packages();
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[1].name, "gnome-calculator");  // it owns no desktop entry here
    // Advanced and protected are separate: a package without a desktop entry is advanced, yet only
    // the essential one, bash, is also protected.
    EXPECT_TRUE(apps[1].advanced);
    EXPECT_FALSE(apps[1].is_protected);
    EXPECT_EQ(apps[1].version, "43.0-1");
    EXPECT_EQ(apps[1].publisher, "Calc Team <c@example.org>");
    EXPECT_EQ(apps[1].size_kb, 300);
    EXPECT_TRUE(apps[0].is_protected);
    EXPECT_TRUE(apps[0].advanced);
    for (const auto& a : apps) EXPECT_FALSE(a.can_uninstall());
}

// Compares the list with dpkg-query's own, so it holds on whatever set of packages the machine
// has.
TEST_F(InstalledAppsTest, ThisMachinesPackagesAreListedEachOnce) {
    env.unset("QUILMO_DPKG_ADMIN_DIR");
    auto listed = platform::run_and_capture({"dpkg-query", "-W", "-f", "${Package}\n"},
                                            std::chrono::seconds(60));
    ASSERT_EQ(listed.exit_code, 0);
    // A set, because a package installed for two architectures prints the same name twice.
    std::set<std::string> expected;
    for (const auto& line : base::split_lines(listed.stdout_text))
        if (!line.empty()) expected.insert(line);
    std::set<std::string> got;
    // Checks that hold for every package run on each row; dpkg gets more, as a package known to be
    // protected and advanced.
    for (const auto& a : enumerate_packages()) {
        EXPECT_EQ(a.source, "Debian package");
        EXPECT_FALSE(a.can_uninstall()) << a.name;
        got.insert(a.package_full_name);
        if (a.package_full_name == "dpkg") {
            EXPECT_TRUE(a.is_protected);
            EXPECT_TRUE(a.advanced);
            EXPECT_EQ(a.publisher, "Dpkg Developers <debian-dpkg@lists.debian.org>");
        }
    }
    // dpkg-query also names packages that are only configured or half there.
    for (const auto& name : got) EXPECT_TRUE(expected.count(name)) << name;
    // Without this an empty list would pass, since the loops above would have nothing to check.
    EXPECT_TRUE(got.count("dpkg"));

    // A package with a desktop entry goes by the entry's name.
    const fs::path entry = "/usr/share/applications/mpv.desktop";
    // Runs only on a machine that has this entry. The expected name is read from the entry itself,
    // so the test doesn't depend on its wording.
    if (fs::exists(entry)) {
        const auto apps = enumerate_packages();
        auto mpv = std::find_if(apps.begin(), apps.end(),
                                [](const InstalledApp& a) { return a.package_full_name == "mpv"; });
        // Stops the test here if the package was not found, because the end iterator must not be
        // dereferenced.
        ASSERT_NE(mpv, apps.end());
        EXPECT_EQ(mpv->name, platform::read_desktop_entry(entry)->name);
        EXPECT_FALSE(mpv->advanced);
    }
}

TEST_F(InstalledAppsTest, TheUninstallerRunsByArgvAndTheLogKeepsTheLast100) {
    // The file name holds spaces and a semicolon, so this exact file appears only if the quoted
    // part reaches touch as one argument.
    const fs::path marker = dir.path() / "uninstalled; touch oops";
    InstalledApp item;
    item.name = "Editor";
    item.source = DESKTOP_SOURCE;
    item.uninstall_kind = "desktop";
    // Only the quiet command is set, so the launcher has to use it when the ordinary one is empty.
    item.quiet_uninstall_command = "/usr/bin/touch \"" + marker.string() + "\"";
    auto [started, error] = launch_desktop_uninstaller(item);
    ASSERT_TRUE(started) << error;
    // The launcher doesn't wait for the uninstaller, so the file is polled for up to ten seconds,
    // on a clock that changes to the system time don't move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(dir.path() / "oops"));  // no shell saw the command

    // Now both commands are empty, and the launcher returns false with a message instead of
    // starting anything.
    item.quiet_uninstall_command = "";
    EXPECT_EQ(launch_desktop_uninstaller(item),
              std::make_pair(false, std::string("The uninstall command could not be understood.")));
    // This command can be split into arguments but names no existing program, so the failure comes
    // from starting it.
    item.uninstall_command = "/no/such/uninstaller";
    EXPECT_FALSE(launch_desktop_uninstaller(item).first);

    // Writes App 0 to App 100, one entry more than the log keeps. The oldest is dropped, so index
    // 0 holds App 1 and index 99 holds App 100.
    for (int i = 0; i < 101; ++i) {
        item.name = "App " + std::to_string(i);
        append_log(item, "uninstall_started");
    }
    const Json log = Json::parse(read_bytes(log_file()));
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log[0]["name"], "App 1");
    EXPECT_EQ(log[99]["action"], "uninstall_started");
    // Json is nlohmann's ordered type, which keeps the keys as they stand in the file; the default
    // type would sort them and hide a changed order.
    std::vector<std::string> keys;
    for (const auto& [k, v] : log[99].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"time", "action", "name", "source", "package"}));
    // The time differs on each run, so only its length is compared: 19 characters.
    EXPECT_EQ(log[99]["time"].get<std::string>().size(), std::string("2026-01-31 09:30:00").size());

    // A log that is no list is set aside, not written over.
    write_bytes(log_file(), "{\"not\": \"a list\"}");
    // The file is valid JSON but an object, so the entry starts a new list of one and the old file
    // stays in the same folder under another name.
    append_log(item, "uninstall_started");
    EXPECT_EQ(Json::parse(read_bytes(log_file())).size(), 1u);
    size_t kept = 0;
    // The comparison yields a bool that adds 1 for each file set aside; exactly one is expected.
    for (const auto& e : fs::directory_iterator(log_file().parent_path()))
        kept += e.path().filename().string().find(".unreadable-") != std::string::npos;
    EXPECT_EQ(kept, 1u);
}

TEST_F(InstalledAppsTest, TheExplanationSendsTheFlagsAsBooleansAndTheLocationMasked) {
    quilmo::testing::OpenAIPeer peer;
    env.set("QUILMO_OPENAI_API_URL", peer.url());
    // The peer uses its own certificate, so the client has to be given that file to accept the
    // connection.
    env.set("QUILMO_SERVICE_CA_FILE", quilmo::testing::peer_certificate().cert_file);
    write_bytes(dir.path() / "QuilmoData/chat/Access.ini", "[APIKey]\nAPIKey=sk-test-0123456789\n");
    InstalledApp item;
    item.name = "Editor";
    item.source = DESKTOP_SOURCE;
    item.uninstall_kind = "desktop";
    item.uninstall_command = "/opt/e/un";
    // The fixture moved HOME into the temporary folder, so this path lies in the home the program
    // sees and its user part has to be masked.
    item.location = base::env("HOME") + "/Apps/Editor";
    EXPECT_EQ(explain_installed_app(item), "Explanation.");
    // at() throws if no request reached the peer, which fails the test here. Of the messages, the
    // first is the instruction and the second the user's text.
    const Json body = Json::parse(peer.log().at(0).body);
    const std::string user = body["messages"][1]["content"];
    // The model is told which system the app is installed on.
    const std::string instruction = body["messages"][0]["content"];
    EXPECT_EQ(instruction.find("Windows"), std::string::npos) << instruction;
    EXPECT_NE(instruction.find("Debian"), std::string::npos) << instruction;
    const std::string lead = "Explain this installed app in no more than 140 words:\n";
    // rfind from position 0 can match only at the very start, so this means "begins with". The
    // length of the lead is then cut off and the rest has to parse as JSON.
    ASSERT_EQ(user.rfind(lead, 0), 0u);
    const Json details = Json::parse(user.substr(lead.size()));
    // Checks the type first: the text "true" would read much the same to a person but is not a
    // boolean.
    EXPECT_TRUE(details["can_uninstall"].is_boolean());
    EXPECT_EQ(details["can_uninstall"], true);
    EXPECT_EQ(details["protected"], false);
    EXPECT_EQ(details["advanced"], false);
    EXPECT_EQ(details["location"], "/home/<user>/Apps/Editor");
    std::vector<std::string> keys;
    for (const auto& [k, v] : details.items()) keys.push_back(k);
    // The order of the fields counts too, as the ordered type compares them in the order sent.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"name", "source", "publisher", "version", "install_date",
                                        "location", "uninstall_kind", "can_uninstall", "protected",
                                        "advanced", "package_full_name"}));
}

}  // namespace
}  // namespace quilmo::app_remover
