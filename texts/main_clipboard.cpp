// The main window's clipboard page: the history list and what its buttons do.
#include "texts/main_frame.h"

#include "texts/main_frame_parts.h"

namespace quilmo::texts {

// ---- the clipboard page ----

void MainFrame::refresh_clipboard_list(std::optional<size_t> select) {
    // The columns are rebuilt when the timestamp setting no longer matches the ones in place. The
    // rows go first because they were made for the old number of columns, and the rows built below
    // have a third cell only while the setting is on.
    if (clipboard_columns_with_stamps_ != store_.settings().show_clipboard_timestamps) {
        clipboard_list->DeleteAllItems();
        setup_clipboard_columns();
    }
    // Both are filled under the lock and used after it, so neither the engine call nor the work on
    // the list runs while paste_lock_ is held.
    std::set<std::string> marked;
    bool sequence_waits = false;
    {
        std::lock_guard lock(paste_lock_);
        // Marks and the paste sequence are checked against the whole history, not the rows the
        // search leaves, so narrowing the list does not unmark an entry or drop it from the
        // sequence.
        std::map<std::string, std::string> texts;
        for (const ClipboardHistoryEntry& e : store_.clipboard_history()) texts[e.id] = e.text;
        std::erase_if(marked_ids_, [&](const std::string& id) { return !texts.count(id); });
        // Ids gone before the next position move it back, so the next entry stays.
        std::vector<std::string> kept;
        // With A, B, C in sequence and C next (index 2), losing A keeps B, C and lowers the index
        // to 1, which is still C. Losing C instead leaves the index at 2 with two entries kept, so
        // nothing waits any more.
        size_t next = sequence_index_;
        for (size_t i = 0; i < sequence_ids_.size(); ++i) {
            if (texts.count(sequence_ids_[i]))
                kept.push_back(sequence_ids_[i]);
            else if (i < sequence_index_)
                --next;
        }
        sequence_ids_ = std::move(kept);
        sequence_index_ = std::min(next, sequence_ids_.size());
        // The texts are read anew from the store, so an entry edited since it was queued pastes
        // its new text. Each id left in the sequence is known to be in the map.
        sequence_texts_.clear();
        for (const std::string& id : sequence_ids_) sequence_texts_[id] = texts[id];
        marked.insert(marked_ids_.begin(), marked_ids_.end());
        sequence_waits = sequence_index_ < sequence_ids_.size();
    }
    // While entries wait, Ctrl+V in other programs is ours to take.
    engine_->set_paste_grab(sequence_waits);
    // Query and text are both folded, so the comparison is between like forms. The copy time is
    // searched in its displayed form even while its column is hidden, and an empty query keeps
    // every entry.
    const std::string query = fold(trimmed(clipboard_search->GetValue().utf8_string()));
    clipboard_visible_.clear();
    for (const ClipboardHistoryEntry& e : store_.clipboard_items())
        if (query.empty() || fold(e.text).find(query) != std::string::npos ||
            fold(format_iso_timestamp(e.copied)).find(query) != std::string::npos)
            clipboard_visible_.push_back(e);
    std::vector<std::vector<std::string>> rows;
    for (const ClipboardHistoryEntry& e : clipboard_visible_) {
        std::vector<std::string> row = {marked.count(e.id) ? "Selected" : "",
                                        clipboard_summary(e.text)};
        if (store_.settings().show_clipboard_timestamps)
            row.push_back(format_iso_timestamp(e.copied));
        rows.push_back(std::move(row));
    }
    // After a deletion the caller passes the old row: with row 4 deleted out of five, the index is
    // cut to 3, the new last row. An empty list has nothing to select.
    if (select && !clipboard_visible_.empty())
        select = std::min(*select, clipboard_visible_.size() - 1);
    else
        select.reset();
    clipboard_list->Freeze();
    shell::replace_rows(clipboard_list, rows, select);
    clipboard_list->Thaw();
    sync_clipboard_buttons();
}

// The text column takes up the width the time column leaves: 430 and 170 with stamps, 600 without.
// The flag stored at the end is what refresh_clipboard_list compares with the setting.
void MainFrame::setup_clipboard_columns() {
    clipboard_list->ClearColumns();
    const bool stamps = store_.settings().show_clipboard_timestamps;
    clipboard_list->AppendTextColumn("Marked", wxDATAVIEW_CELL_INERT, 90);
    clipboard_list->AppendTextColumn("Text", wxDATAVIEW_CELL_INERT, stamps ? 430 : 600);
    if (stamps) clipboard_list->AppendTextColumn("Copied", wxDATAVIEW_CELL_INERT, 170);
    clipboard_columns_with_stamps_ = stamps;
}

void MainFrame::sync_clipboard_buttons() {
    const bool selected = selected_clipboard_entry().has_value();
    for (wxButton* b : clipboard_buttons) b->Enable(selected);
}

// The row indexes clipboard_visible_, so that vector must match the rows on show. The result is a
// copy and stays valid when a later refresh rebuilds the vector.
std::optional<ClipboardHistoryEntry> MainFrame::selected_clipboard_entry() const {
    const auto row = shell::selected_row(clipboard_list);
    if (!row || *row >= clipboard_visible_.size()) return std::nullopt;
    return clipboard_visible_[*row];
}

void MainFrame::on_clipboard_properties(bool start_edit) {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    // Taken before the dialog runs, so that the refresh after a save can select the same row
    // again.
    const auto row = shell::selected_row(clipboard_list);
    ClipboardEntryPropertiesDialog dialog(this, store_, *entry, start_edit);
    run(dialog);
    if (dialog.saved_entry()) refresh_clipboard_list(row);
    clipboard_list->SetFocus();
}

// Marked entries take precedence over the selected row. They are joined on the clipboard and also
// queued, so that they can be pasted one at a time; without marks the selected entry is copied and
// a waiting sequence is left as it was.
void MainFrame::on_clipboard_copy() {
    std::vector<std::string> marked = marked_clipboard_ids();
    if (!marked.empty()) {
        // An id the store no longer finds is passed over, so ids and parts stay in step and the
        // count spoken at the end matches what was joined.
        std::vector<std::string> ids, parts;
        for (const std::string& id : marked)
            if (const ClipboardHistoryEntry* e = store_.find_clipboard_entry(id)) {
                ids.push_back(id);
                parts.push_back(e->text);
            }
        std::string joined;
        const std::string separator =
            clipboard_separator_text(store_.settings().clipboard_separator);
        // The separator goes before each part but the first: three parts get two separators and
        // none trails.
        for (size_t i = 0; i < parts.size(); ++i) joined += (i ? separator : "") + parts[i];
        if (!copy_text_to_clipboard(joined))
            return shell::show_error_box(this, "The clipboard is not available right now.",
                                         APP_TITLE);
        {
            // The queue is replaced only after the copy succeeded, so a busy clipboard leaves the
            // marks in place. The scope closes before the refresh, which takes the same lock,
            // fills the texts of the sequence and turns the paste grab on.
            std::lock_guard lock(paste_lock_);
            sequence_ids_ = ids;
            sequence_index_ = 0;
            marked_ids_.clear();
        }
        refresh_clipboard_list(shell::selected_row(clipboard_list));
        clipboard_list->SetFocus();
        return speak(std::to_string(ids.size()) + " clipboard entries ready to paste");
    }
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    if (!copy_text_to_clipboard(entry->text))
        return shell::show_error_box(this, "The clipboard is not available right now.", APP_TITLE);
    clipboard_list->SetFocus();
    speak("Clipboard entry copied");
}

void MainFrame::on_clipboard_delete() {
    // Ctrl+Delete reaches this from anywhere in the window, so the focus must be in the list or on
    // the Delete button, index 2. Elsewhere, as in the search field, nothing is deleted.
    if (!focus_in(clipboard_list) && !focus_in(clipboard_buttons[2])) return;
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    const auto row = shell::selected_row(clipboard_list);
    if (!shell::ask_yes_no(this, "Delete this clipboard entry?", APP_TITLE))
        return clipboard_list->SetFocus();
    if (!saved(store_.delete_clipboard_entry(entry->id))) return clipboard_list->SetFocus();
    refresh_clipboard_list(row);
    clipboard_list->SetFocus();
    speak("Clipboard entry deleted");
}

void MainFrame::on_clipboard_to_text() {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    const auto selected = selected_item();
    QuilmoTextPropertiesDialog dialog(this, store_, "New QuilmoText", std::nullopt,
                                      proposed_category(), entry->text);
    if (run(dialog) != wxID_OK) return clipboard_list->SetFocus();
    const QuilmoText item = dialog.accepted();
    // The number of texts tells whether the new item went in: if it has not grown, the focus
    // returns to the clipboard list and nothing is announced as added.
    const size_t before = store_.texts().size();
    store_new_item(item, selected ? selected->id : std::string());
    if (store_.texts().size() == before) return clipboard_list->SetFocus();
    focus_texts_tab();
    speak("Item added: " + item.name);
}

void MainFrame::on_clipboard_to_clip() {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    QuilmoClipSlotDialog dialog(this);
    if (run(dialog) != wxID_OK) return clipboard_list->SetFocus();
    // Whitespace is cut from the end only, so indentation at the start survives: "  a" followed by
    // a space and a line break becomes "  a". The slot dialog has already been answered when a
    // blank entry is refused.
    std::string text = entry->text;
    while (!text.empty() && trimmed(text.substr(text.size() - 1)).empty()) text.pop_back();
    if (trimmed(text).empty()) {
        clipboard_list->SetFocus();
        return speak("Clipboard entry is blank");
    }
    if (!copy_text_to_clipboard(text))
        return shell::show_error_box(this, "The clipboard is not available right now.", APP_TITLE);
    // Run after the copy succeeded, so the clipboard already holds the text when the script
    // starts.
    shell::run_jaws_script(dialog.script_name());
    clipboard_list->SetFocus();
    speak("Copied to Quilmo Clip " + std::to_string(dialog.slot()));
}

}  // namespace quilmo::texts
