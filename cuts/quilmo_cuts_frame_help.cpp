// The main window's Command Centre rows, where-am-I and context help.
#include "cuts/quilmo_cuts_frame.h"

#include "cuts/quilmo_cuts_frame_parts.h"

namespace quilmo::cuts {

// Each row gives a name, the key text, the action and extra search words. The key is only text
// here; this method binds nothing, so a changed shortcut must also be changed where it is handled
// and in context_help_text(). Edit and Close have no key text. The actions capture this, so the
// rows must not be run after the window is gone.
std::vector<shell::CommandDefinition> QuilmoCutsFrame::command_definitions() {
    using shell::command;
    return {
        command(
            "New Item", "Control+N", [this] { on_new(); }, "add create shortcut cut bookmark save"),
        command(
            "New Category", "Control+Shift+N", [this] { on_new_category(); },
            "add category folder group"),
        command(
            "Options", "Control+Comma", [this] { on_options(); }, "settings preferences configure"),
        command(
            "Where Am I", "Control+Shift+I", [this] { announce_status(where_am_i_text()); },
            "context location orientation"),
        command(
            "Open", "Enter", [this] { on_open(); }, "launch run go browser web file folder"),
        command(
            "Open Location", "Control+O", [this] { on_open_location(); },
            "containing folder location explorer"),
        command(
            "Find", "Control+F",
            [this] {
                // The focus moves first and then the whole text is selected, so that the first
                // typed character replaces the old filter.
                filter_->SetFocus();
                filter_->SelectAll();
            },
            "filter search type"),
        command(
            "Search Everywhere", "Control+Shift+F", [this] { on_search_all(); },
            "find all global search search all"),
        command(
            "Copy Target", "Control+C", [this] { on_copy(); },
            "clipboard copy path copy url address"),
        command(
            "Rename", "F2", [this] { on_rename(); }, "change name edit name"),
        command(
            "Edit", "", [this] { on_edit(); }, "change modify target category"),
        command(
            "Delete", "Delete", [this] { on_delete(); }, "remove"),
        command(
            "Move to Category", "Control+M", [this] { on_move_to_category(); },
            "category categorise categorize"),
        command(
            "Manage Categories", "Control+Shift+M", [this] { on_manage_categories(); },
            "category manager categories"),
        command(
            "Files and Folders View", "Alt+1", [this] { select_show_mode(0); },
            "files folders view"),
        command(
            "Web Pages View", "Alt+2", [this] { select_show_mode(1); },
            "web browser favorite favourite bookmarks view"),
        command(
            "Presets", "Alt+P", [this] { on_presets(); }, "quick numbers favourites favorites"),
        command(
            "Sort Current List", "Control+Shift+S", [this] { on_sort(); },
            "alphabetical arrange order"),
        command(
            "Move Up", "Alt+U", [this] { move_selected(-1); }, "up reorder"),
        command(
            "Move Down", "Alt+D", [this] { move_selected(1); }, "down reorder"),
        command(
            "Close", "", [this] { Close(); }, "exit dismiss"),
    };
}

// Builds one sentence from the general to the particular: view, category, then a detail that
// depends on the focused control. With an empty filter field in focus and two rows listed, the
// detail is "Filter, blank, 2 matching items". It uses the same visible_ as the list, so the
// counts are those after filtering.
std::string QuilmoCutsFrame::where_am_i_text() const {
    // The const is taken off for the helpers below that are handed the window.
    auto* self = const_cast<QuilmoCutsFrame*>(this);
    // With nothing selected the choice would give an empty string and a gap between two commas, so
    // the first view name stands in. The category below falls back in the same way.
    const std::string view = show_->GetSelection() == wxNOT_FOUND
                                 ? VIEW_NAMES[0]
                                 : show_->GetStringSelection().utf8_string();
    const std::string category = category_->GetSelection() == wxNOT_FOUND
                                     ? ALL_CATEGORIES
                                     : category_->GetStringSelection().utf8_string();
    const size_t rows = visible_.size();
    // Only exactly one row takes the singular; an empty list reads "0 items".
    const std::string items_word = rows == 1 ? "item" : "items";
    std::string detail;
    wxWindow* focus = shell::focused_control_of(self);
    // The list is asked about through list_has_focus() instead of a comparison with the focused
    // window, as is done for the other controls.
    if (list_has_focus()) {
        const std::optional<size_t> row = row_of(list_);
        // The row must lie within visible_ before it is used as an index; otherwise the "no
        // selection" text is chosen. Rows count from 0 but are spoken from 1, so row 2 of five is
        // read as "3 of 5".
        detail = row && *row < rows
                     ? "QuilmoCuts list, " + format_item(items_[visible_[*row]]) + ", " +
                           std::to_string(*row + 1) + " of " + std::to_string(rows)
                     : "QuilmoCuts list, no selection, " + std::to_string(rows) + " " + items_word;
    } else if (focus == filter_) {
        // An empty filter is spoken as "blank", because silence would not tell the user that the
        // field is empty.
        detail = "Filter, " + shell::text_or(filter_->GetValue().utf8_string(), "blank") + ", " +
                 std::to_string(rows) + " matching " + items_word;
    } else if (focus == show_) {
        detail = "Show, " + view;
    } else if (focus == category_) {
        detail = "Category, " + category + ", " + std::to_string(rows) + " matching " + items_word;
    } else {
        // Buttons and other controls have no text of their own here and are described by their
        // name.
        detail = focused_control_name(self);
    }
    return "QuilmoCuts, " + view + ", " + category + ", " + detail;
}

// Returns the help for the focused control. The list and the three filter controls are tested
// first, then the table of buttons, and the general text for the window is left for everything
// else. The shortcuts are written out inside the sentences, so they must be kept in step with
// command_definitions() by hand.
std::string QuilmoCutsFrame::context_help_text() const {
    auto* self = const_cast<QuilmoCutsFrame*>(this);
    wxWindow* focus = shell::focused_control_of(self);
    const std::string view = show_->GetStringSelection().utf8_string();
    // The current view is worked into this text, which is why it is put together on each call.
    if (list_has_focus())
        return "This is the QuilmoCuts list, currently showing " + view +
               ".\nUse the Up and Down Arrow keys to move through the items and press Enter to "
               "open the selected item.\nPress F2 to rename, Delete to delete, Control+C to copy "
               "the target, Control+M to move it to a category, and Alt+U or Alt+D to move it up "
               "or down.\nPress Backspace to return to the Filter field.";
    if (focus == filter_)
        return "This is the Filter field. Type part of a name, target or category to narrow the "
               "current list.\nPress Down Arrow or Enter to reach the first match.\nPress "
               "Control+Shift+F to search everywhere.";
    if (focus == show_)
        return "This is the Show choice. Choose Files and folders or Web pages.\nPress Alt+1 for "
               "Files and folders or Alt+2 for Web pages from anywhere in the main window.";
    if (focus == category_)
        return "This is the Category choice. Choose All categories, Uncategorised, or one "
               "category to list.\nPress Alt+C to return here from the main window.";
    // The text is a plain pointer, which suits string literals because they last as long as the
    // program. Built text could not be stored here.
    struct ButtonHelp {
        wxButton* button;
        const char* text;
    };
    // Built anew on each call because the pointers belong to this window. A static table would
    // keep those of the first window that asked. A new button needs a row here, or it gets the
    // general text.
    const ButtonHelp buttons[] = {
        {open_, "Press Enter or Space to open the selected item."},
        {open_location_,
         "Press Enter or Space to open the containing folder for a file QuilmoCut."},
        {new_, "Press Enter or Space to create a new item. You can also press Control+N."},
        {rename_,
         "Press Enter or Space to rename the selected item. You can also press F2 from "
         "the list."},
        {edit_, "Press Enter or Space to edit the selected item."},
        {delete_,
         "Press Enter or Space to delete the selected item. You can also press Delete "
         "from the list."},
        {move_category_,
         "Press Enter or Space to move the selected item to a category. You can "
         "also press Control+M."},
        {move_up_,
         "Press Enter or Space to move the selected item up within the current visible "
         "list. You can also press Alt+U."},
        {move_down_,
         "Press Enter or Space to move the selected item down within the current "
         "visible list. You can also press Alt+D."},
        {sort_,
         "Press Enter or Space to sort the current list alphabetically. You can also "
         "press Control+Shift+S."},
    };
    // Compares the windows themselves and not their labels, so renaming a button does not affect
    // its help.
    for (const ButtonHelp& b : buttons)
        if (focus == b.button) return b.text;
    return "This is the QuilmoCuts main window. The Show and Category choices pick what is "
           "listed, the Filter field narrows it, and the list opens, renames, edits, deletes, "
           "copies or moves items.\nPress Control+Comma for Options, Control+Shift+C for Quilmo "
           "Command Centre, or Escape to stay in the current window.";
}

}  // namespace quilmo::cuts
