/*
 * Sends a message to the screen reader, the Braille status file and, from say() alone, the status
 * bar. send_to_braille() shapes the text, writes the file at once or keeps the text for later, and
 * starts a pause; flush_braille_status() ends the pause and runs the script. braille_pending_
 * links the two: a flush without it does nothing. Failures of outputs, file and script are caught
 * here, so a message that cannot go out does not stop the caller.
 */
#include "shell/speech.h"

#include <chrono>
#include <utility>

#include <quilmo/platform/screen_reader.h>

#include "base/text.h"
#include "shell/braille_status.h"
#include "shell/diagnostics.h"
#include "shell/jaws_scripts.h"

namespace quilmo::shell {

namespace {

// Tries JAWS first and goes on to another screen reader both when JAWS is absent and when it did
// not take the text. An exception counts as not spoken, so say() can still use the status bar.
class ScreenReaderOutput : public SpeechOutput {
  public:
    bool speak(std::string_view text, bool interrupt) override {
        try {
            if (platform::jaws_api_available() && platform::jaws_say(text, interrupt)) return true;
            return platform::other_screen_reader_say(text, interrupt);
        } catch (...) {
            return false;
        }
    }
};

class JawsOutput : public SpeechOutput {
  public:
    bool speak(std::string_view text, bool interrupt) override {
        try {
            return platform::jaws_api_available() && platform::jaws_say(text, interrupt);
        } catch (...) {
            return false;
        }
    }
};

// Counts code points and not bytes, so the cut cannot fall inside a UTF-8 sequence.
std::string first_characters(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n) base::next_code_point(text, i);
    return std::string(text.substr(0, i));
}

size_t character_count(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) base::next_code_point(text, i);
    return count;
}

}  // namespace

std::unique_ptr<SpeechOutput> make_screen_reader_output() {
    return std::make_unique<ScreenReaderOutput>();
}

std::unique_ptr<SpeechOutput> make_jaws_output() { return std::make_unique<JawsOutput>(); }

bool is_safe_script_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// An output handed in wins over the variant; without one, jaws_only picks between the two. The
// variant is copied, but the scheduler is kept as a bare pointer and must outlive the Speaker.
Speaker::Speaker(const SpeechVariant& variant, Scheduler* scheduler, StatusFallback status_fallback,
                 std::unique_ptr<SpeechOutput> output)
    : variant_(variant),
      scheduler_(scheduler),
      status_fallback_(std::move(status_fallback)),
      output_(output              ? std::move(output)
              : variant.jaws_only ? make_jaws_output()
                                  : make_screen_reader_output()),
      script_runner_([](std::string_view name) { run_jaws_script(name); }),
      clock_([] {
          return std::chrono::duration_cast<Milliseconds>(
              std::chrono::steady_clock::now().time_since_epoch());
      }) {}

Speaker::~Speaker() = default;

void Speaker::say(std::string_view message, bool interrupt, SayBraille braille) {
    try {
        // Braille comes first because speech that succeeds returns below.
        if (variant_.braille && variant_.say_brailles && braille == SayBraille::program_default)
            send_to_braille(message);
        if (message.empty() && !variant_.speak_empty_text) return;
        const bool flag = interrupt && variant_.allow_interrupt;
        // The status bar is reached only when there is no output or it reports failure.
        if (output_ && output_->speak(message, flag)) return;
        if (variant_.status_bar_fallback && status_fallback_)
            status_fallback_(std::string(message));
    } catch (...) {
    }
}

// Unlike say(), this does not look at the output's result, so text nobody spoke does not reach the
// status bar.
void Speaker::speak(std::string_view text, const SpeakOptions& options) {
    if (text.empty()) return;
    try {
        // The hook is told before the mute test, so a trace also shows requests that stayed
        // silent.
        if (event_hook_)
            event_hook_("speaker_speak", {{"force", options.force ? "True" : "False"},
                                          {"text", first_characters(text, 120)}});
        if (muted_ && !options.force) return;
        last_output_text_ = std::string(text);
        if (variant_.braille) send_to_braille(text, options.braille_immediate);
        if (output_) output_->speak(text, options.interrupt && variant_.allow_interrupt);
    } catch (...) {
    }
}

bool Speaker::repeat_last_output() {
    if (muted_ || last_output_text_.empty()) return false;
    // A copy is needed: speak() assigns last_output_text_ and goes on using its argument, which
    // would otherwise be a view into the string just replaced.
    const std::string text = last_output_text_;
    speak(text);
    return true;
}

void Speaker::stop_speech() {
    try {
        if (platform::jaws_api_available() && platform::jaws_stop_speech()) return;
        // When JAWS did not stop the speech, a single space spoken with interrupt cuts it off.
        // allow_interrupt is not asked here, since silence is the whole request.
        if (output_) output_->speak(" ", true);
    } catch (...) {
    }
}

