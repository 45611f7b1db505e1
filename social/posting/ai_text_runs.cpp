/*
 * Takes text from a string or a text control through a dialog, a background request and back to
 * the user, either in a read-only dialog or by replacing the range it came from. Each run function
 * checks the size, asks, checks again because the text can be edited in the dialog, and hands the
 * request to start_run. The range is fixed before the dialog opens and clamped when the reply
 * arrives. Parent and control are held by weak references meanwhile, since either may be destroyed
 * before the reply.
 */
#include "social/posting/ai_text_runs.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "shell/background_task.h"
#include "shell/form_builder.h"
#include "shell/prompts.h"
#include "shell/spell_session.h"
#include "shell/wx_scheduler.h"
#include "social/core/constants.h"
#include "social/posting/ai_text_dialogs.h"
#include "social/posting/openai_text.h"
#include "social/posting/text_scopes.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

namespace {

// The constants ending in _SAID go to the status bar and the speaker; their partners are the
// message box texts.
const char* const TOO_LARGE_TOOL = "This text is too large to send to ChatGPT Text Tools.";
const char* const TOO_LARGE_TOOL_SAID = "Text is too large for ChatGPT Text Tools";
const char* const TOO_LARGE_TRANSLATION = "This text is too large to translate.";
const char* const TOO_LARGE_TRANSLATION_SAID = "Text is too large to translate";
const char* const THESAURUS_READ_ONLY =
    "Thesaurus replacement is only available in editable composition fields.";
const char* const FIELD_GONE = "The text field is no longer open";

// Copies one element per wchar_t, so an index into the result is also an index into the wide
// string. Where wchar_t has 16 bits, a character beyond U+FFFF takes two elements.
std::u32string code_points(const wxString& text) {
    const std::wstring wide = text.ToStdWstring();
    return std::u32string(wide.begin(), wide.end());
}

// The way back from code_points: it expects elements that fit a wchar_t, as that function makes
// them.
std::string utf8(std::u32string_view text) {
    std::wstring wide(text.begin(), text.end());
    return wxString(wide).utf8_string();
}

// Counts in wxString's units, as GetValue().length() does, not in UTF-8 bytes: "é" is two bytes
// long but counts as 1. The size limits and the new selection in replace_range rest on this.
std::size_t length_of(const std::string& text) { return shell::wx(text).length(); }

// Callers may pass no refocus, and calling an empty std::function would throw
// std::bad_function_call.
void refocus_or(const Refocus& refocus) {
    if (refocus) refocus();
}

void information(wxWindow* parent, const std::string& text) {
    shell::show_information_box(parent, text, APP_NAME);
}

// The box comes first, then the status text and speech, and the focus is handed back last; the
// other refusals and the error reports keep this order.
void refuse_tool_too_large(wxWindow* parent, const Refocus& refocus) {
    information(parent, TOO_LARGE_TOOL);
    announce_chatgpt_text_tool(parent, TOO_LARGE_TOOL_SAID);
    refocus_or(refocus);
}

void refuse_thesaurus(wxWindow* parent, const Refocus& refocus) {
    information(parent, THESAURUS_READ_ONLY);
    announce_chatgpt_text_tool(parent,
                               "Thesaurus replacement is only available in editable composition "
                               "fields");
    refocus_or(refocus);
}

void refuse_translation_too_large(wxWindow* parent, const Refocus& refocus) {
    information(parent, TOO_LARGE_TRANSLATION);
    announce_translate_text(parent, TOO_LARGE_TRANSLATION_SAID);
    refocus_or(refocus);
}

// What a worker hands back: the reply's text or the failure's message.
struct Outcome {
    bool ok = false;
    std::string text;
};

// The runs under way. Each owns its task until its reply has been handled, so
// closing the window that started it neither cancels nor outlives it.
std::vector<std::unique_ptr<shell::BackgroundTask>>& live_runs() {
    // The vector is never deleted, so program exit runs no static destructor over tasks still in
    // it.
    static auto* runs = new std::vector<std::unique_ptr<shell::BackgroundTask>>();
    return *runs;
}

// Runs call as a background task and hands its result to done. The starter returns before the
// reply comes, so both functions must own copies or weak references of what they use, not
// references to the starter's locals.
void start_run(std::function<std::string()> call, std::function<void(const Outcome&)> done) {
    auto task = std::make_unique<shell::BackgroundTask>(shell::ui_scheduler(),
                                                        shell::BackgroundTask::OnCancel::Abandon);
    // Taken before the move, which leaves task empty. The vector may move its unique_ptrs when it
    // grows, but the task's own address stays the same.
    shell::BackgroundTask* raw = task.get();
    live_runs().push_back(std::move(task));
    raw->run(
        [call = std::move(call)](const shell::TaskContext&) {
            // A std::exception becomes a failed Outcome carrying its message, so done gets
            // failures and successes by the same path.
            try {
                return Outcome{true, call()};
            } catch (const std::exception& error) {
                return Outcome{false, error.what()};
            }
        },
        [raw, done = std::move(done)](Outcome outcome) {
            done(outcome);
            // The task goes once this call has returned to it.
            shell::ui_scheduler().post([raw] {
                auto& runs = live_runs();
                // Looks the task up by address rather than by a remembered index, because other
                // runs may have been added or removed since this one started.
                runs.erase(std::remove_if(runs.begin(), runs.end(),
                                          [raw](const auto& run) { return run.get() == raw; }),
                           runs.end());
            });
        });
}

// Replaces the range taken at the start, selects what went in and says so.
bool replace_range(wxTextCtrl* control, const std::string& result, long start, long end,
                   const Refocus& refocus) {
    // The control is null when the weak reference emptied during the request. Nothing is changed,
    // and false tells the caller not to announce an update.
    if (!control) {
        speaker().speak(FIELD_GONE);
        return false;
    }
    // The field may have become shorter since the range was taken. A range of 10 to 20 in a field
    // now 15 long becomes 10 to 15; in a field 5 long it becomes 5 to 5, and the result goes in at
    // the end.
    const long length = long(control->GetValue().length());
    start = std::clamp(start, 0L, length);
    end = std::clamp(end, start, length);
    control->SetSelection(start, end);
    control->Replace(start, end, shell::wx(result));
    // The end comes from the result's length, not from the old range: 4 characters put in at 10
    // select 10 to 14.
    control->SetSelection(start, start + long(length_of(result)));
    if (refocus)
        refocus();
    else
        control->SetFocus();
    return true;
}

// RunScope::word would come out as "text" here; the thesaurus, which works on a word, says "word"
// itself in apply_chatgpt_text_tool_result.
const char* target_word(RunScope scope) {
    return scope == RunScope::selection ? "selection" : "text";
}

}  // namespace

