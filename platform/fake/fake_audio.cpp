/*
 * Keeps audio devices, default devices and sessions in memory and applies volume, mute and default
 * changes to them, so audio logic can be tested without hardware. Tests add devices and sessions
 * first, because a change to an unknown id throws. The public methods take one mutex and then use
 * the private lookup. Capture streams get their own copy of the sample bytes and run apart from
 * that state afterwards.
 */
#include "platform/fake/fake_audio.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quilmo::platform {
namespace {

constexpr AudioRole ROLES[] = {AudioRole::Console, AudioRole::Multimedia,
                               AudioRole::Communications};

// Plays its bytes in a loop and fills every request completely, so a reader sees neither a short
// read nor an end. It has no lock of its own.
class FakeCapture : public AudioCapture {
  public:
    explicit FakeCapture(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t read(void* buffer, size_t bytes) override {
        auto* out = static_cast<char*>(buffer);
        // Silence is zero bytes. This case must return early, since the loop below would divide by
        // a size of zero.
        if (bytes_.empty()) {
            std::memset(out, 0, bytes);
            return bytes;
        }
        // The position is kept between reads: with bytes "abc", a read of two gives "ab" and the
        // next gives "ca".
        for (size_t i = 0; i < bytes; ++i, position_ = (position_ + 1) % bytes_.size())
            out[i] = bytes_[position_];
        return bytes;
    }

  private:
    std::string bytes_;
    size_t position_ = 0;
};

}  // namespace

void FakeAudio::add_endpoint(const AudioEndpoint& endpoint, float volume, bool muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back({endpoint, volume, muted});
    // try_emplace leaves an existing entry alone, so a second device of the same flow does not
    // take over the defaults.
    for (AudioRole role : ROLES) defaults_.try_emplace({endpoint.flow, role}, endpoint.id);
}

void FakeAudio::add_session(const AudioSession& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.push_back(session);
}

// The caller must already hold mutex_, which is not recursive, so locking again here would hang.
// The reference is good until devices_ grows, so it must not be kept past the lock.
FakeAudio::Device& FakeAudio::device(const std::string& id) {
    for (auto& d : devices_)
        if (d.endpoint.id == id) return d;
    throw std::runtime_error("The audio device was not found: " + id);
}

std::vector<AudioEndpoint> FakeAudio::endpoints(AudioFlow flow) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<AudioEndpoint> result;
    for (const auto& d : devices_) {
        if (d.endpoint.flow != flow) continue;
        AudioEndpoint e = d.endpoint;
        // The flag is worked out on each call from the Multimedia role, and replaces whatever the
        // added endpoint carried. A device that is default for Communications alone is not marked.
        auto found = defaults_.find({flow, AudioRole::Multimedia});
        e.is_default = found != defaults_.end() && found->second == e.id;
        result.push_back(e);
    }
    return result;
}

std::optional<std::string> FakeAudio::default_endpoint(AudioFlow flow, AudioRole role) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = defaults_.find({flow, role});
    if (found == defaults_.end()) return std::nullopt;
    return found->second;
}

void FakeAudio::set_default_endpoint(AudioFlow flow, AudioRole role, const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Called for its exception: an unknown id throws here, before the default is changed.
    device(id);
    defaults_[{flow, role}] = id;
}

float FakeAudio::endpoint_volume(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return device(id).volume;
}

void FakeAudio::set_endpoint_volume(const std::string& id, float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Values outside the range are pulled to its ends, so 1.5 is stored as 1.0 and -0.2 as 0.0.
    device(id).volume = std::clamp(volume, 0.0f, 1.0f);
}

bool FakeAudio::endpoint_muted(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return device(id).muted;
}

void FakeAudio::set_endpoint_muted(const std::string& id, bool muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    device(id).muted = muted;
}

std::vector<AudioSession> FakeAudio::sessions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_;
}

// Changes the first session with this id and stops; if two were added with the same id, the later
// one keeps its volume.
void FakeAudio::set_session_volume(const std::string& id, float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& s : sessions_)
        if (s.id == id) {
            s.volume = std::clamp(volume, 0.0f, 1.0f);
            return;
        }
    throw std::runtime_error("The audio session was not found: " + id);
}

void FakeAudio::set_session_muted(const std::string& id, bool muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& s : sessions_)
        if (s.id == id) {
            s.muted = muted;
            return;
        }
    throw std::runtime_error("The audio session was not found: " + id);
}

std::unique_ptr<AudioCapture> FakeAudio::open_capture(const std::string& endpoint_id, bool loopback,
                                                      const AudioFormat&) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Throws for an unknown device before anything is recorded, so captures_opened lists
    // successful opens. The format is ignored: the bytes come out as the test gave them.
    device(endpoint_id);
    captures_opened.emplace_back(endpoint_id, loopback);
    return std::make_unique<FakeCapture>(capture_bytes);
}

}  // namespace quilmo::platform