void Speaker::interrupt() {
    if (!output_) return;
    try {
        output_->speak("", true);
    } catch (...) {
    }
}

namespace {

// A blank is only noted and is written before the next visible character, which drops blanks at
// both ends: "  a \n b " becomes "a b". The range from tab to carriage return takes in line feeds
// too.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace

bool Speaker::write_braille_file(const std::string& text) {
    try {
        write_braille_status_file(braille_status_file(variant_), text);
        return true;
    } catch (const std::exception& e) {
        write_diagnostic("Could not write Braille status message. " + describe_error(e));
        return false;
    }
}

void Speaker::send_to_braille(std::string_view message, bool immediate) {
    std::string text =
        variant_.braille_collapse_white_space ? collapse_white_space(message) : base::trim(message);
    // With a limit of 80, a text of 100 characters keeps its first 77, trimmed, plus three dots.
    // The test for more than 3 keeps the shortened count above zero.
    if (variant_.braille_max_chars > 3 &&
        character_count(text) > static_cast<size_t>(variant_.braille_max_chars))
        text = base::trim(first_characters(text, variant_.braille_max_chars - 3)) + "...";
    if (event_hook_) event_hook_("braille_status", {{"text", first_characters(text, 120)}});
    if (text.empty() && !variant_.braille_file_keeps_text) return;
    // Only the newest text is kept during the pause, so a burst leads to one write.
    if (variant_.braille_write_after_pause)
        pending_braille_text_ = text;
    else if (!write_braille_file(variant_.braille_file_keeps_text ? std::string(message) : text))
        return;
    // The same status again within the window: the file is new, the display is not.
    if (variant_.braille_repeat_window_ms > 0 && last_braille_time_ && text == last_braille_text_ &&
        clock_() - *last_braille_time_ < Milliseconds(variant_.braille_repeat_window_ms))
        return;
    pending_collapsed_ = text;
    braille_pending_ = true;
    if (immediate) {
        try {
            // A timer left running would cut short the next message's pause when pauses count from
            // the first message.
            if (braille_timer_) braille_timer_->stop();
        } catch (...) {
        }
        flush_braille_status();
        return;
    }
    // With braille_pause_from_first a steady stream of messages cannot keep pushing the flush
    // back; otherwise each message starts the pause again.
    arm_braille_timer(!(variant_.braille_write_after_pause && variant_.braille_pause_from_first));
}

void Speaker::arm_braille_timer(bool restart) {
    try {
        if (!braille_timer_ && scheduler_)
            braille_timer_ = scheduler_->make_timer([this] { flush_braille_status(); });
        if (!braille_timer_) {
            // With no timer there is no pause to wait for, so the status goes out now.
            flush_braille_status();
            return;
        }
        if (restart || !braille_timer_->is_running())
            braille_timer_->start(Milliseconds(variant_.braille_delay_ms));
    } catch (...) {
        flush_braille_status();
    }
}

void Speaker::drop_pending_braille() {
    braille_pending_ = false;
    pending_braille_text_.clear();
    pending_collapsed_.clear();
    try {
        if (braille_timer_) braille_timer_->stop();
    } catch (...) {
    }
}

void Speaker::flush_braille_status() {
    // A late timer, or a second call, finds nothing pending and leaves without running the script
    // again.
    if (!braille_pending_) return;
    braille_pending_ = false;
    if (variant_.braille_write_after_pause) {
        const std::string text = std::exchange(pending_braille_text_, {});
        // A message that could not be written is dropped: its script does not run.
        if (!write_braille_file(text)) return;
    }
    const std::string collapsed = std::exchange(pending_collapsed_, {});
    if (variant_.braille_repeat_window_ms > 0) {
        const Milliseconds now = clock_();
        if (last_braille_time_ && collapsed == last_braille_text_ &&
            now - *last_braille_time_ < Milliseconds(variant_.braille_repeat_window_ms))
            return;
        // The repeat window counts from here, where a status gets past the pause, and not from
        // when it was sent.
        last_braille_text_ = collapsed;
        last_braille_time_ = now;
    }
    const std::string script = base::trim(variant_.braille_script);
    // The name reaches a command line on the launcher road: never anything but a name.
    if (!is_safe_script_name(script)) {
        write_diagnostic("Braille status script name refused: " + script);
        return;
    }
    if (event_hook_) event_hook_("jfwapi_script", {{"script", script}});
    try {
        script_runner_(script);
    } catch (const std::exception& e) {
        write_diagnostic("Could not call Braille status script. " + describe_error(e));
    } catch (...) {
        write_diagnostic("Could not call Braille status script. unknown: no description");
    }
}

}  // namespace quilmo::shell
