// An AI text tool or translation run from start to end: which part of a field it
// is about, the tool or language dialog, the request on a worker, and back on the
// UI thread the result put in place of what was sent or shown to read, with the
// boxes and announcements of each refusal and failure. Also Ctrl+Delete for the
// composing fields.
#pragma once

#include <functional>
#include <string>

class wxTextCtrl;
class wxWindow;

namespace quilmo::social {

/// Puts the keyboard focus back where the user was.
using Refocus = std::function<void()>;

enum class RunScope { selection, text, word };

struct SelectionScope {
    std::string text;
    long start = 0;
    long end = 0;
    RunScope scope = RunScope::text;
};
struct WordAtCursor {
    std::string word;
    long start = -1;
    long end = -1;
};

/// The selection with its ordered range, else the whole text.
SelectionScope textctrl_selection_scope(wxTextCtrl* control);
/// The word a word tool works on; ("", -1, -1) when there is none.
WordAtCursor textctrl_word_scope(wxTextCtrl* control);
std::string textctrl_word_at_or_after_cursor(wxTextCtrl* control);
/// Ctrl+Delete: removes the selection or the next word, and says what follows.
bool delete_next_word_in_textctrl(wxTextCtrl* control);

/// Runs that return at once; the result arrives later. A result or failure that
/// comes back after `parent` has gone is dropped; one for a field that has gone
/// is said as "The text field is no longer open".
void run_chatgpt_text_tools_for_text(wxWindow* parent, const std::string& text, Refocus refocus);
void run_chatgpt_text_tools_for_control(wxWindow* parent, wxTextCtrl* control, bool editable,
                                        Refocus refocus);
void run_translate_text_for_text(wxWindow* parent, const std::string& text, Refocus refocus);
void run_translate_text_for_control(wxWindow* parent, wxTextCtrl* control, bool editable,
                                    Refocus refocus);

/// Results and messages (UI thread). `control` nullptr: the field has gone.
void apply_chatgpt_text_tool_result(wxWindow* parent, wxTextCtrl* control,
                                    const std::string& result, long start, long end, RunScope scope,
                                    const std::string& action, const std::string& source_text,
                                    bool editable, const Refocus& refocus);
void apply_translate_text_result(wxWindow* parent, wxTextCtrl* control, const std::string& result,
                                 long start, long end, RunScope scope, const Refocus& refocus);
void apply_chatgpt_readonly_result(wxWindow* parent, const std::string& result,
                                   const std::string& action, const Refocus& refocus);
void show_translate_text_result(wxWindow* parent, const std::string& result,
                                const Refocus& refocus);
void show_chatgpt_text_tool_error(wxWindow* parent, const std::string& message,
                                  const Refocus& refocus);
void show_translate_text_error(wxWindow* parent, const std::string& message,
                               const Refocus& refocus);
/// Into the parent's status bar when it has one, then spoken.
void announce_chatgpt_text_tool(wxWindow* parent, const std::string& message);
void announce_translate_text(wxWindow* parent, const std::string& message);

/// Runs whose reply has not yet been handled (tests wait on it).
int ai_runs_in_flight();

}  // namespace quilmo::social
