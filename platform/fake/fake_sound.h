#pragma once
// A sound area that plays nothing and records what it was asked: "play <path>"
// and "stop", in order. A sound "plays" until stopped or another starts; a
// refused file fails to play, as an unplayable one does.
#include <quilmo/platform/sound.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quilmo::platform {

class RecordingSound : public SoundBackend {
  public:
    bool play_async(const std::filesystem::path& file) override {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back("play " + file.string());
        playing_ = !file.empty() && !refused_.count(file.string());
        return playing_;
    }
    void refuse(const std::filesystem::path& file) {
        std::lock_guard<std::mutex> lock(mutex_);
        refused_.insert(file.string());
    }
    void stop() override {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back("stop");
        playing_ = false;
    }
    bool playing() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return playing_;
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::set<std::string> refused_;
    bool playing_ = false;
};

}  // namespace quilmo::platform
