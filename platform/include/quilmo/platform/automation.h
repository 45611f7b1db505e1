#pragma once
// Windows automation servers the programs drive (iTunes, Outlook, Word, Windows
// Script Host). None has a Linux counterpart: the default reports each missing
// the way the programs handle a component that is not installed, and tests put
// doubles in their place.
#include <memory>
#include <string>

namespace quilmo::platform {

enum class Component { ITunes, Outlook, Word, WindowsScriptHost, PowerShell };

/// "iTunes", "Outlook", "Word", "Windows Script Host", "PowerShell".
std::string component_name(Component component);

/// The swappable automation area (see testing.h).
class AutomationBackend {
 public:
  virtual ~AutomationBackend() = default;
  virtual bool available(Component component) = 0;
  /// Why it is missing, for the user: "<name> is not available on this computer."
  virtual std::string unavailable_reason(Component component) = 0;
};

bool component_available(Component component);
std::string component_unavailable_reason(Component component);

}  // namespace quilmo::platform
