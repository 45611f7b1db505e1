// The main window's changes to the cuts: new, edit, rename, categories, delete, copy,
// the presets, moving and sorting.
#include "cuts/quilmo_cuts_frame.h"

#include "cuts/quilmo_cuts_frame_parts.h"

namespace quilmo::cuts {

// True comes back only for an explicit Yes. No is the default answer, so the duplicate is kept out
// unless the user chooses otherwise. Callers pass the bare question, and the closing sentence is
// added here.
bool QuilmoCutsFrame::confirm_duplicate(const std::string& question) {
    shell::Question q;
    q.message = question + "\n\nDo you want to save it anyway?";
    q.title = APP_TITLE;
    q.default_answer = shell::Answer::No;
    q.yes_label = "&Yes";
    q.no_label = "&No";
    return shell::prompts().ask(this, q) == shell::Answer::Yes;
}

// Each pass of the loop shows a fresh dialog. Only a validation problem starts another pass;
// cancelling, declining a duplicate and storing the cut all leave the method. Storing runs in a
// fixed order: change items_, call items_changed(), save, rebuild the category choice and the
// list, then select the new row, because the row is known only once visible_ matches the new
// items_.
void QuilmoCutsFrame::on_new() {
    StartupOptions& request = start_.options;
    while (true) {
        // A kind that came with the request wins; only without one is it inferred from the target.
        const std::string kind = !request.kind.empty() ? request.kind : infer_kind(request.target);
        const CategoryFilter filter = selected_category_filter();
        // Only a filter on one named category suggests that category. Under the other kinds of
        // filter the dialog starts with an empty one.
        const std::string category = filter.kind == CategoryFilter::Named ? filter.name : "";
        CutValues values;
        {
            CutDialog dialog(this, "New QuilmoCut", categories(), nullptr, request.target, kind,
                             category, request.name, speaker_);
            if (request.new_item)
                shell::schedule_foreground_activation(&dialog, dialog.name_field(),
                                                      quilmo_cuts_variant().foreground);
            // Cancelling while request.new_item is set closes the whole window, as the window was
            // asked for this one item. The flag is cleared first, so it stands for a single
            // request.
            if (dialog.ShowModal() != wxID_OK) {
                if (request.new_item) {
                    request.new_item = false;
                    Close();
                }
                return;
            }
            values = dialog.get_item_values();
        }
        if (const std::string problem = validate_item_values(values); !problem.empty()) {
            shell::show_error_box(this, problem, APP_TITLE);
            continue;  // a fresh dialog from the suggestions
        }
        // A declined duplicate does not return to the dialog: the entered values are dropped and
        // the focus goes to the list.
        if (const std::string question = duplicate_question(items_, values);
            !question.empty() && !confirm_duplicate(question)) {
            list_->SetFocus();
            return;
        }
        // One text serves both time fields, so a new cut starts with equal stamps.
        const std::string now = now_text();
        CutItem cut{new_id(), values.name, values.target, values.kind, values.category, now, now};
        remember_category(values.category);
        const int selected = selected_item_index();
        // The new cut goes right after the selected one, by position in items_ and not by list
        // row. With item 2 of five selected it becomes item 3, and the old items 3 and 4 become 4
        // and 5. A negative index means no selection and appends.
        items_.insert(selected < 0 ? items_.end() : items_.begin() + selected + 1, cut);
        items_changed();
        const bool saved = save_items();
        refresh_categories(true);
        apply_filter(false, true);
        // visible_ maps a list row to an index in items_. If it holds 0, 3, 4 and the new cut is
        // items_[3], row 1 is selected. A cut that the current filter hides matches no row, and
        // this loop selects nothing.
        for (size_t row = 0; row < visible_.size(); ++row)
            if (items_[visible_[row]].id == cut.id) select_list_index(row);
        list_->SetFocus();
        // Unsaved, the cut lives only in this window: it stays open.
        if (!saved) return;
        announce_status("Item added: " + cut.name);
        // The suggestions are used up only once the cut is saved, so the next New does not offer
        // them again.
        request.target.clear();
        request.name.clear();
        if (request.new_item) {
            request.new_item = false;
            Close();
        }
        return;
    }
}

// Finds the row by id because rows and indices shift when the list is filtered or sorted again,
// while the id stays with the cut. Call it after apply_filter(), when visible_ is up to date. An
// id that is not visible leaves the selection as it was.
void QuilmoCutsFrame::select_item_id(const std::string& id) {
    for (size_t row = 0; row < visible_.size(); ++row)
        if (items_[visible_[row]].id == id) select_list_index(row);
}

// Without an id this edits the selected cut; handle_broken_target() passes the id of the cut that
// failed to open. As in on_new(), only a validation problem repeats the loop. The dialog is then
// filled from the stored cut again, so the rejected input is gone.
void QuilmoCutsFrame::on_edit(std::optional<std::string> id) {
    if (!id) {
        const CutItem* item = selected_item();
        if (!item) return announce_status(SELECT_FIRST);
        id = item->id;
    }
    while (true) {
        // Looked up by id on each pass, since a modal dialog runs its own event loop and a
        // position found earlier may no longer fit.
        auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const CutItem& item) { return item.id == *id; });
        // A handed-over target is no stored cut, and a stored one may have gone.
        if (it == items_.end()) return announce_status(ITEM_NOT_FOUND);
        CutValues values;
        {
            CutDialog dialog(this, "Edit QuilmoCut", categories(), &*it, "", "", "", "", speaker_);
            if (dialog.ShowModal() != wxID_OK) return;
            values = dialog.get_item_values();
        }
        if (const std::string problem = validate_item_values(values); !problem.empty()) {
            shell::show_error_box(this, problem, APP_TITLE);
            continue;
        }
        // The cut being edited is itself among items_, so its id goes along with the new values.
        if (const std::string question = duplicate_question(items_, values, *id);
            !question.empty() && !confirm_duplicate(question)) {
            list_->SetFocus();
            return;
        }
        it = std::find_if(items_.begin(), items_.end(),
                          [&](const CutItem& item) { return item.id == *id; });
        // Only the edited fields and the update stamp change. The id stays, which keeps the
        // selection below working.
        it->name = values.name;
        it->target = values.target;
        it->kind = values.kind;
        it->category = values.category;
        it->updated = now_text();
        remember_category(values.category);
        items_changed();
        const bool saved = save_items();
        refresh_categories(true);
        apply_filter(true, true);
        select_item_id(*id);
        list_->SetFocus();
        if (saved) announce_status("Item updated: " + values.name);
        return;
    }
}

