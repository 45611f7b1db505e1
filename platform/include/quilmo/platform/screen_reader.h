#pragma once
// The screen reader's API: speech, stop, Braille and scripts by name, spoken to
// the running screen reader over its local socket; the launcher fallback for
// scripts; and speech through speech-dispatcher for any other screen reader.
// Nothing here throws or blocks for long: every call has a short time-out.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quilmo::platform {

/// $QUILMO_SCREEN_READER_SOCKET, else runtime_folder()/quilmo-screen-reader.sock.
std::filesystem::path screen_reader_socket_path();

/// Whether the screen reader's API is there (its socket exists).
bool jaws_api_available();

/// Speaks through the screen reader; false when it is not reachable or refused.
bool jaws_say(std::string_view text, bool interrupt);
/// Silences the screen reader's speech.
bool jaws_stop_speech();
/// Shows text on the Braille display.
bool jaws_braille(std::string_view text);
/// Runs a screen-reader script by name.
bool jaws_run_script(std::string_view script_name);

/// The screen reader's program: $QUILMO_SCREEN_READER_EXE, else jfw.exe beside our
/// executable, else jfw.exe on PATH; empty when none is found.
std::filesystem::path screen_reader_executable();

/// Starts `jfw.exe --run-script NAME` by argv, detached; false when it could not start.
bool run_script_via_launcher(std::string_view script_name);

/// Speaks through speech-dispatcher (any other screen reader's voice); false when
/// none is reachable (or QUILMO_NO_SPEECH_DISPATCHER is set) or speaking failed.
bool other_screen_reader_say(std::string_view text, bool interrupt);

/// The swappable part of the screen-reader area (see testing.h).
class ScreenReaderBackend {
  public:
    virtual ~ScreenReaderBackend() = default;
    virtual bool api_available() = 0;
    virtual bool say(std::string_view text, bool interrupt) = 0;
    virtual bool stop_speech() = 0;
    virtual bool braille(std::string_view text) = 0;
    virtual bool run_script(std::string_view script_name) = 0;
    virtual bool run_script_via_launcher(std::string_view script_name) = 0;
    virtual bool other_screen_reader_say(std::string_view text, bool interrupt) = 0;
};

/// The Linux backend: the stand-in's socket, the launcher and speech-dispatcher.
std::shared_ptr<ScreenReaderBackend> make_linux_screen_reader_backend();

}  // namespace quilmo::platform
