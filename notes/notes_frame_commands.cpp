// The advanced window's keys, tree events, context menu, help and where-am-I, and
// its commands on notes and categories, find, replace, search all and case.
#include <algorithm>
#include <functional>
#include <set>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "base/text.h"
#include "notes/notes_command_ids.h"
#include "notes/notes_dialogs.h"
#include "notes/notes_frame.h"
#include "notes/notes_shell_ui.h"
#include "notes/read_only_note_dialog.h"
#include "notes/variant.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"
#include "shell/prompts.h"
#include "shell/wx_scheduler.h"

namespace quilmo::notes {

namespace {

using shell::wx;

// Exactly 1 takes the singular, so a count of 0 reads "0 links" and 1 reads "1 link".
// where_am_i_text builds its sentence from these phrases.
std::string count_phrase(size_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// A missing key and a value that is not an array both count as 0, so callers can ask for
// "children" or "links" without checking the node's shape first. The node is const here, so
// counting cannot add the key.
size_t list_size(const Json& note, const char* key) {
    return note.contains(key) && note[key].is_array() ? note[key].size() : 0;
}

// The text comes back even when the dialog was cancelled, so a caller must test ok before using
// it. An empty text with ok true is possible too, and each caller decides what that means: a
// default title for a new item, no change for a rename.
std::string ask_text_entry(wxWindow* parent, const std::string& title, const std::string& prompt,
                           const std::string& value, bool& ok) {
    auto* dialog = new TextEntryDialog(parent, title, prompt, value);
    ok = dialog->ShowModal() == wxID_OK;
    // The text is copied out before Destroy, as the dialog must not be read after that call.
    const std::string entered = dialog->get_value();
    dialog->Destroy();
    return entered;
}

}  // namespace

// ---- the tree's events ----

void QuilmoNotesFrame::on_tree_selection() {
    // insert_and_select and open_search_result set this flag while they change rows themselves.
    // Without the return, their changes could be handled as if the user had moved, and the editor
    // would be stored or reloaded halfway through.
    if (loading_selection_) return;
    // A move from note to note writes the whole file only when the text changed (or
    // the last write failed), once, with the new selection; a move alone leaves the
    // selection to the next write (a close writes), as at 150,000 notes a write takes
    // seconds.
    const bool write = keep_current_text().value_or(false);
    // The node is looked up after the old text has been kept, so the pointers used below are taken
    // from the items as they stand after that step.
    auto selected = get_selected_node();
    if (!selected) {
        clear_editor();
    } else if (Json* note = resolve_note(state_.items, *selected->node)) {
        // For a reference row the id kept is the row's own, while the editor gets the note that
        // the reference leads to. The place in the tree and the text shown can therefore have
        // different ids.
        remember_selected_id(node_id(*selected->node));
        load_note_into_editor(*note);
    } else if (node_type(*selected->node) == "category") {
        remember_selected_id(node_id(*selected->node));
        // A category has no text to edit, so the editor is emptied and given the count label
        // instead.
        clear_editor(count_label(*selected->node));
    } else {
        // This is a row that is neither a category nor leads to a note, such as a reference whose
        // note is gone. Its id is not remembered, so the last usable selection stays in force.
        clear_editor();
    }
    // The write is asked for last, so that it can carry both the kept text and the selection
    // remembered above.
    if (write) save_data_later();
}

// Counts the direct children, not what lies inside nested categories. A category "Work" with one
// child gives "Work category. 1 item." and an empty one gives "Work category. 0 items."
std::string QuilmoNotesFrame::count_label(Json& category) {
    const size_t n = list_size(category, "children");
    return base::json_string(category, "title", "Untitled Category") + " category. " +
           std::to_string(n) + (n == 1 ? " item." : " items.");
}

// Activating a category opens or closes its branch, and activating a note or a reference to one
// opens the read-only view. A reference that leads to no note does nothing.
void QuilmoNotesFrame::on_tree_activate() {
    auto selected = get_selected_node();
    if (!selected) return;
    if (node_type(*selected->node) == "category") {
        // Being open or closed belongs to the row in the view, not to the Json node, so the row
        // has to be fetched separately here.
        const wxDataViewItem item = current_tree_item();
        if (tree_->is_expanded(item))
            tree_->collapse(item);
        else
            tree_->expand(item);
        return;
    }
    if (resolve_note(state_.items, *selected->node)) on_read_only_view();
}

// Returns true when the key was used up here and false when the caller still has to deal with it.
// The comma expressions run the command first and then yield true, whether or not the command
// found anything to do.
bool QuilmoNotesFrame::handle_list_key(wxKeyEvent& event, wxWindow* source) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    const bool plain = !ctrl && !alt && !shift;
    if (source == attachments_) {
        if (plain && key == WXK_DELETE) return on_delete_attachment(), true;
        // The letter is tested in both cases, as the key code may arrive as either one.
        if (ctrl && !shift && !alt && (key == 'C' || key == 'c'))
            return on_copy_attachment_file(), true;
    }
    if (source == links_) {
        // Shift is not tested here, so Alt+Shift+U moves the link as well. The argument is the
        // direction: -1 is up and +1 is down, the same as in move_selected.
        if (alt && !ctrl && (key == 'U' || key == 'u')) return move_selected_link(-1), true;
        if (alt && !ctrl && (key == 'D' || key == 'd')) return move_selected_link(+1), true;
        if (ctrl && !shift && !alt && (key == 'C' || key == 'c'))
            return run_command(ID_COPY_LINK), true;
        if (plain && key == WXK_DELETE) return run_command(ID_DELETE_LINK), true;
        if (plain && key == WXK_F2) return run_command(ID_RENAME_LINK), true;
    }
    return false;
}

// Builds the menu from what the selected row is. A reference that leads to its note counts as a
// note here, so it gets the note commands too.
void QuilmoNotesFrame::show_tree_context_menu() {
    wxMenu menu;
    auto add = [&menu](int id, const std::string& label, const std::string& keys = "") {
        // wxWidgets shows what follows the tab in a menu label as the shortcut. A command without
        // keys gets the bare label, with no tab.
        menu.Append(id, wx(keys.empty() ? label : label + "\t" + keys));
    };
    auto selected = get_selected_node();
    const bool none = !selected;
    const bool category = selected && node_type(*selected->node) == "category";
    const bool note = selected && resolve_note(state_.items, *selected->node);
    if (selected && !category && !note) return;  // a reference to a missing note: no items
    // Creating items needs no selected row, as new_item_location falls back to the end of the top
    // level, so this block stands outside the tests on the selection.
    add(ID_NEW_NOTE, "New Note", "Ctrl+N");
    add(ID_NEW_FROM_TEMPLATE, "New Note from Template", "Ctrl+Shift+T");
    add(ID_NEW_CATEGORY, "New Category", "Ctrl+Shift+N");
    add(ID_IMPORT_FOLDER, "Import Text Files from Folder");
    menu.AppendSeparator();
    if (note) {
        add(ID_ADD_LINK, "Add Web Link", "Ctrl+Shift+L");
        add(ID_ATTACH_FILE, "Attach File", "Ctrl+Shift+A");
        add(ID_ATTACH_FOLDER, "Attach Folder");
        add(ID_RECORD_AUDIO, "Record Audio Note", "Ctrl+Shift+P");
        add(ID_ADVANCED_NOTE, "Advanced Note", "Ctrl+Shift+D");
        add(ID_RELATED_NOTES, "Related Notes", "Ctrl+Shift+R");
        menu.AppendSeparator();
        add(ID_COPY_NOTE, "Copy Note", "Ctrl+C");
        add(ID_COPY_NOTE_AND_FIELDS, "Copy Note and Fields");
    }
    if (!none) {
        add(ID_RENAME, "Rename", "F2");
        add(ID_DELETE, "Delete", "Delete");
        menu.AppendSeparator();
        add(ID_MOVE_UP, "Move Up", "Alt+U");
        add(ID_MOVE_DOWN, "Move Down", "Alt+D");
        add(ID_MOVE_TO_CATEGORY, "Move to Category", "Ctrl+M");
    }
    if (note) {
        add(ID_ASSIGN_TO_CATEGORY, "Assign to Category", "Ctrl+Shift+M");
        // Offered just for a row inside a category. At the top level on_remove_from_category has
        // nothing to take the note out of and would only say so.
        if (selected->parent) add(ID_REMOVE_FROM_CATEGORY, "Remove from This Category", "Alt+R");
    }
    if (category) add(ID_SORT_CATEGORY, "Sort Category Alphabetically", "Ctrl+Shift+S");
    if (!none) menu.AppendSeparator();
    add(ID_UNDO, "Undo", "Ctrl+Z");
    add(ID_UNDO_HISTORY, "Undo History", "Ctrl+Shift+Z");
    if (!none) {
        menu.AppendSeparator();
        add(ID_EXPORT_SELECTED, "Export Selected", "Ctrl+E");
        if (note) add(ID_WORD_COUNT, "Word Count", "Ctrl+Shift+W");
        add(ID_WHERE_AM_I, "Where Am I", "Ctrl+Shift+I");
    }
    // PopupMenu returns once the menu has closed, so the menu can live on the stack of this
    // method.
    tree_->PopupMenu(&menu);
}

// ---- help, where am I, word count ----

std::string QuilmoNotesFrame::context_help_text() {
    // The area holding the focus decides the text: the areas are tested one after another and the
    // first that contains the focus returns. If none does, the general help for the window at the
    // end is used.
    wxWindow* focus = shell::focused_control_of(this);
    const char* arrows[] = {
        "Use Up Arrow and Down Arrow to move through notes and categories.",
        "To open a closed tree branch, press Right Arrow.",
        "To close an open tree branch, press Left Arrow. You may need to press Left Arrow twice, "
        "because the first press can move to the top of the current branch and the second press "
        "closes it."};
    // Gives the text of the selected line, or the given sentence when the list has no lines, so
    // the help also tells what the user is standing on.
    auto list_line = [](wxListBox* list, const char* empty) {
        return list->IsEmpty() ? std::string(empty) : selected_list_item_text(list);
    };
    if (shell::focus_within(focus, tree_)) {
        auto selected = get_selected_node();
        if (selected && node_type(*selected->node) == "category")
            return shell::help_lines(
                {"This is the Notes tree view. The selected item is category " +
                     base::json_string(*selected->node, "title", "Untitled Category") + ".",
                 arrows[0], arrows[1], arrows[2],
                 "Press Control+N to create a note. Press Control+Shift+T to create a note from a "
                 "field template. Press Control+Shift+N to create a category.",
                 "Use Import Text Files from Folder to create one note for each text file in a "
                 "folder.",
                 "Press F2 to rename the selected item. Press Delete to delete it.",
                 "Press Control+Shift+S to sort notes in this category alphabetically.",
                 "Press the Applications key or Shift+F10 for item commands."});
        if (Json* note = selected_note())
            return shell::help_lines(
                {"This is the Notes tree view. The selected note is " + note_title(*note) + ".",
                 arrows[0], arrows[1], arrows[2],
                 "Type one or more letters to move to a visible item beginning with those "
                 "letters.",
                 "Press Enter to open the note in read only view.",
                 "Press Tab to move to the note text edit field.",
                 "Press Control+C to copy the note text to the clipboard.",
                 "Use Attach File or Attach Folder to copy files or folders into this note's "
                 "attachments.",
                 "Press F2 to rename the note. Press Delete to delete or remove it.",
                 "Press Control+M to move it to a category, or Control+Shift+M to assign it to an "
                 "additional category.",
                 "Press the Applications key or Shift+F10 for item commands."});
        // Reached when nothing is selected or the row leads to no note, so the text names no item
        // and offers just the commands that create one.
        return shell::help_lines({"This is the Notes tree view.",
                                  "Use it to choose notes and categories.",
                                  "Press Control+N for a new note, Control+Shift+T for a note "
                                  "from a field template, or Control+Shift+N for a new category."});
    }
    if (shell::focus_within(focus, editor_)) {
        Json* note = selected_note();
        return shell::help_lines(
            {"This is the Note text edit field for " +
                 (note ? note_title(*note) : std::string("No note selected")) + ".",
             "Type or edit the note text here.",
             "Notes are saved automatically when you move to another note, press Escape to "
             "return to the tree view, press Control+S, or close QuilmoNotes.",
             "Press Control+F to find text in this note. Press F3 and Shift+F3 for next and "
             "previous matches.",
             "Press Control+H for find and replace.", "Press F7 to spell check the note.",
             "Press Control+U, Control+L, or Control+T to change the note text to upper case, "
             "lower case, or title case."});
    }
    if (shell::focus_within(focus, attachments_))
        return shell::help_lines(
            {"This is the Attachments list.",
             list_line(attachments_, "There are no attachments for this note."),
             "Press Control+Shift+A to attach a file.",
             "Use Attach Folder to copy a folder into this note's attachments.",
             "Press Enter to open the selected attachment.",
             "Press Control+C to copy the attached file or folder itself to the clipboard.",
             "Press Delete to remove the selected attachment from the note.",
             "Press Escape to return to the Notes tree view."});
    if (shell::focus_within(focus, links_))
        return shell::help_lines(
            {"This is the Links list.", list_line(links_, "There are no web links for this note."),
             "Press Control+Shift+L to add a web link.",
             "Press Enter to open the selected link in your browser.",
             "Press Control+C to copy the selected link address.",
             "Press F2 to rename the selected link. Press Delete to delete it.",
             "Press Alt+U or Alt+D to move the selected link up or down.",
             "Press Escape to return to the Notes tree view."});
    if (shell::focus_within(focus, related_))
        return shell::help_lines({"This is the Related notes list.",
                                  list_line(related_, "There are no related notes."),
                                  "Press Control+Shift+R to manage related notes.",
                                  "Press Enter to open the selected related note.",
                                  "Press Alt+Left Arrow to return to a previous note when "
                                  "available.",
                                  "Press Escape to return to the Notes tree view."});
    // These buttons belong to the current note's fields, so the name is read from the label when
    // help is asked for. The mnemonic mark is taken out first: a label "&City" is spoken as
    // "City".
    for (wxButton* button : field_buttons_)
        if (shell::focus_within(focus, button))
            return shell::help_lines(
                {"This is the " + shell::strip_mnemonic(button->GetLabel().utf8_string()) +
                     " button.",
                 "Press Enter or Space to copy this advanced field to the clipboard.",
                 "QuilmoNotes says which field was copied.",
                 "Press Escape to return to the Notes tree view."});
    return shell::help_lines(
        {"This is the QuilmoNotes advanced window.",
         "The main areas are the Notes tree view, Note text edit field, Attachments list, Links "
         "list, Related notes list, and any field copy buttons for the current note.",
         "Press Control+Shift+I for Where Am I.",
         "Press Control+Shift+C for Quilmo Command Centre.", "Press Control+Comma for Options."});
}

void QuilmoNotesFrame::on_context_help() { show_context_help(this, context_help_text()); }

std::string QuilmoNotesFrame::where_am_i_text() {
    // The selected row comes first. With no row selected, the note shown in the editor is used, so
    // the question can still be answered from there.
    std::optional<FindResult> place = get_selected_node();
    if (!place && current_id_) place = find_node(state_.items, *current_id_);
    if (!place) return "No note or category selected";
    Json& node = *place->node;
    if (Json* note = resolve_note(state_.items, node)) {
        // The path is looked up with the id of the row and not of the note, so a reference reports
        // the category it stands in. The path "Work", "Clients" reads "Work > Clients", and an
        // absent or empty path reads "Top level".
        const auto path = category_path_for_node(state_.items, node_id(node));
        const std::string where =
            path && !path->empty() ? base::join(*path, " > ") : std::string("Top level");
        // A full answer reads, for example, "Category: Work > Clients, Note: Plan, 2 attachments,
        // 1 link, 0 related notes".
        return "Category: " + where + ", Note: " + note_title(*note) + ", " +
               count_phrase(list_size(*note, "attachments"), "attachment", "attachments") + ", " +
               count_phrase(list_size(*note, "links"), "link", "links") + ", " +
               count_phrase(related_note_ids_for(state_.items, note).size(), "related note",
                            "related notes");
    }
    if (node_type(node) == "category")
        return "Category: " + base::json_string(node, "title", "Untitled") + ", " +
               count_phrase(list_size(node, "children"), "item", "items");
    return "No note or category selected";
}

void QuilmoNotesFrame::on_word_count() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    // The note open in the editor is counted from the editor, as typed text may not have reached
    // the stored note yet. A note that is not open there is counted from its stored text.
    const std::string text = current_id_ && node_id(*note) == *current_id_
                                 ? editor_->GetValue().utf8_string()
                                 : note_text(*note);
    const auto [words, characters] = count_words_and_characters(text);
    announce("Note has " + std::to_string(words) + (words == 1 ? " word, " : " words, ") +
             std::to_string(characters) + (characters == 1 ? " character" : " characters"));
}

