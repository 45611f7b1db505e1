/*
 * Runs the window's ChatGPT and PDF-service commands: document analysis, clean-up, translation,
 * text tools and enhanced PDF detection. A command first makes its own checks, asks the user or
 * shows a dialog, then hands copies of its inputs to a shared AiJobs list. The work runs on a
 * background task and its result or error text comes back on the UI thread, where progress
 * messages are stopped first. Results then open as a new document, appear in a reading window, or
 * replace the range they came from if it still holds the same text.
 */
#include "word/window/frame_ai_tools.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <wx/log.h>

#include "base/text.h"
#include "shell/background_task.h"
#include "shell/prompts.h"
#include "shell/wx_scheduler.h"
#include "word/engine/ai_services.h"
#include "word/engine/document_editor.h"
#include "word/engine/markdown_support.h"
#include "word/engine/pdf_reader.h"
#include "word/engine/pdf_service.h"
#include "word/window/ai_dialogs.h"
#include "word/window/change_review.h"
#include "word/window/command_ids.h"
#include "word/window/editor_commands.h"
#include "word/window/editor_history.h"
#include "word/window/frame_writing.h"
#include "word/window/prompt_dialogs.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/text_positions.h"
#include "word/window/word_selection.h"

namespace quilmo::word {

namespace {

namespace fs = std::filesystem;

constexpr const char* TITLE = "Quilmo Word";
constexpr const char* TEXT_TOO_LARGE =
    "This text is too large to send to ChatGPT in one piece. As a guide, try a document of about "
    "40 pages or less.";
constexpr const char* DOCUMENT_TOO_LARGE =
    "This document is too large to send to ChatGPT in one piece. As a guide, try a document of "
    "about 40 pages or less.";
constexpr const char* NO_LONGER_OPEN = "The document is no longer open";
constexpr const char* CHANGES_CANCELLED = "ChatGPT Text Tools changes cancelled";

// The window's running requests; dropped with the window, which drops their results.
struct AiJobs {
    // Owns a task from its start until its UI callback lets it go, so requests can overlap without
    // replacing one another.
    std::vector<std::unique_ptr<shell::BackgroundTask>> tasks;

    // Runs `work` (which gives the result or throws) on a task of its own and hands
    // the result or the error's text to the UI thread.
    void run(std::function<std::string()> work, std::function<void(std::string)> done,
             std::function<void(std::string)> failed) {
        auto task = std::make_unique<shell::BackgroundTask>(
            shell::ui_scheduler(), shell::BackgroundTask::OnCancel::Abandon);
        // The plain pointer is taken before the move and later serves to find this task in the
        // list.
        shell::BackgroundTask* running = task.get();
        tasks.push_back(std::move(task));
        // Carries a result or an error text in one value, so an exception from the work ends on
        // the worker and reaches the user as a failure message.
        struct Outcome {
            bool ok = false;
            std::string text;
        };
        running->run(
            [work = std::move(work)](const shell::TaskContext&) {
                Outcome outcome;
                try {
                    outcome.text = work();
                    outcome.ok = true;
                } catch (const std::exception& error) {
                    outcome.text = error.what();
                } catch (...) {
                    outcome.text = "The request failed.";
                }
                return outcome;
            },
            [this, running, done = std::move(done), failed = std::move(failed)](Outcome outcome) {
                release(running);
                if (outcome.ok)
                    done(std::move(outcome.text));
                else
                    failed(std::move(outcome.text));
            });
    }