// ---- scopes ----

SelectionScope textctrl_selection_scope(wxTextCtrl* control) {
    // A selection gives its text and range, and without one the whole field is taken from 0 to its
    // length. The scope records which it was, for the dialog and the closing message.
    long from = 0, to = 0;
    control->GetSelection(&from, &to);
    // The length below is to - from cast to an unsigned type, so a reversed pair would wrap round
    // to a huge count.
    if (from > to) std::swap(from, to);
    const wxString value = control->GetValue();
    if (from != to)
        return {value.Mid(std::size_t(from), std::size_t(to - from)).utf8_string(), from, to,
                RunScope::selection};
    return {value.utf8_string(), 0, long(value.length()), RunScope::text};
}

// Passes the selection, or the insertion point as both ends, to word_scope and turns the range
// found into UTF-8 text with its positions. Those positions later become the range a thesaurus
// choice replaces.
WordAtCursor textctrl_word_scope(wxTextCtrl* control) {
    long from = 0, to = 0;
    control->GetSelection(&from, &to);
    if (from == to) from = to = control->GetInsertionPoint();
    const std::u32string text = code_points(control->GetValue());
    // Negative positions are raised to 0 first, because as size_t they would become huge indexes.
    const auto word =
        word_scope(text, std::size_t(std::max(0L, from)), std::size_t(std::max(0L, to)));
    if (!word) return {};
    return {utf8(std::u32string_view(text).substr(word->start, word->end - word->start)),
            long(word->start), long(word->end)};
}