// ---- spell check and the read-only view ----

void QuilmoNotesFrame::on_spell_check() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    // The id is copied now because it has to outlast the dialog, while the note pointer may not.
    // It also picks the note's own ignore list below.
    const std::string id = node_id(*note);
    const bool shown = current_id_ && *current_id_ == id;
    SpellScope scope;
    if (shown) {
        scope = spell_check_scope_for_text_control(editor_);
    } else {
        // A note that is not in the editor has no selection to go by, so the scope is its whole
        // stored text, with the end set to the text's length.
        scope.whole = scope.text = note_text(*note);
        scope.end = text_length(scope.text);
    }
    // Indexing by id creates an empty ignore list on a note's first check and finds the same one
    // on later checks, so what is ignored in one note does not carry over to another.
    const auto done = correct_spelling(
        this, scope, spell_ignore_all_[id], [this](const std::string& m) { announce(m); },
        scheduler_);
    // No result means there is nothing to apply, so the method ends without a change and without a
    // message.
    if (!done) return;
    // The note may have moved while the dialog was open: look it up again.
    if (done->changed)
        if (auto found = find_node(state_.items, id)) {
            (*found->node)["text"] = done->text;
            // For the note in the editor the order matters: new text, then caret, then save from
            // the editor. ChangeValue sends no text event, so this is not taken for typing. A note
            // that is not shown has just its stored text to write, hence save_data.
            const bool saved = shown ? (editor_->ChangeValue(wx(done->text)),
                                        set_text_control_insertion_point(editor_, done->caret),
                                        save_current_text())
                                     : save_data();
            if (!saved) return;
        }
    announce("Spell check complete");
}

