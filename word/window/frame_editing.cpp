#include "word/window/frame_editing.h"

#include <string>
#include <vector>

#include "shell/prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_editor.h"
#include "word/engine/markdown_support.h"
#include "word/window/command_ids.h"
#include "word/window/document_exports.h"
#include "word/window/editing_dialogs.h"
#include "word/window/find_replace.h"
#include "word/window/quilmo_word_frame.h"

namespace quilmo::word {

namespace {

constexpr const char* HTML_FILTER = "HTML (*.html)|*.html";
constexpr const char* WORD_FILTER = "Word document (*.docx)|*.docx";

// The editor's value as characters: its positions index these on this toolkit.
std::u32string editor_characters(DocumentEditor& editor) {
    const std::wstring wide = editor.GetValue().ToStdWstring();
    return std::u32string(wide.begin(), wide.end());
}

std::string editor_text(DocumentEditor& editor) { return editor.GetValue().utf8_string(); }

std::vector<std::string> find_history(QuilmoWordFrame& frame) {
    std::vector<std::string> out;
    const auto& stored = frame.settings()["find_history"];
    if (stored.is_array())
        for (const auto& entry : stored)
            if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

void on_find(QuilmoWordFrame& frame, bool backward) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    FindDialog dialog(&frame, backward ? "Find Backward" : "Find", document->find_text,
                      find_history(frame), [&frame](const std::string& m) { frame.announce(m); });
    const int answer = dialog.ShowModal();
    editor->SetFocus();
    if (answer != wxID_OK) return;
    const std::string value = dialog.value();
    if (value.empty()) {
        frame.announce(FIND_TEXT_EMPTY);
        return;
    }
    document->find_text = value;
    frame.settings()["find_history"] = add_find_history(find_history(frame), value);
    (void)frame.save_settings();  // a failure is shown there; the search goes on
    find_next(frame, !backward, true);
}

void undo_or_redo(QuilmoWordFrame& frame, bool undo) {
    DocumentEditor* editor = frame.editor();
    if (editor && (undo ? editor->CanUndo() : editor->CanRedo())) {
        undo ? editor->Undo() : editor->Redo();
        return;
    }
    frame.announce(undo ? NOTHING_TO_UNDO : NOTHING_TO_REDO);
}

void report(QuilmoWordFrame& frame, const ExportOutcome& outcome) {
    if (!outcome.ok)
        shell::prompts().message(&frame, shell::MessageKind::Error, outcome.box, "Quilmo Word", {});
    frame.announce(outcome.spoken);
    if (DocumentEditor* editor = frame.editor()) editor->SetFocus();
}

// The save chooser's path, or nothing on Cancel.
std::optional<std::string> export_target(QuilmoWordFrame& frame, const std::string& title,
                                         const std::string& name, const char* filter) {
    shell::FileRequest request;
    request.title = title;
    request.file_name = name;
    request.wildcard = filter;
    return shell::prompts().choose_save_file(&frame, request);
}

void export_command(QuilmoWordFrame& frame, int id) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    const std::string title = markdown_document_title(document->path);
    if (id == EXPORT_HTML_ID) {
        if (const auto path = export_target(frame, "Export as HTML", "", HTML_FILTER))
            report(frame, export_html(*path, editor_text(*editor)));
    } else if (id == EXPORT_MARKDOWN_HTML_ID) {
        if (const auto path = export_target(frame, "Export Markdown as HTML",
                                            suggested_export_name(title, ".html"), HTML_FILTER))
            report(frame, export_markdown_html(*path, editor_text(*editor), title));
    } else if (id == EXPORT_MARKDOWN_WORD_ID) {
        if (const auto path = export_target(frame, "Export Markdown as Word",
                                            suggested_export_name(title, ".docx"), WORD_FILTER))
            report(frame, export_markdown_word(*path, editor_text(*editor)));
    } else if (id == PREVIEW_HTML_ID) {
        report(frame, preview_document(data_dir(), document->path, document->writing_format,
                                       editor_text(*editor)));
    }
}

}  // namespace

void find_next(QuilmoWordFrame& frame, bool forward, bool include_current) {
    DocumentState* document = frame.active_document();
    DocumentEditor* editor = frame.editor();
    if (!document || !editor) return;
    const std::u32string text = editor_characters(*editor);
    long from = 0, to = 0;
    editor->GetSelection(&from, &to);
    const auto cursor = static_cast<std::size_t>(std::max(0L, std::min(from, to)));
    const FindResult found =
        find_in_text(text, document->find_text, cursor, forward, include_current);
    if (found.status == FindStatus::empty_find_text) {
        frame.announce(FIND_TEXT_EMPTY);
        return;
    }
    if (found.status == FindStatus::not_found) {
        frame.announce(TEXT_NOT_FOUND);
        return;
    }
    const auto start = static_cast<long>(found.position);
    editor->SetFocus();
    editor->SetInsertionPoint(start);
    editor->ShowPosition(start);
    editor->SetSelection(start, start + static_cast<long>(found.length));
    frame.update_line_status();
    long column = 0, line = 0;
    std::optional<std::size_t> line_number;
    if (editor->PositionToXY(start, &column, &line))
        line_number = static_cast<std::size_t>(line) + 1;
    frame.announce(found_line_message(text, found.position, FOUND_LINE_LIMIT, line_number));
}

void install_editing_commands(QuilmoWordFrame& frame) {
    QuilmoWordFrame* f = &frame;
    frame.set_command_handler(FIND_ID, [f](wxCommandEvent*) { on_find(*f, false); });
    frame.set_command_handler(FIND_BACKWARD_ID, [f](wxCommandEvent*) { on_find(*f, true); });
    frame.set_command_handler(FIND_NEXT_ID, [f](wxCommandEvent*) { find_next(*f, true, false); });
    frame.set_command_handler(FIND_PREVIOUS_ID,
                              [f](wxCommandEvent*) { find_next(*f, false, false); });
    frame.set_command_handler(ID_STANDARD_UNDO, [f](wxCommandEvent*) { undo_or_redo(*f, true); });
    frame.set_command_handler(ID_STANDARD_REDO, [f](wxCommandEvent*) { undo_or_redo(*f, false); });
    for (int id :
         {EXPORT_HTML_ID, EXPORT_MARKDOWN_HTML_ID, EXPORT_MARKDOWN_WORD_ID, PREVIEW_HTML_ID})
        frame.set_command_handler(id, [f, id](wxCommandEvent*) { export_command(*f, id); });
}

}  // namespace quilmo::word