std::string textctrl_word_at_or_after_cursor(wxTextCtrl* control) {
    return utf8(word_at_or_after(code_points(control->GetValue()),
                                 std::size_t(std::max(0L, control->GetInsertionPoint()))));
}

// Removes the range next_word_deletion finds, then speaks the word the cursor now stands at, so
// the user hears what follows. Both paths return true, also when there was nothing to remove.
bool delete_next_word_in_textctrl(wxTextCtrl* control) {
    long from = 0, to = 0;
    control->GetSelection(&from, &to);
    if (from == to) from = to = control->GetInsertionPoint();
    const std::u32string text = code_points(control->GetValue());
    const TextRange range =
        next_word_deletion(text, std::size_t(std::max(0L, from)), std::size_t(std::max(0L, to)));
    // An empty range means nothing to delete: the field is left untouched and "blank" is spoken.
    if (range.start == range.end) {
        speaker().speak("blank");
        return true;
    }
    control->Remove(long(range.start), long(range.end));
    control->SetInsertionPoint(long(range.start));
    // Read from the control again after the removal, since the earlier copy still holds the
    // deleted word.
    const std::string next = textctrl_word_at_or_after_cursor(control);
    speaker().speak(next.empty() ? "blank" : next);
    return true;
}

// ---- messages ----

namespace {

// The status text needs a wxFrame with a status bar. For a dialog, another window or a null parent
// the cast or the test fails, and the message is only spoken.
void announce(wxWindow* parent, const std::string& message) {
    if (auto* frame = dynamic_cast<wxFrame*>(parent); frame && frame->GetStatusBar())
        frame->SetStatusText(shell::wx(message));
    speaker().speak(message);
}

}  // namespace

void announce_chatgpt_text_tool(wxWindow* parent, const std::string& message) {
    announce(parent, message);
}

void announce_translate_text(wxWindow* parent, const std::string& message) {
    announce(parent, message);
}

void show_chatgpt_text_tool_error(wxWindow* parent, const std::string& message,
                                  const Refocus& refocus) {
    shell::show_error_box(parent, "ChatGPT Text Tools could not be completed.\n\n" + message,
                          APP_NAME);
    announce_chatgpt_text_tool(parent, "ChatGPT Text Tools failed");
    refocus_or(refocus);
}

void show_translate_text_error(wxWindow* parent, const std::string& message,
                               const Refocus& refocus) {
    shell::show_error_box(parent, "Translate Text could not be completed.\n\n" + message, APP_NAME);
    announce_translate_text(parent, "Translate Text failed");
    refocus_or(refocus);
}

void apply_chatgpt_readonly_result(wxWindow* parent, const std::string& result,
                                   const std::string& action, const Refocus& refocus) {
    // Chooses the titles and the closing message; every other action shares the general wording.
    const bool dictionary = action == "dictionary";
    {
        // The inner block destroys the dialog before the announcement and the refocus, so the
        // focus is not set while it still exists.
        ChatGPTTextResultDialog dialog(parent,
                                       dictionary ? "Dictionary" : "ChatGPT Text Tools Result",
                                       dictionary ? "Definition" : "Result", result);
        dialog.ShowModal();
    }
    announce_chatgpt_text_tool(parent,
                               dictionary ? "Dictionary complete" : "ChatGPT Text Tools complete");
    refocus_or(refocus);
}

