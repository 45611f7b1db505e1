// The main window's texts list: new, edit and delete, the clipboard marks and copies,
// the categories, the search, moving and sorting.
#include "texts/main_frame.h"

#include "texts/main_frame_parts.h"

namespace quilmo::texts {

namespace {

// How long a text the program itself put on the clipboard is kept out of the history. Written when
// the scheduler's clock shows 10000 ms, it is ignored until 13000 ms; at 13000 exactly
// clipboard_tick already treats the note as expired.
constexpr auto OWN_WRITE_KEPT_OUT = std::chrono::milliseconds(3000);

// Password managers mark what they copy with this form, holding "secret".
constexpr const char* PASSWORD_HINT = "x-kde-passwordManagerHint";

}  // namespace

// ---- the texts list ----

std::string MainFrame::selected_category_filter() const {
    // With no selection the filter falls back to all categories, so refresh_list still shows
    // items. The test has to come before the cast, since wxNOT_FOUND is negative and would turn
    // into a huge index.
    const int at = category_choice->GetSelection();
    return at == wxNOT_FOUND ? ALL_CATEGORIES
                             : category_choice->GetString(unsigned(at)).utf8_string();
}

// Gives the category a new item should start with. The two fixed entries of the combo box are
// filters and not categories, so both become an empty string, which refresh_list counts as
// uncategorised.
std::string MainFrame::proposed_category() const {
    const std::string chosen = selected_category_filter();
    return chosen == ALL_CATEGORIES || chosen == UNCATEGORISED ? std::string() : chosen;
}

// Rebuilds the visible rows from the store, the category filter and the search field. Row numbers
// in the control and indexes in visible_items_ must agree, because selected_list_index and the
// methods built on it turn one into the other. The query is trimmed and folded once here, and each
// field is folded before it is compared.
void MainFrame::refresh_list(bool select_first) {
    const std::string query = fold(trimmed(search->GetValue().utf8_string()));
    const std::string category = selected_category_filter();
    visible_items_.clear();
    for (const QuilmoText& item : store_.manager_items()) {
        // A category holding only spaces counts as uncategorised. A named category must match in
        // full once both sides are folded, unlike the search below, which accepts a part.
        if (category == UNCATEGORISED && !trimmed(item.category).empty()) continue;
        if (category != ALL_CATEGORIES && category != UNCATEGORISED &&
            fold(item.category) != fold(category))
            continue;
        // An item stays when any one of its four fields contains the query. The stored text is
        // searched too, so a row can match through words that are not shown in its columns.
        if (!query.empty() && fold(item.name).find(query) == std::string::npos &&
            fold(item.abbreviation).find(query) == std::string::npos &&
            fold(item.text).find(query) == std::string::npos &&
            fold(item.category).find(query) == std::string::npos)
            continue;
        visible_items_.push_back(item);
    }
    std::vector<std::vector<std::string>> rows;
    std::optional<size_t> current;
    // The selection follows the item's id and not its row number, so the same item stays selected
    // after sorting, moving or filtering has given it another row.
    for (size_t i = 0; i < visible_items_.size(); ++i) {
        const QuilmoText& item = visible_items_[i];
        rows.push_back({item.name, item.abbreviation, item.category});
        if (item.id == current_item_id_) current = i;
    }
    // If the remembered item is filtered out, the first row takes its place only when the caller
    // asked for that. Otherwise the old id is kept with no row selected, and a later refresh can
    // find the item again. An empty list forgets the id.
    if (!current && select_first && !visible_items_.empty()) {
        current = 0;
        current_item_id_ = visible_items_.front().id;
    } else if (visible_items_.empty()) {
        current_item_id_.clear();
    }
    // Painting is held back while the rows are replaced, and each Freeze needs its Thaw. The
    // buttons are set afterwards because they depend on the new selection.
    list->Freeze();
    shell::replace_rows(list, rows, current);
    list->Thaw();
    sync_list_buttons();
}

// Moving by hand is offered only while automatic sorting is off, since that order is not the
// user's to arrange. Call this after each change of selection or of the sort setting; refresh_list
// and select_list_index do so themselves.
void MainFrame::sync_list_buttons() {
    const bool selected = selected_list_index().has_value();
    const bool movable = selected && !store_.settings().auto_sort_alphabetically;
    edit_button->Enable(selected);
    delete_button->Enable(selected);
    move_category_button->Enable(selected);
    move_up_button->Enable(movable);
    move_down_button->Enable(movable);
}

// The range check covers a row number that no longer fits visible_items_, so callers may index the
// vector with the result directly.
std::optional<size_t> MainFrame::selected_list_index() const {
    const auto row = shell::selected_row(list);
    if (row && *row < visible_items_.size()) return row;
    return std::nullopt;
}

// The visible row supplies only the id; the item itself is looked up in the store, so callers work
// on what is stored now and not on the copy made at the last refresh. The result is a copy, and
// changing it has no effect until it is given to upsert.
std::optional<QuilmoText> MainFrame::selected_item() const {
    const auto row = selected_list_index();
    if (!row) return std::nullopt;
    if (const QuilmoText* stored = store_.find_by_id(visible_items_[*row].id)) return *stored;
    return std::nullopt;
}

// Leaves current_item_id_ alone, so callers such as on_delete set it themselves before calling. A
// row past the end is ignored.
void MainFrame::select_list_index(size_t row) {
    if (row >= visible_items_.size()) return;
    shell::focus_list_row(list, row);
    sync_list_buttons();
}

// A failed insert ends here with the lists as they were. After that the categories are rebuilt
// before the list, because refresh_list reads its filter from the combo box. If the active filter
// hides the new item, refresh_list(true) selects the first visible row instead and
// current_item_id_ changes with it.
void MainFrame::store_new_item(const QuilmoText& item, const std::string& after_id) {
    if (!saved(store_.insert_new_item(item, after_id))) {
        list->SetFocus();
        return;
    }
    (void)saved(store_.remember_category(item.category));
    refresh_categories();
    current_item_id_ = item.id;
    refresh_list(true);
}

void MainFrame::on_new() {
    // Read before the dialog opens, so the new item goes after the one that was selected when the
    // user asked for it. With no selection an empty id is passed.
    const auto selected = selected_item();
    QuilmoTextPropertiesDialog dialog(this, store_, "New QuilmoText", std::nullopt,
                                      proposed_category());
    if (run(dialog) != wxID_OK) {
        list->SetFocus();
        return;
    }
    const QuilmoText item = dialog.accepted();
    // store_new_item returns nothing, so the number of texts shows whether the item went in. With
    // 12 before and 12 after, the method ends without announcing an addition.
    const size_t before = store_.texts().size();
    store_new_item(item, selected ? selected->id : std::string());
    if (store_.texts().size() == before) return;
    focus_texts_tab();
    speak("Item added: " + item.name);
}

void MainFrame::on_edit() {
    const auto item = selected_item();
    if (!item) return speak("Select a QuilmoText first");
    QuilmoTextPropertiesDialog dialog(this, store_, "QuilmoText Properties", item);
    if (run(dialog) != wxID_OK) {
        list->SetFocus();
        return;
    }
    // The dialog only collects the values; the store changes first at upsert. If that is not
    // saved, the focus returns to the list and the display is not refreshed or announced as
    // updated.
    const QuilmoText changed = dialog.accepted();
    if (!saved(store_.upsert(changed))) return list->SetFocus();
    (void)saved(store_.remember_category(changed.category));
    refresh_categories();
    current_item_id_ = changed.id;
    refresh_list();
    list->SetFocus();
    speak("Item updated: " + changed.name);
}

void MainFrame::on_delete() {
    // Both are needed: the item gives the id to remove and the name for the question, and the row
    // tells where the selection should land afterwards.
    const auto item = selected_item();
    const auto row = selected_list_index();
    if (!item || !row)
        return shell::show_error_box(this, "Choose a QuilmoText to delete.", APP_TITLE);
    if (!shell::ask_yes_no(this, "Delete " + item->name + "?", APP_TITLE)) return;
    if (!saved(store_.remove(item->id))) return list->SetFocus();
    current_item_id_.clear();
    refresh_list();
    if (!visible_items_.empty()) {
        // Keeps the selection at the same place, which is now the item that followed the deleted
        // one. Deleting row 1 of 5 selects the new row 1; deleting the last, row 4, leaves four
        // rows, so the smaller of 4 and 3 selects row 3. The empty check above keeps size() - 1
        // from wrapping round.
        const size_t at = std::min(*row, visible_items_.size() - 1);
        current_item_id_ = visible_items_[at].id;
        select_list_index(at);
    }
    list->SetFocus();
    speak("QuilmoText deleted");
}

bool MainFrame::copy_text_to_clipboard(const std::string& text) {
    // The text is noted only after a successful write. A note for a write that never happened
    // could swallow the user's own copy of the same text during the next three seconds.
    if (!shell::set_unicode_clipboard_text(text, quilmo_texts_variant().clipboard)) return false;
    note_own_clipboard_write(text);
    return true;
}

// Records the exact text with a deadline, which clipboard_tick looks up to keep the program's own
// writes out of the history. Noting the same text again moves the deadline. Empty text needs no
// note, because clipboard_tick drops it before the lookup.
void MainFrame::note_own_clipboard_write(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard lock(paste_lock_);
    clipboard_ignored_texts_[text] = scheduler_.now() + OWN_WRITE_KEPT_OUT;
}

// Returns a copy made under the lock, so the caller can go through it while marks change. It must
// not be called with paste_lock_ already held, as it takes that lock itself.
std::vector<std::string> MainFrame::marked_clipboard_ids() const {
    std::lock_guard lock(paste_lock_);
    return marked_ids_;
}

void MainFrame::mark_selected_clipboard_entry() {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    size_t count = 0;
    {
        std::lock_guard lock(paste_lock_);
        // Marking an entry twice does not add it twice, and it keeps its first place in the order.
        if (std::find(marked_ids_.begin(), marked_ids_.end(), entry->id) == marked_ids_.end())
            marked_ids_.push_back(entry->id);
        // Each change of the marks starts the paste sequence again from the first. With A, B and C
        // marked and A already pasted, marking D makes the next paste A again, now as 1 of 4.
        sequence_ids_ = marked_ids_;
        sequence_index_ = 0;
        count = marked_ids_.size();
    }
    refresh_clipboard_list(shell::selected_row(clipboard_list));
    set_status(std::to_string(count) + " clipboard entries marked");
    clipboard_list->SetFocus();
}

void MainFrame::unmark_selected_clipboard_entry() {
    const auto entry = selected_clipboard_entry();
    if (!entry) return speak("Select a clipboard entry first");
    size_t count = 0;
    {
        std::lock_guard lock(paste_lock_);
        // Erasing an id that is not marked changes nothing in the list of marks, but the sequence
        // still restarts from the first mark.
        std::erase(marked_ids_, entry->id);
        sequence_ids_ = marked_ids_;
        sequence_index_ = 0;
        count = marked_ids_.size();
    }
    refresh_clipboard_list(shell::selected_row(clipboard_list));
    set_status(std::to_string(count) + " clipboard entries marked");
    clipboard_list->SetFocus();
}

void MainFrame::clear_marked_clipboard_entries() {
    {
        std::lock_guard lock(paste_lock_);
        if (marked_ids_.empty()) {
            speak("No clipboard entries selected");
            return;
        }
        marked_ids_.clear();
        sequence_ids_.clear();
        sequence_index_ = 0;
    }
    // The marks are gone but the reading place is kept; without a selected row the first one is
    // used.
    const auto row = shell::selected_row(clipboard_list);
    refresh_clipboard_list(row ? row : std::optional<size_t>(0));
    set_status("Clipboard selections cleared");
    speak("All marked clipboard entries cleared");
    clipboard_list->SetFocus();
}

// Hands out the next marked entry for a paste, or an empty supply when there is none. The
// position, the marks and the texts are read and advanced together under paste_lock_, so a mark
// set at the same time cannot change the sequence halfway through a step.
PasteSupply MainFrame::next_marked_clipboard_text_for_paste() {
    std::optional<SequentialPasteItem> item;
    bool finished = false;
    {
        std::lock_guard lock(paste_lock_);
        if (sequence_ids_.empty()) return std::monostate{};
        const int total = int(sequence_ids_.size());
        // An id without a stored text is skipped but keeps its number. With A, B and C marked and
        // B's text missing, the calls give A as 1 of 3 and then C as 3 of 3.
        while (sequence_index_ < sequence_ids_.size()) {
            const std::string id = sequence_ids_[sequence_index_];
            const int number = int(sequence_index_) + 1;
            ++sequence_index_;
            if (auto text = sequence_texts_.find(id); text != sequence_texts_.end()) {
                item = SequentialPasteItem{text->second, number, total};
                break;
            }
        }
        // The call that hands out the last entry also clears the marks, so the next one finds
        // nothing. If the last ids have no text, the entry before them does not end the sequence;
        // the following call runs past them, clears the marks and returns nothing.
        if (sequence_index_ >= sequence_ids_.size()) {
            marked_ids_.clear();
            sequence_ids_.clear();
            sequence_index_ = 0;
            finished = true;
        }
    }
    if (finished) {
        // The list is redrawn by a posted task and not within the paste, after the lock has been
        // released. The weak pointer does not keep the flag alive, so a task that runs after the
        // flag is gone or false leaves the window untouched.
        std::weak_ptr<bool> alive = alive_;
        scheduler_.post([this, alive] {
            if (!alive.lock() || !*alive.lock()) return;
            refresh_clipboard_list(std::nullopt);
        });
    }
    if (!item) return std::monostate{};
    // The paster's own clipboard writes: the text there now comes back after it.
    note_own_clipboard_write(platform::get_clipboard_text().value_or(""));
    // Trailing white space is removed one character at a time, so "abc" followed by a space and a
    // line break is pasted as "abc". The shortened text is the one to note, since the lookup in
    // clipboard_tick needs an exact match.
    std::string text = item->text;
    while (!text.empty() && trimmed(text.substr(text.size() - 1)).empty()) text.pop_back();
    note_own_clipboard_write(text);
    item->text = text;
    return *item;
}

// Starts or stops listening to match the setting, so call it after the setting has changed. An
// empty callback ends the listening.
void MainFrame::sync_clipboard_monitoring() {
    if (!desktop_watch_) return;
    if (!store_.settings().clipboard_history_enabled) {
        desktop_watch_->on_selection_change(platform::Selection::Clipboard, {});
        return;
    }
    // Taken before listening starts, so that what is already on the clipboard does not count as a
    // new copy.
    clipboard_sequence_number_ = platform::clipboard_sequence_number().value_or(0);
    desktop_watch_->on_selection_change(platform::Selection::Clipboard,
                                        [this] { clipboard_tick(); });
}

// Takes a new copy into the history after a chain of refusals: history off, no new sequence
// number, a form marked as secret, no text, or the program's own write.
void MainFrame::clipboard_tick() {
    if (!store_.settings().clipboard_history_enabled) return;
    const auto sequence = platform::clipboard_sequence_number();
    if (!sequence || *sequence == clipboard_sequence_number_) return;
    // Stored before the tests below, so a copy that is refused is not examined again at the next
    // notice with the same number.
    clipboard_sequence_number_ = *sequence;
    const std::vector<std::string> forms = platform::get_clipboard_targets();
    if (std::find(forms.begin(), forms.end(), PASSWORD_HINT) != forms.end() &&
        trimmed(platform::get_clipboard_data(PASSWORD_HINT).value_or("")) == "secret")
        return;
    const std::string text = platform::get_clipboard_text().value_or("");
    if (text.empty()) return;
    const shell::Milliseconds now = scheduler_.now();
    {
        std::lock_guard lock(paste_lock_);
        // Expired notes go first, so an old one cannot hide a fresh copy. Erasing the matching
        // note then both finds it and uses it up: the program's write is skipped once, and the
        // user copying the same text afterwards is recorded.
        std::erase_if(clipboard_ignored_texts_, [&](const auto& own) { return own.second <= now; });
        if (clipboard_ignored_texts_.erase(text)) return;
    }
    // The trim report describes the latest add, so it is read directly after it. It is spoken
    // before the check of added.value because a text that was too large adds nothing, yet the user
    // should hear why. The limit is shifted by 20 bits to turn bytes into megabytes.
    auto added = store_.add_clipboard_text(text);
    const DataStore::HistoryTrim& trim = store_.last_history_trim();
    if (trim.text_too_large)
        speak("The copied text is too large for the clipboard history, so it was not kept");
    else if (trim.first)
        speak("The oldest clipboard entries were removed to keep the history under " +
              std::to_string(MAX_CLIPBOARD_HISTORY_BYTES >> 20) + " MB");
    if (!added.value) return;
    (void)saved(added.saved);
    refresh_clipboard_list(0);
}

void MainFrame::on_copy_selected() {
    const auto item = selected_item();
    if (!item) return shell::show_error_box(this, "Choose a QuilmoText to copy.", APP_TITLE);
    if (!copy_text_to_clipboard(item->text))
        return shell::show_error_box(this, "The clipboard is not available right now.", APP_TITLE);
    speak(item->name + " copied");
    list->SetFocus();
}

void MainFrame::on_toggle_suspend() {
    // The label names what the next press will do, not the present state: while expansion runs,
    // the button offers to suspend it. The accessible name is set along with it, without the
    // ampersand, so a screen reader hears the same change.
    const bool enable = !engine_->enabled();
    engine_->set_enabled(enable);
    const std::string label = enable ? "S&uspend abbreviations" : "Re&sume abbreviations";
    suspend_button->SetLabel(wx(label));
    platform::set_accessible_name(suspend_button, wx(shell::strip_mnemonic(label)));
    speak(enable ? "Abbreviations enabled" : "Abbreviations suspended");
}

// Puts the focus back on the remembered item, or on the first one when it is no longer visible.
// The id is updated before the row is selected, because select_list_index does not do it.
void MainFrame::return_to_list() {
    std::optional<size_t> row;
    for (size_t i = 0; i < visible_items_.size(); ++i)
        if (visible_items_[i].id == current_item_id_) row = i;
    if (!row && !visible_items_.empty()) {
        row = 0;
        current_item_id_ = visible_items_.front().id;
    }
    if (visible_items_.empty()) current_item_id_.clear();
    if (row) select_list_index(*row);
    list->SetFocus();
}

// ---- categories ----

void MainFrame::refresh_categories(bool keep_value) {
    // Must be read before Clear empties the combo box. If the kept name is no longer among the
    // categories, the selection stays at 0, which is all categories. Setting it from code sends no
    // change event in wxWidgets, so callers refresh the list themselves.
    const std::string kept = keep_value ? selected_category_filter() : std::string();
    std::vector<std::string> entries = {ALL_CATEGORIES, UNCATEGORISED};
    for (const std::string& c : store_.categories()) entries.push_back(c);
    category_choice->Clear();
    int selection = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        category_choice->Append(wx(entries[i]));
        if (keep_value && entries[i] == kept) selection = int(i);
    }
    category_choice->SetSelection(selection);
}