void QuilmoNotesFrame::on_read_only_view() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    // Saved first because the dialog is built from the stored items, not from the editor. The
    // result is not tested, so the view opens even when the write failed.
    save_current_text();
    show_read_only_note(note);
    tree_->SetFocus();
}

// Shows one note per pass and goes on for as long as the closed dialog names another note.
// Starting at A and following a related note B, the first pass ends with next set to B and the
// second shows B; closing B without a choice ends the loop.
void QuilmoNotesFrame::show_read_only_note(Json* note) {
    std::string id = node_id(*note);
    for (;;) {
        // Only the id is carried from pass to pass. The node is found again each time, and the
        // loop ends quietly if it no longer exists.
        auto found = find_node(state_.items, id);
        if (!found) return;
        auto* dialog = new ReadOnlyNoteDialog(this, *found->node, state_.items, note_history_,
                                              [this](const std::string& m) { announce(m); });
        dialog->ShowModal();
        // Both answers are read before Destroy. A chosen next note wins over the way back to a
        // previous one.
        std::optional<std::string> next = dialog->next_read_only_note_id();
        if (!next) next = dialog->previous_read_only_note_id();
        dialog->Destroy();
        if (!next) return;
        auto target = find_node(state_.items, *next);
        // The id has to belong to a real note. A missing node, a category or a reference ends the
        // chain with a message instead of opening the dialog on it.
        if (!target || node_type(*target->node) != "note") {
            announce("Related note not found");
            return;
        }
        id = *next;
    }
}

