// Status messages to the user three ways at once: spoken by the screen reader,
// written to the Braille status file (one script run per burst, after a quiet
// time), and, with no speech, shown in the top window's status bar.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/scheduler.h"
#include "shell/variant.h"

namespace quilmo::shell {

/// A speech output of the screen-reader speech library.
class SpeechOutput {
  public:
    virtual ~SpeechOutput() = default;
    /// False when the text could not be spoken.
    virtual bool speak(std::string_view text, bool interrupt) = 0;
};

/// The running screen reader's speech: the JAWS API when it is there, else
/// another screen reader's voice (speech-dispatcher).
std::unique_ptr<SpeechOutput> make_screen_reader_output();

/// The JAWS API alone: silent when JAWS is not there.
std::unique_ptr<SpeechOutput> make_jaws_output();

/// Whether a script name may be run: letters, digits and underscores only.
bool is_safe_script_name(std::string_view name);

/// Whether a message of say() goes to the Braille status as the program's messages
/// do, or is for speech only.
enum class SayBraille { program_default, speech_only };

/// How one announcement goes out (speak).
struct SpeakOptions {
    bool force = false;              // heard even while muted
    bool braille_immediate = false;  // the script runs now, not after the pause
    bool interrupt = false;
};

class Speaker {
  public:
    using StatusFallback = std::function<void(const std::string&)>;
    using ScriptRunner = std::function<void(std::string_view)>;
    using Details = std::vector<std::pair<std::string, std::string>>;
    /// Told of each speech request ("speaker_speak"), status write ("braille_status")
    /// and script run ("jfwapi_script"), for a program's trace.
    using EventHook = std::function<void(std::string_view event, const Details& details)>;
    using MonotonicClock = std::function<Milliseconds()>;

    /// `scheduler` runs the Braille debounce (nullptr: each message flushes at
    /// once); `status_fallback` shows a message nothing could speak; `output`
    /// defaults to make_screen_reader_output().
    Speaker(const SpeechVariant& variant, Scheduler* scheduler, StatusFallback status_fallback = {},
            std::unique_ptr<SpeechOutput> output = nullptr);
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    void say(std::string_view message, bool interrupt = false,
             SayBraille braille = SayBraille::program_default);
    void interrupt();
    /// An announcement: nothing for an empty text; while muted only a forced one;
    /// it becomes the last output, goes to Braille first, then to speech.
    void speak(std::string_view text, const SpeakOptions& options = {});
    void set_muted(bool muted) { muted_ = muted; }
    bool muted() const { return muted_; }
    const std::string& last_output_text() const { return last_output_text_; }
    /// Speaks the last output again; false while muted or when there is none.
    bool repeat_last_output();
    /// Silences the screen reader at once; Braille is left alone.
    void stop_speech();
    void set_event_hook(EventHook hook) { event_hook_ = std::move(hook); }
    /// The clock of the repeat window (default: the steady clock).
    void set_monotonic_clock(MonotonicClock clock) { clock_ = std::move(clock); }
    /// Trimmed (or collapsed, as the variant says); an empty message is dropped.
    /// `immediate` runs the script now instead of after the pause.
    void send_to_braille(std::string_view message, bool immediate = false);
    void flush_braille_status();

    bool braille_pending() const { return braille_pending_; }
    /// Replaces run_jaws_script for the Braille script (tests).
    void set_script_runner(ScriptRunner runner) { script_runner_ = std::move(runner); }
    /// Forgets the Braille status still waiting for its pause: nothing more is
    /// written or run for it (a window that closes takes its status along).
    void drop_pending_braille();

  private:
    bool write_braille_file(const std::string& text);
    /// Starts the pause (a running one restarts only with `restart`); without a
    /// timer the status goes out at once.
    void arm_braille_timer(bool restart);
    SpeechVariant variant_;
    Scheduler* scheduler_;
    StatusFallback status_fallback_;
    std::unique_ptr<SpeechOutput> output_;
    std::unique_ptr<OneShotTimer> braille_timer_;
    bool braille_pending_ = false;
    ScriptRunner script_runner_;
    std::string pending_braille_text_;
    std::string pending_collapsed_;
    std::string last_braille_text_;
    std::optional<Milliseconds> last_braille_time_;
    bool muted_ = false;
    std::string last_output_text_;
    EventHook event_hook_;
    MonotonicClock clock_;
};

}  // namespace quilmo::shell
