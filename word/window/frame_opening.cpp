// Opening documents: the file choice lives in frame_saving.cpp; here the load
// itself, at once for text files and on a worker with a placeholder page for the
// rest, the finish that restores what is kept for the file, and New.
#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/simplebook.h>

#include "base/files.h"
#include "base/text.h"
#include "shell/prompts.h"
#include "word/engine/braille_dialogs.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_formatting.h"
#include "word/engine/document_opening.h"
#include "word/engine/password_prompt.h"
#include "word/engine/pdf_reader.h"
#include "word/engine/text_utilities.h"
#include "word/window/command_ids.h"
#include "word/window/document_marks.h"
#include "word/window/editor_commands.h"
#include "word/window/editor_history.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/window_texts.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Turns a path into an open page, or a failed read into an error message, and also creates new
// pages, empty or from the clipboard. A plain text file is read at once on the UI thread; other
// files get a placeholder page while a background task extracts their text. Both routes meet in
// finish_load_document or load_document_failed. The link between a waiting page and its result is
// the page's loading_path, which is set with the placeholder and cleared by whichever ending
// comes. Filling a page is bracketed by its loading flag, and dirty is cleared afterwards so that
// a freshly read document does not count as edited.
constexpr const char* OPENING_STILL_WORKING = "Opening document is still working";
constexpr int QUILMO_POINTS_NOTICE_MS = 150;

std::string placeholder_text(const fs::path& path) {
    return "Opening " + path.filename().string() +
           ".\n\nQuilmoWord is preparing this document. Please wait.";
}

}  // namespace

// Tells whether the active page may be filled instead of adding a new one: it has no file, no
// unsaved change and no text. A page marked as loading also passes, so callers check loading_path
// as well before they overwrite it.
bool QuilmoWordFrame::can_reuse_current_document() {
    DocumentState* document = active_document();
    if (!document) return false;
    if (document->loading) return true;
    return !document->path && !document->dirty && document->editor->IsEmpty();
}

DocumentState& QuilmoWordFrame::show_loading_document(const fs::path& path) {
    const std::string name = path.filename().string();
    DocumentState* document = nullptr;
    // A page another file is being read into keeps waiting for it.
    if (can_reuse_current_document() && !active_document()->loading_path) {
        document = active_document();
        document->loading = true;
        // Until the text arrives the page belongs to no file: path stays empty, and only
        // suggested_filename carries the name.
        document->path.reset();
        document->suggested_filename = name;
        document->editor->ChangeValue(wxString::FromUTF8(placeholder_text(path)));
        document->dirty = false;
    } else {
        document =
            &add_document_page(std::nullopt, placeholder_text(path), false, true, name, true);
    }
    // Sets the key by which page_loading finds this page again when the result or the failure
    // comes in, even if the user has moved to another page by then.
    document->loading_path = path;
    document->editor->SetInsertionPoint(0);
    document->editor->SetFocus();
    edit_history_of(*document->editor).clear();
    update_title();
    return *document;
}

namespace {

// Asks the file system first, so two different spellings or links that lead to one existing file
// match. If that gives no match, the normalized absolute paths are compared, and an error on
// either side counts as a different file.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code same;
    if (fs::equivalent(a, b, same) && !same) return true;
    // A file gone from the disk is still the same by its name.
    std::error_code error, other;
    const fs::path wanted = fs::weakly_canonical(fs::absolute(b, error), error);
    const fs::path open = fs::weakly_canonical(fs::absolute(a, other), other);
    return !error && !other && open == wanted;
}

}  // namespace

// Finds the page that holds the file or is waiting for it, or returns null. A page's path takes
// precedence over its loading_path.
DocumentState* QuilmoWordFrame::document_open_at(const fs::path& path) {
    for (const auto& document : documents_) {
        // A file still being read is open too: a second reading would give two pages.
        const auto& file = document->path ? document->path : document->loading_path;
        if (file && same_file(*file, path)) return document.get();
    }
    return nullptr;
}