  private:
    // A task ends after its own callback: it is let go here and deleted later.
    void release(shell::BackgroundTask* running) {
        const auto it = std::find_if(tasks.begin(), tasks.end(),
                                     [running](const auto& t) { return t.get() == running; });
        if (it == tasks.end()) return;
        // Giving up ownership first means the erase drops an empty pointer; destroying the task
        // here would pull it away under its own running callback.
        it->release();
        tasks.erase(it);
        shell::ui_scheduler().post([running] { delete running; });
    }
};

using Jobs = std::shared_ptr<AiJobs>;

// An error's text with the user's key in it shown only by its last characters; a
// key too short to be one leaves the text as it is.
std::string key_masked(const std::string& text, const std::string& secret) {
    return secret.size() < 8 ? text : base::without_secret(text, secret);
}

// `call` on the worker, its error told without the OpenAI key.
template <typename Call>
std::function<std::string()> openai_work(Call call) {
    return [call = std::move(call)]() -> std::string {
        try {
            return call();
        } catch (const std::exception& error) {
            // The key is loaded only once the call has failed. Should that load throw too, the key
            // stays empty and the call's own error is still the one passed on.
            std::string key;
            try {
                key = load_api_key();
            } catch (const std::exception&) {
            }
            // Thrown again as a plain runtime_error, whose text AiJobs::run hands to the failure
            // callback.
            throw std::runtime_error(key_masked(error.what(), key));
        }
    };
}

// Measures decoded text rather than UTF-8 bytes, so accented letters do not use up the limits
// faster.
std::size_t character_count(std::string_view text) { return to_text(text).size(); }

bool is_blank_text(std::string_view text) { return base::python_strip(text).empty(); }

void information(QuilmoWordFrame& frame, const std::string& text) {
    shell::prompts().message(&frame, shell::MessageKind::Information, text, TITLE, {});
}

bool ask(QuilmoWordFrame& frame, const std::string& question) {
    return shell::ask_yes_no(&frame, question, TITLE);
}

// The common failure: the box with its first line and the error, then the words.
void job_failed(QuilmoWordFrame& frame, const char* first_line, const char* spoken,
                const std::string& error) {
    // Ended before the box opens, so that no progress message is spoken over it.
    frame.stop_progress_messages();
    shell::prompts().message(&frame, shell::MessageKind::Error,
                             std::string(first_line) + "\n\n" + error, TITLE, {});
    frame.announce(spoken);
}

void focus_editor(QuilmoWordFrame& frame) {
    if (DocumentEditor* editor = frame.editor()) editor->SetFocus();
}

// The pointer is compared and never followed, because the document may have been closed while the
// request ran.
bool still_open(QuilmoWordFrame& frame, const DocumentState* document) {
    for (const auto& open : frame.documents())
        if (open.get() == document) return true;
    return false;
}

void back_up_active(QuilmoWordFrame& frame) {
    DocumentEditor* editor = frame.editor();
    if (!editor || editor->GetValue().empty()) return;
    try {
        (void)frame.create_backup(std::nullopt, frame.current_path());
    } catch (const std::exception& error) {
        // A failed backup is logged and goes no further; the result still opens.
        wxLogDebug("No backup before the result: %s", error.what());
    }
}

// A new selected tab holding the text, changed and unsaved, under `name`.
void open_result_tab(QuilmoWordFrame& frame, const std::string& text, const std::string& name) {
    frame.add_document_page(std::nullopt, text, true, true, name);
    frame.update_title();
    focus_editor(frame);
}

// The text a tool starts from, with its half-open range in the editor's document text. The text
// doubles as the check made before replacing: the range must still read the same. Besides the
// kinds named below, on_chatgpt_text_tools sets "word" when a word tool runs without a selection.
struct Scope {
    std::string text;
    std::size_t start = 0, end = 0;
    std::string kind;  // "selection" or "document"
};

std::optional<Scope> text_tool_scope(QuilmoWordFrame& frame) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return std::nullopt;
    const Text text = editor_document_text(*editor);
    const EditorSelection selection = frame.editor_commands().editor_selection(text);
    // A selection from 10 to 14 gives those 4 characters; without one the range is the whole text,
    // 0 to its size.
    if (!selection.empty())
        return Scope{
            to_utf8(TextView(text).substr(selection.start, selection.end - selection.start)),
            selection.start, selection.end, "selection"};
    return Scope{to_utf8(text), 0, text.size(), "document"};
}

// The file's path decides first, then the look of the scope. A selection may be too short to show
// any Markdown, so the whole document is looked at too; for a document scope that would repeat the
// second test.
bool scope_is_markdown(QuilmoWordFrame& frame, const Scope& scope) {
    if (const auto path = frame.current_path(); path && is_markdown_path(*path)) return true;
    if (text_looks_like_markdown(scope.text)) return true;
    DocumentEditor* editor = frame.editor();
    return scope.kind == "selection" && editor &&
           text_looks_like_markdown(editor->GetValue().utf8_string());
}

// Writes the result over the job's range in its tab; a range that no longer holds the
// text it started from is left alone and the result opens in a new tab.
bool replace_job_range(QuilmoWordFrame& frame, DocumentState* document, const Scope& scope,
                       const std::string& result, const std::string& new_tab_name) {
    // Must come first: the editor and path are then asked of the frame without naming a document,
    // and the user may have moved to another tab meanwhile.
    frame.select_document(*document);
    DocumentEditor* editor = frame.editor();
    if (!editor) return false;
    const Text text = editor_document_text(*editor);
    // The document may be shorter now. A range of 10 to 20 in a text of 12 becomes 10 to 12, and
    // clamping the end from start upwards keeps the substring length from going negative.
    const std::size_t start = std::min(scope.start, text.size());
    const std::size_t end = std::clamp(scope.end, start, text.size());
    if (to_utf8(TextView(text).substr(start, end - start)) != scope.text) {
        open_result_tab(frame, result, new_tab_name);
        return false;
    }
    // The backup holds the text as it was just before the change; if it fails, the replacement
    // still goes ahead.
    try {
        (void)frame.create_backup(to_utf8(text), frame.current_path());
    } catch (const std::exception& error) {
        wxLogDebug("No backup before the replacement: %s", error.what());
    }
    const Text replacement = to_text(result);
    // The returned text, not the one read above, is what the new selection is measured in.
    const Text now = frame.editor_commands().replace_editor_text_range(
        *editor, text, static_cast<long>(start), static_cast<long>(end), replacement);
    // The result is left selected: 40 characters put in at 100 select 100 to 140.
    frame.editor_commands().select_text_range(now, start, start + replacement.size());
    frame.set_dirty(true);
    frame.invalidate_document_text_caches();
    frame.update_title();
    frame.update_line_status();
    focus_editor(frame);
    return true;
}

// ---- document analysis and clean-up ----

bool sent_whole(const fs::path& path) {
    // Judged by extension alone, in any letter case: ".PDF" compares as ".pdf".
    const std::string suffix = base::casefold(path.extension().string());
    return std::find(CHATGPT_FILE_FALLBACK_EXTENSIONS.begin(),
                     CHATGPT_FILE_FALLBACK_EXTENSIONS.end(),
                     suffix) != CHATGPT_FILE_FALLBACK_EXTENSIONS.end();
}

std::optional<int> pages_over_limit(const fs::path& path) {
    if (base::casefold(path.extension().string()) != ".pdf") return std::nullopt;
    // A page count that cannot be read gives no refusal here; the callers check the file size
    // separately.
    const auto pages = pdf_page_count(path);
    if (pages && *pages > MAX_CHATGPT_PDF_PAGES) return pages;
    return std::nullopt;
}

bool file_over_limit(const fs::path& path) {
    // The error code form does not throw; a size that cannot be read counts as not over, and a
    // file exactly at the limit passes.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return !ec && size > MAX_CHATGPT_DOCUMENT_BYTES;
}

// Makes no check of its own: both callers test the page count and file size and get the user's yes
// first. The result fills the current page when the frame allows its reuse, and otherwise opens a
// new tab.
void run_document_analysis(QuilmoWordFrame& frame, const Jobs& jobs, const fs::path& path) {
    frame.announce("Sending document to ChatGPT");
    frame.start_progress_messages("ChatGPT is still working");
    // The callbacks run after this function has returned, so they hold a copied pointer to the
    // frame, not the local reference.
    QuilmoWordFrame* f = &frame;
    jobs->run(
        openai_work([path] { return render_document_with_chatgpt(path); }),
        [f, path](std::string text) {
            f->stop_progress_messages();
            const std::string name = chatgpt_suggested_filename(path, " accessible.txt");
            // Asked for when the answer arrives, since the active document may have changed during
            // the request.
            DocumentState* document = f->active_document();
            if (document && f->can_reuse_current_document()) {
                document->loading = true;  // the fill is no typing
                document->editor->fit_wrap_to(text, f->word_wrap_enabled());
                // ChangeValue, unlike SetValue, sends no text-changed event.
                document->editor->ChangeValue(wxString::FromUTF8(text));
                // Must follow the fill, or the fill itself could be left as an undo step.
                edit_history_of(*document->editor).clear();  // a new document in the page
                document->loading = false;
                // The page drops its file and is marked dirty, so the answer counts as an unsaved
                // document with only a suggested name.
                document->path.reset();
                document->suggested_filename = name;
                document->dirty = true;
                f->invalidate_document_text_caches(document);
                f->update_title();
                focus_editor(*f);
            } else {
                if (f->current_path()) back_up_active(*f);
                open_result_tab(*f, text, name);
            }
            f->announce("ChatGPT document analysis complete");
        },
        [f](std::string error) {
            job_failed(*f, "ChatGPT could not render this document.",
                       "ChatGPT document analysis failed", error);
        });
}

void offer_original_document_analysis(QuilmoWordFrame& frame, const Jobs& jobs,
                                      const fs::path& path) {
    // The refusals come before the question, so the user is not asked to agree to a file that
    // would then be turned down.
    if (const auto pages = pages_over_limit(path)) {
        information(frame, "This PDF has " + std::to_string(*pages) +
                               " pages. This is too large to send to ChatGPT in one piece. As a "
                               "guide, use this command for PDFs of about " +
                               std::to_string(MAX_CHATGPT_PDF_PAGES) + " pages or less.");
        frame.announce("PDF has " + std::to_string(*pages) +
                       " pages. Document is too large for ChatGPT analysis");
        return;
    }
    if (file_over_limit(path)) {
        information(frame, DOCUMENT_TOO_LARGE);
        frame.announce("Document is too large for ChatGPT analysis");
        return;
    }
    if (!ask(frame,
             "Send the original document file to ChatGPT to render it as accessible plain text? "
             "The result will open as a new unsaved document so the original file is not "
             "overwritten."))
        return;
    run_document_analysis(frame, jobs, path);
}

bool offer_after_failed_open(QuilmoWordFrame& frame, const Jobs& jobs, const fs::path& path,
                             const std::string& reason) {
    // False tells the caller that nothing was shown or spoken here; every later return is true,
    // including a refused size and a "no" from the user.
    if (!sent_whole(path)) return false;
    const std::string head =
        "QuilmoWord could not read this document locally.\n\n" + reason + "\n\n";
    if (const auto pages = pages_over_limit(path)) {
        information(frame, head + "This PDF has " + std::to_string(*pages) +
                               " pages. This is too large to send to ChatGPT in one piece. As a "
                               "guide, try a PDF of about " +
                               std::to_string(MAX_CHATGPT_PDF_PAGES) + " pages or less.");
        frame.announce("PDF has " + std::to_string(*pages) +
                       " pages. Document is too large for ChatGPT analysis");
        return true;
    }
    if (file_over_limit(path)) {
        information(frame, head +
                               "The file is too large to send to ChatGPT in one piece. As a "
                               "guide, try a document of about 40 pages or less.");
        frame.announce("Document is too large for ChatGPT analysis");
        return true;
    }
    if (!ask(frame, head + "Send it to ChatGPT to try to render it as accessible plain text?")) {
        frame.announce("Document could not be opened");
        return true;
    }
    run_document_analysis(frame, jobs, path);
    return true;
}

void on_chatgpt_cleanup(QuilmoWordFrame& frame, const Jobs& jobs) {
    DocumentEditor* editor = frame.editor();
    if (!editor) return;
    const auto path = frame.current_path();
    std::error_code ec;
    // A saved file of a suitable type is sent as it is on disk; anything else, an untitled
    // document included, goes on with the editor's text.
    if (path && fs::is_regular_file(*path, ec) && sent_whole(*path)) {
        offer_original_document_analysis(frame, jobs, *path);
        return;
    }
    const std::string text = editor->GetValue().utf8_string();
    if (is_blank_text(text)) {
        frame.announce("There is no document text to clean up");
        return;
    }
    if (character_count(text) > MAX_CHATGPT_CLEANUP_CHARS) {
        information(frame, DOCUMENT_TOO_LARGE);
        frame.announce("Document is too large for ChatGPT cleanup");
        return;
    }
    if (!ask(frame,
             "Send the current document text to ChatGPT to improve the reading order? The "
             "cleaned text will open as a new unsaved document so the original file is not "
             "overwritten."))
        return;
    // Only the file name is passed on, not its folder.
    const std::string source = path ? path->filename().string() : "Untitled";
    frame.announce("Cleaning document with ChatGPT");
    frame.start_progress_messages("ChatGPT is still working");
    QuilmoWordFrame* f = &frame;
    jobs->run(
        openai_work([text, source] { return cleanup_text_with_chatgpt(text, source); }),
        [f, path](std::string cleaned) {
            f->stop_progress_messages();
            // The active tab is whichever the user is in now, so that is the one backed up.
            back_up_active(*f);
            open_result_tab(*f, cleaned, chatgpt_suggested_filename(path, " accessible.txt"));
            f->announce("ChatGPT cleanup complete");
        },
        [f](std::string error) {
            job_failed(*f, "ChatGPT cleanup could not be completed.", "ChatGPT cleanup failed",
                       error);
        });
}

// ---- Translate Text ----

void on_translate_text(QuilmoWordFrame& frame, const Jobs& jobs) {
    DocumentState* document = frame.active_document();
    if (!document) return;
    if (document->loading) {
        frame.announce("Document is still opening");
        return;
    }
    // The range is fixed before the dialog opens and is kept for the answer.
    const auto scope = text_tool_scope(frame);
    if (!scope) return;
    // True means the user has been told why. It is used on the scope and again on the dialog's
    // text, which may differ.
    const auto refused = [&frame](const std::string& text) {
        if (is_blank_text(text)) {
            frame.announce("Enter text first");
            return true;
        }
        if (character_count(text) > MAX_CHATGPT_CLEANUP_CHARS) {
            information(frame, TEXT_TOO_LARGE);
            frame.announce("Text is too large for Translate Text");
            return true;
        }
        return false;
    };
    if (refused(scope->text)) return;
    TranslateTextDialog dialog(&frame, scope->text, frame.dialog_speech());
    const int answer = dialog.ShowModal();
    focus_editor(frame);
    if (answer != wxID_OK) return;
    const std::string text = dialog.source_text();
    const std::string language = dialog.target_language();
    if (refused(text)) return;
    frame.announce("Translate Text is working");
    frame.start_progress_messages("Translate Text is still working");
    QuilmoWordFrame* f = &frame;
    // Keeps the document's original text, not the dialog's, because replace_job_range compares it
    // with the tab. Were the dialog's text stored here, an edit made there would make the
    // comparison fail.
    const Scope range = *scope;
    jobs->run(
        openai_work([text, language] { return run_chatgpt_translation(text, language); }),
        [f, document, range](std::string translation) {
            f->stop_progress_messages();
            // Comes before the pointer is followed, which replace_job_range does at once to select
            // the tab.
            if (!still_open(*f, document)) {
                f->announce(NO_LONGER_OPEN);
                return;
            }
            f->announce("Translation complete");
            if (replace_job_range(*f, document, range, translation, "Translation.txt"))
                f->announce(range.kind == "selection" ? "Translate Text updated selection"
                                                      : "Translate Text updated text");
            else
                f->announce("Translate Text opened the translation as a new document");
        },
        [f](std::string error) {
            job_failed(*f, "Translate Text could not be completed.", "Translate Text failed",
                       error);
        });
}

// ---- ChatGPT Text Tools ----

// The text for the document after a replacing tool's answer, through the preview or
// the change review the settings ask for; nothing when the user cancelled.
std::optional<std::string> confirmed_replacement(QuilmoWordFrame& frame, const std::string& sent,
                                                 const std::string& answer) {
    // A setting that is missing or stored as something other than a boolean takes the given
    // default: no preview, but a review.
    const auto setting = [&frame](const char* key, bool fallback) {
        const auto& settings = frame.settings();
        const auto it = settings.find(key);
        return it != settings.end() && it->is_boolean() ? it->get<bool>() : fallback;
    };
    const shell::Announce say = frame.dialog_speech();
    // The preview wins when both settings are on, and the review is then skipped.
    if (setting("preview_chatgpt_replacement", false)) {
        ChatGPTReplacementPreviewDialog preview(&frame, answer, say);
        if (preview.ShowModal() != wxID_OK) return std::nullopt;
        return preview.value();
    }
    // An answer equal to the text sent has nothing to review; nor does one whose comparison yields
    // no changes.
    if (answer == sent || !setting("review_chatgpt_changes", true)) return answer;
    ChangeReview review = chatgpt_change_review_segments(sent, answer);
    if (review.change_indexes.empty()) return answer;
    ChatGPTChangeReviewDialog dialog(&frame, std::move(review.segments),
                                     std::move(review.change_indexes), say);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.final_text();
}

void apply_text_tool_result(QuilmoWordFrame& frame, DocumentState* document, const Scope& range,
                            const std::string& sent, const ChatgptTextTool& tool,
                            const std::string& answer) {
    frame.stop_progress_messages();
    if (!still_open(frame, document)) {
        frame.announce(NO_LONGER_OPEN);
        return;
    }
    // Brings the document's tab forward before a dialog opens, so the answer is read beside the
    // text it concerns.
    frame.select_document(*document);
    const shell::Announce say = frame.dialog_speech();
    // Actions listed here only show the answer and return, leaving the document untouched. A new
    // reading tool needs a row here, or its answer would go on to replace text.
    const struct {
        const char* action;
        const char* title;
        const char* field;
        const char* done;
    } readers[] = {{"dictionary", "Dictionary", "Definition", "Dictionary complete"},
                   {"feedback", "Constructive Feedback", "Feedback", "Feedback complete"},
                   {"question", "ChatGPT Answer", "Answer", "ChatGPT answer complete"}};
    for (const auto& reader : readers)
        if (tool.action == reader.action) {
            ReadOnlyTextDialog dialog(&frame, reader.title, reader.field, answer, say);
            dialog.ShowModal();
            focus_editor(frame);
            frame.announce(reader.done);
            return;
        }
    std::string result;
    // The user picks the alternative from a list, so it skips the preview and the change review.
    if (tool.action == "thesaurus") {
        const auto alternatives = chatgpt_thesaurus_alternatives(answer);
        if (alternatives.empty()) {
            information(frame, "No alternatives were returned.");
            frame.announce("No alternatives were returned.");
            return;
        }
        ThesaurusResultsDialog dialog(&frame, sent, alternatives, say);
        const int chosen = dialog.ShowModal();
        focus_editor(frame);
        // Leaves without an announcement, unlike a cancelled review below.
        if (chosen != wxID_OK || dialog.selected_alternative().empty()) return;
        result = dialog.selected_alternative();
    } else {
        const auto confirmed = confirmed_replacement(frame, sent, answer);
        focus_editor(frame);
        if (!confirmed) {
            frame.announce(CHANGES_CANCELLED);
            return;
        }
        result = *confirmed;
    }
    // Any kind other than "word" and "selection" is spoken as the document.
    const std::string target = range.kind == "word"        ? "word"
                               : range.kind == "selection" ? "selection"
                                                           : "document";
    if (replace_job_range(frame, document, range, result, "ChatGPT Text Tools.txt"))
        frame.announce("ChatGPT Text Tools updated " + target);
    else
        frame.announce("ChatGPT Text Tools opened its result as a new document");
}

void on_chatgpt_text_tools(QuilmoWordFrame& frame, const Jobs& jobs) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    if (document->loading) {
        frame.announce("Document is still opening");
        return;
    }
    auto scope = text_tool_scope(frame);
    if (!scope) return;
    const auto too_large = [&frame](const std::string& text) {
        if (character_count(text) <= MAX_CHATGPT_CLEANUP_CHARS) return false;
        information(frame, TEXT_TOO_LARGE);
        frame.announce("Text is too large for ChatGPT Text Tools");
        return true;
    };
    if (too_large(scope->text)) return;
    const Text whole = editor_document_text(*editor);
    // Worked out even if no word tool is chosen in the end, since the dialog needs it before the
    // choice is made.
    const WordScope word =
        word_scope_for_chatgpt_tools(whole, frame.editor_commands().editor_selection(whole));
    const std::string shown = is_blank_text(scope->text) ? std::string() : scope->text;
    ChatGPTTextToolsDialog dialog(&frame, chatgpt_text_tool_definitions(), shown,
                                  to_utf8(word.text), scope->kind == "document",
                                  frame.dialog_speech());
    const int answer = dialog.ShowModal();
    focus_editor(frame);
    if (answer != wxID_OK || !dialog.selected_tool()) return;
    // Copied out because the callback runs after the dialog, a local here, is gone.
    const ChatgptTextTool tool = *dialog.selected_tool();
    std::string text = dialog.selected_text();
    Scope range = *scope;
    const bool word_tool = tool.action == "thesaurus" || tool.action == "dictionary";
    if (word_tool) {
        // A selection is used as it stands; without one the range narrows from the whole document
        // to the word. A word at 20 to 25 gives start 20, end 25 and its 5 characters as the text
        // to compare later.
        if (range.kind == "document") {
            // Negative ends mean that there is no word to use.
            if (word.start < 0 || word.end < 0) {
                frame.announce("No word selected");
                return;
            }
            range.start = static_cast<std::size_t>(word.start);
            range.end = static_cast<std::size_t>(word.end);
            range.text = to_utf8(TextView(whole).substr(range.start, range.end - range.start));
            range.kind = "word";
        }
        if (is_blank_text(text)) {
            frame.announce("No word selected");
            return;
        }
    }
    std::string prompt = tool.prompt;
    // Asked only for "replace", and of the scope as first taken rather than of the dialog's text.
    if (tool.action == "replace" && scope_is_markdown(frame, *scope))
        prompt += std::string("\n\n") + MARKDOWN_PRESERVATION_PROMPT;
    // Closing the question box ends the command silently; a blank question is announced.
    if (tool.action == "question") {
        const auto question = prompt_text_value(frame, "Ask ChatGPT about Text", "Question");
        if (!question) return;
        if (is_blank_text(*question)) {
            frame.announce("Question is empty");
            return;
        }
        prompt = chatgpt_question_prompt(tool.prompt, *question);
    }
    // The dialog's text may not be the scope's, so it is measured again before being sent.
    if (too_large(text)) return;
    frame.announce("ChatGPT Text Tools is working");
    frame.start_progress_messages("ChatGPT Text Tools is still working");
    QuilmoWordFrame* f = &frame;
    jobs->run(
        openai_work([text, prompt] { return run_chatgpt_text_tool(text, prompt); }),
        [f, document, range, text, tool](std::string result) {
            apply_text_tool_result(*f, document, range, text, tool, result);
        },
        [f](std::string error) {
            job_failed(*f, "ChatGPT Text Tools could not be completed.",
                       "ChatGPT Text Tools failed", error);
        });
}

