// The desk both spell-check test binaries work on: a private home, config folder
// and data root, and the platform fakes for the windows (the noted window 5, and
// 9 in front), the keys and the clipboard.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "platform/fake/desktop_fakes.h"

namespace quilmo::spellcheck::testing {

struct TestDesk {
    TestDesk() {
        char pattern[] = "/tmp/spell-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) ADD_FAILURE() << "no temporary folder";
        root = pattern;
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("QUILMO_DATA_ROOT", (root / "QuilmoData").c_str(), 1);
        ::setenv("LANG", "en_GB.UTF-8", 1);
        windows->windows[5] = {"Editor", "Editor", 100};
        windows->foreground = 9;
        platform::set_windows_for_testing(windows);
        platform::set_keyboard_for_testing(keyboard);
        platform::set_clipboard_for_testing(clipboard);
    }
    ~TestDesk() {
        platform::set_windows_for_testing(nullptr);
        platform::set_keyboard_for_testing(nullptr);
        platform::set_clipboard_for_testing(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TestDesk(const TestDesk&) = delete;
    TestDesk& operator=(const TestDesk&) = delete;

    std::filesystem::path root;
    std::shared_ptr<platform::FakeWindows> windows = std::make_shared<platform::FakeWindows>();
    std::shared_ptr<platform::FakeKeyboard> keyboard = std::make_shared<platform::FakeKeyboard>();
    std::shared_ptr<platform::FakeClipboard> clipboard =
        std::make_shared<platform::FakeClipboard>();
};

}  // namespace quilmo::spellcheck::testing