// ---- new notes and categories ----

QuilmoNotesFrame::Location QuilmoNotesFrame::new_item_location() {
    // A location describes one place twice: siblings and index for the data, tree_parent and
    // previous_item for the view. Both must mean the same spot, as insert_and_select uses the
    // pair. The siblings pointer leads into state_.items, so the location must be used before the
    // items are changed in any other way.
    Location location;
    location.siblings = &state_.items;
    location.index = state_.items.size();
    const wxDataViewItem current = current_tree_item();
    auto selected = get_selected_node();
    if (!current.IsOk() || !selected) {
        location.tree_parent = wxDataViewItem();
        const int count = tree_->child_count(wxDataViewItem());
        // New top-level items go last, so the row before them is the last one now: with 4 rows
        // that is the row at index 3.
        location.previous_item = tree_->nth_child(wxDataViewItem(), count - 1);
        return location;
    }
    Json& node = *selected->node;
    const bool category = node_type(node) == "category";
    // An open category takes the new item inside, and so does an empty one, which has no children
    // to show as open. A closed category with children is treated like a note: the new item goes
    // after it, not into it where it would be hidden.
    if (category && (tree_->is_expanded(current) || list_size(node, "children") == 0)) {
        // The array is made before its address is taken below, so siblings points at a real list
        // even for a category that had none.
        if (!node.contains("children") || !node["children"].is_array())
            node["children"] = Json::array();
        if (!tree_->is_expanded(current)) {
            // The open state is stored under the id as well as shown in the view, so that a tree
            // built again from the state can open the branch too.
            state_.expanded.insert(node_id(node));
            tree_->expand(current);
        }
        location.siblings = &node["children"];
        location.index = node["children"].size();
        location.parent_name = base::json_string(node, "title", "Untitled Category");
        location.tree_parent = current;
        location.previous_item = tree_->nth_child(current, tree_->child_count(current) - 1);
        location.inside_category = true;
        return location;
    }
    location.siblings = selected->siblings;
    // The new item goes right after the selected row: with the row at index 2 it gets index 3, and
    // the later siblings move down by one. For a reference this is the category holding the
    // reference, not the one holding the note.
    location.index = selected->index + 1;
    if (selected->parent) {
        location.parent_name = base::json_string(*selected->parent, "title", "Untitled Category");
        location.inside_category = true;
    }
    location.tree_parent = tree_->parent_row(current);
    location.previous_item = current;
    return location;
}

// Puts the node into the data, saves, and then adds just its one row to the tree. The returned
// value tells about the save alone: after a failed save the node is still in memory and in the
// tree, and the caller leaves out its success message.
bool QuilmoNotesFrame::insert_and_select(const Location& location, Json node) {
    // The id is read before the node is moved into the array, as it is the one handle that finds
    // the node again afterwards.
    const std::string id = node_id(node);
    Json& siblings = *location.siblings;
    // The index is held to the end of the list, so an index of 5 among 3 siblings appends at 3 and
    // does not run past the array.
    siblings.insert(siblings.begin() + static_cast<long>(std::min(location.index, siblings.size())),
                    std::move(node));
    const bool saved = save_data();
    if (saved) store_.create_note_backup_if_needed(true);
    auto found = find_node(state_.items, id);
    wxDataViewItem item;
    if (found) {
        // Adding a row and opening its parent can raise selection events. The flag makes
        // on_tree_selection ignore them until the row is complete.
        loading_selection_ = true;
        item = add_tree_node(location.tree_parent, *found->node, location.previous_item);
        if (location.inside_category && location.tree_parent.IsOk())
            tree_->expand(location.tree_parent);
        loading_selection_ = false;
    }
    // If the row could not be added or selected, the whole tree is built again around the new id.
    // That is slower but brings the view back in line with the data.
    if (!item.IsOk() || !select_tree_item(item, true)) rebuild_tree(id);
    return saved;
}

void QuilmoNotesFrame::focus_editor_after_tree_later() {
    // The weak pointer tells whether the frame still exists. It is tested in both callbacks before
    // a member is touched, as the window may close while either one is waiting.
    std::weak_ptr<bool> alive = alive_;
    scheduler_->post([this, alive] {
        if (alive.expired()) return;
        // The delay starts from a posted call, so events already queued run before it is counted.
        // The focus then moves after the tree has dealt with its new selection.
        scheduler_->call_later(shell::Milliseconds(450), [this, alive] {
            if (alive.expired() || !editor_) return;
            editor_->SetFocus();
            editor_->SetInsertionPointEnd();
        });
    });
}

void QuilmoNotesFrame::on_new_note() {
    bool ok = false;
    std::string title = ask_text_entry(this, "New Note", "Note title", "", ok);
    if (!ok) return;
    // The text being edited is stored before the selection moves to the new note. This comes after
    // the title dialog, so cancelling leaves everything untouched.
    save_current_text();
    if (title.empty()) title = "Untitled Note";
    // The undo step is taken before new_item_location, because that call may already change a
    // category by giving it a children list or opening it.
    push_undo("created note " + title);
    const Location location = new_item_location();
    if (!insert_and_select(location, make_note(title))) return;
    // Reached after a successful save only. The editor gets the focus so the user can type at
    // once, while a new category leaves the focus alone.
    focus_editor_after_tree_later();
    announce(location.inside_category
                 ? "Adding note to category " + location.parent_name + ". Note added: " + title
                 : "Note added: " + title);
}

void QuilmoNotesFrame::on_new_category() {
    bool ok = false;
    std::string title = ask_text_entry(this, "New Category", "Category name", "", ok);
    if (!ok) return;
    if (title.empty()) title = "Untitled Category";
    push_undo("created category " + title);
    // The location goes straight into the insert, so nothing can change the items between finding
    // the place and using it.
    if (!insert_and_select(new_item_location(), make_category(title))) return;
    announce("Category added: " + title);
}