// ---- Enhanced PDF detection ----

void on_enhanced_pdf_detection(QuilmoWordFrame& frame, const Jobs& jobs) {
    const auto path = frame.current_path();
    std::error_code ec;
    // Needs a file on disk, since the worker is given its path and not the editor's text; unsaved
    // edits are not sent.
    if (!path || !fs::is_regular_file(*path, ec) ||
        base::casefold(path->extension().string()) != ".pdf") {
        frame.announce("Open a PDF document first");
        return;
    }
    if (!ask(frame,
             "Send this PDF to Enhanced PDF detection? The result will open as a new "
             "unsaved document."))
        return;
    // Read here and copied into the worker, which then has no need to touch the frame.
    const PdfServiceSettings settings = pdf_service_settings(frame.settings());
    frame.announce("Enhanced PDF detection started");
    frame.start_progress_messages("Enhanced PDF detection is still working");
    QuilmoWordFrame* f = &frame;
    const fs::path file = *path;
    // Not wrapped in openai_work, which masks the OpenAI key; errors here may carry this service's
    // key instead.
    jobs->run(
        [file, settings] {
            try {
                return pdfsvc_extract_pdf_text(file, settings);
            } catch (const std::exception& error) {
                throw std::runtime_error(key_masked(error.what(), settings.api_key));
            }
        },
        [f, file](std::string text) {
            f->stop_progress_messages();
            open_result_tab(*f, text, chatgpt_suggested_filename(file, " enhanced PDF.txt"));
            f->announce("Enhanced PDF detection complete");
        },
        [f](std::string error) {
            job_failed(*f, "Enhanced PDF detection could not be completed.",
                       "Enhanced PDF detection failed", enhanced_pdf_error_text(error));
        });
}

}  // namespace

