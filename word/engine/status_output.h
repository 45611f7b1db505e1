// QuilmoWord's status channels beside speech: the Braille status file with its
// script (the last message of a burst, after a quiet time), the document-note
// file with its script, screen-reader scripts by name with the launcher as the
// fallback, and short sounds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::word {

inline constexpr const char* BRAILLE_STATUS_FILE =
    R"(C:\QuilmoData\BrailleSupport\BrailleStatus.txt)";
inline constexpr const char* BRAILLE_JAWS_SCRIPT = "BrailleQuilmoStatus";
inline constexpr int BRAILLE_STATUS_DEBOUNCE_MS = 120;
inline constexpr const char* QUILMO_DOCUMENT_NOTE_STATUS_FILE =
    R"(C:\QuilmoData\QuilmoDocumentNote.txt)";
inline constexpr const char* QUILMO_DOCUMENT_NOTE_JAWS_SCRIPT = "SayQuilmoDocumentNote";
inline constexpr const char* BRAILLE_JAWS_API_DLL = R"(C:\Windows\JFWAPI.dll)";
inline constexpr const char* POWERSHELL_32_BIT =
    R"(C:\Windows\SysWOW64\WindowsPowerShell\v1.0\powershell.exe)";
inline constexpr const char* QUILMO_SOUNDS_DIR = R"(C:\QuilmoData\sounds)";
inline constexpr const char* MISSPELLING_SOUND_FILE = R"(C:\QuilmoData\sounds\MisSpelling.wav)";

/// The Braille status of the main window, through the program's speaker: of
/// messages closer together than 120 ms only the last is written, once.
class BrailleStatusBridge {
  public:
    explicit BrailleStatusBridge(shell::Speaker& speaker) : speaker_(speaker) {}
    /// Trimmed; a blank message is ignored and leaves a pending one alone.
    void send(std::string_view message);
    /// Writes the pending text now and runs the script.
    void flush();
    bool run_jaws_script();

  private:
    shell::Speaker& speaker_;
};

/// A document note read out at once: the file, then its script.
class QuilmoDocumentNoteBridge {
  public:
    void send(std::string_view message);
};

std::filesystem::path document_note_status_file();

/// Runs a screen-reader script by name: the API first, then (when allowed) the
/// launcher `jfw.exe --run-script NAME`, of which only one runs at a time while
/// the API keeps failing. True when the API ran it or the launcher started.
bool run_jaws_script(std::string_view script_name, bool allow_fallback = true);
/// The launcher road alone; false while an earlier launcher still runs.
bool run_jaws_script_with_launcher(std::string_view script_name);

/// The hidden 32-bit PowerShell's arguments that would call JFWRunScript on
/// Windows, the name single-quoted with its quotes doubled. Built, never run here.
std::vector<std::string> powershell_run_script_arguments(std::string_view script_name);

/// Plays a WAV file in the background (a newer sound cuts the older); a missing
/// file or any failure is silence.
void play_sound_file(const std::filesystem::path& path);

}  // namespace quilmo::word