void QuilmoNotesFrame::on_save() {
    // With no note shown the file is still written, so a failing save is heard as one.
    const bool saved = current_id_ ? save_current_text() : save_data();
    if (saved) announce("Notes saved");
}

void QuilmoNotesFrame::on_rename() {
    auto selected = get_selected_node();
    if (!selected) return;
    Json* target = selected->node;
    // A reference has no title of its own to change, so the rename goes to the note it leads to
    // and shows wherever that note is listed. A reference without its note is left alone.
    if (node_type(*target) == "note_ref") {
        target = resolve_note(state_.items, *target);
        if (!target) return;
    }
    const std::string id = node_id(*target);
    const std::string old_title = node_title(state_.items, *target);
    bool ok = false;
    const std::string name =
        ask_text_entry(this, "Rename", "New name", base::json_string(*target, "title"), ok);
    // An emptied name counts as a cancel, so a rename cannot leave an item without a title.
    if (!ok || name.empty()) return;
    push_undo("renamed " + old_title);
    // The node is found again by id, as the dialog and the undo step have run since the target
    // pointer was taken.
    if (auto found = find_node(state_.items, id)) (*found->node)["title"] = name;
    const bool saved = save_data();
    // The tree is built again even after a failed save, because the title in memory has already
    // changed and the rows must match it.
    rebuild_tree(id);
    if (!saved) return;
    if (current_id_ && *current_id_ == id) set_note_window_title(name);
    tree_->SetFocus();
    announce("Renamed " + old_title + " to " + name);
}

void QuilmoNotesFrame::on_delete() {
    // The same command serves the attachments list, so the focus decides. Without this test,
    // deleting an attachment would delete the note.
    if (shell::focus_within(FindFocus(), attachments_)) {
        on_delete_attachment();
        return;
    }
    std::vector<FindResult> places = get_selected_nodes();
    if (places.size() > 1) {
        delete_selected_notes(places);
        return;
    }
    auto selected = get_selected_node();
    if (!selected) return;
    Json& node = *selected->node;
    // The candidates are worked out while the parent, the siblings and the index still describe
    // the row. After the removal the first one that still exists gets the selection, so the user
    // stays near the same place.
    const std::vector<std::string> candidates =
        post_delete_selection_candidates(selected->parent, *selected->siblings, selected->index);
    const std::string type = node_type(node);
    // Deleting a reference takes the note out of this one category. The note itself and its other
    // references stay, which is why the question and the message say "Remove".
    if (type == "note_ref") {
        Json* note = resolve_note(state_.items, node);
        const std::string title = note ? note_title(*note) : "note";
        const std::string category =
            selected->parent ? base::json_string(*selected->parent, "title", "this category")
                             : "this category";
        if (state_.confirm_deletion &&
            !confirm_destructive_action(this, "Remove " + title + " from " + category + "?"))
            return;
        // Backup and undo step both come before the erase, so they are taken from the state that
        // still holds the row.
        store_.create_note_backup_if_needed(true);
        push_undo("removed " + title + " from " + category);
        if (auto again = find_node(state_.items, node_id(node)))
            again->siblings->erase(again->index);
        const bool saved = save_data();
        rebuild_tree(first_existing_node_id(state_.items, candidates));
        tree_->SetFocus();
        if (saved) announce("Removed " + title + " from " + category);
        return;
    }
    const std::string title = node_title(state_.items, node);
    const bool category = type == "category";
    if (state_.confirm_deletion &&
        !confirm_destructive_action(
            this, category ? "Delete category " + title + " and everything inside it?"
                           : "Delete " + title + "?"))
        return;
    store_.create_note_backup_if_needed(true);
    push_undo("deleted " + title);
    const std::string id = node_id(node);
    // The ids inside the node are gathered before it is erased, as they cannot be read afterwards.
    // They show whether the note in the editor goes too, for instance when it lies two levels down
    // in a deleted category.
    std::set<std::string> gone = descendant_ids(node);
    gone.insert(id);
    // References to a deleted note go with it; otherwise rows would remain that lead to nothing.
    if (!category) remove_references_to_note(state_.items, id);
    // Looked up after the references are gone, since removing them can shift positions. A note at
    // index 3 with a reference to it at index 1 of the same list would now be at 2.
    if (auto again = find_node(state_.items, id)) again->siblings->erase(again->index);
    if (current_id_ && gone.count(*current_id_)) clear_editor();
    const bool saved = save_data();
    rebuild_tree(first_existing_node_id(state_.items, candidates));
    tree_->SetFocus();
    if (saved) announce("Deleted " + title);
}

// Handles notes and references together. One category among the selected rows refuses the whole
// batch before anything is changed or asked.
void QuilmoNotesFrame::delete_selected_notes(const std::vector<FindResult>& places) {
    for (const FindResult& place : places)
        if (node_type(*place.node) == "category") {
            announce("Multiple deletion is for notes only");
            return;
        }
    // The ids of the selected notes are collected in a pass of their own, because a reference may
    // come before its note in the selection and the next loop has to know about both.
    std::set<std::string> note_ids;
    for (const FindResult& place : places)
        if (node_type(*place.node) == "note") note_ids.insert(node_id(*place.node));
    std::vector<std::string> chosen;
    bool any_note = false, any_ref = false;
    for (const FindResult& place : places) {
        const std::string type = node_type(*place.node);
        if (type == "note") {
            chosen.push_back(node_id(*place.node));
            any_note = true;
        } else if (type == "note_ref" &&
                   !note_ids.count(base::json_string(*place.node, "note_id"))) {
            chosen.push_back(node_id(*place.node));
            any_ref = true;
        }
    }
    const size_t n = chosen.size();
    if (n == 0) {
        announce("Select notes to delete");
        return;
    }
    const std::string count = std::to_string(n);
    if (state_.confirm_deletion &&
        !confirm_destructive_action(
            this, any_note && any_ref ? "Delete or remove " + count + " selected notes?"
                  : any_ref           ? "Remove " + count + " selected notes from their categories?"
                                      : "Delete " + count + " selected notes?"))
        return;
    store_.create_note_backup_if_needed(true);
    push_undo("deleted " + count + " selected notes");
    // Each id is looked up just before its erase, because one erase shifts the rows behind it:
    // after index 1 is erased, the old index 2 is 1.
    for (const std::string& id : chosen)
        if (auto found = find_node(state_.items, id)) found->siblings->erase(found->index);
    for (const std::string& id : note_ids) remove_references_to_note(state_.items, id);
    // Just deleted notes count here. If a reference alone was removed, its note still exists and
    // may stay in the editor.
    if (current_id_ && note_ids.count(*current_id_)) clear_editor();
    const bool saved = save_data();
    rebuild_tree();
    tree_->SetFocus();
    if (!saved) return;
    if (!any_note)
        announce("Removed " + count + (n == 1 ? " selected note" : " selected notes") +
                 " from categories");
    else
        announce("Deleted " + count + (n == 1 ? " selected note" : " selected notes"));
}

