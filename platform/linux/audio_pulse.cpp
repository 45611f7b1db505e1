// The audio area on PulseAudio. Every call opens its own context on its own
// main loop and closes it before returning, so calls are safe from any thread
// and never see stale lists; loop-back capture reads a sink's monitor source
// through the simple API on the caller's (capture) thread.
#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <quilmo/platform/audio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace quilmo::platform {

// This and the two definitions below are what a backend gets when it does not override them.
// PulseAudio overrides all three.
void AudioBackend::move_session(const std::string&, const std::string&) {
    throw std::runtime_error("Audio device control is not available.");
}

// Unlike its neighbours this does not throw: an empty result tells the caller that the format is
// unknown.
std::optional<AudioFormat> AudioBackend::endpoint_format(const std::string&, bool) {
    return std::nullopt;
}

std::unique_ptr<NativeCapture> AudioBackend::open_native_capture(const std::string&, bool) {
    throw std::runtime_error("Audio capture is not available.");
}

// The size is for one channel, so a stereo S24LE frame takes 2 * 3 = 6 bytes. Other gives 0, which
// a caller must rule out before dividing by the result.
int NativeAudioFormat::bytes_per_sample() const {
    switch (sample) {
        case SampleFormat::U8:
            return 1;
        case SampleFormat::S16LE:
            return 2;
        case SampleFormat::S24LE:
            return 3;
        case SampleFormat::S32LE:
        case SampleFormat::Float32LE:
            return 4;
        case SampleFormat::Other:
            break;
    }
    return 0;
}

