/*
 * Changes environment variables for the length of a scope and builds a test fixture on top of
 * that. ScopedEnv notes the value a variable had before its first change and puts it back in its
 * destructor. TempHomeTest makes a fresh folder tree in SetUp, points the variables at it and
 * deletes the tree in TearDown; its env member restores the environment later, when the fixture
 * itself is destroyed.
 */
#pragma once
// A temporary home for each test: HOME, XDG_*, QUILMO_* and LANG point into it, so
// no test reads or writes the real user's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quilmo::platform::testing_support {

class ScopedEnv {
  public:
    ~ScopedEnv() {
        for (auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

  private:
    void remember(const std::string& name) {
        // The first value seen wins: after set A and then set B, the destructor restores what was
        // there before A.
        if (saved_.count(name)) return;
        const char* old = std::getenv(name.c_str());
        // nullopt records that the variable was unset, which is different from set but empty.
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

class TempHomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quilmo-sys-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so it needs the writable buffer.
        char* made = ::mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        root = made;
        home = root / "home";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(root / "run");
        ::chmod((root / "run").c_str(), 0700);
        env.set("HOME", home.string());
        env.unset("XDG_CONFIG_HOME");
        env.unset("XDG_DATA_HOME");
        env.set("XDG_RUNTIME_DIR", (root / "run").string());
        env.set("QUILMO_DATA_ROOT", (root / "data").string());
        env.unset("QUILMO_APPS_DIR");
        env.unset("QUILMO_SCREEN_READER_SOCKET");
        env.unset("QUILMO_SCREEN_READER_EXE");
        env.set("QUILMO_NO_SPEECH_DISPATCHER", "1");
        env.set("LANG", "en_GB.UTF-8");
        // LC_ALL and LC_MESSAGES take precedence over LANG, so they must go for en_GB to count.
        env.unset("LC_ALL");
        env.unset("LC_MESSAGES");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    ScopedEnv env;
    std::filesystem::path root;
    std::filesystem::path home;
};

}  // namespace quilmo::platform::testing_support