// One job list is shared by the command handlers and the offer after a failed open. They hold it
// by shared pointer, so it lives as long as the last of them; they keep a plain pointer to the
// frame and so must not be called once it is gone.
void install_ai_commands(QuilmoWordFrame& frame) {
    const Jobs jobs = std::make_shared<AiJobs>();
    QuilmoWordFrame* f = &frame;
    frame.set_command_handler(CHATGPT_CLEANUP_ID,
                              [f, jobs](wxCommandEvent*) { on_chatgpt_cleanup(*f, jobs); });
    frame.set_command_handler(TRANSLATE_TEXT_ID,
                              [f, jobs](wxCommandEvent*) { on_translate_text(*f, jobs); });
    frame.set_command_handler(CHATGPT_TEXT_TOOL_ID,
                              [f, jobs](wxCommandEvent*) { on_chatgpt_text_tools(*f, jobs); });
    frame.set_command_handler(ENHANCED_PDF_DETECTION_ID,
                              [f, jobs](wxCommandEvent*) { on_enhanced_pdf_detection(*f, jobs); });
    // Lets the frame offer ChatGPT for a file that could not be read; the answer is that of
    // offer_after_failed_open.
    frame.document_analysis_offer = [f, jobs](const fs::path& path, const std::string& reason) {
        return offer_after_failed_open(*f, jobs, path, reason);
    };
}

}  // namespace quilmo::word
