// Insert QuilmoNote: a note from QuilmoNotes' data file in place of the selection.
#include <tuple>

#include "word/window/editor_commands.h"
#include "word/window/quilmo_note_dialog.h"
#include "word/window/quilmo_notes_reader.h"
#include "word/window/quilmo_word_frame.h"

namespace quilmo::word {

// Reads the QuilmoNotes entries, lets the user pick one in a dialog and puts its text in place of
// the active document's selection. A read error, an absent data file and an empty list each end in
// an announcement with the document untouched, while a cancelled dialog ends silently.
void QuilmoWordFrame::on_insert_quilmo_note() {
    DocumentState* document = active_document();
    DocumentEditor* page_editor = editor();
    if (!document || !page_editor) return;
    std::vector<QuilmoNoteEntry> notes;
    std::optional<std::filesystem::path> file;
    try {
        std::tie(notes, file) = load_quilmo_notes_for_insert();
    } catch (const std::exception& error) {
        announce(error.what());
        return;
    }
    if (!file) {
        announce("QuilmoNotes data file not found");
        return;
    }
    if (notes.empty()) {
        announce("No QuilmoNotes found");
        return;
    }
    std::optional<QuilmoNoteEntry> chosen;
    {
        QuilmoNoteInsertDialog dialog(this, std::move(notes),
                                      [this](const std::string& m) { announce(m, false); });
        if (dialog.ShowModal() == wxID_OK) chosen = dialog.selected_note();
    }
    if (!chosen) return;
    // Text and selection are taken only after the dialog has closed, so the start and end offsets
    // belong to the same text that is passed along with them. With nothing selected, start equals
    // end and the note is simply inserted there.
    const Text text = editor_document_text(*page_editor);
    const EditorSelection selection = editor_commands().editor_selection(text);
    (void)editor_commands().replace_editor_text_range(
        *page_editor, text, static_cast<long>(selection.start), static_cast<long>(selection.end),
        to_text(chosen->text));
    document->dirty = true;
    invalidate_document_text_caches(document);
    update_title();
    update_line_status();
    announce("Inserted QuilmoNote " + chosen->title);
}

}  // namespace quilmo::word