namespace {

using Clock = std::chrono::steady_clock;
// The limit holds for each wait, not for a whole backend call: connecting and every operation
// after it start a new five seconds.
constexpr auto CALL_LIMIT = std::chrono::seconds(5);
constexpr const char* NOT_AVAILABLE = "Audio device control is not available.";
constexpr const char* NO_DEVICE = "The audio device was not found.";
constexpr const char* NO_SESSION = "The audio session was not found.";

// Sinks and sources share this shape. The zeroed volume has no channels and so counts as invalid,
// which level_of reads as 0 and scaled treats as stereo.
struct Device {
    uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string description;
    pa_cvolume volume{};
    bool muted = false;
    bool is_monitor = false;
    pa_sample_spec spec{};
};

// One playing stream of an application. `sink` is the index of the output it plays on, and a pid
// of 0 means that the process is not known.
struct SinkInput {
    uint32_t index = PA_INVALID_INDEX;
    uint32_t sink = PA_INVALID_INDEX;
    std::string name;
    int pid = 0;
    pa_cvolume volume{};
    bool muted = false;
};

struct ListState {
    bool done = false;
    bool failed = false;
};

// A callback receives this as a void pointer and must cast it back to the same Collected<Item>. It
// must outlive the operation, which holds because run() finishes or cancels the operation before
// returning.
template <class Item>
struct Collected : ListState {
    std::vector<Item> items;
};

// Averages the channels, with PA_VOLUME_NORM as 1.0: channels at half and full volume give 0.75.
// Values above 1.0 are possible, as PulseAudio can amplify.
float level_of(const pa_cvolume& volume) {
    if (!pa_cvolume_valid(&volume)) return 0.0f;
    return static_cast<float>(pa_cvolume_avg(&volume)) / static_cast<float>(PA_VOLUME_NORM);
}

// Gives every channel the same value and takes only the channel count from the old volume. Levels
// are held between 0 and 1.5, so 0.5 becomes half of PA_VOLUME_NORM and 2.0 becomes one and a half
// times it.
pa_cvolume scaled(pa_cvolume volume, float level) {
    const float clamped = std::clamp(level, 0.0f, 1.5f);
    const auto value = static_cast<pa_volume_t>(std::lround(clamped * PA_VOLUME_NORM));
    const uint8_t channels = pa_cvolume_valid(&volume) ? volume.channels : 2;
    pa_cvolume_set(&volume, channels, value);
    return volume;
}

/// One connected context on a private main loop.
class PulseConnection {
  public:
    PulseConnection() {
        loop_ = pa_mainloop_new();
        if (!loop_) throw std::runtime_error(NOT_AVAILABLE);
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Quilmo");
        // NOAUTOSPAWN keeps a mere query from starting a sound server. The destructor does not run
        // when a constructor throws, so each failure here calls release() itself.
        if (!context_ ||
            pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            release();
            throw std::runtime_error(NOT_AVAILABLE);
        }
        const auto deadline = Clock::now() + CALL_LIMIT;
        for (;;) {
            // The state is read before each turn of the loop. A turn sleeps 50 ms at most, so the
            // deadline is noticed soon after it passes even when the server stays silent.
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state) || Clock::now() > deadline || !iterate()) {
                release();
                throw std::runtime_error(NOT_AVAILABLE);
            }
        }
    }
    ~PulseConnection() { release(); }
    // A copy would free the same loop and context twice, and callbacks hold this object's address.
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* context() { return context_; }

    /// Runs an operation to its end; false when it failed or timed out.
    bool run(pa_operation* operation) {
        // Takes over the operation and drops its reference in the end, so callers pass the result
        // of a pa_context call straight in. A null one, meaning the request could not be made,
        // counts as failure.
        if (!operation) return false;
        const auto deadline = Clock::now() + CALL_LIMIT;
        bool ok = true;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (Clock::now() > deadline || !iterate()) {
                // The callback's data usually lives on the caller's stack. Cancelling makes sure
                // it is not called later with a pointer to something gone.
                pa_operation_cancel(operation);
                ok = false;
                break;
            }
        }
        pa_operation_unref(operation);
        return ok;
    }

    /// Runs an operation that reports success through pa_context_success_cb_t.
    void run_checked(pa_operation* operation, const char* failure) {
        // Two things must hold: the request ran to its end and the server accepted it. success_
        // starts as false, and each setter of the backend makes a fresh connection for its one
        // checked operation, so the flag can only come from that operation.
        if (!run(operation) || !success_) throw std::runtime_error(failure);
    }
    // Runs inside iterate(), on the thread that waits in run(), so the flag needs no lock.
    static void on_success(pa_context*, int success, void* self) {
        static_cast<PulseConnection*>(self)->success_ = success != 0;
    }

    std::string default_name(AudioFlow flow) {
        std::pair<std::string, std::string> names;
        // The lambda captures nothing, as it must turn into a plain C function pointer; the result
        // travels through `data`. One reply carries both names, and the flow picks one afterwards.
        // A server without a default gives an empty name.
        auto on_info = [](pa_context*, const pa_server_info* info, void* data) {
            auto* out = static_cast<std::pair<std::string, std::string>*>(data);
            if (!info) return;
            out->first = info->default_sink_name ? info->default_sink_name : "";
            out->second = info->default_source_name ? info->default_source_name : "";
        };
        if (!run(pa_context_get_server_info(context_, on_info, &names)))
            throw std::runtime_error(NOT_AVAILABLE);
        return flow == AudioFlow::Render ? names.first : names.second;
    }

    std::vector<Device> devices(AudioFlow flow) {
        Collected<Device> out;
        pa_operation* operation = nullptr;
        if (flow == AudioFlow::Render) {
            // Called with eol 0 for each sink, then once more with a positive eol at the end or a
            // negative one on error. `info` is valid only during the call, so its strings are
            // copied.
            auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* out = static_cast<Collected<Device>*>(data);
                if (eol < 0) out->failed = true;
                if (eol != 0 || !info) return;
                out->items.push_back({info->index, info->name ? info->name : "",
                                      info->description ? info->description : "", info->volume,
                                      info->mute != 0, false, info->sample_spec});
            };
            operation = pa_context_get_sink_info_list(context_, on_sink, &out);
        } else {
            auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* out = static_cast<Collected<Device>*>(data);
                if (eol < 0) out->failed = true;
                if (eol != 0 || !info) return;
                // A source that belongs to a sink is that sink's monitor. It is marked here and
                // not dropped, because device() must still find it; endpoints() leaves it out.
                out->items.push_back({info->index, info->name ? info->name : "",
                                      info->description ? info->description : "", info->volume,
                                      info->mute != 0, info->monitor_of_sink != PA_INVALID_INDEX,
                                      info->sample_spec});
            };
            operation = pa_context_get_source_info_list(context_, on_source, &out);
        }
        // Both tests are needed: run() reports a request that could not be made or timed out,
        // `failed` an error the server sent in place of the list.
        if (!run(operation) || out.failed) throw std::runtime_error(NOT_AVAILABLE);
        return out.items;
    }

    /// An output or input (monitors included, as they can be set too) by name.
    std::pair<Device, AudioFlow> device(const std::string& name) {
        // Outputs are searched first, and inputs are listed only when no output matches. The flow
        // comes back with the device because sinks and sources need different calls afterwards.
        for (AudioFlow flow : {AudioFlow::Render, AudioFlow::Capture})
            for (auto& item : devices(flow))
                if (item.name == name) return {item, flow};
        throw std::runtime_error(NO_DEVICE);
    }

    std::vector<SinkInput> sink_inputs() {
        Collected<SinkInput> out;
        auto on_input = [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
            auto* out = static_cast<Collected<SinkInput>*>(data);
            if (eol < 0) out->failed = true;
            if (eol != 0 || !info) return;
            SinkInput item;
            item.index = info->index;
            item.sink = info->sink;
            item.volume = info->volume;
            item.muted = info->mute != 0;
            // The application's name is preferred, as the stream's own name often says only what
            // it plays. With neither, the name stays empty.
            if (const char* name = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME))
                item.name = name;
            else if (info->name)
                item.name = info->name;
            if (const char* pid =
                    pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
                // The process id is text set by the client. Text that is no number or is too large
                // gives 0, and the exception is caught here because it must not pass through the C
                // library that made the call.
                try {
                    item.pid = std::stoi(pid);
                } catch (const std::exception&) {
                    item.pid = 0;
                }
            }
            out->items.push_back(std::move(item));
        };
        if (!run(pa_context_get_sink_input_info_list(context_, on_input, &out)) || out.failed)
            throw std::runtime_error(NOT_AVAILABLE);
        return out.items;
    }

    SinkInput sink_input(const std::string& id) {
        // The id is the stream's index in decimal. Turning indexes into text, and not the id into
        // a number, means a malformed id simply matches nothing.
        for (auto& item : sink_inputs())
            if (std::to_string(item.index) == id) return item;
        throw std::runtime_error(NO_SESSION);
    }

  private:
    bool iterate() {
        // One turn of the loop, sleeping at most 50000 microseconds for something to happen. False
        // means that the loop itself failed, which ends the caller's wait at once.
        if (pa_mainloop_prepare(loop_, 50000) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }
    // The context uses the loop's API, so it goes first. Pointers are cleared, so a half-built
    // connection can be released as well.
    void release() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_) pa_mainloop_free(loop_);
        loop_ = nullptr;
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool success_ = false;
};

