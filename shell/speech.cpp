#include "shell/speech.h"

#include <utility>

#include <quilmo/platform/screen_reader.h>

#include "base/text.h"
#include "shell/braille_status.h"
#include "shell/diagnostics.h"
#include "shell/jaws_scripts.h"

namespace quilmo::shell {

namespace {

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

}  // namespace

std::unique_ptr<SpeechOutput> make_screen_reader_output() {
    return std::make_unique<ScreenReaderOutput>();
}

Speaker::Speaker(const SpeechVariant& variant, Scheduler* scheduler, StatusFallback status_fallback,
                 std::unique_ptr<SpeechOutput> output)
    : variant_(variant),
      scheduler_(scheduler),
      status_fallback_(std::move(status_fallback)),
      output_(output ? std::move(output) : make_screen_reader_output()),
      script_runner_([](std::string_view name) { run_jaws_script(name); }) {}

Speaker::~Speaker() = default;

void Speaker::say(std::string_view message, bool interrupt) {
    try {
        if (variant_.braille) send_to_braille(message);
        if (message.empty() && !variant_.speak_empty_text) return;
        const bool flag = interrupt && variant_.allow_interrupt;
        if (output_ && output_->speak(message, flag)) return;
        if (variant_.status_bar_fallback && status_fallback_)
            status_fallback_(std::string(message));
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

void Speaker::send_to_braille(std::string_view message) {
    const std::string text =
        variant_.braille_collapse_white_space ? collapse_white_space(message) : base::trim(message);
    if (text.empty()) return;
    if (variant_.braille_write_after_pause)
        pending_braille_text_ = text;
    else if (!write_braille_file(text))
        return;
    braille_pending_ = true;
    arm_braille_timer(!(variant_.braille_write_after_pause && variant_.braille_pause_from_first));
}

void Speaker::arm_braille_timer(bool restart) {
    try {
        if (!braille_timer_ && scheduler_)
            braille_timer_ = scheduler_->make_timer([this] { flush_braille_status(); });
        if (!braille_timer_) {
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
    try {
        if (braille_timer_) braille_timer_->stop();
    } catch (...) {
    }
}

void Speaker::flush_braille_status() {
    if (!braille_pending_) return;
    braille_pending_ = false;
    if (variant_.braille_write_after_pause) {
        const std::string text = std::exchange(pending_braille_text_, {});
        // A message that could not be written is dropped: its script does not run.
        if (!write_braille_file(text)) return;
    }
    try {
        script_runner_(variant_.braille_script);
    } catch (const std::exception& e) {
        write_diagnostic("Could not call Braille status script. " + describe_error(e));
    } catch (...) {
        write_diagnostic("Could not call Braille status script. unknown: no description");
    }
}

}  // namespace quilmo::shell
