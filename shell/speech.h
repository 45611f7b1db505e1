// Status messages to the user three ways at once: spoken by the screen reader,
// written to the Braille status file (one script run per burst, after a quiet
// time), and, with no speech, shown in the top window's status bar.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

class Speaker {
  public:
    using StatusFallback = std::function<void(const std::string&)>;
    using ScriptRunner = std::function<void(std::string_view)>;

    /// `scheduler` runs the Braille debounce (nullptr: each message flushes at
    /// once); `status_fallback` shows a message nothing could speak; `output`
    /// defaults to make_screen_reader_output().
    Speaker(const SpeechVariant& variant, Scheduler* scheduler, StatusFallback status_fallback = {},
            std::unique_ptr<SpeechOutput> output = nullptr);
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    void say(std::string_view message, bool interrupt = false);
    void interrupt();
    /// Trimmed (or collapsed, as the variant says); an empty message is dropped.
    void send_to_braille(std::string_view message);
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
};

}  // namespace quilmo::shell
