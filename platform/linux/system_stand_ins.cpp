// Default backends of the areas whose Linux implementation comes later: each
// reports its component as not available, as the programs expect of a machine
// without it. Audio's default is the PulseAudio backend (audio_pulse.cpp), the
// hotkeys' the X11 one (hotkeys_x11.cpp), the secrets' AES-GCM (secrets_aes.cpp).
// Automation has one server of our own: iTunes over the audio CDs (cd_automation.cpp).
#include <quilmo/platform/audio.h>
#include <quilmo/platform/automation.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/secrets.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "backend_slot.h"

namespace quilmo::platform {

std::shared_ptr<HotkeysBackend> make_x11_hotkeys_backend();     // hotkeys_x11.cpp
std::shared_ptr<AutomationObject> make_audio_cd_application();  // cd_automation.cpp

namespace {

// The automation default: each component is reported as missing, yet create_object still serves
// one program id, the iTunes one, from the audio CD code.
class NoAutomation final : public AutomationBackend {
  public:
    bool available(Component) override { return false; }
    std::string unavailable_reason(Component component) override {
        return component_name(component) + " is not available on this computer.";
    }
    std::shared_ptr<AutomationObject> create_object(std::string_view prog_id) override {
        constexpr std::string_view itunes = "itunes.application";
        // The four-iterator form compares lengths too, so "iTunes.Application" matches but
        // "iTunes.Application.1" does not. Only the caller's text is lowered, so the constant must
        // stay in lower case.
        if (std::equal(
                prog_id.begin(), prog_id.end(), itunes.begin(), itunes.end(),
                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return make_audio_cd_application();
        // The base version throws AutomationError with the id in its message.
        return AutomationBackend::create_object(prog_id);
    }
};

// Set and restored by AutomationThread. Each thread has its own pointer, which does not own the
// flag, so the flag must outlive the scope that set it.
thread_local const std::atomic<bool>* thread_stop_flag = nullptr;

// Gives one function-local static slot for each pair of backend and default. The unary plus turns
// the lambda into a plain function pointer.
template <class Backend, class Default>
detail::BackendSlot<Backend>& slot() {
    static detail::BackendSlot<Backend> instance(
        +[]() -> std::shared_ptr<Backend> { return std::make_shared<Default>(); });
    return instance;
}

detail::BackendSlot<AudioBackend>& audio_slot() {
    static detail::BackendSlot<AudioBackend> instance(&make_pulse_audio_backend);
    return instance;
}
detail::BackendSlot<HotkeysBackend>& hotkeys_slot() {
    static detail::BackendSlot<HotkeysBackend> instance(&make_x11_hotkeys_backend);
    return instance;
}
detail::BackendSlot<SecretsBackend>& secrets_slot() {
    // secrets_key_file() is called inside the factory, so the key path is worked out when a
    // backend is made, not when the slot is built.
    static detail::BackendSlot<SecretsBackend> instance(
        +[] { return make_aes_gcm_secrets_backend(secrets_key_file()); });
    return instance;
}
auto& automation_slot() { return slot<AutomationBackend, NoAutomation>(); }

}  // namespace

void set_audio_for_testing(std::shared_ptr<AudioBackend> backend) {
    audio_slot().set(std::move(backend));
}
void set_hotkeys_for_testing(std::shared_ptr<HotkeysBackend> backend) {
    hotkeys_slot().set(std::move(backend));
}
void set_secrets_for_testing(std::shared_ptr<SecretsBackend> backend) {
    secrets_slot().set(std::move(backend));
}
void set_automation_for_testing(std::shared_ptr<AutomationBackend> backend) {
    automation_slot().set(std::move(backend));
}

std::shared_ptr<AudioBackend> audio() { return audio_slot().get(); }

// mpv names a device by its output driver, a slash and the driver's own device name, so an
// endpoint "speakers" becomes "pulse/speakers".
std::string mpv_audio_device(std::string_view endpoint_id) {
    return "pulse/" + std::string(endpoint_id);
}

// A backend that throws a standard exception looks to the caller like a refused hotkey: false in
// both cases.
bool register_hotkey(int id, std::string_view combination, HotkeyCallback callback) {
    try {
        return hotkeys_slot().get()->register_hotkey(id, combination, std::move(callback));
    } catch (const std::exception&) {
        return false;
    }
}

bool unregister_hotkey(int id) {
    try {
        return hotkeys_slot().get()->unregister_hotkey(id);
    } catch (const std::exception&) {
        return false;
    }
}

// Exceptions are passed on here, so a caller cannot mistake a failure for a protected text;
// unprotect_secret turns them into nullopt instead.
std::string protect_secret(std::string_view secret) {
    return secrets_slot().get()->protect(secret);
}

// The 8 is the length of the prefix and must change with it. A shorter text gives a shorter piece
// and compares unequal. Just the prefix is checked, not whether the rest can be unprotected.
bool is_protected_secret(std::string_view text) { return text.substr(0, 8) == "qmprot1:"; }

std::optional<std::string> unprotect_secret(std::string_view protected_text) {
    try {
        return secrets_slot().get()->unprotect(protected_text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string component_name(Component component) {
    switch (component) {
        case Component::ITunes:
            return "iTunes";
        case Component::Outlook:
            return "Outlook";
        case Component::Word:
            return "Word";
        case Component::WindowsScriptHost:
            return "Windows Script Host";
        case Component::PowerShell:
            return "PowerShell";
    }
    // Reached for a value outside the enumeration; the words fit the start of the sentences built
    // from this name.
    return "The component";
}

bool component_available(Component component) {
    try {
        return automation_slot().get()->available(component);
    } catch (const std::exception&) {
        return false;
    }
}

std::string component_unavailable_reason(Component component) {
    try {
        return automation_slot().get()->unavailable_reason(component);
    } catch (const std::exception&) {
        // The same sentence as NoAutomation gives, so a backend that throws still leaves the user
        // a readable reason.
        return component_name(component) + " is not available on this computer.";
    }
}

// ---- late-bound automation values and objects ----

long long AutomationValue::to_integer() const {
    // Integers pass through, booleans become 1 or 0, and text must be a whole number from end to
    // end; other types throw AutomationError.
    switch (type()) {
        case Type::Integer:
            return std::get<long long>(value_);
        case Type::Boolean:
            return std::get<bool>(value_) ? 1 : 0;
        case Type::Text: {
            const std::string& text = std::get<std::string>(value_);
            const auto first = text.find_first_not_of(" \t");
            const auto last = text.find_last_not_of(" \t");
            // Blank or empty text has no first character to keep and falls through to the throw.
            if (first != std::string::npos) {
                const char* begin = text.data() + first;
                const char* end = text.data() + last + 1;
                // std::from_chars takes a minus but no plus. For " +42 " the trimmed range is
                // "+42", and "42" is left to parse.
                if (*begin == '+') ++begin;
                long long number = 0;
                const auto [stop, error] = std::from_chars(begin, end, number);
                // Stopping early refuses "12abc" and "3.5", and a number too large for long long
                // sets the error.
                if (error == std::errc() && stop == end && begin != end) return number;
            }
            throw AutomationError("The value \"" + text + "\" is not a whole number.");
        }
        default:
            throw AutomationError("The value is not a whole number.");
    }
}

bool AutomationValue::to_bool() const {
    // Text is not interpreted, so even "True" throws here, although to_text() writes a boolean
    // that way.
    switch (type()) {
        case Type::Boolean:
            return std::get<bool>(value_);
        case Type::Integer:
            return std::get<long long>(value_) != 0;
        default:
            throw AutomationError("The value is not a truth value.");
    }
}

std::string AutomationValue::to_text() const {
    // An empty value gives empty text, while an object has no text form and ends in the throw
    // below.
    switch (type()) {
        case Type::Empty:
            return "";
        case Type::Integer:
            return std::to_string(std::get<long long>(value_));
        case Type::Boolean:
            return std::get<bool>(value_) ? "True" : "False";
        case Type::Text:
            return std::get<std::string>(value_);
        case Type::Object:
            break;
    }
    throw AutomationError("The value is an object, not text.");
}

std::shared_ptr<AutomationObject> AutomationValue::to_object() const {
    if (type() != Type::Object) throw AutomationError("The value is not an object.");
    return std::get<std::shared_ptr<AutomationObject>>(value_);
}

// Throws AutomationError if the Count property cannot be read as a whole number.
long long automation_count(AutomationObject& collection) {
    return collection.get("Count").to_integer();
}

// The index is passed on unchanged, so the collection decides where counting starts.
std::shared_ptr<AutomationObject> automation_item(AutomationObject& collection, long long index) {
    return collection.call("Item", {AutomationValue(index)}).to_object();
}

// Keeps the flag that was in force so that scopes can nest: with A set and then B, ending the
// inner scope brings A back. Scopes must end in reverse order, on the thread that began them.
AutomationThread::AutomationThread(const std::atomic<bool>* stop) : outer_(thread_stop_flag) {
    thread_stop_flag = stop;
}

AutomationThread::~AutomationThread() { thread_stop_flag = outer_; }

// Null on a thread with no AutomationThread in force.
const std::atomic<bool>* automation_stop_flag() { return thread_stop_flag; }

std::shared_ptr<AutomationObject> AutomationBackend::create_object(std::string_view prog_id) {
    throw AutomationError("The automation server " + std::string(prog_id) +
                          " is not available on this computer.");
}

std::shared_ptr<AutomationObject> create_automation_object(std::string_view prog_id) {
    auto object = automation_slot().get()->create_object(prog_id);
    // A backend may return null without throwing; the check spares callers a null test.
    if (!object)
        throw AutomationError("The automation server " + std::string(prog_id) + " gave no object.");
    return object;
}

}  // namespace quilmo::platform