void MainFrame::on_category_changed() {
    // Forgetting the old item makes the refresh start at the first row of the newly chosen
    // category. The focus then stays on the combo box so the user can go on stepping through
    // categories.
    current_item_id_.clear();
    refresh_list(true);
    category_choice->SetFocus();
}

void MainFrame::on_new_category() {
    const auto name = ask("New Category", "Category name", "");
    if (!name || trimmed(*name).empty()) return;
    const std::string added = trimmed(*name);
    if (!saved(store_.remember_category(added))) return;
    refresh_categories();
    // Compared in folded form, so the entry is found even if the store holds the name in another
    // spelling. Selecting it before refresh_list makes the list show the new category.
    for (unsigned i = 0; i < category_choice->GetCount(); ++i)
        if (fold(category_choice->GetString(i).utf8_string()) == fold(added))
            category_choice->SetSelection(int(i));
    refresh_list(true);
    speak("Category added: " + added);
}

void MainFrame::on_move_to_category() {
    auto item = selected_item();
    if (!item) return shell::show_error_box(this, "Choose a QuilmoText to move.", APP_TITLE);
    MoveToCategoryDialog dialog(this, store_.categories(), item->category);
    if (run(dialog) != wxID_OK) return;
    // The old name is taken before the copy is changed, as the announcement at the end needs both.
    // The category is remembered before the item is stored, and a failure at either step ends the
    // move without an announcement.
    const std::string old_name = trimmed(item->category).empty() ? "uncategorised" : item->category;
    item->category = dialog.category();
    if (!saved(store_.remember_category(item->category))) return;
    if (!saved(store_.upsert(*item))) return;
    refresh_categories();
    current_item_id_ = item->id;
    refresh_list(true);
    list->SetFocus();
    speak("Moved " + item->name + " from " + old_name + " to " +
          (item->category.empty() ? "uncategorised" : item->category));
}

