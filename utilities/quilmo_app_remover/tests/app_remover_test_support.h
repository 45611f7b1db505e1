// What QuilmoAppRemover's tests share: a private home whose registry store, log
// folder, key file and dpkg database belong to the test.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <quilmo/platform/registry.h>
#include <quilmo/platform/testing.h>

#include "platform/tests/sys_test_env.h"
#include "shell/tests/shell_test_env.h"

namespace quilmo::app_remover::testing {

namespace fs = std::filesystem;
using shell::testing::read_bytes;
using shell::testing::write_bytes;

// Base fixture that points the process at folders of its own before a derived fixture or test body
// runs, since a base constructor runs first. A test that wants the machine's real package database
// unsets QUILMO_DPKG_ADMIN_DIR itself.
class AppRemoverTest : public ::testing::Test {
  protected:
    AppRemoverTest() {
        env.set("HOME", (dir.path() / "home").string());
        env.set("XDG_CONFIG_HOME", (dir.path() / "home/.config").string());
        env.set("QUILMO_DATA_ROOT", (dir.path() / "QuilmoData").string());
        env.set("QUILMO_MENU_DATA", (dir.path() / "menu").string());
        env.set("QUILMO_DPKG_ADMIN_DIR", (dir.path() / "dpkg").string());
        fs::create_directories(dir.path() / "home");
        fs::create_directories(dir.path() / "dpkg/info");
        // An empty status file is a package database with no packages, so the lists hold just what
        // a test adds.
        write_bytes(dir.path() / "dpkg/status", "");
        platform::set_registry_for_testing(
            platform::make_file_registry_backend(dir.path() / "registry", true));
    }
    // The body of a destructor runs before the members go, so the file-backed registry is dropped
    // while dir still exists.
    ~AppRemoverTest() override { platform::set_registry_for_testing(nullptr); }

    /// A subkey of the Uninstall key with text values.
    static void uninstall_entry(platform::RegistryRoot root, platform::RegistryView view,
                                const std::string& sub,
                                const std::vector<std::pair<std::string, std::string>>& values);

    // Declared before env, so it is destroyed after it.
    shell::testing::TempDir dir;
    platform::testing_support::ScopedEnv env;
};

inline void AppRemoverTest::uninstall_entry(
    platform::RegistryRoot root, platform::RegistryView view, const std::string& sub,
    const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string key =
        std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + sub;
    // Each value is stored as a String, numbers too: EstimatedSize arrives as the text "1536". An
    // empty list writes nothing.
    for (const auto& [name, data] : values)
        platform::registry_set_value(root, view, key, name,
                                     {platform::RegistryType::String, data, 0});
}

}  // namespace quilmo::app_remover::testing
