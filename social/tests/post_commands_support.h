// What the post commands' desktop tests share beside the network's helpers: a
// sound output that records what is played, and a script that answers the modal
// dialogs a command opens, one after another.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include <quilmo/platform/sound.h>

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

/// Answers the modal dialogs of type T as they come, one step each, in order; a
/// dialog still up at the deadline is cancelled.
template <typename T>
class DialogScript {
  public:
    using Step = std::function<void(T&)>;
    explicit DialogScript(std::vector<Step> steps,
                          std::chrono::milliseconds limit = std::chrono::seconds(60))
        : steps_(std::move(steps)),
          poller_([this] { return step(); }, [] { cancel_all(); }, limit) {}
    /// How many dialogs were answered.
    size_t answered() const { return next_; }
    bool finished() const { return next_ == steps_.size(); }

  private:
    bool step() {
        if (next_ == steps_.size()) return true;
        // A dialog answered is marked: the next may open before this one is seen gone.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsShown() &&
                                                         dialog->IsModal() &&
                                                         dialog->GetClientData() != &steps_) {
                dialog->SetClientData(&steps_);
                steps_[next_++](*dialog);
                break;
            }
        return false;
    }
    static void cancel_all() {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    shell::testing::Poller poller_;
};

}  // namespace quilmo::social::testing