// Narrower than document_open_at: it matches only pages still waiting for their text, so it
// returns null once loading_path has been reset.
DocumentState* QuilmoWordFrame::page_loading(const fs::path& path) {
    for (const auto& document : documents_)
        if (document->loading_path && same_file(*document->loading_path, path))
            return document.get();
    return nullptr;
}

void QuilmoWordFrame::start_load_document(const std::string& path_text) {
    // With heard false, a text file opens without the "Opened" message. Files read by the worker
    // are announced regardless, because load_document_worker_result passes true.
    open_document(path_text, false);
}

void QuilmoWordFrame::open_document(const std::string& path_text, bool heard) {
    const fs::path path(path_text);
    // Read again beside itself, its pages' saves would each write over the other's.
    if (DocumentState* open = document_open_at(path)) {
        select_document(*open);
        update_title();
        open->editor->SetFocus();
        announce((open->path ? *open->path : *open->loading_path).filename().string() +
                 " is already open");
        return;
    }
    // The cursor position has to be stored while the old document is still the active one, before
    // a page is added or refilled.
    if (DocumentState* leaving = active_document()) remember_cursor_position(*leaving);
    // What a save of this document killed half-way left beside it: its own names only.
    (void)base::sweep_write_leftovers_of(path);
    std::string braille_mode = "print";
    const std::string suffix = base::casefold(path.extension().string());
    if (suffix == ".brf" || suffix == ".brl") {
        const auto mode = ask_braille_open_mode(this, dialog_speech());
        // Cancelling the braille question ends the opening here, before any page has been created
        // or changed.
        if (!mode) return;
        braille_mode = *mode;
    }
    // This branch blocks until the file is read, so it needs no placeholder. If reading fails, no
    // page is waiting for the path and load_document_failed only reports the error.
    if (!document_open_needs_processing(path)) {
        std::string text;
        try {
            text = extract_document_text(path, braille_mode, ui_password_prompt());
        } catch (const std::exception& error) {
            load_document_failed(path, error.what());
            return;
        }
        try {
            finish_load_document(path, text, heard);
        } catch (const std::exception& error) {
            load_document_failed(path, error.what());
        }
        return;
    }
    announce("Opening " + path.filename().string());
    show_loading_document(path);
    // These messages repeat until stopped, which is why finish_load_document and
    // load_document_failed both begin by stopping them.
    start_progress_messages(OPENING_STILL_WORKING, shell::Milliseconds(OPENING_PROGRESS_FIRST_MS),
                            shell::Milliseconds(OPENING_PROGRESS_REPEAT_MS));
    auto task = std::make_unique<shell::BackgroundTask>(*scheduler_,
                                                        shell::BackgroundTask::OnCancel::Abandon);
    shell::BackgroundTask* running = task.get();
    // The window owns the task through loads_ from before it starts; the raw pointer serves to
    // start it and to recognise its entry in the completion callback.
    loads_.push_back(std::move(task));
    // A missing text means failure, with the reason in error. An empty file yields a present but
    // empty string and still opens as a document.
    struct Outcome {
        std::optional<std::string> text;
        std::string error;
    };
    // The window may be gone when a callback runs, so the callbacks hold only a weak reference to
    // its flag. Either an expired pointer or a false value means that this must not be touched.
    std::weak_ptr<bool> alive = alive_;
    // Run on the UI thread only: the reader asks over this window while it is open.
    PasswordOwner owner = [this, alive]() -> wxWindow* {
        return !alive.expired() && *alive.lock() ? this : nullptr;
    };
    // Path and braille mode are captured by value, since open_document has long returned while the
    // worker reads. Exceptions are turned into an Outcome here so that they reach the UI thread as
    // a message.
    running->run(
        [path, braille_mode, owner](const shell::TaskContext& task) {
            Outcome outcome;
            try {
                outcome.text = extract_document_text(path, braille_mode, ui_password_prompt(owner),
                                                     task.stop_flag());
            } catch (const std::exception& error) {
                outcome.error = error.what();
            } catch (...) {
                outcome.error = "The file could not be read.";
            }
            return outcome;
        },
        [this, alive, running, path](Outcome outcome) {
            // A window closed meanwhile drops the result.
            if (alive.expired() || !*alive.lock()) return;
            load_document_worker_result(path, outcome.text, outcome.error);
            // The task ends after this call returns: it is let go, not joined, here.
            const auto it = std::find_if(loads_.begin(), loads_.end(),
                                         [running](const auto& t) { return t.get() == running; });
            if (it != loads_.end()) {
                it->release();  // deleting a task from its own callback would join itself
                loads_.erase(it);
                // The deletion is posted so that it runs from the scheduler once this callback has
                // returned. Between release and that moment the posted function is the task's only
                // owner.
                scheduler_->post([running] { delete running; });
            }
        });
}

