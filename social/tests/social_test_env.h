// The social tests' private home (HOME, config folder, data root, LANG) with the
// time zone fixed, and small file helpers.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/tests/test_support.h"
#include "shell/tests/shell_test_env.h"

namespace quilmo::social::testing {

using base::testing::read_all;
using base::testing::run_shell;
using base::testing::TempDir;
using base::testing::write_all;

class SocialHome : public shell::testing::PrivateHome {
  public:
    void SetUp() override {
        PrivateHome::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

inline const auto* const social_home_environment =
    ::testing::AddGlobalTestEnvironment(new SocialHome);

/// Sets an environment variable for the scope, putting the old value back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
        ::tzset();
    }
    ~ScopedVariable() {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        ::tzset();
    }

  private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

/// Single-quoted for the shell.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace quilmo::social::testing