void show_translate_text_result(wxWindow* parent, const std::string& result,
                                const Refocus& refocus) {
    {
        ChatGPTTextResultDialog dialog(parent, "Translation", "Translated text", result);
        dialog.ShowModal();
    }
    announce_translate_text(parent, "Translation complete");
    refocus_or(refocus);
}

// Decides what a successful reply does: a dictionary entry or a field that can't be edited gets
// the read-only dialog, a thesaurus reply is narrowed to one chosen word, and the rest replaces
// the range whole.
void apply_chatgpt_text_tool_result(wxWindow* parent, wxTextCtrl* control,
                                    const std::string& result, long start, long end, RunScope scope,
                                    const std::string& action, const std::string& source_text,
                                    bool editable, const Refocus& refocus) {
    // This branch doesn't touch control, which may therefore be null here;
    // run_chatgpt_text_tools_for_control relies on that when the field has gone.
    if (action == "dictionary" || !editable) {
        apply_chatgpt_readonly_result(parent, result, action, refocus);
        return;
    }
    std::string replacement = result;
    if (action == "thesaurus") {
        const std::vector<std::string> alternatives = chatgpt_thesaurus_alternatives(result);
        if (alternatives.empty()) {
            information(parent, "No alternatives were returned.");
            announce_chatgpt_text_tool(parent, "No alternatives were returned");
            refocus_or(refocus);
            return;
        }
        // The source may carry outer spaces from the Text field, so it is stripped before it goes
        // into the list's description.
        ChatGPTThesaurusDialog dialog(parent, base::python_strip(source_text), alternatives);
        // Cancel leaves the field as it was and still gives the focus back.
        if (dialog.ShowModal() != wxID_OK || dialog.selected_alternative().empty()) {
            refocus_or(refocus);
            return;
        }
        replacement = dialog.selected_alternative();
    }
    // replace_range sets the focus itself when it succeeds and speaks when the control is gone, so
    // neither is repeated here.
    if (!replace_range(control, replacement, start, end, refocus)) return;
    announce_chatgpt_text_tool(parent, std::string("ChatGPT Text Tools updated ") +
                                           (action == "thesaurus" ? "word" : target_word(scope)));
}

void apply_translate_text_result(wxWindow* parent, wxTextCtrl* control, const std::string& result,
                                 long start, long end, RunScope scope, const Refocus& refocus) {
    if (!replace_range(control, result, start, end, refocus)) return;
    announce_translate_text(parent, std::string("Translate Text updated ") + target_word(scope));
}

// ---- runs ----

void run_chatgpt_text_tools_for_text(wxWindow* parent, const std::string& text, Refocus refocus) {
    // Tested before the dialog opens, so a text that is too large is refused before the user
    // chooses anything.
    if (length_of(text) > MAX_CHATGPT_TEXT_TOOL_CHARS) {
        refuse_tool_too_large(parent, refocus);
        return;
    }
    // The current word is empty, so on_tool_changed never swaps the text, although the whole-field
    // flag is set.
    ChatGPTTextToolsDialog dialog(parent, chatgpt_text_tool_definitions(), text, "", true);
    if (dialog.ShowModal() != wxID_OK || !dialog.selected_tool()) {
        refocus_or(refocus);
        return;
    }
    const ChatGPTTextTool tool = *dialog.selected_tool();
    // A tool without an action counts as "replace". The result is still shown read-only, as there
    // is no control to write to.
    const std::string action = tool.action.empty() ? "replace" : tool.action;
    const std::string source = dialog.selected_text();
    // A thesaurus choice has to go back into a field, and this run has only a string, so it stops
    // before any request is sent.
    if (action == "thesaurus") {
        refuse_thesaurus(parent, refocus);
        return;
    }
    // Tested again because the user may have added text in the dialog.
    if (length_of(source) > MAX_CHATGPT_TEXT_TOOL_CHARS) {
        refuse_tool_too_large(parent, refocus);
        return;
    }
    announce_chatgpt_text_tool(parent, "ChatGPT Text Tools is working");
    // Empties itself when the window is destroyed; a plain pointer kept until the reply could
    // dangle.
    wxWeakRef<wxWindow> owner(parent);
    start_run([source, prompt = tool.prompt] { return run_chatgpt_text_tool(source, prompt); },
              [owner, action, refocus](const Outcome& outcome) {
                  if (!owner) return;  // the window that asked has gone
                  if (outcome.ok)
                      apply_chatgpt_readonly_result(owner.get(), outcome.text, action, refocus);
                  else
                      show_chatgpt_text_tool_error(owner.get(), outcome.text, refocus);
              });
}

