// The main window's context help and its Command Centre rows.
#include "texts/main_frame.h"

#include "texts/main_frame_parts.h"

namespace quilmo::texts {

// ---- help ----

std::string MainFrame::context_help_text() const {
    // Pairs each control with its help text. The table is built afresh at each call from the
    // window's current control pointers, so nothing has to be kept in step when controls are
    // created. The five clipboard buttons are known here only by position: open, copy, delete,
    // convert to QuilmoText, then copy as Quilmo Clip. Whoever changes the order in which
    // clipboard_buttons is filled must change these entries too, or a button is described with
    // another button's help.
    const std::vector<std::pair<wxWindow*, std::string>> table = {
        {search,
         "This is the Search field. Type part of a name, abbreviation, category, or stored text "
         "to narrow the current category list. Press Control+Shift+F to search across all "
         "categories."},
        {clipboard_search,
         "This is the Clipboard Search field. Type a word, phrase, or copied date to narrow the "
         "Clipboard History list. Press Enter to return to the list."},
        {category_choice,
         "This is the Category combo box. Choose All categories, Uncategorised, or a category "
         "you created. The QuilmoTexts list changes, but focus stays here."},
        {list,
         "This is the QuilmoTexts list.\nUse Up Arrow and Down Arrow to choose a text. Press "
         "Enter to open its properties. Press Control+C to copy the selected stored text to the "
         "clipboard. Press Delete to remove it, Control+M to move it to a category, Alt+U or "
         "Alt+D to move it, Control+Shift+S to sort the current list, or Control+N to create a "
         "new QuilmoText."},
        {clipboard_list,
         "This is the Clipboard History list.\nUse Control+F to search. Use Up Arrow and Down "
         "Arrow to choose a clipboard entry. Press Enter to review it. Press Control+C to copy it "
         "back to the clipboard. Press Comma to mark an entry, Full Stop to remove the mark, or "
         "Slash to clear all marks. When entries are marked, Control+C copies them in the order "
         "marked. Press Delete to remove an entry, Control+Shift+T to convert it to a "
         "QuilmoText, or Control+Shift+L to copy it to a Quilmo Clip."},
        {clipboard_buttons[0],
         "This button opens the selected clipboard entry so you can review its text and "
         "timestamp."},
        {clipboard_buttons[1],
         "This button copies the selected clipboard entry back to the clipboard."},
        {clipboard_buttons[2],
         "This button deletes the selected clipboard history entry after confirmation."},
        {clipboard_buttons[3],
         "This button creates a new QuilmoText from the selected clipboard "
         "entry."},
        {clipboard_buttons[4],
         "This button copies the selected clipboard entry to the clipboard and asks the screen "
         "reader to store it as a Quilmo Clip."},
        {delete_button, "This button deletes the selected QuilmoText after confirmation."},
        {move_category_button,
         "This button moves the selected QuilmoText to a category. You can also press "
         "Control+M."},
        {edit_button,
         "This button opens the properties for the selected QuilmoText. You can also press Enter "
         "on the list."},
        {move_up_button,
         "This button moves the selected QuilmoText up in the current list. You can also press "
         "Alt+U."},
        {move_down_button,
         "This button moves the selected QuilmoText down in the current list. You can also "
         "press Alt+D."},
        {sort_button,
         "This button sorts the current list alphabetically. You can also press "
         "Control+Shift+S."},
        {suspend_button, "This button temporarily suspends or resumes abbreviation expansion."},
        {close_button,
         "This button closes the QuilmoTexts window. If system tray mode is enabled, QuilmoTexts "
         "keeps running in the background."},
    };
    // The first row whose control holds the focus wins, so order matters if one listed control
    // ever contains another: the inner one has to come first. focus_in climbs from the focused
    // window upwards, which is why listing the controls themselves is enough and their inner
    // windows need no rows. A null pointer in the table matches nothing and is passed over.
    for (const auto& [control, text] : table)
        if (focus_in(control)) return text;
    // Reached when the focus is on a control without a row, such as the notebook's tabs, or when
    // no window of the program has the focus. The general text means the caller gets something to
    // show in either case.
    return "This is the main QuilmoTexts manager. Press Alt+1 for QuilmoTexts, Alt+2 for "
           "Clipboard History, Control+Comma for Options, Control+Shift+C for Quilmo Command "
           "Centre, or Control+Alt+Z for help.";
}

// ---- commands ----

std::vector<shell::CommandDefinition> MainFrame::command_definitions() {
    using shell::command;
    // Each row gives a title, its keys as text, the action, and further words such as
    // "preferences" for Options or both spellings of "categorise". The actions capture this
    // window, so the returned rows must not be run after it is destroyed. What depends on the
    // moment is worked out when the action runs: Copy Selected Text asks then which page is
    // showing, and Context Help reads the focus then. Move Up and Move Down share move_selected,
    // with -1 and 1. Sort Current List goes through on_sort_shortcut, which also chooses by page.
    return {
        command(
            "New QuilmoText", "Control+N", [this] { on_new(); }, "add create text"),
        command(
            "Edit Properties", "Enter", [this] { on_edit(); }, "properties configure change"),
        command(
            "Delete", "Delete", [this] { on_delete(); }, "remove"),
        command(
            "Find", "Control+F", [this] { on_focus_search(); }, "search filter"),
        command(
            "Search Everywhere", "Control+Shift+F", [this] { on_search_all(); },
            "all categories global search"),
        command(
            "Options", "Control+Comma", [this] { on_options(); },
            "settings preferences data location"),
        command(
            "Copy Selected Text", "Control+C",
            [this] { clipboard_page_showing() ? on_clipboard_copy() : on_copy_selected(); },
            "clipboard copy"),
        command(
            "Clipboard History", "Alt+2", [this] { focus_clipboard_tab(); }, "clipboard history"),
        command(
            "QuilmoTexts Tab", "Alt+1", [this] { focus_texts_tab(); }, "texts manager"),
        command(
            "Convert Clipboard Entry to QuilmoText", "Control+Shift+T",
            [this] { on_clipboard_to_text(); }, "clipboard convert"),
        command(
            "Convert Clipboard Entry to Quilmo Clip", "Control+Shift+L",
            [this] { on_clipboard_to_clip(); }, "clip"),
        command(
            "Edit Clipboard Entry", "F2", [this] { on_clipboard_properties(true); },
            "clipboard edit"),
        command(
            "New Category", "Control+Shift+N", [this] { on_new_category(); },
            "add category create category"),
        command(
            "Move to Category", "Control+M", [this] { on_move_to_category(); },
            "category categorise categorize"),
        command(
            "Manage Categories", "Control+Shift+M", [this] { on_manage_categories(); },
            "category manager categories"),
        command(
            "Move Up", "Alt+U", [this] { move_selected(-1); }, "up reorder"),
        command(
            "Move Down", "Alt+D", [this] { move_selected(1); }, "down reorder"),
        command(
            "Sort Current List", "Control+Shift+S", [this] { on_sort_shortcut(); },
            "alphabetical arrange order"),
        command(
            "Suspend or Resume Abbreviations", "Alt+S", [this] { on_toggle_suspend(); },
            "pause continue abbreviations"),
        command(
            "Context Help", "Control+Alt+Z",
            [this] { show_context_help(this, context_help_text()); }, "help"),
        command(
            "Close", "Alt+C", [this] { Close(); }, "exit dismiss"),
    };
}

}  // namespace quilmo::texts
