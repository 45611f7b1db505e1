#pragma once
// Audio devices and sessions held in memory, for tests of device and volume logic.
#include <quilmo/platform/audio.h>

#include <map>
#include <mutex>

namespace quilmo::platform {

class FakeAudio : public AudioBackend {
  public:
    /// Adds a device; the first of each flow becomes the default for every role.
    void add_endpoint(const AudioEndpoint& endpoint, float volume = 1.0f, bool muted = false);
    void add_session(const AudioSession& session);
    /// What open_capture's streams give, repeated; silence when empty.
    std::string capture_bytes;

    std::vector<AudioEndpoint> endpoints(AudioFlow flow) override;
    std::optional<std::string> default_endpoint(AudioFlow flow, AudioRole role) override;
    void set_default_endpoint(AudioFlow flow, AudioRole role, const std::string& id) override;
    float endpoint_volume(const std::string& id) override;
    void set_endpoint_volume(const std::string& id, float volume) override;
    bool endpoint_muted(const std::string& id) override;
    void set_endpoint_muted(const std::string& id, bool muted) override;
    std::vector<AudioSession> sessions() override;
    void set_session_volume(const std::string& id, float volume) override;
    void set_session_muted(const std::string& id, bool muted) override;
    std::unique_ptr<AudioCapture> open_capture(const std::string& endpoint_id, bool loopback,
                                               const AudioFormat& format) override;

    /// Captures opened so far: endpoint id and whether loop-back.
    std::vector<std::pair<std::string, bool>> captures_opened;

  private:
    struct Device {
        AudioEndpoint endpoint;
        float volume;
        bool muted;
    };
    Device& device(const std::string& id);
    std::mutex mutex_;
    std::vector<Device> devices_;
    std::map<std::pair<AudioFlow, AudioRole>, std::string> defaults_;
    std::vector<AudioSession> sessions_;
};

}  // namespace quilmo::platform
