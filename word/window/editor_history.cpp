/*
 * Keeps one undo history per document editor, stored on the control itself as its client object.
 * The first lookup makes the history and hooks it to the control's edit notifications; later
 * lookups return the same one. Groups of edits and undo or redo both reach it through that lookup.
 */
#include "word/window/editor_history.h"

#include <algorithm>
#include <memory>

#include <quilmo/platform/text_view.h>
#include <wx/clntdata.h>

#include "word/engine/document_editor.h"

namespace quilmo::word {

namespace {

struct EditorHistoryData : wxClientData {
    std::shared_ptr<EditHistory> history = std::make_shared<EditHistory>();
};

}  // namespace

EditHistory& edit_history_of(DocumentEditor& editor) {
    if (auto* data = dynamic_cast<EditorHistoryData*>(editor.GetClientObject()))
        return *data->history;
    auto* data = new EditorHistoryData;
    // The watcher keeps only a weak reference, so the editor's client data stays the history's
    // sole lasting owner.
    std::weak_ptr<EditHistory> weak = data->history;
    editor.SetClientObject(data);
    platform::text_view_watch_edits(&editor, [weak](const platform::TextViewEdit& edit) {
        if (const auto history = weak.lock())
            history->record({edit.position, edit.removed, edit.inserted}, edit.cursor);
    });
    return *data->history;
}

EditGroup::EditGroup(DocumentEditor& editor) : history_(edit_history_of(editor)) {
    history_.begin_group(editor.GetInsertionPoint());
}

EditGroup::~EditGroup() { history_.end_group(); }

bool undo_editor_step(DocumentEditor& editor, bool undo) {
    EditHistory& history = edit_history_of(editor);
    const auto replay = undo ? history.undo(editor.GetInsertionPoint()) : history.redo();
    if (!replay) return false;
    {
        EditHistory::Replaying quiet(history);
        for (const EditReplay::Replacement& step : replay->replacements)
            editor.Replace(step.position, step.position + step.length,
                           wxString::FromUTF8(step.text));
    }
    // The remembered cursor is held inside the text as it now stands: 12 in a text ending at 8
    // becomes 8.
    const long cursor = std::clamp(replay->cursor, 0L, editor.GetLastPosition());
    editor.SetFocus();
    editor.SetInsertionPoint(cursor);
    editor.ShowPosition(cursor);
    return true;
}

}  // namespace quilmo::word