// The short way to change a name, with a text prompt in place of the full dialog. An empty name
// ends it with an error and no second prompt. An unchanged name ends it silently, with no save and
// no new update stamp.
void QuilmoCutsFrame::on_rename() {
    const int index = selected_item_index();
    if (index < 0) return announce_status(SELECT_FIRST);
    // A copy, because the old name is still needed after the item has been overwritten: for the
    // duplicate check, the comparison and the final "Renamed ... to ..." message.
    const CutItem cut = items_[static_cast<size_t>(index)];
    const auto name = ask_text(this, "Rename QuilmoCut", "Name", cut.name, speaker_);
    if (!name) return;
    if (name->empty()) return shell::show_error_box(this, "Enter a name.", APP_TITLE);
    if (*name == cut.name) return;
    // The check sees the cut as it would be after renaming: the new name with the old target, kind
    // and category.
    if (const std::string question =
            duplicate_question(items_, {*name, cut.target, cut.kind, cut.category}, cut.id);
        !question.empty() && !confirm_duplicate(question)) {
        list_->SetFocus();
        return;
    }
    CutItem& item = items_[static_cast<size_t>(index)];
    item.name = *name;
    item.updated = now_text();
    items_changed();
    const bool saved = save_items();
    apply_filter(true, true);
    select_item_id(cut.id);
    list_->SetFocus();
    if (saved) announce_status("Renamed " + cut.name + " to " + *name);
}

// Cancelling and an empty name both end quietly. The category needs no cut to exist: save_items()
// writes category_names_ along with items_. Afterwards the window is filtered to the new category.
void QuilmoCutsFrame::on_new_category() {
    const auto name = ask_text(this, "New Category", "Category name", "", speaker_);
    if (!name || name->empty()) return;
    remember_category(*name);
    const bool saved = save_items();
    refresh_categories(true);
    // The second argument asks for a case-sensitive match. The name is appended only if the
    // refresh did not already list it in exactly this spelling, so the lookup for SetSelection()
    // has an entry to find.
    if (category_->FindString(shell::wx(*name), true) == wxNOT_FOUND)
        category_->Append(shell::wx(*name));
    category_->SetSelection(category_->FindString(shell::wx(*name), true));
    apply_filter(true, true);
    list_->SetFocus();
    if (saved) announce_status("Category added: " + *name);
}

