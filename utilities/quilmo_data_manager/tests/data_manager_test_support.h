// What QuilmoDataManager's tests share: a private home, data root, local data and
// install folder per test; a host that answers the actions' questions and records
// every box and spoken word; small file helpers and a fixed clock.
#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/testing.h>

#include "platform/fake/fake_processes.h"

#include "shell/tests/shell_test_env.h"
#include "utilities/quilmo_data_manager/suite_data.h"

namespace quilmo::datamanager::testing {

namespace fs = std::filesystem;
using shell::testing::read_bytes;
using shell::testing::write_bytes;

/// The variables a test points at its own folders, put back afterwards.
class ScopedEnv {
  public:
    void set(const char* name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class DataManagerTest : public ::testing::Test {
  protected:
    /// `real_processes`: the machine's process list, else an empty one of the test's.
    explicit DataManagerTest(bool real_processes = false) {
        if (!real_processes) platform::set_processes_for_testing(processes);
        env.set("HOME", (dir.path() / "home").string());
        env.set("XDG_DATA_HOME", (dir.path() / "home/.local/share").string());
        env.set("XDG_CONFIG_HOME", (dir.path() / "home/.config").string());
        env.set("LOCALAPPDATA", (dir.path() / "LocalAppData").string());
        env.set("QUILMO_DATA_ROOT", standard().string());
        env.set("QUILMO_APPS_DIR", (dir.path() / "install/QuilmoApps").string());
        fs::create_directories(dir.path() / "home");
    }
    ~DataManagerTest() override { platform::set_processes_for_testing(nullptr); }
    /// The standard root, C:\QuilmoData here.
    fs::path standard() const { return dir.path() / "QuilmoData"; }

    shell::testing::TempDir dir;
    ScopedEnv env;
    std::shared_ptr<platform::FakeProcesses> processes =
        std::make_shared<platform::FakeProcesses>();
};

/// A clock that stands still until moved.
struct FixedClock {
    std::chrono::system_clock::time_point now;
    explicit FixedClock(int year = 2026, int month = 3, int day = 14, int hour = 9, int minute = 26,
                        int second = 53) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        tm.tm_isdst = -1;
        now = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    }
    Clock clock() const {
        return [this] { return now; };
    }
    static constexpr const char* STAMP = "20260314-092653";  // now, in local time
};

/// The window as the actions see it: the root typed, answers given, all recorded.
class RecordingHost : public ActionHost {
  public:
    std::string typed;  // the location field's text
    std::function<bool(const std::string& question)> answer = [](const std::string&) {
        return true;
    };
    std::vector<std::string> asked, said, informed, errors;
    std::vector<bool> yes_defaults, warnings;

    fs::path selected_quilmo_data_root() override {
        if (typed.empty()) throw std::runtime_error("Choose or type a backup location first.");
        return resolve_quilmo_data_root(clean_path_text(typed));
    }
    void information(const std::string& text) override { informed.push_back(text); }
    void error(const std::string& text) override { errors.push_back(text); }
    bool ask(const std::string& text, bool yes_is_default, bool warning) override {
        asked.push_back(text);
        yes_defaults.push_back(yes_is_default);
        warnings.push_back(warning);
        return answer(text);
    }
    void say(const std::string& text) override { said.push_back(text); }
};

/// Polls until `done` holds or the deadline passes.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/// What Debian's python3 prints for `code` with the arguments.
inline std::string run_python(const std::string& code, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c", code};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = platform::run_and_capture(argv, std::chrono::seconds(20));
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    return result.stdout_text;
}

/// Every file below `root` with its bytes, by relative path.
inline std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            out[fs::relative(entry.path(), root).string()] = read_bytes(entry.path());
    return out;
}

}  // namespace quilmo::datamanager::testing
