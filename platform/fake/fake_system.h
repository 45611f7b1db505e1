#pragma once
// Small doubles for the hotkey, secrets and automation areas.
#include <quilmo/platform/automation.h>
#include <quilmo/platform/hotkeys.h>
#include <quilmo/platform/secrets.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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

/// Components the test declares present, and the server objects it installs by
/// programmatic identifier (the same object for every creation).
class FakeAutomation : public AutomationBackend {
  public:
    bool available(Component component) override { return present.count(component) > 0; }
    std::string unavailable_reason(Component component) override {
        return component_name(component) + " is not available on this computer.";
    }
    std::shared_ptr<AutomationObject> create_object(std::string_view prog_id) override;
    std::set<Component> present;
    std::map<std::string, std::shared_ptr<AutomationObject>, std::less<>> objects;
};

/// An automation object made of a property table and methods. Properties named
/// in `unreadable` or `unwritable` fail like a server refusing them; unknown
/// members fail too. Every put is recorded.
class FakeAutomationObject : public AutomationObject {
  public:
    using Method = std::function<AutomationValue(const std::vector<AutomationValue>&)>;
    AutomationValue get(std::string_view name) override;
    void put(std::string_view name, const AutomationValue& value) override;
    AutomationValue call(std::string_view name,
                         const std::vector<AutomationValue>& args = {}) override;

    std::map<std::string, AutomationValue, std::less<>> properties;
    std::map<std::string, Method, std::less<>> methods;
    std::set<std::string, std::less<>> unreadable;
    std::set<std::string, std::less<>> unwritable;
    std::vector<std::pair<std::string, AutomationValue>> puts;

  private:
    std::mutex mutex_;
};

/// A collection of these items: "Count" and a 1-based "Item".
std::shared_ptr<FakeAutomationObject> make_fake_collection(
    std::vector<std::shared_ptr<AutomationObject>> items);

}  // namespace quilmo::platform