void QuilmoWordFrame::load_document_worker_result(const fs::path& path,
                                                  const std::optional<std::string>& text,
                                                  const std::string& error) {
    if (!text) {
        load_document_failed(path, error);
        return;
    }
    // Filling the page can fail as well as reading the file; both end in the same error report.
    try {
        finish_load_document(path, *text, true);
    } catch (const std::exception& failure) {
        load_document_failed(path, failure.what());
    }
}

void QuilmoWordFrame::finish_load_document(const fs::path& path, const std::string& raw_text,
                                           bool announce_opened) {
    stop_progress_messages();
    const std::string text = normalize_editable_text(raw_text);
    // The lookup must come before loading_path is reset below, as that is what it searches by.
    DocumentState* document = page_loading(path);
    if (document) {
        // Its own page, wherever the user went meanwhile: brought forward as it is heard.
        if (document != active_document()) select_document(*document);
    } else if (can_reuse_current_document() && !active_document()->loading_path) {
        document = active_document();
    }
    if (document) {
        document->loading_path.reset();
        document->loading = true;  // the fill is no typing
        document->editor->fit_wrap_to(text, word_wrap_enabled());
        document->editor->ChangeValue(wxString::FromUTF8(text));
        document->loading = false;
        document->suggested_filename.clear();
        document->path = path;
        document->dirty = false;
    } else {
        document = &add_document_page(path, text, false, true);
    }
    invalidate_document_text_caches(document);
    update_recent_files(path);
    // Restoring the formatting works on the editor too, so it gets the same loading bracket as the
    // fill, and dirty is cleared once more after it.
    document->loading = true;
    restore_document_formatting(path, text, *document, settings_, data_dir());
    document->loading = false;
    document->dirty = false;
    edit_history_of(*document->editor).clear();  // a document read in is no step to undo
    const int added = import_pdf_bookmarks(path, text);
    restore_cursor_position();
    update_title();
    const std::string name = path.filename().string();
    // Added bookmarks are announced even when announce_opened is false, as they change what is
    // stored for the file.
    if (added > 0)
        announce("Opened " + name + ". " + std::to_string(added) + " PDF bookmarks added");
    else if (announce_opened)
        announce("Opened " + name);
    if (current_document_has_quilmo_points()) {
        // The notice comes 150 ms later, after the "Opened" message instead of together with it.
        // The window can close in that time, hence the check of the alive flag.
        std::weak_ptr<bool> alive = alive_;
        scheduler_->call_later(shell::Milliseconds(QUILMO_POINTS_NOTICE_MS), [this, alive] {
            if (!alive.expired() && *alive.lock()) announce("Quilmo Points");
        });
    }
}

void QuilmoWordFrame::load_document_failed(const fs::path& path, const std::string& message) {
    stop_progress_messages();
    // Turns the placeholder into an ordinary empty page without a path, which
    // can_reuse_current_document accepts for the next file if it is active.
    if (DocumentState* document = page_loading(path)) {
        document->loading_path.reset();
        document->editor->ChangeValue("");
        edit_history_of(*document->editor).clear();
        document->loading = false;
        document->suggested_filename.clear();
        document->dirty = false;
        invalidate_document_text_caches(document);
        update_title();
    }
    // The offer is optional and is called only if set. When it returns true it has taken over the
    // failure, and neither the error box nor the announcement follows.
    if (document_analysis_offer && document_analysis_offer(path, message)) return;
    shell::show_error_box(this, "The document could not be opened.\n\n" + message, PROGRAM_TITLE);
    announce("Document could not be opened");
}

