// The undo history of a document page's editor, kept with the editor itself and
// fed by every change of its text.
#pragma once

#include "word/window/edit_history.h"

namespace quilmo::word {

class DocumentEditor;

/// The editor's history, started on the first call: a page calls it when it is
/// made, so that every change after its first fill is recorded.
EditHistory& edit_history_of(DocumentEditor& editor);

/// The editor's changes while it lives are one undo step.
class EditGroup {
  public:
    explicit EditGroup(DocumentEditor& editor);
    ~EditGroup();
    EditGroup(const EditGroup&) = delete;
    EditGroup& operator=(const EditGroup&) = delete;

  private:
    EditHistory& history_;
};

/// Takes the newest step back (or does it again): false when there is none.
bool undo_editor_step(DocumentEditor& editor, bool undo);

}  // namespace quilmo::word