// The dialog hands back two things: the final list of names, which replaces category_names_ whole,
// and the changes, which are carried over to the cuts. The result of ShowModal() is not consulted,
// so what the dialog reports is applied and saved however it was closed.
void QuilmoCutsFrame::on_manage_categories() {
    std::vector<std::string> names;
    std::vector<CategoryChange> changes;
    {
        ManageCategoriesDialog dialog(this, categories(), speaker_);
        dialog.ShowModal();
        names = dialog.categories();
        changes = dialog.changes();
    }
    const std::string now = now_text();
    // The call changes the cuts and returns their indices in items_. Just those get the new update
    // stamp, and they share one time.
    for (size_t index : apply_category_changes(items_, changes)) items_[index].updated = now;
    category_names_ = names;
    items_changed();
    const bool saved = save_items();
    refresh_categories(false);
    apply_filter(false, true);
    list_->SetFocus();
    if (saved) announce_status("Categories updated");
}

// Changes the category alone, so there is no duplicate question as in on_edit(). The id is noted
// up front because the cut may sit on another row, or on none, after the filter runs again.
void QuilmoCutsFrame::on_move_to_category() {
    const int index = selected_item_index();
    if (index < 0) return announce_status(SELECT_FIRST);
    const std::string id = items_[static_cast<size_t>(index)].id;
    // Kept for the dialog and for the announcement, which names both the old and the new category.
    const std::string old_category = items_[static_cast<size_t>(index)].category;
    std::string category;
    {
        MoveToCategoryDialog dialog(this, categories(), old_category, speaker_);
        if (dialog.ShowModal() != wxID_OK) return;
        category = dialog.category();
    }
    CutItem& item = items_[static_cast<size_t>(index)];
    item.category = category;
    item.updated = now_text();
    const std::string name = item.name;
    remember_category(category);
    items_changed();
    const bool saved = save_items();
    refresh_categories(true);
    apply_filter(true, true);
    select_item_id(id);
    list_->SetFocus();
    if (!saved) return;
    // An empty category is how an uncategorised cut is stored. Spoken as it is, it would leave a
    // hole in the sentence; with this, a first move reads "from uncategorised to Work".
    auto shown = [](const std::string& c) { return c.empty() ? std::string("uncategorised") : c; };
    announce_status("Moved " + name + " from " + shown(old_category) + " to " + shown(category));
}

// Takes an id for the same reason as on_edit(). Nothing is touched until the user confirms. The
// name is copied first, as the closing message needs it after the cut is gone.
void QuilmoCutsFrame::on_delete(std::optional<std::string> id) {
    if (!id) {
        const CutItem* item = selected_item();
        if (!item) return announce_status(SELECT_FIRST);
        id = item->id;
    }
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const CutItem& item) { return item.id == *id; });
    if (it == items_.end()) return announce_status(ITEM_NOT_FOUND);
    const std::string name = it->name;
    // The row is read before the erase, so that the selection can stay near the same place
    // afterwards.
    const std::optional<size_t> row = selected_list_index();
    if (!shell::confirm_destructive_action("Delete " + name + "?", APP_TITLE, this,
                                           quilmo_cuts_variant().confirmation)) {
        list_->SetFocus();
        announce_status("Delete cancelled");
        return;
    }
    items_.erase(std::find_if(items_.begin(), items_.end(),
                              [&](const CutItem& item) { return item.id == *id; }));
    items_changed();
    const bool saved = save_items();
    refresh_categories(true);
    apply_filter(false, false);
    // The same row now holds the next cut. Deleting row 4 of rows 0 to 4 leaves four rows, and
    // min(4, 3) selects the new last row. With no earlier row it starts at 0. The test for an
    // empty list matters, since size() - 1 would wrap to a huge unsigned number.
    if (!visible_.empty()) select_list_index(std::min(row.value_or(0), visible_.size() - 1));
    list_->SetFocus();
    if (saved) announce_status("Deleted " + name);
}

// Puts the bare target on the clipboard, without the name, and speaks the outcome either way.
void QuilmoCutsFrame::on_copy() {
    const CutItem* item = selected_item();
    if (!item) return announce_status(SELECT_FIRST);
    if (platform::set_clipboard_text(item->target))
        announce_status("Copied target for " + item->name);
    else
        announce_status("Could not access the clipboard");
}

