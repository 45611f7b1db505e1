// What the post commands' desktop tests share beside the network's helpers: a
// sound output that records what is played.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include <quilmo/platform/sound.h>

#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "social/tests/bluesky_network.h"

namespace quilmo::social::testing {

/// The sound output of the tests: the files asked for, none played.
class PlayedSounds : public platform::SoundBackend {
  public:
    bool play_async(const std::filesystem::path& file) override { return play_blocking(file); }
    void stop() override {}
    bool playing() override { return false; }
    bool play_blocking(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex_);
        played_.push_back(file.stem().string());
        return true;
    }
    std::vector<std::string> played() {
        std::lock_guard lock(mutex_);
        return played_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        played_.clear();
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> played_;
};

}  // namespace quilmo::social::testing
