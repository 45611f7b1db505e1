// QuilmoWord as QuilmoSocial's long-text editor: a draft handed over in a file
// opens in a tab of its own, and Send to QuilmoSocial returns it over
// QuilmoSocial's loopback port under its return token; in any other document the
// selection or the whole text goes to a new post through a hand-off file.
#include <chrono>
#include <ctime>

#include <wx/simplebook.h>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "shell/prompts.h"
#include "word/engine/engine_host_frame.h"
#include "word/engine/variant.h"
#include "word/window/editor_commands.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/social_return.h"
#include "word/window/window_texts.h"

namespace quilmo::word {

namespace fs = std::filesystem;

// The draft is read completely before a page is asked for, so an unreadable file opens no tab. The
// page then carries the draft, and the window keeps a second copy of its token and title for
// social_return_document_for_send().
void QuilmoWordFrame::open_quilmo_social_return_draft(const std::string& path) {
    const std::optional<SocialDraft> draft =
        read_social_draft(this, path, [this](const std::string& m) { announce(m); });
    if (!draft) return;  // the file stays where it is
    DocumentState& document = page_for_opening();
    put_social_draft_into(*document.editor, document, *draft);
    // Kept by the window as well, so that Send can still find this draft when another tab is in
    // front.
    active_social_return_token_ = draft->token;
    active_social_return_title_ = draft->title;
    invalidate_document_text_caches(&document);
    document.editor->SetInsertionPointEnd();
    document.editor->SetFocus();
    update_title();
    update_line_status();
    announce("Opened " + draft->title + " from QuilmoSocial");
    // Removed only once the text is in the editor, and only when the path passes the check for
    // deletable drafts. A failed removal is ignored because the draft is already open.
    if (is_deletable_social_draft(path)) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

// Finds the page by the document's address, not by path or title, so untitled documents are told
// apart. Nothing happens when its page is already in front.
void QuilmoWordFrame::select_document(const DocumentState& document) {
    for (std::size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].get() == &document && notebook_->GetSelection() != static_cast<int>(i)) {
            notebook_->SetSelection(i);
            update_title();
            update_line_status();
        }
}

// Chooses the draft that Send returns, the most specific candidate first: the active document if
// it has a token, then the document with the last opened draft's token. No result means there is
// no draft to return, and the caller makes a new post instead.
DocumentState* QuilmoWordFrame::social_return_document_for_send() {
    DocumentState* active = active_document();
    if (active && !active->social_return_token.empty()) return active;
    if (!active_social_return_token_.empty()) {
        for (const auto& document : documents_)
            if (document->social_return_token == active_social_return_token_) return document.get();
        // No open document holds the remembered token any more, so an active document without a
        // file takes it over, with a default title if none was kept. A document that has a path is
        // never turned into the draft this way.
        if (active && !active->path) {
            active->social_return_token = active_social_return_token_;
            active->social_return_title = active_social_return_title_.empty()
                                              ? "QuilmoSocial Draft"
                                              : active_social_return_title_;
            return active;
        }
    }
    // Last resort: the first open document, in tab order, that carries any token.
    for (const auto& document : documents_)
        if (!document->social_return_token.empty()) return document.get();
    return nullptr;
}

bool QuilmoWordFrame::return_active_social_draft_to_quilmo_social(DocumentState& document) {
    send_social_return(document.social_return_token, document.editor->GetValue().utf8_string(),
                       social_return_port_);
    return true;
}

// The second value names what was taken and goes straight into the closing announcement, as in
// "Sent selection to QuilmoSocial". With no editor the text is empty, which the caller reports as
// nothing to send.
std::pair<std::string, std::string> QuilmoWordFrame::selected_or_document_text_for_social() {
    DocumentEditor* page_editor = editor();
    if (!page_editor) return {"", "document"};
    const Text text = editor_document_text(*page_editor);
    const EditorSelection selection = editor_commands().editor_selection(text);
    if (!selection.empty())
        return {to_utf8(TextView(text).substr(selection.start, selection.end - selection.start)),
                "selection"};
    return {to_utf8(text), "document"};
}

std::optional<fs::path> QuilmoWordFrame::quilmo_social_executable() {
    // The installed program; its Windows name ends in .exe, which programs here lack.
    const fs::path program = platform::program_install_folder("QuilmoSocial") / "QuilmoSocial";
    std::error_code error;
    if (fs::is_regular_file(program, error)) return program;
    return std::nullopt;
}

// Line endings become single line feeds: "a\r\nb\rc" is written as "a\nb\nc". The result is never
// longer than the input, so the reserved size is enough.
void QuilmoWordFrame::write_quilmo_social_handoff_file(const fs::path& path,
                                                       const std::string& text) {
    std::string content;
    content.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            content += '\n';
            // The line feed of a pair is skipped here, as otherwise one Windows line break would
            // become two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            content += text[i];
        }
    }
    base::atomic_write_private_file(path, content);
}