void QuilmoNotesFrame::on_copy_note() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note to copy");
        return;
    }
    // What has been typed is put into the stored note first, so the copy matches the screen. This
    // changes memory and does not write the file.
    if (current_id_ && node_id(*note) == *current_id_)
        (*note)["text"] = editor_->GetValue().utf8_string();
    // The message depends on the clipboard taking the text, so a failed copy is not reported as
    // done.
    if (set_clipboard_text(note_text(*note))) announce("Copied note " + note_title(*note));
}

void QuilmoNotesFrame::on_copy_note_and_fields() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note to copy");
        return;
    }
    // The text is refreshed from the editor as in on_copy_note, since the combined text is built
    // from the stored note.
    if (current_id_ && node_id(*note) == *current_id_)
        (*note)["text"] = editor_->GetValue().utf8_string();
    if (set_clipboard_text(note_and_fields_clipboard_text(*note)))
        announce("Copied note and fields " + note_title(*note));
}

void QuilmoNotesFrame::move_selected(int direction) {
    if (shell::focus_within(FindFocus(), links_)) {
        move_selected_link(direction);
        return;
    }
    // Stops the move when the focus is in a window outside this frame. A focus in the tree,
    // elsewhere in the frame, or nowhere at all lets it go on.
    if (!shell::focus_within(FindFocus(), tree_) && FindFocus() != nullptr &&
        !shell::focus_within(FindFocus(), this))
        return;
    auto selected = get_selected_node();
    if (!selected) return;
    // The sum is done in a signed type so that moving up from index 0 gives -1 and is caught
    // below, where an unsigned index would wrap to a huge number. At the other end, index 3 of 4
    // siblings gives 4 and stops as well.
    const long target = static_cast<long>(selected->index) + direction;
    if (target < 0 || target >= static_cast<long>(selected->siblings->size())) {
        announce("Cannot move any further");
        return;
    }
    const std::string id = node_id(*selected->node);
    const std::string title = node_title(state_.items, *selected->node);
    store_.create_note_backup_if_needed(true);
    push_undo("moved " + title);
    auto again = find_node(state_.items, id);
    Json& siblings = *again->siblings;
    std::swap(siblings[again->index], siblings[static_cast<size_t>(target)]);
    // After the swap the old index holds the item that was passed. Moving B up in A, B swaps 1 and
    // 0 to give B, A; index 1 is now A, and the message reads "Moving B to above A".
    const std::string neighbour = node_title(state_.items, siblings[again->index]);
    const bool saved = save_data();
    rebuild_tree(id);
    if (!saved) return;
    announce(direction < 0 ? "Moving " + title + " to above " + neighbour
                           : "Moving " + title + " to below " + neighbour);
}

void QuilmoNotesFrame::on_move_to_category() {
    auto selected = get_selected_node();
    if (!selected) return;
    const std::string id = node_id(*selected->node);
    const bool category = node_type(*selected->node) == "category";
    auto choices = category_choices(state_.items, id, true);
    auto* dialog = new MoveToCategoryDialog(this, choices);
    const bool ok = dialog->ShowModal() == wxID_OK;
    // The choice is read before Destroy. No id stands for the top level, which is why a typed name
    // that matches nothing needs its own flag to be told apart from it.
    const std::optional<std::string> target_id = dialog->selected_category_id();
    const bool nothing = dialog->typed_text_matches_nothing();
    dialog->Destroy();
    if (!ok) return;
    // A typed name that matches no category moves nothing (not to the top level).
    if (nothing) {
        announce("Category not found");
        return;
    }
    const std::string title = node_title(state_.items, *selected->node);
    // After moving a note the selection stays where the note was: on the next sibling, else the
    // one before, else the parent. In A, B, C moving B selects C and moving C selects B. A moved
    // category is followed to its new place instead.
    std::optional<std::string> select_after;
    if (!category) {
        const auto& siblings = *selected->siblings;
        if (selected->index + 1 < siblings.size())
            select_after = node_id(siblings[selected->index + 1]);
        else if (selected->index > 0)
            select_after = node_id(siblings[selected->index - 1]);
        else if (selected->parent)
            select_after = node_id(*selected->parent);
    }
    store_.create_note_backup_if_needed(true);
    push_undo("moved " + title + " to category");
    auto again = find_node(state_.items, id);
    // The node is copied out before the erase, which destroys the one in the list.
    Json moving = *again->node;
    again->siblings->erase(again->index);
    std::string target_name = "top level";
    if (target_id) {
        // The target is looked up after the erase, because removing an item can shift the category
        // or a list around it, and an earlier pointer could then lead to the wrong node.
        auto target = find_node(state_.items, *target_id);
        if (target) {
            Json& holder = *target->node;
            if (!holder.contains("children") || !holder["children"].is_array())
                holder["children"] = Json::array();
            holder["children"].push_back(std::move(moving));
            target_name = base::json_string(holder, "title", "Untitled Category");
        } else {
            // If the target cannot be found any more, the node goes to the top level, so that it
            // is not lost after having been taken from its old place.
            state_.items.push_back(std::move(moving));
        }
    } else {
        state_.items.push_back(std::move(moving));
    }
    const bool saved = save_data();
    // An item that stood alone at the top level has no neighbour or parent to select, so its own
    // id is used.
    rebuild_tree(category ? id : select_after.value_or(id));
    if (!saved) return;
    announce(category ? "Moved category " + title + " and its contents to " + target_name
                      : "Moved " + title + " to " + target_name);
}