// Presets are keyed by the number as text, so preset 3 is looked up under "3". A slot that is not
// there and a slot whose cut cannot be found both end as a null item and are reported as empty.
void QuilmoCutsFrame::open_preset(int number) {
    const nlohmann::ordered_json presets = presets_of(settings_);
    const auto entry = presets.find(std::to_string(number));
    const CutItem* item = entry == presets.end() ? nullptr : preset_item(items_, *entry);
    if (!item) return announce_status("Preset " + std::to_string(number) + " is empty");
    open_item(*item);
}

// The dialog can yield two independent results: edited presets, which are saved first, and a
// number to which the selected cut is then assigned. The assignment builds on the edited presets,
// so neither result undoes the other.
void QuilmoCutsFrame::on_presets() {
    const CutItem* item = selected_item();
    if (!item) return announce_status(SELECT_FIRST);
    // A copy, because the pointer leads into items_ and the cut is still needed after the modal
    // dialog.
    const CutItem cut = *item;
    const nlohmann::ordered_json current = presets_of(settings_);
    std::optional<int> number;
    nlohmann::ordered_json presets;
    bool changed = false;
    {
        PresetDialog dialog(this, cut.name, current, preset_names(items_, current), speaker_);
        dialog.ShowModal();
        number = dialog.preset_number;
        presets = dialog.presets;
        changed = dialog.management_changed;
    }
    // The key that closed the dialog must not open the selected cut too.
    suppress_open_until_ = monotonic_() + 0.75;
    // If this save fails, the method stops before any slot is assigned.
    if (changed) {
        settings_["presets"] = normalized_presets(presets);
        if (!save_settings()) return;
    }
    if (!number) return;
    const std::string slot = std::to_string(*number);
    if (presets.contains(slot)) {
        const CutItem* holder = preset_item(items_, presets[slot]);
        // The question names the current holder by its present name, or by the name stored in the
        // slot when its cut is not found. If both are blank there is nothing to name and the slot
        // is filled without asking.
        const std::string name =
            holder ? holder->name : base::trim(base::json_string(presets[slot], "name"));
        if (!name.empty() && !shell::confirm_destructive_action(
                                 "Preset " + slot + " is currently " + name + ". Replace it?",
                                 APP_TITLE, this, quilmo_cuts_variant().confirmation)) {
            list_->SetFocus();
            return;
        }
    }
    // The name is stored beside the id so that the slot can still be described when its cut is not
    // found.
    presets[slot] = nlohmann::ordered_json{{"id", cut.id}, {"name", cut.name}};
    settings_["presets"] = normalized_presets(presets);
    const bool saved = save_settings();
    list_->SetFocus();
    if (saved) announce_status("Preset " + slot + " set to " + cut.name + ".");
}

// Direction is -1 for up and 1 for down. The cut trades places with its visible neighbour, not
// with its neighbour in items_. If visible_ holds 1, 4, 7 and row 1 moves down, items_[4] and
// items_[7] are swapped while the hidden cuts 5 and 6 stay put. Automatic sorting excludes this,
// as it settles the order itself.
void QuilmoCutsFrame::move_selected(int direction) {
    if (auto_sort_enabled())
        return announce_status("Move is unavailable while automatic alphabetical sorting is on");
    const std::optional<size_t> row = selected_list_index();
    if (!row || *row >= visible_.size()) return announce_status(SELECT_FIRST);
    // Computed as a signed number: row 0 moved up gives -1, which the next test catches, where
    // size_t would wrap.
    const long target = static_cast<long>(*row) + direction;
    if (target < 0 || target >= static_cast<long>(visible_.size()))
        return announce_status("Cannot move any further");
    const size_t from = visible_[*row];
    const size_t to = visible_[static_cast<size_t>(target)];
    // Id and names are read before the swap; afterwards each index holds the other cut.
    const std::string id = items_[from].id;
    const std::string name = items_[from].name;
    const std::string neighbour = items_[to].name;
    std::swap(items_[from], items_[to]);
    items_changed();
    const bool saved = save_items();
    apply_filter(true, true);
    select_item_id(id);
    list_->SetFocus();
    if (saved)
        announce_status("Moving " + name + (direction < 0 ? " above " : " below ") + neighbour);
}

// Sorts once on request and saves the resulting order. The rows that the filter lets through
// decide whether there is anything to sort, so a single visible row ends here even if items_ holds
// many cuts.
void QuilmoCutsFrame::on_sort() {
    if (visible_.size() < 2) return announce_status("Current list does not need sorting");
    sort_visible_items(items_, visible_);
    items_changed();
    const bool saved = save_items();
    apply_filter(true, true);
    list_->SetFocus();
    if (saved) announce_status("Sorted current list alphabetically");
}

}  // namespace quilmo::cuts
