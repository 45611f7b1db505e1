#pragma once
// Small doubles for the hotkey, secrets and automation areas.
#include <quilmo/platform/automation.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/secrets.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace quilmo::platform {

/// Keeps registrations; trigger() plays the user pressing the combination.
class FakeHotkeys : public HotkeysBackend {
 public:
  bool register_hotkey(int id, std::string_view combination, HotkeyCallback callback) override;
  bool unregister_hotkey(int id) override;
  /// Runs the callback of the hotkey registered for this combination; false if none.
  bool trigger(std::string_view combination);
  /// Combinations another program holds: registering them fails.
  std::set<std::string> taken;
  std::map<int, std::string> registered();

 private:
  std::mutex mutex_;
  std::map<int, std::pair<std::string, HotkeyCallback>> hotkeys_;
};

/// A reversible stand-in: "fake-protected:" and the hex of the secret. Tests only.
class FakeSecrets : public SecretsBackend {
 public:
  std::string protect(std::string_view secret) override;
  std::optional<std::string> unprotect(std::string_view protected_text) override;
};

/// Components the test declares present.
class FakeAutomation : public AutomationBackend {
 public:
  bool available(Component component) override { return present.count(component) > 0; }
  std::string unavailable_reason(Component component) override {
    return component_name(component) + " is not available on this computer.";
  }
  std::set<Component> present;
};

}  // namespace quilmo::platform