// Records 16-bit samples in the rate and channels asked for; the server converts when the device
// runs differently.
class PulseCapture final : public AudioCapture {
  public:
    PulseCapture(const std::string& source, const AudioFormat& format) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(format.sample_rate),
                            static_cast<uint8_t>(format.channels)};
        if (!pa_sample_spec_valid(&spec))
            throw std::runtime_error("The recording format is not supported.");
        // Small fragments, so a reader's stop request is seen within tens of milliseconds.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        // Twenty milliseconds at 44100 Hz stereo are 882 frames of 4 bytes, so 3528 bytes. The
        // maxlength of -1 leaves that choice to the server.
        attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
        int error = 0;
        // A null source name asks the server for its default input, so an empty name works without
        // looking one up.
        stream_ = pa_simple_new(nullptr, "Quilmo", PA_STREAM_RECORD,
                                source.empty() ? nullptr : source.c_str(), "Recording", &spec,
                                nullptr, &attributes, &error);
        if (!stream_) {
            throw std::runtime_error(error == PA_ERR_NOENTITY
                                         ? std::string(NO_DEVICE)
                                         : std::string("Could not open the audio device: ") +
                                               pa_strerror(error));
        }
    }
    ~PulseCapture() override {
        if (stream_) pa_simple_free(stream_);
    }
    size_t read(void* buffer, size_t bytes) override {
        int error = 0;
        if (bytes == 0) return 0;
        // The call blocks until the whole buffer is filled, so the result is either all the bytes
        // or 0 on failure, never a part.
        return pa_simple_read(stream_, buffer, bytes, &error) < 0 ? 0 : bytes;
    }

  private:
    pa_simple* stream_ = nullptr;
};