void QuilmoNotesFrame::on_assign_to_category() {
    Json* note = selected_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string note_id = node_id(*note), title = note_title(*note);
    auto choices = category_choices(state_.items, "", false);
    if (choices.empty()) {
        announce("No categories available");
        return;
    }
    auto* dialog = new MoveToCategoryDialog(this, choices, "Assign to Category", "&Assign");
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::optional<std::string> target_id = dialog->selected_category_id();
    dialog->Destroy();
    // Unlike a move, no chosen id means nothing to do here: a reference has to stand in a
    // category.
    if (!ok || !target_id) return;
    auto target = find_node(state_.items, *target_id);
    if (!target) return;
    Json& category = *target->node;
    const std::string category_title = base::json_string(category, "title", "Untitled Category");
    // The note counts as present if the category holds the note itself or a reference to it.
    // Direct children alone are compared, so a note in a nested category can still be assigned to
    // the outer one. This runs before push_undo, so a refused assignment leaves no undo step.
    if (category.contains("children") && category["children"].is_array())
        for (const Json& child : category["children"])
            if (node_id(child) == note_id || base::json_string(child, "note_id") == note_id) {
                announce(title + " is already assigned to category " + category_title);
                return;
            }
    push_undo("assigned " + title + " to " + category_title);
    if (auto again = find_node(state_.items, *target_id)) {
        Json& holder = *again->node;
        if (!holder.contains("children") || !holder["children"].is_array())
            holder["children"] = Json::array();
        // The note stays where it is and the category gets a small node pointing to its id, so one
        // text can appear in several categories.
        holder["children"].push_back(make_note_ref(note_id));
    }
    const bool saved = save_data();
    rebuild_tree(note_id);
    if (!saved) return;
    announce("Adding note to category " + category_title + ". Assigned " + title + " to " +
             category_title);
}

void QuilmoNotesFrame::on_remove_from_category() {
    auto selected = get_selected_node();
    if (!selected) return;
    Json* note = resolve_note(state_.items, *selected->node);
    if (!note) {
        announce("Select a note first");
        return;
    }
    if (!selected->parent) {
        announce("This note is already at the top level");
        return;
    }
    const std::string title = note_title(*note);
    const std::string category = base::json_string(*selected->parent, "title", "Untitled Category");
    const std::string id = node_id(*selected->node);
    // Decides what removal means: a reference is simply dropped, while a note is moved to the end
    // of the top level, since erasing it would delete its text.
    const bool reference = node_type(*selected->node) == "note_ref";
    push_undo("removed " + title + " from " + category);
    auto again = find_node(state_.items, id);
    Json moving = *again->node;
    again->siblings->erase(again->index);
    if (reference) {
        const bool saved = save_data();
        rebuild_tree();
        tree_->SetFocus();
        if (saved) announce("Removed " + title + " from " + category);
        return;
    }
    state_.items.push_back(std::move(moving));
    const bool saved = save_data();
    rebuild_tree(id);
    if (saved) announce("Moved " + title + " to top level from " + category);
}