void run_chatgpt_text_tools_for_control(wxWindow* parent, wxTextCtrl* control, bool editable,
                                        Refocus refocus) {
    // Selection and word are both read before the dialog opens, because the tool, and so which of
    // the two ranges applies, is known only afterwards.
    const SelectionScope selection = textctrl_selection_scope(control);
    const WordAtCursor word = textctrl_word_scope(control);
    if (length_of(selection.text) > MAX_CHATGPT_TEXT_TOOL_CHARS) {
        refuse_tool_too_large(parent, refocus);
        return;
    }
    // The last argument is true only when nothing was selected. With a selection, the word tools
    // work on that selection and the dialog doesn't swap in the word.
    ChatGPTTextToolsDialog dialog(parent, chatgpt_text_tool_definitions(), selection.text,
                                  word.word, selection.scope == RunScope::text);
    if (dialog.ShowModal() != wxID_OK || !dialog.selected_tool()) {
        refocus_or(refocus);
        return;
    }
    const ChatGPTTextTool tool = *dialog.selected_tool();
    const std::string action = tool.action.empty() ? "replace" : tool.action;
    std::string source = dialog.selected_text();
    long start = selection.start, end = selection.end;
    RunScope scope = selection.scope;
    const bool word_tool = action == "thesaurus" || action == "dictionary";
    // Narrows the target from the whole field to the word. With "a quick fox" and the word range 2
    // to 7, the range 0 to 11 becomes 2 to 7, so a thesaurus choice replaces "quick" and not the
    // sentence.
    if (word_tool && scope == RunScope::text) {
        start = word.start;
        end = word.end;
        scope = RunScope::word;
        if (shell::is_blank_text(source) && !word.word.empty()) source = word.word;
    }
    // Without a usable word range nothing could be looked up or replaced, so the run ends before a
    // request is sent.
    if (word_tool && (start < 0 || end < 0 || shell::is_blank_text(source))) {
        announce_chatgpt_text_tool(parent, "No word selected");
        refocus_or(refocus);
        return;
    }
    if (action == "thesaurus" && !editable) {
        refuse_thesaurus(parent, refocus);
        return;
    }
    if (length_of(source) > MAX_CHATGPT_TEXT_TOOL_CHARS) {
        refuse_tool_too_large(parent, refocus);
        return;
    }
    announce_chatgpt_text_tool(parent, "ChatGPT Text Tools is working");
    wxWeakRef<wxWindow> owner(parent);
    wxWeakRef<wxTextCtrl> field(control);
    start_run([source, prompt = tool.prompt] { return run_chatgpt_text_tool(source, prompt); },
              [owner, field, start, end, scope, action, source, editable,
               refocus](const Outcome& outcome) {
                  // Only a replacement needs the field. Dictionary entries, read-only results and
                  // failures are still shown after it has gone, as long as the window exists.
                  const bool replaces = outcome.ok && editable && action != "dictionary";
                  // Tested before the owner, so the user hears that the field has gone even when
                  // the whole window closed with it.
                  if (replaces && !field) {
                      speaker().speak(FIELD_GONE);
                      return;
                  }
                  if (!owner) return;  // the window that asked has gone
                  if (outcome.ok)
                      apply_chatgpt_text_tool_result(owner.get(), field.get(), outcome.text, start,
                                                     end, scope, action, source, editable, refocus);
                  else
                      show_chatgpt_text_tool_error(owner.get(), outcome.text, refocus);
              });
}