// Formats without a match, big-endian ones among them, become Other but keep PulseAudio's name in
// sample_name, so a message can still say what the device uses.
NativeAudioFormat native_format_of(const pa_sample_spec& spec) {
    NativeAudioFormat f;
    f.sample_rate = static_cast<int>(spec.rate);
    f.channels = spec.channels;
    f.sample_name =
        pa_sample_format_to_string(spec.format) ? pa_sample_format_to_string(spec.format) : "";
    switch (spec.format) {
        case PA_SAMPLE_U8:
            f.sample = SampleFormat::U8;
            break;
        case PA_SAMPLE_S16LE:
            f.sample = SampleFormat::S16LE;
            break;
        case PA_SAMPLE_S24LE:
            f.sample = SampleFormat::S24LE;
            break;
        case PA_SAMPLE_S32LE:
            f.sample = SampleFormat::S32LE;
            break;
        case PA_SAMPLE_FLOAT32LE:
            f.sample = SampleFormat::Float32LE;
            break;
        default:
            f.sample = SampleFormat::Other;
            break;
    }
    return f;
}

// A record stream on a threaded main loop: the server's data (and its holes) waits
// in the stream until take() collects it, so a caller drains it at its own pace
// and a silent or suspended source simply yields nothing.
class PulseNativeCapture final : public NativeCapture {
  public:
    // The stream is opened with the same spec that format_ is made from, so format() describes
    // exactly the bytes take() returns.
    PulseNativeCapture(const std::string& source, const pa_sample_spec& spec)
        : format_(native_format_of(spec)) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_)
            throw std::runtime_error("Could not start recording from the selected audio source.");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Quilmo");
        pa_context_set_state_callback(context_, on_state, this);
        // The state callback is set before the loop's thread starts, so no change goes
        // unsignalled. Once the thread runs, the context and stream may be touched only with the
        // loop locked.
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop_) < 0) {
            close();
            throw std::runtime_error("Could not start recording from the selected audio source.");
        }
        pa_threaded_mainloop_lock(loop_);
        // Turns PulseAudio's states into wait_for's answers: 1 when ready, 0 while still
        // connecting, -1 once it has failed or ended.
        bool ok = wait_for([this] {
            const auto state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY ? 1 : (PA_CONTEXT_IS_GOOD(state) ? 0 : -1);
        });
        if (ok) {
            stream_ = pa_stream_new(context_, "Recognition", &spec, nullptr);
            ok = stream_ != nullptr;
        }
        if (ok) {
            pa_stream_set_state_callback(stream_, on_state, this);
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<uint32_t>(-1);
            // Thirty milliseconds at 48000 Hz in stereo floats are 1440 frames of 8 bytes, so
            // 11520 bytes. ADJUST_LATENCY has the server set up the device so that the whole delay
            // comes near this.
            attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(30000, &spec));
            ok = pa_stream_connect_record(stream_, source.c_str(), &attributes,
                                          PA_STREAM_ADJUST_LATENCY) >= 0 &&
                 wait_for([this] {
                     const auto state = pa_stream_get_state(stream_);
                     return state == PA_STREAM_READY ? 1 : (PA_STREAM_IS_GOOD(state) ? 0 : -1);
                 });
        }
        // The lock must be given up before close(): stopping the loop waits for its thread, which
        // could not finish while this one holds the lock.
        pa_threaded_mainloop_unlock(loop_);
        if (!ok) {
            close();
            throw std::runtime_error("Could not start recording from the selected audio source.");
        }
    }
    ~PulseNativeCapture() override { close(); }

    const NativeAudioFormat& format() const override { return format_; }

    std::string take() override {
        std::string out;
        pa_threaded_mainloop_lock(loop_);
        // Takes what is there and does not wait for more, so an empty string just means that
        // nothing has arrived since the last call.
        while (pa_stream_readable_size(stream_) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            // Zero bytes mean an empty buffer, which must not be dropped, so the loop ends before
            // the drop below.
            if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) break;
            if (data)
                out.append(static_cast<const char*>(data), bytes);
            else
                out.append(bytes, '\0');  // a hole: silence of its length
            // Each peeked fragment has to be dropped, holes too; otherwise the next peek gives the
            // same one and the loop does not end.
            pa_stream_drop(stream_);
        }
        pa_threaded_mainloop_unlock(loop_);
        return out;
    }

  private:
    // Called on the loop's thread with the lock held. The signal wakes the constructor's wait_for,
    // which then looks at the state itself; the 0 means that this thread does not wait for that to
    // happen.
    static void on_state(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseNativeCapture*>(self)->loop_, 0);
    }
    static void on_state(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseNativeCapture*>(self)->loop_, 0);
    }
    // Waits (the loop locked) until `state` says ready (1) or failed (-1), 5 s at most.
    template <typename State>
    bool wait_for(State state) {
        const auto end = Clock::now() + CALL_LIMIT;
        for (;;) {
            // The state is tested before sleeping, since it may have been reached before the wait
            // began. The wait gives up the lock while it sleeps, which lets the loop's thread run
            // and change the state.
            const int s = state();
            if (s != 0) return s > 0;
            if (Clock::now() > end) return false;
            pa_threaded_mainloop_wait(loop_);
        }
    }
    void close() {
        // Stopping comes first: it ends the loop's thread, so no callback can run during the steps
        // below and they need no lock. Call it with the loop unlocked. Null members are skipped,
        // so the constructor can use it after any failed step.
        if (loop_) pa_threaded_mainloop_stop(loop_);
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_) pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

    NativeAudioFormat format_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

