// What the start-up programs' tests share: a private home whose autostart folders,
// registry store, data folder and dpkg database belong to the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <quilmo/platform/registry.h>
#include <quilmo/platform/testing.h>

#include "shell/tests/shell_test_env.h"

namespace quilmo::startup_manager::testing {

namespace fs = std::filesystem;
using shell::testing::read_bytes;
using shell::testing::write_bytes;

/// The variables a test points at its own folders, put back afterwards.
class ScopedEnv {
  public:
    // The old value has to be remembered before setenv overwrites it; in the other order the
    // destructor would put back the test's own value.
    void set(const char* name, const std::string& value) {
        remember(name);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        remember(name);
        ::unsetenv(name);
    }
    // An empty optional means the variable did not exist, so it is unset again instead of being
    // left as an empty string.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    // Only the first change of a name is recorded: HOME set to "/a" and then "/b" still goes back
    // to what it was before the test.
    void remember(const char* name) {
        if (saved_.count(name)) return;
        const char* old = std::getenv(name);
        // Copied into a string at once, since the pointer from getenv may not survive the setenv
        // that follows.
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

class StartupTest : public ::testing::Test {
  protected:
    /// `administrator`: the registry's machine root takes writes.
    explicit StartupTest(bool administrator = true) {
        env.set("HOME", home().string());
        env.set("XDG_CONFIG_HOME", (home() / ".config").string());
        env.set("XDG_DATA_HOME", (home() / ".local/share").string());
        env.set("XDG_CONFIG_DIRS", (dir.path() / "xdg").string());
        env.set("QUILMO_DATA_ROOT", (dir.path() / "QuilmoData").string());
        env.set("QUILMO_STARTUP_MANAGER_DATA", data().string());
        fs::create_directories(home());
        platform::set_registry_for_testing(
            platform::make_file_registry_backend(dir.path() / "registry", administrator));
    }
    // This body runs before the members are destroyed, so the registry is reset while `dir`, which
    // holds its store, still exists.
    ~StartupTest() override { platform::set_registry_for_testing(nullptr); }

    fs::path home() const { return dir.path() / "home"; }
    fs::path data() const { return dir.path() / "StartupData"; }
    // Must stay the "autostart" folder under the XDG_CONFIG_HOME set in the constructor;
    // all_users_startup() pairs with XDG_CONFIG_DIRS in the same way.
    fs::path user_startup() const { return home() / ".config/autostart"; }
    fs::path all_users_startup() const { return dir.path() / "xdg/autostart"; }

    /// A launcher in `folder` named `file` running `exec`.
    static fs::path launcher(const fs::path& folder, const std::string& file,
                             const std::string& exec) {
        fs::create_directories(folder);
        // `file` goes into Name with its extension, and `exec` is written as given, without
        // escaping.
        write_bytes(folder / file,
                    "[Desktop Entry]\nType=Application\nName=" + file + "\nExec=" + exec + "\n");
        return folder / file;
    }

    // Declared before `env`, so it is destroyed after it: the variables are put back before the
    // folder they point into goes.
    shell::testing::TempDir dir;
    ScopedEnv env;
};

}  // namespace quilmo::startup_manager::testing