namespace {

// Both translation runs up to the request; the text and language to send, or
// nothing when the run stopped here.
std::optional<std::pair<std::string, std::string>> ask_translation(wxWindow* parent,
                                                                   const std::string& text,
                                                                   const Refocus& refocus) {
    // Every stop in this function has already told the user and given the focus back, or was the
    // user's own Cancel, so callers just return on nullopt.
    if (shell::is_blank_text(text)) {
        announce_translate_text(parent, "Enter text first");
        refocus_or(refocus);
        return std::nullopt;
    }
    if (length_of(text) > MAX_CHATGPT_TEXT_TOOL_CHARS) {
        refuse_translation_too_large(parent, refocus);
        return std::nullopt;
    }
    TranslateTextDialog dialog(parent, text);
    if (dialog.ShowModal() != wxID_OK) {
        refocus_or(refocus);
        return std::nullopt;
    }
    // The dialog's text may have been edited, so the first size test no longer covers it.
    if (length_of(dialog.source_text()) > MAX_CHATGPT_TEXT_TOOL_CHARS) {
        refuse_translation_too_large(parent, refocus);
        return std::nullopt;
    }
    announce_translate_text(parent, "Translate Text is working");
    // The pair copies both strings out of the dialog, which is destroyed on return.
    return std::make_pair(dialog.source_text(), dialog.target_language());
}

}  // namespace

void run_translate_text_for_text(wxWindow* parent, const std::string& text, Refocus refocus) {
    const auto asked = ask_translation(parent, text, refocus);
    if (!asked) return;
    wxWeakRef<wxWindow> owner(parent);
    // The worker gets its own copy of the pair; the local one ends with this function, long before
    // a slow reply.
    start_run([asked] { return run_chatgpt_translation(asked->first, asked->second); },
              [owner, refocus](const Outcome& outcome) {
                  if (!owner) return;
                  if (outcome.ok)
                      show_translate_text_result(owner.get(), outcome.text, refocus);
                  else
                      show_translate_text_error(owner.get(), outcome.text, refocus);
              });
}

void run_translate_text_for_control(wxWindow* parent, wxTextCtrl* control, bool editable,
                                    Refocus refocus) {
    // Only the text can change in the dialog. The range stays that of the original selection, so
    // an edited source still replaces the passage it was taken from.
    const SelectionScope selection = textctrl_selection_scope(control);
    const auto asked = ask_translation(parent, selection.text, refocus);
    if (!asked) return;
    wxWeakRef<wxWindow> owner(parent);
    wxWeakRef<wxTextCtrl> field(control);
    start_run([asked] { return run_chatgpt_translation(asked->first, asked->second); },
              [owner, field, selection, editable, refocus](const Outcome& outcome) {
                  // A failure or a read-only result doesn't need the field, so those go on to the
                  // owner test and are shown.
                  if (outcome.ok && editable && !field) {
                      speaker().speak(FIELD_GONE);
                      return;
                  }
                  if (!owner) return;
                  if (!outcome.ok)
                      show_translate_text_error(owner.get(), outcome.text, refocus);
                  else if (editable)
                      apply_translate_text_result(owner.get(), field.get(), outcome.text,
                                                  selection.start, selection.end, selection.scope,
                                                  refocus);
                  else
                      show_translate_text_result(owner.get(), outcome.text, refocus);
              });
}

// A run counts until the step posted after its callback removes it, so it is still included while
// its result or error is being shown.
int ai_runs_in_flight() { return int(live_runs().size()); }

}  // namespace quilmo::social