// Each call makes its own connection, so the communications choice is all that lasts between
// calls. The lists, the default and the format come back empty when the server cannot be reached;
// volumes, mutes and every change throw instead.
class PulseAudio final : public AudioBackend {
  public:
    std::vector<AudioEndpoint> endpoints(AudioFlow flow) override {
        try {
            PulseConnection connection;
            const std::string default_name = connection.default_name(flow);
            std::vector<AudioEndpoint> out;
            for (auto& item : connection.devices(flow)) {
                // Monitors would otherwise be offered as if they were microphones.
                if (item.is_monitor) continue;
                out.push_back({item.name, item.description.empty() ? item.name : item.description,
                               flow, item.name == default_name});
            }
            return out;
        } catch (const std::exception&) {
            return {};
        }
    }

    std::optional<std::string> default_endpoint(AudioFlow flow, AudioRole role) override {
        try {
            PulseConnection connection;
            // PulseAudio has one default for each direction, so the communications device is kept
            // here. It is used only while it is still among the devices; once unplugged, the
            // server's default takes its place, and it counts again when it returns.
            if (role == AudioRole::Communications) {
                std::lock_guard<std::mutex> lock(mutex_);
                auto found = communications_.find(flow);
                if (found != communications_.end()) {
                    for (auto& item : connection.devices(flow))
                        if (item.name == found->second) return found->second;
                }
            }
            std::string name = connection.default_name(flow);
            if (name.empty()) return std::nullopt;
            return name;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    void set_default_endpoint(AudioFlow flow, AudioRole role, const std::string& id) override {
        PulseConnection connection;
        auto [device, device_flow] = connection.device(id);
        // The lookup refuses unknown names before anything is changed. A monitor may have its
        // volume set, but it cannot become a default.
        if (device_flow != flow || device.is_monitor) throw std::runtime_error(NO_DEVICE);
        // This choice is only remembered by this object: the server is not told, and the choice
        // ends with the object. Other roles change the server's default for all programs.
        if (role == AudioRole::Communications) {
            std::lock_guard<std::mutex> lock(mutex_);
            communications_[flow] = id;
            return;
        }
        auto* operation =
            flow == AudioFlow::Render
                ? pa_context_set_default_sink(connection.context(), id.c_str(),
                                              PulseConnection::on_success, &connection)
                : pa_context_set_default_source(connection.context(), id.c_str(),
                                                PulseConnection::on_success, &connection);
        connection.run_checked(operation, "Could not change the default audio device.");
    }

    float endpoint_volume(const std::string& id) override {
        PulseConnection connection;
        return level_of(connection.device(id).first.volume);
    }

    void set_endpoint_volume(const std::string& id, float volume) override {
        PulseConnection connection;
        auto [device, flow] = connection.device(id);
        // The device's current volume is needed for its channel count, which the new volume has to
        // match.
        const pa_cvolume level = scaled(device.volume, volume);
        // Sinks and sources are numbered separately, so the same index can exist in both; the flow
        // found with the device decides which call is right.
        auto* operation =
            flow == AudioFlow::Render
                ? pa_context_set_sink_volume_by_index(connection.context(), device.index, &level,
                                                      PulseConnection::on_success, &connection)
                : pa_context_set_source_volume_by_index(connection.context(), device.index, &level,
                                                        PulseConnection::on_success, &connection);
        connection.run_checked(operation, "Could not set the audio device volume.");
    }

    bool endpoint_muted(const std::string& id) override {
        PulseConnection connection;
        return connection.device(id).first.muted;
    }

    void set_endpoint_muted(const std::string& id, bool muted) override {
        PulseConnection connection;
        auto [device, flow] = connection.device(id);
        auto* operation =
            flow == AudioFlow::Render
                ? pa_context_set_sink_mute_by_index(connection.context(), device.index, muted,
                                                    PulseConnection::on_success, &connection)
                : pa_context_set_source_mute_by_index(connection.context(), device.index, muted,
                                                      PulseConnection::on_success, &connection);
        connection.run_checked(operation, "Could not change the audio device mute.");
    }

    std::vector<AudioSession> sessions() override {
        try {
            PulseConnection connection;
            // A stream names its sink by index, while endpoints are known by name, so the sinks
            // are listed first to translate.
            std::map<uint32_t, std::string> sink_names;
            for (auto& sink : connection.devices(AudioFlow::Render))
                sink_names[sink.index] = sink.name;
            std::vector<AudioSession> out;
            for (auto& input : connection.sink_inputs()) {
                // A sink that appeared between the two lists is not in the map; the lookup then
                // gives an empty name, and the session is still reported.
                out.push_back({std::to_string(input.index), input.pid, input.name,
                               sink_names[input.sink], level_of(input.volume), input.muted});
            }
            return out;
        } catch (const std::exception&) {
            return {};
        }
    }

    void set_session_volume(const std::string& id, float volume) override {
        PulseConnection connection;
        // The stream is looked up on every call, so one that has ended in the meantime gives the
        // "not found" message before any change is tried.
        SinkInput input = connection.sink_input(id);
        const pa_cvolume level = scaled(input.volume, volume);
        connection.run_checked(
            pa_context_set_sink_input_volume(connection.context(), input.index, &level,
                                             PulseConnection::on_success, &connection),
            "Could not set the application volume.");
    }

    void set_session_muted(const std::string& id, bool muted) override {
        PulseConnection connection;
        SinkInput input = connection.sink_input(id);
        connection.run_checked(
            pa_context_set_sink_input_mute(connection.context(), input.index, muted,
                                           PulseConnection::on_success, &connection),
            "Could not change the application mute.");
    }

    void move_session(const std::string& id, const std::string& endpoint_id) override {
        PulseConnection connection;
        SinkInput input = connection.sink_input(id);
        auto [device, flow] = connection.device(endpoint_id);
        // A playing stream can only go to an output; an input's name is refused even though
        // device() finds it.
        if (flow != AudioFlow::Render) throw std::runtime_error(NO_DEVICE);
        connection.run_checked(
            pa_context_move_sink_input_by_index(connection.context(), input.index, device.index,
                                                PulseConnection::on_success, &connection),
            "Could not move the application to the audio device.");
    }

    std::optional<AudioFormat> endpoint_format(const std::string& endpoint_id,
                                               bool loopback) override {
        try {
            PulseConnection connection;
            // For loop-back the sink's own spec is given, as its monitor runs at the same one. A
            // format that is not valid is treated like a device that was not found.
            for (auto& item : connection.devices(loopback ? AudioFlow::Render : AudioFlow::Capture))
                if (item.name == endpoint_id && pa_sample_spec_valid(&item.spec))
                    return AudioFormat{static_cast<int>(item.spec.rate),
                                       static_cast<int>(item.spec.channels)};
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    std::unique_ptr<AudioCapture> open_capture(const std::string& endpoint_id, bool loopback,
                                               const AudioFormat& format) override {
        std::string source = endpoint_id;
        if (loopback) {
            if (source.empty()) {
                // The server itself resolves this name to the monitor of its current default
                // output, so no lookup is needed.
                source = "@DEFAULT_MONITOR@";
            } else {
                // This connection is closed at the end of the block, before the recording opens
                // its own.
                PulseConnection connection;
                auto [device, flow] = connection.device(endpoint_id);
                if (flow != AudioFlow::Render) throw std::runtime_error(NO_DEVICE);
                // PulseAudio names a sink's monitor after the sink with ".monitor" added.
                source = device.name + ".monitor";
            }
        }
        // Without loop-back the name is passed on unchecked: an empty one means the default input,
        // and an unknown one makes the PulseCapture constructor throw.
        return std::make_unique<PulseCapture>(source, format);
    }

    std::unique_ptr<NativeCapture> open_native_capture(const std::string& endpoint_id,
                                                       bool loopback) override {
        PulseConnection connection;
        std::string source;
        pa_sample_spec spec{};
        if (loopback) {
            // The sink's monitor runs at the sink's own format.
            std::string sink =
                endpoint_id.empty() ? connection.default_name(AudioFlow::Render) : endpoint_id;
            auto [device, flow] = connection.device(sink);
            if (flow != AudioFlow::Render) throw std::runtime_error(NO_DEVICE);
            source = device.name + ".monitor";
            spec = device.spec;
        } else {
            // Only loop-back fills in a default here; an input must be named. A monitor's own name
            // is accepted too, since device() finds it as a capture source.
            auto [device, flow] = connection.device(endpoint_id);
            if (flow != AudioFlow::Capture) throw std::runtime_error(NO_DEVICE);
            source = device.name;
            spec = device.spec;
        }
        // The recording is opened in precisely this format, so that the caller gets the device's
        // samples unconverted; without a valid one there is nothing to open.
        if (!pa_sample_spec_valid(&spec))
            throw std::runtime_error("Could not read the selected audio format.");
        return std::make_unique<PulseNativeCapture>(source, spec);
    }

  private:
    // Guards communications_ only. Calls share nothing else, so they need no lock among
    // themselves.
    std::mutex mutex_;
    std::map<AudioFlow, std::string> communications_;
};

}  // namespace

// Nothing is connected here, so making the backend works without a running server; failures show
// up in the later calls.
std::shared_ptr<AudioBackend> make_pulse_audio_backend() { return std::make_shared<PulseAudio>(); }

}  // namespace quilmo::platform
