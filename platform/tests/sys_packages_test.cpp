/*
 * Compares what the platform library reports about installed packages with dpkg's own data. One
 * test takes the machine's real database and asks dpkg-query for the expected answer. Two others
 * plant a small database in a temporary folder, name a folder in QUILMO_DPKG_ADMIN_DIR and run one
 * shared set of expectations. The variable has to be set before the first query, since it decides
 * which database is read.
 */
#include <quilmo/platform/packages.h>
#include <quilmo/platform/processes.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>

#include "base/text.h"
#include "sys_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::platform;

namespace {

TEST(Packages, ThisMachinesPackagesAreWhatDpkgQueryLists) {
    auto listed = run_and_capture(
        {"dpkg-query", "-W", "-f", "${Package}\t${Version}\t${Maintainer}\t${db:Status-Abbrev}\n"},
        std::chrono::seconds(60));
    ASSERT_EQ(listed.exit_code, 0) << listed.stderr_text;
    std::map<std::string, std::pair<std::string, std::string>> expected;
    for (const auto& line : quilmo::base::split_lines(listed.stdout_text)) {
        auto fields = quilmo::base::split(line, '\t');
        // The abbreviated status is padded with a blank, so it is trimmed before the comparison.
        // "ii" means wanted and installed; a removed package with its configuration kept shows
        // "rc" and is left out.
        if (fields.size() == 4 && quilmo::base::trim(fields[3]) == "ii")
            expected[fields[0]] = {fields[1], fields[2]};
    }
    // Maps make the comparison independent of listing order. A name listed for two architectures
    // leaves one entry on either side, the last one read.
    std::map<std::string, std::pair<std::string, std::string>> read;
    for (const auto& package : installed_packages())
        read[package.name] = {package.version, package.maintainer};
    EXPECT_EQ(read, expected);

    const std::vector<fs::path> files{"/usr/bin/dpkg", "/bin/dpkg", "/no/such/file"};
    auto owners = package_owners(files);
    EXPECT_EQ(owners[files[0]], "dpkg");
    EXPECT_EQ(owners[files[1]], "dpkg");  // found as it resolves on a merged /usr
    // count is used because operator[] would insert an empty owner for the unknown file.
    EXPECT_FALSE(owners.count(files[2]));
}

// A database as dpkg writes it (its status in name order): two packages
// installed, one removed with its configuration kept.
fs::path plant_database(const fs::path& admin) {
    // Clears what an interrupted earlier run may have left, so the database holds these files
    // alone.
    fs::remove_all(admin);
    fs::create_directories(admin / "info");
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // before anything reads it.
    std::ofstream(admin / "status") << "Package: base-files\n"
                                       "Essential: yes\n"
                                       "Status: install ok installed\n"
                                       "Priority: required\n"
                                       "Version: 12.4\n"
                                       "\n"
                                       "Package: calc\n"
                                       "Status: install ok installed\n"
                                       "Priority: optional\n"
                                       "Installed-Size: 2048\n"
                                       "Maintainer: Calc Team <calc@example.org>\n"
                                       "Architecture: amd64\n"
                                       "Version: 1.2-3\n"
                                       "Description: a calculator\n"
                                       " with a long description\n"
                                       "\n"
                                       "Package: gone\n"
                                       "Status: deinstall ok config-files\n"
                                       "Version: 0.1\n";
    // Folders are listed as well as files, as dpkg does, and one desktop file sits a level deeper
    // to show that a folder query does not descend.
    std::ofstream(admin / "info" / "calc.list")
        << "/.\n/usr\n/usr/share/applications\n/usr/share/applications/calc.desktop\n"
           "/usr/share/applications/sub/other.desktop\n/usr/bin/calc\n";
    std::ofstream(admin / "info" / "base-files.list") << "/etc\n/etc/os-release\n";
    return admin;
}

// Shared by both fixture tests. The indexes rely on name order: base-files is 0 and calc is 1,
// while the removed package must not appear.
void expect_planted_database_read() {
    auto packages = installed_packages();
    // A failed ASSERT leaves just this function, so the caller still removes its folder; without
    // it a short list would be indexed past its end.
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[1].name, "calc");
    EXPECT_EQ(packages[1].maintainer, "Calc Team <calc@example.org>");
    EXPECT_EQ(packages[1].installed_size_kb, 2048u);
    EXPECT_EQ(packages[1].summary, "a calculator");
    EXPECT_FALSE(packages[1].essential);
    EXPECT_TRUE(packages[0].essential);
    EXPECT_EQ(packages[0].priority, "required");
    // A name may carry an architecture after a colon. calc was planted as amd64, so the i386 query
    // gives a record with an empty name.
    EXPECT_EQ(find_installed_package(packages, "calc:amd64").version, "1.2-3");
    EXPECT_EQ(find_installed_package(packages, "calc:i386").name, "");