// Merges the PDF's outline into the bookmarks stored for this file and returns how many were new.
// Settings are saved only if at least one was added.
int QuilmoWordFrame::import_pdf_bookmarks(const fs::path& path, const std::string& text) {
    if (base::casefold(path.extension().string()) != ".pdf") return 0;
    ordered_json found;
    try {
        found = pdf_outline_bookmarks(path, text);
    } catch (const std::exception&) {
        return 0;  // an outline that cannot be read adds nothing
    }
    if (!found.is_array() || found.empty()) return 0;
    const std::string key = document_key(path);
    // Settings of an unexpected type, or none at all, are replaced by an empty container so that
    // the merge below can rely on an object holding an array.
    if (!settings_["bookmarks"].is_object()) settings_["bookmarks"] = ordered_json::object();
    ordered_json& list = settings_["bookmarks"][key];
    if (!list.is_array()) list = ordered_json::array();
    std::vector<std::string> names;
    for (const auto& mark : list)
        if (mark.is_object() && mark.contains("name") && mark["name"].is_string())
            names.push_back(base::casefold(mark["name"].get<std::string>()));
    int added = 0;
    for (const auto& mark : found) {
        if (!mark.is_object() || !mark.contains("name") || !mark["name"].is_string()) continue;
        const std::string name = base::casefold(mark["name"].get<std::string>());
        // Names are compared without regard to case, both with stored marks and with those just
        // added. With "Intro" stored and "INTRO", "Chapter 1" and "chapter 1" found, only "Chapter
        // 1" is added and the result is 1.
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        list.push_back(mark);
        ++added;
    }
    if (added == 0) return 0;
    // Sorts stored and new marks together by position. A mark without a numeric position counts as
    // 0, so positions 50, none and 10 end up as none, 10, 50; equal positions keep their order.
    std::stable_sort(list.begin(), list.end(), [](const ordered_json& a, const ordered_json& b) {
        const auto position = [](const ordered_json& m) {
            return m.is_object() && m.contains("position") && m["position"].is_number()
                       ? m["position"].get<long long>()
                       : 0LL;
        };
        return position(a) < position(b);
    });
    if (!settings_["position_formats"].is_object())
        settings_["position_formats"] = ordered_json::object();
    settings_["position_formats"][key] = "text";
    (void)save_settings();
    return added;
}

// Resolving the points against the current text can alter what is stored for them; rewritten
// reports that, and only then are the settings saved.
bool QuilmoWordFrame::current_document_has_quilmo_points() {
    DocumentState* document = active_document();
    if (!document) return false;
    bool rewritten = false;
    const auto points = resolved_quilmo_points(settings_, document_key(document->path),
                                               editor_document_text(*document->editor), rewritten);
    if (rewritten) (void)save_settings();
    return !points.empty();
}

void QuilmoWordFrame::on_new(wxCommandEvent*) {
    if (DocumentState* leaving = active_document()) remember_cursor_position(*leaving);
    add_document_page();
    update_title();
    if (DocumentEditor* e = editor()) e->SetFocus();
    announce("New document");
}

void QuilmoWordFrame::on_new_from_clipboard(wxCommandEvent*) {
    std::string text;
    if (wxTheClipboard->Open()) {
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
        }
        wxTheClipboard->Close();
    }
    // One check covers every way of getting nothing: the clipboard did not open, it holds no
    // Unicode text, fetching failed, or the text is empty. No page has been added by this point.
    if (text.empty()) {
        announce("Clipboard does not contain text");
        return;
    }
    if (DocumentState* leaving = active_document()) remember_cursor_position(*leaving);
    add_document_page(std::nullopt, normalize_pasted_text(text), true, true, "Clipboard Document");
    update_title();
    if (DocumentEditor* e = editor()) e->SetFocus();
    announce("New document from clipboard");
}

}  // namespace quilmo::word
