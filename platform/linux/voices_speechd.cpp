/*
 * Lists the voices of speech-dispatcher and reads text with them. The free functions at the end go
 * through one shared slot to a backend, which a test can replace. The backend runs its blocking
 * library calls on a detached thread and waits a limited time for the outcome. Listing closes its
 * connection when it is done, while speaking hands its open connection to a reading object, which
 * can stop the speech and closes the connection when destroyed.
 */
#include <quilmo/platform/voices.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <libspeechd.h>

#include "backend_slot.h"

using namespace std::chrono;

namespace quilmo::platform {
namespace {

// A service that accepts the connection and then hangs must not hang the window.
constexpr auto SERVICE_TIMEOUT = milliseconds(5000);

bool speech_service_disabled() { return std::getenv("QUILMO_NO_SPEECH_DISPATCHER") != nullptr; }

SPDConnection* open_connection(const char* purpose, std::string* reason) {
    char* error = nullptr;
    SPDConnection* connection =
        spd_open2("quilmo", purpose, nullptr, SPD_MODE_SINGLE, nullptr, 0, &error);
    // The library allocates the message, so it is copied into reason before being freed below.
    if (!connection && reason) *reason = error ? error : "speech-dispatcher could not be reached";
    std::free(error);
    return connection;
}

// Runs the work on its own thread and waits for it until the time-out; a work still
// running then is left to finish on its own (it owns what it touches).
template <class Result>
std::optional<Result> within_timeout(std::function<Result()> work) {
    struct Call {
        std::mutex mutex;
        std::condition_variable done_signal;
        std::optional<Result> result;
        std::exception_ptr error;
    };
    // Shared with the thread, so that a caller that gives up can return while the work still has a
    // place for its result.
    auto call = std::make_shared<Call>();
    std::thread([call, work = std::move(work)] {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result = work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(call->mutex);
        call->result = std::move(result);
        call->error = error;
        call->done_signal.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(call->mutex);
    // The test on the stored outcome covers a work that finished before the wait began as well as
    // a false wake-up. An empty list still counts as a result; nullopt means the time-out.
    if (!call->done_signal.wait_for(lock, SERVICE_TIMEOUT,
                                    [&] { return call->result || call->error; }))
        return std::nullopt;
    if (call->error) std::rethrow_exception(call->error);
    return std::move(call->result);
}

std::vector<SystemVoice> list_voices_now() {
    std::vector<SystemVoice> voices;
    SPDConnection* connection = open_connection("voices", nullptr);
    if (!connection) return voices;
    if (char** modules = spd_list_modules(connection)) {
        for (char** module = modules; *module; ++module) {
            if (spd_set_output_module(connection, *module) != 0) continue;
            SPDVoice** list = spd_list_synthesis_voices(connection);
            if (!list) continue;
            // New for each module: a name is kept once per module, but may come again from
            // another.
            std::set<std::string> seen;
            // The place in the module's full list, skipped entries counted: for A, a variant of A,
            // then B, the voices kept are A at 0 and B at 2.
            int index = 0;
            for (SPDVoice** voice = list; *voice; ++voice, ++index) {
                // espeak-ng offers every language once more with each of its voice
                // variants (thirteen thousand entries); the plain voices are the list.
                const char* variant = (*voice)->variant;
                if (variant && *variant && std::string_view(variant) != "none") continue;
                if (!(*voice)->name || !seen.insert((*voice)->name).second) continue;
                voices.push_back(
                    {(*voice)->name, *module, (*voice)->language ? (*voice)->language : "", index});
            }
            free_spd_voices(list);
        }
        free_spd_modules(modules);
    }
    spd_close(connection);
    return voices;
}

class SpeechDispatcherReading final : public VoiceReading {
  public:
    explicit SpeechDispatcherReading(SPDConnection* connection) : connection_(connection) {}
    ~SpeechDispatcherReading() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connection_) spd_close(connection_);
    }
    // Cancels the speech but leaves the connection open, so a second call is still valid.
    void stop() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connection_) spd_cancel(connection_);
    }

  private:
    std::mutex mutex_;
    SPDConnection* connection_;
};

// Holds no state of its own: each call opens a connection, so a reading does not depend on the
// backend that made it.
class SpeechDispatcherVoices final : public VoicesBackend {
  public:
    std::vector<SystemVoice> list_voices() override {
        if (speech_service_disabled()) return {};
        // A service that is out of reach or too slow gives an empty list here, not an error.
        return within_timeout<std::vector<SystemVoice>>(list_voices_now)
            .value_or(std::vector<SystemVoice>{});
    }

    std::unique_ptr<VoiceReading> speak(const SystemVoice* chosen,
                                        const std::string& text) override {
        if (speech_service_disabled())
            throw std::runtime_error("speech-dispatcher is turned off for this session.");
        // Copied, because the thread may still be running after speak has thrown and the caller's
        // voice is gone.
        std::optional<SystemVoice> voice;
        if (chosen) voice = *chosen;
        auto started = within_timeout<std::shared_ptr<SPDConnection*>>([voice, text] {
            std::string reason;
            SPDConnection* connection = open_connection("reading", &reason);
            if (!connection) throw std::runtime_error(reason);
            // The module is set first, since a synthesis voice belongs to the module in use. With
            // no voice chosen, the service's defaults stay.
            const bool set =
                !voice || (spd_set_output_module(connection, voice->module.c_str()) == 0 &&
                           spd_set_synthesis_voice(connection, voice->name.c_str()) == 0);
            // spd_say returns once the text is queued, so the time-out limits the start of a
            // reading and not its length.
            if (!set || spd_say(connection, SPD_TEXT, text.c_str()) < 0) {
                spd_close(connection);
                throw std::runtime_error(set ? "speech-dispatcher refused the text."
                                             : "speech-dispatcher refused the voice.");
            }
            return std::make_shared<SPDConnection*>(connection);
        });
        if (!started) throw std::runtime_error("speech-dispatcher did not answer.");
        return std::make_unique<SpeechDispatcherReading>(**started);
    }
};

// Built at first use, so it does not depend on the order in which other files' statics are set up.
detail::BackendSlot<VoicesBackend>& voices_slot() {
    static detail::BackendSlot<VoicesBackend> instance(&make_speech_dispatcher_voices_backend);
    return instance;
}

}  // namespace

std::shared_ptr<VoicesBackend> make_speech_dispatcher_voices_backend() {
    return std::make_shared<SpeechDispatcherVoices>();
}

void set_voices_for_testing(std::shared_ptr<VoicesBackend> backend) {
    voices_slot().set(std::move(backend));
}

std::vector<SystemVoice> list_system_voices() { return voices_slot().get()->list_voices(); }

std::unique_ptr<VoiceReading> speak_with_system_voice(const SystemVoice* voice,
                                                      const std::string& text) {
    return voices_slot().get()->speak(voice, text);
}

}  // namespace quilmo::platform
