// Shared by the QuilmoTexts tests: a private home, snippets from a few fields,
// and python3 as the reference for the data file's bytes.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "shell/tests/shell_test_env.h"
#include "texts/records.h"

namespace quilmo::texts::testing {

using shell::testing::read_bytes;
using shell::testing::TempDir;
using shell::testing::write_bytes;

/// The private home of the binary (set up once).
inline shell::testing::PrivateHome& private_home() {
    static auto* home = static_cast<shell::testing::PrivateHome*>(
        ::testing::AddGlobalTestEnvironment(new shell::testing::PrivateHome));
    return *home;
}

inline QuilmoText snippet(const std::string& id, const std::string& name,
                          const std::string& abbreviation = "", const std::string& text = "body") {
    QuilmoText t;
    t.id = id;
    t.name = name;
    t.text = text;
    t.abbreviation = abbreviation;
    t.created = t.updated = "2026-01-01T00:00:00";
    return t;
}

/// Runs a python3 script with `dir` as its working folder; its exit code.
inline int run_python(const TempDir& dir, const std::string& script) {
    write_bytes(dir / "script.py", script);
    const std::string command =
        "cd '" + dir.path().string() + "' && /usr/bin/python3 script.py > python.out 2>&1";
    return std::system(command.c_str());
}

}  // namespace quilmo::texts::testing