void QuilmoNotesFrame::on_sort_category() {
    auto selected = get_selected_node();
    if (!selected) {
        announce("Select a category first");
        return;
    }
    // With a note selected, the category around it is sorted. A note at the top level has no
    // parent, so the pointer is null and a message asks for another selection.
    Json* category = node_type(*selected->node) == "category" ? selected->node : selected->parent;
    if (!category) {
        announce("Select a category or a note inside a category");
        return;
    }
    const std::string title = base::json_string(*category, "title", "Untitled Category");
    // With fewer than two children no order can change, so no undo step is made and no file is
    // written.
    if (list_size(*category, "children") < 2) {
        announce(title + " does not need sorting");
        return;
    }
    const std::string keep = node_id(*selected->node), category_id = node_id(*category);
    push_undo("sorted " + title);
    Json& holder = *find_node(state_.items, category_id)->node;
    std::vector<Json> children(holder["children"].begin(), holder["children"].end());
    // The keys are worked out once per child, before sorting, instead of in each comparison. They
    // are case-folded, so "alpha" and "Alpha" compare equal. Comparison is by character and not by
    // number, so "10" comes before "9".
    std::vector<std::string> keys;
    for (Json& child : children) keys.push_back(base::casefold(node_title(state_.items, child)));
    std::vector<size_t> order(children.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Positions are sorted rather than the nodes, so keys and children stay matched. Titles beta,
    // Alpha, alpha give the order 1, 2, 0: the sort is stable, so equal titles keep their old
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    Json sorted = Json::array();
    // Each child is moved once into the new array, which then replaces the old one. Categories are
    // sorted in among the notes, and their own contents keep their order.
    for (size_t i : order) sorted.push_back(std::move(children[i]));
    holder["children"] = std::move(sorted);
    const bool saved = save_data();
    rebuild_tree(keep);
    if (saved) announce("Sorted " + title + " alphabetically");
}

// ---- case, find, replace and search all ----

void QuilmoNotesFrame::change_case(CaseMode mode) {
    if (!selected_note() || !current_id_) {
        announce("Select a note first");
        return;
    }
    const std::string text = editor_->GetValue().utf8_string();
    // The positions count code points, not bytes, as the slicing and replacing below do. Using
    // them as byte offsets would cut inside a letter with an accent.
    const auto [from, to] = text_control_selection_as_text_positions(editor_);
    const char* name = mode == CaseMode::Upper   ? "Upper case"
                       : mode == CaseMode::Lower ? "Lower case"
                                                 : "Title case";
    if (from < to) {
        const std::string changed = change_text_case(code_point_slice(text, from, to), mode);
        editor_->ChangeValue(wx(replace_code_points(text, from, to, changed)));
        // The selection is set again from the length of the changed text, as changing case can
        // change the number of characters. Starting at 4 with a result of 7 characters, it covers
        // 4 to 11.
        editor_->SetSelection(static_cast<long>(from),
                              static_cast<long>(from + text_length(changed)));
        if (save_current_text()) announce(std::string(name) + " applied to selection");
        return;
    }
    editor_->ChangeValue(wx(change_text_case(text, mode)));
    if (save_current_text()) announce(std::string(name) + " applied to note");
}

void QuilmoNotesFrame::on_find() {
    auto* dialog = new FindReplaceDialog(this, false, find_text_);
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::string text = dialog->values().first;
    dialog->Destroy();
    if (!ok) return;
    // Kept in the frame so that a later find_next can repeat the search without the dialog, which
    // also starts with this text next time.
    find_text_ = text;
    find_next(true, true, true);
}

// Collects all matches in the editor's text and picks one by the caret. With wrap set, the search
// goes round to the other end; without it, running out of matches gives "Text not found".
void QuilmoNotesFrame::find_next(bool forward, bool wrap, bool include_current) {
    if (!selected_note() || !current_id_) {
        announce("Select a note first");
        return;
    }
    if (find_text_.empty()) {
        announce("Find text is empty");
        return;
    }
    const std::string haystack = editor_->GetValue().utf8_string();
    const std::vector<TextMatch> matches = find_all_folded(haystack, find_text_);
    long from = 0, to = 0;
    editor_->GetSelection(&from, &to);
    // The start of the selection is the reference point in both directions, since the match found
    // last is still selected.
    const size_t current = static_cast<size_t>(std::max(0L, std::min(from, to)));
    const size_t length = text_length(haystack);
    std::optional<TextMatch> found;
    if (forward) {
        // Starting one further on keeps the selected match from being found again: with a match
        // selected at 10 the search starts at 11. A fresh search from on_find includes the caret's
        // own position, so a match right there counts.
        const size_t start = include_current ? current : std::min(current + 1, length);
        for (const TextMatch& m : matches)
            if (m.start >= start) {
                found = m;
                break;
            }
        if (!found && wrap && !matches.empty()) found = matches.front();
    } else {
        // Going back, a match has to end at or before this point. With 10 to 14 selected the limit
        // is 10, so that match is passed over. With include_current and a search text of 4
        // characters the limit is 14, and it counts.
        const long end = include_current ? static_cast<long>(current + text_length(find_text_))
                                         : static_cast<long>(current);
        for (auto it = matches.rbegin(); it != matches.rend(); ++it)
            if (static_cast<long>(it->end) <= std::max(0L, end)) {
                found = *it;
                break;
            }
        if (!found && wrap && !matches.empty()) found = matches.back();
    }
    if (!found) {
        announce("Text not found");
        return;
    }
    focus_found_text(found->start, found->end - found->start);
    announce(found_line_message(haystack, found->start));
}

void QuilmoNotesFrame::focus_found_text(size_t position, size_t length) {
    // The order matters: setting the insertion point drops a selection, so the selection is made
    // last.
    auto apply = [this, position, length] {
        editor_->SetFocus();
        editor_->SetInsertionPoint(static_cast<long>(position));
        editor_->ShowPosition(static_cast<long>(position));
        editor_->SetSelection(static_cast<long>(position), static_cast<long>(position + length));
    };
    apply();
    std::weak_ptr<bool> alive = alive_;
    // Run a second time from the queue, so that focus changes still waiting, as after a dialog
    // closes, do not have the last word. The check comes first because apply uses the frame.
    scheduler_->post([alive, apply] {
        if (!alive.expired()) apply();
    });
}

void QuilmoNotesFrame::on_replace() {
    if (!selected_note() || !current_id_) {
        announce("Select a note first");
        return;
    }
    auto* dialog = new FindReplaceDialog(this, true, find_text_);
    const bool ok = dialog->ShowModal() == wxID_OK;
    const auto [find, replacement] = dialog->values();
    dialog->Destroy();
    if (!ok) return;
    if (find.empty()) {
        announce("Find text is empty");
        return;
    }
    std::string text = editor_->GetValue().utf8_string();
    // The text is changed in place and the number of replacements comes back. With no match the
    // count is 0, the text is still saved, and the message says "Replaced 0 occurrences".
    const size_t count = replace_all_folded(text, find, replacement);
    editor_->ChangeValue(wx(text));
    if (!save_current_text()) return;
    announce("Replaced " + std::to_string(count) + (count == 1 ? " occurrence" : " occurrences"));
}

void QuilmoNotesFrame::on_search_all() {
    auto* dialog = new SearchAllDialog(this, find_text_);
    const bool ok = dialog->ShowModal() == wxID_OK;
    const auto [text, options] = dialog->values();
    dialog->Destroy();
    if (!ok) return;
    if (text.empty()) {
        announce("Search text is empty");
        return;
    }
    find_text_ = text;
    // The search reads the stored items, so the text in the editor has to be stored first or words
    // just typed would not be found.
    save_current_text();
    std::vector<SearchResult> results = search_all_notes(state_.items, text, options);
    if (results.empty()) {
        announce("No matching notes");
        return;
    }
    auto* list = new SearchResultsDialog(this, std::move(results));
    const bool open = list->ShowModal() == wxID_OK;
    // The chosen result is copied out before Destroy and passed on by value, so opening it does
    // not depend on the closed dialog.
    const std::optional<SearchResult> chosen = list->selected_result();
    list->Destroy();
    if (open && chosen) open_search_result(*chosen, text);
}

void QuilmoNotesFrame::open_search_result(const SearchResult& result,
                                          const std::string& search_text) {
    rebuild_tree(std::nullopt, false, false);
    auto found = find_node(state_.items, result.id);
    if (!found || node_type(*found->node) != "note") {
        announce("Search result not found");
        return;
    }
    // The categories around the note are marked open in the state, and the tree is then built
    // again from it, so that the note has a row that can be found and selected below.
    expand_parents_for_node(state_, result.id);
    rebuild_tree(std::nullopt, false, false);
    // The note is loaded directly further down, so the selection events raised by these row
    // changes must not load or save anything on their own.
    loading_selection_ = true;
    const wxDataViewItem item = find_tree_item_by_id(result.id);
    if (item.IsOk()) {
        tree_->unselect_all();
        tree_->select_row(item);
        tree_->show_row(item);
        tree_->set_current_row(item);
    }
    loading_selection_ = false;
    // Looked up again by id after the rebuilds, and loaded even when no row was found for it in
    // the tree.
    found = find_node(state_.items, result.id);
    load_note_into_editor(*found->node);
    // Set by hand because on_tree_selection, which normally remembers the selection, is held off
    // by the flag.
    state_.last_selected_id = result.id;
    find_text_ = search_text;
    const std::string text = editor_->GetValue().utf8_string();
    const std::vector<TextMatch> matches = find_all_folded(text, search_text);
    // The first match in the editor's text is preferred to the position stored with the result.
    // Without a match there, the stored position is used, and a negative one opens the note with
    // the caret at its start and announces the title instead of a line.
    long position = matches.empty() ? result.position : static_cast<long>(matches.front().start);
    const size_t length =
        matches.empty() ? text_length(search_text) : matches.front().end - matches.front().start;
    editor_->SetFocus();
    if (position >= 0) {
        focus_found_text(static_cast<size_t>(position), length);
        announce(found_line_message(text, static_cast<size_t>(position)));
    } else {
        editor_->SetInsertionPoint(0);
        announce("Opened note " + note_title(*found->node));
    }
}

}  // namespace quilmo::notes