// The arguments are passed as a list, so a path with spaces stays one argument. Detaching lets the
// started program run on without this window waiting for it.
void QuilmoWordFrame::launch_quilmo_social_with_handoff(const fs::path& program,
                                                        const fs::path& handoff) {
    platform::SpawnOptions options;
    options.working_folder = program.parent_path();
    options.new_process_group = true;
    platform::ChildProcess child({program.string(), "--compose-from-file", handoff.string()},
                                 options);
    child.detach();
}

// Returning a draft takes priority over making a new post: when a draft exists, the selection
// plays no part and the whole text of that document goes back.
void QuilmoWordFrame::on_send_to_quilmo_social() {
    if (DocumentState* draft = social_return_document_for_send()) {
        // Brought to the front first, so that an error box or the new title concerns the document
        // the user sees.
        select_document(*draft);
        try {
            (void)return_active_social_draft_to_quilmo_social(*draft);
        } catch (const std::exception& error) {
            announce("Could not return draft to QuilmoSocial");
            shell::show_error_box(
                this, std::string("Could not return the draft to QuilmoSocial.\n\n") + error.what(),
                PROGRAM_TITLE);
            return;
        }
        // Reached only when the return did not throw, so a draft that failed to go back still
        // counts as unsaved.
        draft->dirty = false;
        update_title();
        announce("Returned draft to QuilmoSocial");
        return;
    }
    const auto [text, scope] = selected_or_document_text_for_social();
    if (base::trim(text).empty()) {
        announce("No text to send to QuilmoSocial");
        return;
    }
    const std::optional<fs::path> program = quilmo_social_executable();
    if (!program) {
        announce("QuilmoSocial was not found");
        shell::show_error_box(this, "QuilmoSocial was not found.", PROGRAM_TITLE);
        return;
    }
    try {
        const fs::path folder = quilmo_social_temp_folder();
        fs::create_directories(folder);
        const std::time_t now =
            std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm local{};
        localtime_r(&now, &local);
        // The format gives 15 characters for a four-digit year, eight for the day, a hyphen and
        // six for the time, so the buffer has ample room.
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        // The time has a resolution of one second, so eight random hexadecimal digits keep two
        // posts sent within the same second in separate files.
        const fs::path handoff = folder / ("QuilmoWordPost-" + std::string(stamp) + "-" +
                                           base::uuid4_hex().substr(0, 8) + ".txt");
        write_quilmo_social_handoff_file(handoff, text);
        launch_quilmo_social_with_handoff(*program, handoff);
    } catch (const std::exception& error) {
        announce("Could not send text to QuilmoSocial");
        shell::show_error_box(
            this, std::string("Could not send text to QuilmoSocial.\n\n") + error.what(),
            PROGRAM_TITLE);
        return;
    }
    announce("Sent " + scope + " to QuilmoSocial");
}

}  // namespace quilmo::word
