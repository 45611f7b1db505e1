// Default backends of the areas whose Linux implementation comes later: each
// reports its component as not available, as the programs expect of a machine
// without it. Audio's default is the PulseAudio backend (audio_pulse.cpp).
#include <quilmo/platform/audio.h>
#include <quilmo/platform/automation.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/secrets.h>

#include <stdexcept>

#include "backend_slot.h"

namespace quilmo::platform {
namespace {

class NoHotkeys final : public HotkeysBackend {
 public:
  bool register_hotkey(int, std::string_view, HotkeyCallback) override { return false; }
  bool unregister_hotkey(int) override { return false; }
};

class NoSecrets final : public SecretsBackend {
 public:
  std::string protect(std::string_view) override {
    throw std::runtime_error("Protected storage is not available.");
  }
  std::optional<std::string> unprotect(std::string_view) override { return std::nullopt; }
};

class NoAutomation final : public AutomationBackend {
 public:
  bool available(Component) override { return false; }
  std::string unavailable_reason(Component component) override {
    return component_name(component) + " is not available on this computer.";
  }
};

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
auto& hotkeys_slot() { return slot<HotkeysBackend, NoHotkeys>(); }
auto& secrets_slot() { return slot<SecretsBackend, NoSecrets>(); }
auto& automation_slot() { return slot<AutomationBackend, NoAutomation>(); }

}  // namespace

void set_audio_for_testing(std::shared_ptr<AudioBackend> backend) { audio_slot().set(std::move(backend)); }
void set_hotkeys_for_testing(std::shared_ptr<HotkeysBackend> backend) { hotkeys_slot().set(std::move(backend)); }
void set_secrets_for_testing(std::shared_ptr<SecretsBackend> backend) { secrets_slot().set(std::move(backend)); }
void set_automation_for_testing(std::shared_ptr<AutomationBackend> backend) {
  automation_slot().set(std::move(backend));
}

std::shared_ptr<AudioBackend> audio() { return audio_slot().get(); }

std::string mpv_audio_device(std::string_view endpoint_id) { return "pulse/" + std::string(endpoint_id); }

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

std::string protect_secret(std::string_view secret) { return secrets_slot().get()->protect(secret); }

std::optional<std::string> unprotect_secret(std::string_view protected_text) {
  try {
    return secrets_slot().get()->unprotect(protected_text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string component_name(Component component) {
  switch (component) {
    case Component::ITunes: return "iTunes";
    case Component::Outlook: return "Outlook";
    case Component::Word: return "Word";
    case Component::WindowsScriptHost: return "Windows Script Host";
    case Component::PowerShell: return "PowerShell";
  }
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
    return component_name(component) + " is not available on this computer.";
  }
}

}  // namespace quilmo::platform
