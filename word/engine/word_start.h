// QuilmoWord's start on the program kit: the guard (JAWS must run, NVDA and
// Narrator must not), the command line, the lock Local\QuilmoWordMainInstance,
// the hand-off of a second start, and the main window brought to the front.
#pragma once

#include <functional>
#include <optional>
#include <string>

class wxTopLevelWindow;

namespace quilmo::shell {
class ProgramStart;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::word {

/// The start's document and draft, as the command line gives them (a draft
/// leaves no document).
struct WordStartRequest {
    std::optional<std::string> initial_path;
    std::optional<std::string> social_draft_path;
};

WordStartRequest word_start_request(const std::vector<std::string>& arguments);

/// Makes the main window for the start; it starts its own instance server.
/// `editor` receives the control that takes the focus when it comes to the front.
using WordWindowMaker =
    std::function<wxTopLevelWindow*(shell::ProgramStart& start, const WordStartRequest& request)>;
/// The focus control of a window the maker made.
using WordEditorOf = std::function<wxWindow*(wxTopLevelWindow* window)>;

/// The whole start; the process's exit code.
int run_quilmo_word(int argc, char** argv, WordWindowMaker make_window, WordEditorOf editor_of);

/// A second start's hand-off; on failure the spoken and shown "already running".
int hand_over_to_running_instance(const WordStartRequest& request);

/// The program's speaker, with the Braille status script run through
/// run_jaws_script (one launcher at a time).
std::unique_ptr<shell::Speaker> make_word_speaker();

}  // namespace quilmo::word