void MainFrame::on_manage_categories() {
    // The dialog gets a callback for refreshing the window while it is open; renames and the final
    // category list are applied only after OK. The filter goes back to all categories, since the
    // one that was chosen may have been renamed or removed.
    ManageCategoriesDialog dialog(
        this, store_,
        [this] {
            refresh_categories(false);
            refresh_list(true);
        },
        options_.ask_text);
    if (run(dialog) != wxID_OK) return;
    (void)saved(store_.apply_category_changes(dialog.renames(), dialog.categories()));
    refresh_categories(false);
    refresh_list(true);
    list->SetFocus();
    speak("Categories updated");
}

// ---- search, moving and sorting ----

void MainFrame::on_focus_search() {
    wxTextCtrl* field = clipboard_page_showing() ? clipboard_search : search;
    field->SetFocus();
    field->SelectAll();
}

void MainFrame::on_search_all() {
    const auto answer = ask("Search Everywhere", "Search text", search->GetValue().utf8_string());
    if (!answer) return;
    // Entry 0 is all categories, as refresh_categories puts it first. ChangeValue sends no text
    // event, unlike SetValue, so the list is rebuilt once, by the call below. An empty answer
    // clears the search and shows everything, while cancelling changes nothing.
    category_choice->SetSelection(0);
    search->ChangeValue(wx(trimmed(*answer)));
    refresh_list(true);
    list->SetFocus();
}

