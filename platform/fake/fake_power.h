#pragma once
// A power backend that records what it was asked and never acts.
#include <quilmo/platform/launching.h>

#include <mutex>
#include <vector>

namespace quilmo::platform {

class FakePower : public PowerBackend {
  public:
    bool available() override { return is_available; }
    bool run(PowerAction action) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(action);
        return succeeds;
    }
    bool is_available = true;
    bool succeeds = true;
    std::vector<PowerAction> calls;
    std::mutex mutex;
};

}  // namespace quilmo::platform
