// The advanced window's tree and editor: rows, selection, type-ahead, the note shown
// and its related notes and field buttons.
#include "notes/notes_frame.h"

#include "notes/notes_frame_parts.h"
#include "shell/foreground.h"

namespace quilmo::notes {

// ---- the tree ----

std::string QuilmoNotesFrame::row_label(Json& node) {
    // A row's kind is spoken as its last word: a category titled Work reads "Work category", a
    // reference reads its note's title and then "assigned", and other nodes read their bare title.
    // tree_item_label_for_search cuts the category ending off again, so the two must change
    // together.
    const std::string type = node_type(node);
    if (type == "category")
        return base::json_string(node, "title", "Untitled Category") + " category";
    if (type == "note_ref") {
        // The title comes from the note the reference points to. When that note is gone, or its
        // title is empty, the row still gets words to read: "Missing note assigned".
        Json* note = resolve_note(state_.items, node);
        const std::string title = note ? base::json_string(*note, "title") : "";
        return title.empty() ? "Missing note assigned" : title + " assigned";
    }
    return base::json_string(node, "title");
}

// Adds the node's row and then, for a category, its whole subtree by recursion, so rows go in
// parent first and in the order of the stored children.
wxDataViewItem QuilmoNotesFrame::add_tree_node(const wxDataViewItem& parent, Json& node,
                                               const wxDataViewItem& previous) {
    const std::string id = node_id(node);
    const bool category = node_type(node) == "category";
    const wxDataViewItem item = tree_->add_row(parent, row_label(node), id, category, previous);
    if (category && node.contains("children") && node["children"].is_array()) {
        for (Json& child : node["children"]) add_tree_node(item, child);
        // Expanding waits until the children are in. The open branches are remembered by id in
        // state_.expanded, which is how they come back after a refill.
        if (state_.expanded.count(id)) tree_->expand(item);
    }
    return item;
}

// Refills every row from state_.items, then picks a selection: a given id wins and is selected
// with a delay, otherwise select_default takes the first usable row at once. With neither, nothing
// is selected here.
void QuilmoNotesFrame::rebuild_tree(std::optional<std::string> select_id, bool focus_tree,
                                    bool select_default) {
    // Outdates any delayed selection still waiting from before the refill. It must come before
    // select_tree_id_later below, which captures the new number.
    ++selection_generation_;
    loading_selection_ = true;
    tree_->begin_refill();
    if (state_.items.is_array())
        for (Json& node : state_.items) add_tree_node(wxDataViewItem(), node);
    tree_->end_refill();
    loading_selection_ = false;
    if (select_id) {
        select_tree_id_later(*select_id, focus_tree);
    } else if (select_default && state_.items.is_array() && !state_.items.empty()) {
        select_tree_item(first_visible_tree_item(wxDataViewItem()), focus_tree);
    }
}

std::string QuilmoNotesFrame::item_id(const wxDataViewItem& item) const {
    return tree_->row_id(item);
}

// Lists the rows in the order they appear on screen, parent before children. Rows inside a
// collapsed category are left out, so type-ahead does not land on them.
std::vector<wxDataViewItem> QuilmoNotesFrame::visible_tree_items() const {
    std::vector<wxDataViewItem> out;
    std::function<void(const wxDataViewItem&)> visit = [&](const wxDataViewItem& parent) {
        const int count = tree_->child_count(parent);
        for (int i = 0; i < count; ++i) {
            const wxDataViewItem child = tree_->nth_child(parent, i);
            out.push_back(child);
            if (tree_->is_container(child) && tree_->is_expanded(child)) visit(child);
        }
    };
    visit(wxDataViewItem());
    return out;
}

// Passes over rows whose node is not found and references whose note is gone. An expanded category
// gives way to the first usable row inside it, and is itself the answer only when it holds none; a
// collapsed one is returned as it is. An invalid item means no row fits, and select_tree_item
// refuses that.
wxDataViewItem QuilmoNotesFrame::first_visible_tree_item(const wxDataViewItem& parent) const {
    const int count = tree_->child_count(parent);
    for (int i = 0; i < count; ++i) {
        const wxDataViewItem child = tree_->nth_child(parent, i);
        auto found = find_node(const_cast<Json&>(state_.items), item_id(child));
        if (!found) continue;
        const std::string type = node_type(*found->node);
        if (type == "note_ref" && !resolve_note(const_cast<Json&>(state_.items), *found->node))
            continue;
        if (type == "category" && tree_->is_expanded(child)) {
            const wxDataViewItem inner = first_visible_tree_item(child);
            if (inner.IsOk()) return inner;
        }
        return child;
    }
    return wxDataViewItem();
}

std::string QuilmoNotesFrame::tree_item_label_for_search(const wxDataViewItem& item) const {
    std::string label = base::casefold(tree_->row_text(item));
    const std::string ending = " category";
    if (label.size() >= ending.size() &&
        label.compare(label.size() - ending.size(), ending.size(), ending) == 0)
        label.resize(label.size() - ending.size());
    return label;
}

// Searches the visible rows for a folded prefix and, on a match, selects the row and moves the
// focus to the tree. An empty prefix, an empty tree or no match returns false and leaves the
// selection as it was.
bool QuilmoNotesFrame::select_tree_item_matching_prefix(const std::string& prefix,
                                                        bool include_current, bool announce_match) {
    const std::string folded = base::casefold(prefix);
    if (folded.empty()) return false;
    const std::vector<wxDataViewItem> rows = visible_tree_items();
    if (rows.empty()) return false;
    std::vector<std::string> names;
    for (const wxDataViewItem& row : rows) names.push_back(tree_item_label_for_search(row));
    std::optional<size_t> current;
    const wxDataViewItem item = current_tree_item();
    for (size_t i = 0; i < rows.size() && item.IsOk(); ++i)
        if (rows[i] == item) current = i;
    // The shell's search starts after `selected`; one row earlier takes the current row in.
    std::optional<size_t> start = current;
    // With the current row at 3 the start becomes 2, so row 3 is tried first. Row 0 has no row
    // before it, so no start is given; subtracting would wrap the unsigned index.
    if (include_current && current)
        start = *current == 0 ? std::nullopt : std::optional<size_t>(*current - 1);
    const std::optional<size_t> match = shell::find_typeahead_match(names, start, folded);
    if (!match) return false;
    select_tree_item(rows[*match], true);
    if (announce_match) announce(tree_->row_text(rows[*match]));
    return true;
}

// Letters typed within 1.25 seconds of each other build up a prefix. After "t", a quick "o" tries
// "to", with the current row allowed to match again, so the selection can stay put while the word
// grows. If "to" finds nothing, "o" is tried as a fresh search, and if that fails too the prefix
// is dropped.
bool QuilmoNotesFrame::move_tree_to_typeahead(const std::string& character) {
    const std::string folded = base::casefold(character);
    if (folded.empty()) return false;
    const double now = services_.seconds();
    const std::string candidate = now - typeahead_time_ <= 1.25 ? typeahead_text_ + folded : folded;
    // The time is taken for failed keys as well, so the gap is measured from the last key, not the
    // last match.
    typeahead_time_ = now;
    if (candidate.size() > folded.size() &&
        select_tree_item_matching_prefix(candidate, true, true)) {
        typeahead_text_ = candidate;
        return true;
    }
    if (select_tree_item_matching_prefix(folded)) {
        typeahead_text_ = folded;
        return true;
    }
    typeahead_text_.clear();
    return false;
}

// Makes the item the only selected row and runs on_tree_selection directly. Returns false for an
// invalid item or while the window is closing.
bool QuilmoNotesFrame::select_tree_item(const wxDataViewItem& item, bool focus_tree) {
    if (!item.IsOk() || closing_) return false;
    // A direct selection overrides any delayed one: select_tree_id_if_current sees that its number
    // is old and does nothing.
    ++selection_generation_;
    tree_->unselect_all();
    tree_->select_row(item);
    tree_->show_row(item);
    tree_->set_current_row(item);
    if (focus_tree) tree_->SetFocus();
    on_tree_selection();
    return true;
}

// Does the same as select_tree_item for an id, but leaves selection_generation_ alone. The delayed
// path ends here, and it has already compared its own number.
bool QuilmoNotesFrame::select_tree_id(const std::string& id, bool focus_tree) {
    const wxDataViewItem item = find_tree_item_by_id(id);
    if (!item.IsOk() || closing_) return false;
    tree_->unselect_all();
    tree_->select_row(item);
    tree_->show_row(item);
    tree_->set_current_row(item);
    if (focus_tree) tree_->SetFocus();
    on_tree_selection();
    return true;
}

// Goes through the scheduler's queue and then waits 50 ms more before selecting. The generation is
// captured now, so a rebuild or direct selection in the meantime cancels this one.
void QuilmoNotesFrame::select_tree_id_later(const std::string& id, bool focus_tree) {
    const long generation = selection_generation_;
    std::weak_ptr<bool> alive = alive_;
    // The tree takes the focus this late only while the user has pressed nothing since.
    const unsigned long long input = shell::user_input_count();
    scheduler_->post([this, alive, id, focus_tree, generation, input] {
        // The callbacks can outlive the window, so the weak pointer has to be tested before any
        // member is touched through this, scheduler_ included.
        if (alive.expired()) return;
        scheduler_->call_later(
            shell::Milliseconds(50), [this, alive, id, focus_tree, generation, input] {
                if (alive.expired()) return;
                select_tree_id_if_current(id, focus_tree && shell::user_input_count() == input,
                                          generation, true);
            });
    });
}

// Selects the id unless a newer selection has taken over. If the row is not found, it tries once
// more after 100 ms; that second call passes retry as false, which ends the chain.
void QuilmoNotesFrame::select_tree_id_if_current(const std::string& id, bool focus_tree,
                                                 long generation, bool retry) {
    if (generation != selection_generation_) return;
    if (select_tree_id(id, focus_tree) || !retry) return;
    std::weak_ptr<bool> alive = alive_;
    scheduler_->call_later(shell::Milliseconds(100), [this, alive, id, focus_tree, generation] {
        if (!alive.expired()) select_tree_id_if_current(id, focus_tree, generation, false);
    });
}

// The current row comes first; without one, the first valid row of the selection stands in. The
// result can still be invalid, so callers test it.
wxDataViewItem QuilmoNotesFrame::current_tree_item() const {
    const wxDataViewItem current = tree_->current_row();
    if (current.IsOk()) return current;
    for (const wxDataViewItem& item : tree_->selected_rows())
        if (item.IsOk()) return item;
    return wxDataViewItem();
}

// Searches depth first and, unlike visible_tree_items, looks into collapsed categories too. The
// first row with the id wins, and an empty id finds nothing.
wxDataViewItem QuilmoNotesFrame::find_tree_item_by_id(const std::string& id) const {
    std::function<wxDataViewItem(const wxDataViewItem&)> walk = [&](const wxDataViewItem& parent) {
        const int count = tree_->child_count(parent);
        for (int i = 0; i < count; ++i) {
            const wxDataViewItem child = tree_->nth_child(parent, i);
            if (item_id(child) == id) return child;
            if (tree_->is_container(child))
                if (wxDataViewItem inner = walk(child); inner.IsOk()) return inner;
        }
        return wxDataViewItem();
    };
    return id.empty() ? wxDataViewItem() : walk(wxDataViewItem());
}

std::optional<FindResult> QuilmoNotesFrame::get_selected_node() {
    const wxDataViewItem item = current_tree_item();
    if (!item.IsOk()) return std::nullopt;
    return find_node(state_.items, item_id(item));
}

// Maps the selected rows to nodes and keeps a node only once, by its address, even if several rows
// lead to it. With no usable selected row it falls back to the current one, so the result is empty
// only when that fails as well.
std::vector<FindResult> QuilmoNotesFrame::get_selected_nodes() {
    std::vector<FindResult> out;
    std::set<const Json*> seen;
    for (const wxDataViewItem& item : tree_->selected_rows())
        if (auto found = find_node(state_.items, item_id(item));
            found && seen.insert(found->node).second)
            out.push_back(*found);
    if (out.empty())
        if (auto single = get_selected_node()) out.push_back(*single);
    return out;
}

// Decides which note a command acts on. With the focus in the editor or in the attachment, link or
// related list, the loaded note comes first, even if the tree stands on another row. Elsewhere the
// tree's row decides, with a reference followed to its note, and the loaded note is the last
// resort. Null means there is no note, so callers must check.
Json* QuilmoNotesFrame::selected_note() {
    wxWindow* focus = FindFocus();
    const bool in_note = shell::focus_within(focus, editor_) ||
                         shell::focus_within(focus, attachments_) ||
                         shell::focus_within(focus, links_) || shell::focus_within(focus, related_);
    // The id may have outlived its note, so it is looked up again and must still name a note.
    auto loaded = [&]() -> Json* {
        if (!current_id_) return nullptr;
        auto found = find_node(state_.items, *current_id_);
        return found && node_type(*found->node) == "note" ? found->node : nullptr;
    };
    if (in_note)
        if (Json* note = loaded()) return note;
    if (auto selected = get_selected_node())
        if (Json* note = resolve_note(state_.items, *selected->node)) return note;
    return loaded();
}

// ---- the editor ----

void QuilmoNotesFrame::load_note_into_editor(Json& note) {
    const std::string text = note_text(note);
    // ChangeValue, unlike SetValue, sends no text event, so loading a note does not look like
    // typing.
    editor_->ChangeValue(wx(text));
    const std::string id = node_id(note);
    long stored = 0;
    if (state_.cursor_positions.contains(id) && state_.cursor_positions[id].is_number_integer())
        stored = state_.cursor_positions[id].get<long>();
    // Stored positions count a line break twice; the control counts it once.
    const size_t position =
        editor_position_to_text_position(text, static_cast<size_t>(std::max(0L, stored)));
    // The stored position may be older than the text, so it is held between 0 and the text's
    // length: in a text of 5 characters, a position of 9 puts the cursor at 5.
    editor_->SetInsertionPoint(static_cast<long>(std::min(position, text_length(text))));
    editor_->Enable();
    attachments_->Clear();
    if (note.contains("attachments") && note["attachments"].is_array())
        for (const Json& a : note["attachments"])
            attachments_->Append(wx(base::json_string(a, "name")));
    links_->Clear();
    if (note.contains("links") && note["links"].is_array())
        for (const Json& l : note["links"])
            links_->Append(wx(l.contains("title") ? base::json_string(l, "title")
                                                  : base::json_string(l, "url")));
    if (links_->GetCount() > 0) links_->SetSelection(0);
    refresh_related_list(&note);
    refresh_field_buttons(&note);
    current_id_ = id;
    set_note_window_title(note_title(note));
    find_text_.clear();
}

// Having nothing to keep counts as success. The test is whether keep_current_text returned a value
// at all, not what that value is.
bool QuilmoNotesFrame::save_current_text(const std::string& failure_message) {
    // The file is written even when the text did not change.
    return !keep_current_text() || save_data(failure_message);
}

// Copies the editor's text into the note in memory without writing the file. No value means there
// is no editable note; true means the file needs writing; false means the note already held this
// text and the data file is not marked as failing.
std::optional<bool> QuilmoNotesFrame::keep_current_text() {
    // The disabled editor shows a message from clear_editor, which must not be stored as a note's
    // text.
    if (!current_id_ || !editor_->IsEnabled()) return std::nullopt;
    auto found = find_node(state_.items, *current_id_);
    if (!found || node_type(*found->node) != "note") return std::nullopt;
    Json& note = *found->node;
    const std::string text = editor_->GetValue().utf8_string();
    // Only a real change of text makes the note recent. The id, cursor position and touched mark
    // below are updated either way.
    if (text != note_text(note)) remember_recent_note(state_, *current_id_);
    // Has to be worked out before the next line stores the text, after which the two would always
    // be equal.
    const bool stored = note.contains("text") && note["text"] == text;
    note["text"] = text;
    touched_.insert(*current_id_);
    state_.last_selected_id = *current_id_;
    state_.cursor_positions[*current_id_] = text_position_to_editor_position(
        text, static_cast<size_t>(std::max(0L, editor_->GetInsertionPoint())));
    // Unchanged text still asks for a write while the data file is reported as failing, so an
    // earlier failed save gets another try.
    return !stored || save_reports_.failing(store_.data_file());
}

// Leaves the window with no loaded note and shows the message in a disabled editor. The ids behind
// the related list go along with its rows, since the two are matched by position.
void QuilmoNotesFrame::clear_editor(const std::string& message) {
    current_id_.reset();
    editor_->ChangeValue(wx(message));
    editor_->Disable();
    attachments_->Clear();
    links_->Clear();
    related_->Clear();
    related_note_ids_.clear();
    refresh_field_buttons(nullptr);
    set_note_window_title();
}

void QuilmoNotesFrame::set_note_window_title(const std::string& title) {
    SetTitle(wx(title.empty() ? std::string(APP_NAME) : title + " - " + APP_NAME));
}

void QuilmoNotesFrame::say(const std::string& words) {
    if (services_.speaker) services_.speaker->say(words);
}

// Shows the message in the status bar and speaks it if there is a speaker; say only speaks.
void QuilmoNotesFrame::announce(const std::string& message) {
    SetStatusText(wx(message));
    if (services_.speaker) services_.speaker->say(message);
}

void QuilmoNotesFrame::focus_note_text() {
    if (!current_id_) {
        announce("Select a note first");
        return;
    }
    editor_->SetFocus();
    announce("Focus moved to note text");
}

// An existing selection is kept; only a list with none gets its first row selected before it takes
// the focus. The links and related lists work the same way.
void QuilmoNotesFrame::focus_attachments() {
    if (attachments_->GetCount() > 0 && attachments_->GetSelection() == wxNOT_FOUND)
        attachments_->SetSelection(0);
    attachments_->SetFocus();
}

void QuilmoNotesFrame::focus_links() {
    if (links_->GetCount() > 0 && links_->GetSelection() == wxNOT_FOUND) links_->SetSelection(0);
    links_->SetFocus();
}

void QuilmoNotesFrame::focus_related() {
    if (related_->GetCount() > 0 && related_->GetSelection() == wxNOT_FOUND)
        related_->SetSelection(0);
    related_->SetFocus();
}

// Speaks the list's size 650 ms later, if the focus is still in that list. Each call outdates the
// one before, so moving quickly through several lists announces only the last.
void QuilmoNotesFrame::announce_list_count_later(wxListBox* list) {
    const long generation = ++list_focus_generation_;
    std::weak_ptr<bool> alive = alive_;
    scheduler_->call_later(shell::Milliseconds(650), [this, alive, list, generation] {
        if (alive.expired() || generation != list_focus_generation_) return;
        if (!shell::focus_within(FindFocus(), list)) return;
        // Counted when the timer fires, so changes made during the wait are included.
        const unsigned count = list->GetCount();
        announce(count == 0   ? std::string("empty")
                 : count == 1 ? std::string("1 item")
                              : std::to_string(count) + " items");
    });
}

// Adds one row for each id, even when its note cannot be found, so that row 2 of the list is
// always related_note_ids_[2]. Skipping a missing note would make later rows open the wrong one.
void QuilmoNotesFrame::refresh_related_list(Json* note) {
    related_->Clear();
    related_note_ids_ = related_note_ids_for(state_.items, note);
    for (const std::string& id : related_note_ids_) {
        auto found = find_node(state_.items, id);
        related_->Append(wx(found && node_type(*found->node) == "note"
                                ? note_title(*found->node)
                                : std::string("Missing note")));
    }
    if (related_->GetCount() > 0) related_->SetSelection(0);
}

// Replaces the buttons with one for each field of the note. A null note, or one without fields,
// leaves no buttons and hides the label.
void QuilmoNotesFrame::refresh_field_buttons(Json* note) {
    for (wxButton* button : field_buttons_) button->Destroy();
    field_buttons_.clear();
    const bool has_fields = note && note->contains("fields") && (*note)["fields"].is_array() &&
                            !(*note)["fields"].empty();
    fields_label_->Show(has_fields);
    if (has_fields) {
        size_t index = 0;
        for (const Json& field : (*note)["fields"]) {
            std::string name = base::json_string(field, "name");
            if (name.empty()) name = "field";
            auto* button =
                shell::make_button(panel_, wxID_ANY, "Copy " + name, "Copy " + name + " field");
            fields_sizer_->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
            // The index is captured by value, so each button keeps its own position after the loop
            // moves on.
            button->Bind(wxEVT_BUTTON,
                         [this, index](wxCommandEvent&) { on_copy_main_field(index); });
            button->Bind(wxEVT_CHAR_HOOK, [this, index](wxKeyEvent& event) {
                if (plain_enter(event)) {
                    on_copy_main_field(index);
                    return;
                }
                on_key(event, nullptr);
            });
            field_buttons_.push_back(button);
            ++index;
        }
    }
    panel_->Layout();
}

// Looks the note up again at the moment of the press, so the index is checked against the fields
// that note has now.
void QuilmoNotesFrame::on_copy_main_field(size_t index) {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    if (!note->contains("fields") || !(*note)["fields"].is_array() ||
        index >= (*note)["fields"].size()) {
        announce("Field not found");
        return;
    }
    const Json& field = (*note)["fields"][index];
    std::string name = base::json_string(field, "name");
    if (name.empty()) name = "field";
    // The copy is announced only when the clipboard took the text.
    if (set_clipboard_text(base::json_string(field, "text"))) announce("Copied " + name + " field");
}

void QuilmoNotesFrame::on_open_related_from_main() {
    const int row = related_->GetSelection();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= related_note_ids_.size()) {
        announce("Select a related note first");
        return;
    }
    // A copy: opening the note fills the related list anew.
    const std::string id = related_note_ids_[static_cast<size_t>(row)];
    open_note_by_id(id);
}

}  // namespace quilmo::notes