    auto desktop = package_files_in("/usr/share/applications", ".desktop");
    ASSERT_EQ(desktop.size(), 1u);
    EXPECT_EQ(desktop["calc"],
              std::vector<fs::path>{"/usr/share/applications/calc.desktop"});  // not sub/
    EXPECT_EQ(package_application_entries("calc")["calc"],
              std::vector<fs::path>{"/usr/share/applications/calc.desktop"});
    EXPECT_TRUE(package_application_entries("base-files").empty());
    EXPECT_EQ(package_owners({"/usr/bin/calc"})[fs::path("/usr/bin/calc")], "calc");
}

TEST(Packages, AFixtureDatabaseGivesItsFieldsOwnersAndDesktopEntries) {
    testing_support::ScopedEnv env;
    const fs::path admin = plant_database(fs::path(::testing::TempDir()) / "quilmo-dpkg-fixture");
    env.set("QUILMO_DPKG_ADMIN_DIR", admin.string());
    expect_planted_database_read();
    fs::remove_all(admin);
}

// dpkg's files are its own: what the system knows is what dpkg-query answers. A
// stand-in on PATH answers from another database than the folder named, so a
// reader of the folder's files finds nothing.
TEST(Packages, TheDatabaseIsReadThroughDpkgQuery) {
    std::string real;
    for (const auto& folder : quilmo::base::split(quilmo::base::env("PATH"), ':'))
        if (!folder.empty() && ::access((fs::path(folder) / "dpkg-query").c_str(), X_OK) == 0) {
            real = (fs::path(folder) / "dpkg-query").string();
            break;
        }
    ASSERT_FALSE(real.empty());
    const fs::path root = fs::path(::testing::TempDir()) / "quilmo-dpkg-stand-in";
    fs::remove_all(root);
    const fs::path answers = plant_database(root / "answers");
    const fs::path named = root / "named";
    fs::create_directories(named / "info");
    // An empty status file makes the named folder a valid database with no packages.
    std::ofstream(named / "status") << "";
    fs::create_directories(root / "bin");
    const fs::path stand_in = root / "bin" / "dpkg-query";
    // The script insists that its first argument names the expected folder and exits with 2
    // otherwise. It then drops that argument and runs the real dpkg-query on the other database
    // with the remaining arguments unchanged.
    std::ofstream(stand_in) << "#!/bin/sh\n"
                               "[ \"$1\" = \"--admindir="
                            << named.string()
                            << "\" ] || exit 2\n"
                               "shift\n"
                               "exec "
                            << real << " --admindir=" << answers.string() << " \"$@\"\n";
    fs::permissions(stand_in, fs::perms::owner_all);

    testing_support::ScopedEnv env;
    env.set("QUILMO_DPKG_ADMIN_DIR", named.string());
    env.set("PATH", (root / "bin").string() + ":" + quilmo::base::env("PATH"));
    expect_planted_database_read();
    fs::remove_all(root);
}

}  // namespace