void MainFrame::move_selected(int direction) {
    const auto row = selected_list_index();
    if (!row) return speak("Select a QuilmoText first");
    // Kept so that the selection can follow the item to its new row. The store also gets the
    // visible rows, since a filter can hide items that lie between two neighbours on screen. When
    // no move takes place, its message tells the user why.
    const std::string id = visible_items_[*row].id;
    DataStore::Move move =
        store_.move_item_relative_to_visible(visible_items_, int(*row), direction);
    if (!move.moved) return speak(move.message);
    if (!saved(move.saved)) return;
    current_item_id_ = id;
    refresh_list();
    list->SetFocus();
    speak(move.message);
}

void MainFrame::on_sort() {
    // Only the rows now visible are handed over. An unsuccessful value means the order was already
    // right, so nothing is refreshed.
    auto sorted = store_.sort_items_alphabetically(visible_items_);
    if (!sorted.value) return speak("Current list does not need sorting");
    if (!saved(sorted.saved)) return;
    refresh_list(true);
    list->SetFocus();
    speak("Sorted current list alphabetically");
}

void MainFrame::on_sort_shortcut() {
    // The two pages sort differently: the texts are rearranged once in the store, while the
    // clipboard page switches on a setting that stays on until the options change it. The list is
    // refreshed even if the setting was on already.
    if (!clipboard_page_showing()) return on_sort();
    if (!store_.settings().clipboard_sort_alphabetically) {
        AppSettings settings = store_.settings();
        settings.clipboard_sort_alphabetically = true;
        if (!saved(store_.update_settings(settings))) return;
    }
    refresh_clipboard_list(0);
    clipboard_list->SetFocus();
    speak("Clipboard history sorted alphabetically");
}

bool MainFrame::import_previous_quilmotexts(bool automatic) {
    // The namespace is needed here, because this method has the same name as the free function and
    // would otherwise hide it. The import can run while the window is hidden, so the focus is
    // moved only when it is shown, and an error box then has no parent. The result is false only
    // when an error was reported.
    const PreviousImport imported = texts::import_previous_quilmotexts(store_, automatic);
    refresh_categories();
    refresh_list(true);
    if (IsShown()) list->SetFocus();
    if (!imported.error.empty())
        shell::show_error_box(IsShown() ? this : nullptr, imported.error, APP_TITLE);
    if (!imported.spoken.empty()) speak(imported.spoken);
    return imported.error.empty();
}

}  // namespace quilmo::texts
