#pragma once
// Swapping an area's implementation in tests. Each setter takes the backend to
// use from now on; nullptr puts the Linux backend back. Areas are independent,
// so a test may use the real processes area beside a fake audio area.
// Fakes live in platform/fake/ ("platform/fake/fake_<area>.h").
#include <memory>

namespace quilmo::platform {

class ProcessesBackend;
class ScreenReaderBackend;
class RegistryBackend;
class AudioBackend;
class HotkeysBackend;
class SecretsBackend;
class AutomationBackend;

void set_processes_for_testing(std::shared_ptr<ProcessesBackend> backend);
void set_screen_reader_for_testing(std::shared_ptr<ScreenReaderBackend> backend);
/// make_file_registry_backend(folder) or a FakeRegistry.
void set_registry_for_testing(std::shared_ptr<RegistryBackend> backend);
void set_audio_for_testing(std::shared_ptr<AudioBackend> backend);
void set_hotkeys_for_testing(std::shared_ptr<HotkeysBackend> backend);
void set_secrets_for_testing(std::shared_ptr<SecretsBackend> backend);
void set_automation_for_testing(std::shared_ptr<AutomationBackend> backend);

// The window, clipboard and keyboard areas declare theirs in their own headers:
// set_windows_for_testing, set_clipboard_for_testing, set_keyboard_for_testing.

}  // namespace quilmo::platform
