// The window's commands: the menu bar, the accelerator table and the one map
// from command id to handler that both and the Command Centre use.
#include <wx/accel.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/simplebook.h>

#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/help_catalogue.h"
#include "word/engine/document_saving.h"
#include "word/engine/variant.h"
#include "word/window/command_centre.h"
#include "word/window/command_ids.h"
#include "word/window/command_records.h"
#include "word/window/editor_commands.h"
#include "word/window/frame_editing.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/window_texts.h"

namespace quilmo::word {

// The command map is keyed by the ID_STANDARD_ names, while the toolkit knows these commands by
// its wxID_ values. The build stops if the two ever differ, since an event sent under the
// toolkit's id would then find no handler.
static_assert(ID_STANDARD_EXIT == wxID_EXIT && ID_STANDARD_UNDO == wxID_UNDO &&
              ID_STANDARD_REDO == wxID_REDO && ID_STANDARD_CUT == wxID_CUT &&
              ID_STANDARD_COPY == wxID_COPY && ID_STANDARD_PASTE == wxID_PASTE &&
              ID_STANDARD_SELECT_ALL == wxID_SELECTALL);

// Builds the bar from the tables of word_menus() and then fills the command map. The menu items
// carry nothing but ids, so the handlers can be installed after the bar is in place.
void QuilmoWordFrame::make_menu() {
    // The indent items show "Ctrl+Alt+Right Arrow", which is no key name the
    // toolkit reads (the editor takes those keys): its note about that is noise.
    wxLogNull quiet;
    auto* bar = new wxMenuBar;
    for (const MenuTable& table : word_menus()) {
        auto* menu = new wxMenu;
        for (const MenuRow& row : table.rows) {
            // Id 0 marks a separator in the tables, so no command may use 0 as its id.
            if (row.id == 0)
                menu->AppendSeparator();
            else
                menu->Append(row.id, wxString::FromUTF8(menu_item_label(row)));
        }
        // The bar takes ownership of each menu here and the window takes the bar in SetMenuBar, so
        // neither raw pointer is deleted in this function.
        bar->Append(menu, wxString::FromUTF8(table.title));
    }
    SetMenuBar(bar);

    // The order matters: the general rows go in first, so a later install that sets the same id
    // replaces the row, and the hook below is stored through editor_commands_, which must exist by
    // then.
    install_command_handlers();
    install_editor_commands();
    editor_commands_->hooks.indentation_after_line_movement =
        install_editing_commands(*this, *scheduler_);
}

// Handlers receive the menu event, or null when run_command_id starts them. The on_ methods that
// are handed the pointer must therefore work without an event.
void QuilmoWordFrame::install_command_handlers() {
    // Rows of (id, handler); a later issue's command adds its row here.
    const std::vector<std::pair<int, CommandHandler>> rows = {
        {ID_STANDARD_EXIT, [this](wxCommandEvent*) { Close(); }},
        // The editor's own clipboard until the window's versions come.
        {ID_STANDARD_CUT,
         [this](wxCommandEvent*) {
             // With no editor open the clipboard commands do nothing and say nothing.
             if (DocumentEditor* e = editor()) e->Cut();
         }},
        {ID_STANDARD_PASTE,
         [this](wxCommandEvent*) {
             if (DocumentEditor* e = editor()) e->Paste();
         }},
        {ID_STANDARD_COPY,
         [this](wxCommandEvent*) {
             if (DocumentEditor* e = editor()) e->Copy();
         }},
        {ID_STANDARD_SELECT_ALL,
         [this](wxCommandEvent*) {
             if (DocumentEditor* e = editor()) e->SelectAll();
         }},
        {SAVE_DOCUMENT_ID, [this](wxCommandEvent*) { (void)save_current_document(*this); }},
        {SAVE_DOCUMENT_AS_ID, [this](wxCommandEvent*) { (void)save_document_as(*this); }},
        {TOGGLE_WORD_WRAP_ID, [this](wxCommandEvent* e) { on_toggle_word_wrap(e); }},
        {WHERE_AM_I_ID, [this](wxCommandEvent* e) { on_where_am_i(e); }},
        {COMMAND_CENTRE_ID, [this](wxCommandEvent* e) { on_command_centre(e); }},
        {CONTEXT_HELP_ID, [this](wxCommandEvent* e) { on_context_help(e); }},
        {OPTIONS_ID, [this](wxCommandEvent* e) { on_options(e); }},
        {LIVE_SPELL_ALERT_TOGGLE_ID, [this](wxCommandEvent*) { on_toggle_live_spell_alert(); }},
        {ADD_WORD_TO_DICTIONARY_ID, [this](wxCommandEvent*) { on_add_word_to_dictionary(); }},
        {SPELL_CHECK_ID, [this](wxCommandEvent*) { on_spell_check(); }},
        {MISSPELLED_WORDS_LIST_ID, [this](wxCommandEvent*) { on_misspelled_words(); }},
        {REMOVE_WORD_FROM_DICTIONARY_ID,
         [this](wxCommandEvent*) { on_remove_word_from_dictionary(); }},
        {INSERT_QUILMO_NOTE_ID, [this](wxCommandEvent*) { on_insert_quilmo_note(); }},
        {SEND_TO_QUILMO_SOCIAL_ID, [this](wxCommandEvent*) { on_send_to_quilmo_social(); }},
    };
    // Going through set_command_handler, not straight into the map, is what also binds each id to
    // the menu event.
    for (const auto& [id, handler] : rows) set_command_handler(id, handler);
    // Runs after the loop, so if it sets an id from the rows above, its handler is the one that
    // stays.
    install_saving_commands();
}

// Stores or replaces the handler for an id. The event binding is made once per id, however often
// the handler changes, because the bound function reads the map anew each time.
void QuilmoWordFrame::set_command_handler(int id, CommandHandler handler) {
    // Has to be read before the assignment below, which itself inserts the id and would make every
    // id look known.
    const bool first = !command_handlers_.count(id);
    command_handlers_[id] = std::move(handler);
    if (!first) return;
    // Bound for its id alone, so that a row without a handler shows as one; looked up
    // when the command comes, so that a handler put in later is the one that runs.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            // A copy is run, not the map's own entry: a handler that sets a new handler for its
            // own id would otherwise destroy the function while it is running.
            const CommandHandler handler = command_handlers_.at(event.GetId());
            handler(&event);
        },
        id);
}

// Runs a command by id without a menu event; the actions made in command_definitions() come
// through here. It uses the same map as the menu, so a replaced handler takes effect in both
// places.
void QuilmoWordFrame::run_command_id(int id) {
    const auto it = command_handlers_.find(id);
    // An id that was listed but never given a handler is answered in speech, so the user is not
    // left with silence.
    if (it == command_handlers_.end()) {
        announce("Command is not available");
        return;
    }
    // Copied for the same reason as in the bound function: the entry may be replaced during the
    // call.
    const CommandHandler handler = it->second;
    handler(nullptr);
}

// Each entry ties a key to a command id. The toolkit turns the key press into a menu event with
// that id, so shortcuts arrive at the bindings made by set_command_handler and need no handlers of
// their own.
std::vector<wxAcceleratorEntry> QuilmoWordFrame::accelerator_entries() {
    std::vector<wxAcceleratorEntry> entries;
    // The flags combine with |, and 0 stands for a key pressed without modifiers, as for F3 below.
    const int C = wxACCEL_CTRL, S = wxACCEL_SHIFT, A = wxACCEL_ALT;
    auto add = [&](int flags, int key, int id) { entries.emplace_back(flags, key, id); };
    // The menu shortcuts, in menu order, less those the menu bar and the editor serve.
    add(C, 'N', NEW_DOCUMENT_ID);
    add(C | S, 'N', NEW_FROM_CLIPBOARD_ID);
    add(C, 'O', OPEN_DOCUMENT_ID);
    add(C, 'S', SAVE_DOCUMENT_ID);
    add(C | S, 'S', SAVE_DOCUMENT_AS_ID);
    add(C, 'P', PRINT_DOCUMENT_ID);
    add(C, WXK_F4, CLOSE_DOCUMENT_ID);
    add(C, WXK_F6, NEXT_DOCUMENT_ID);
    add(C | S, WXK_F6, PREVIOUS_DOCUMENT_ID);
    add(C | S, 'L', INSERT_QUILMO_NOTE_ID);
    add(C, 'F', FIND_ID);
    add(C | S, 'F', FIND_BACKWARD_ID);
    add(0, WXK_F3, FIND_NEXT_ID);
    add(S, WXK_F3, FIND_PREVIOUS_ID);
    add(C, 'H', REPLACE_ID);
    add(C | A, 'U', UPPER_CASE_ID);
    add(C | A, 'L', LOWER_CASE_ID);
    add(C | S, 'O', SORT_LINES_ID);
    add(0, WXK_F7, SPELL_CHECK_ID);
    add(C | A, 'E', MISSPELLED_WORDS_LIST_ID);
    add(C | S, 'W', WORD_COUNT_ID);
    add(C | S, 'H', WEB_WRITING_TOOLS_ID);
    add(C, 'K', SET_BOOKMARK_ID);
    add(C | S, 'K', SET_TEMPORARY_BOOKMARK_ID);
    add(A | S, 'K', GO_TO_TEMPORARY_BOOKMARK_ID);
    add(0, WXK_F4, ADD_DOCUMENT_NOTE_ID);
    add(0, WXK_F5, DOCUMENT_NOTES_ID);
    add(0, WXK_F6, SPEAK_DOCUMENT_NOTE_ID);
    add(C, 'B', FORMAT_BOLD_ID);
    add(C, 'I', FORMAT_ITALIC_ID);
    add(C, 'U', FORMAT_UNDERLINE_ID);
    add(C, 'D', FORMAT_FONT_ID);
    add(C, 'L', ALIGN_LEFT_ID);
    add(C, 'E', ALIGN_CENTRE_ID);
    add(C, 'R', ALIGN_RIGHT_ID);
    add(C, 'J', ALIGN_JUSTIFY_ID);
    add(C, 'G', GO_TO_PAGE_ID);
    add(C | S, 'G', BOOKMARKS_ID);
    add(C | A, WXK_F6, LIST_HEADINGS_ID);
    add(C | A, WXK_F7, LIST_LINKS_ID);
    add(C | S, 'I', WHERE_AM_I_ID);
    add(C | S, 'P', SPEAK_DOCUMENT_PATH_ID);
    add(C | A, 'W', TOGGLE_WORD_WRAP_ID);
    add(C | S, 'C', COMMAND_CENTRE_ID);
    add(C | S, 'Z', QUICK_NAVIGATION_TOGGLE_ID);
    add(C | S, 'M', LIVE_SPELL_ALERT_TOGGLE_ID);
    add(C, 'M', ADD_WORD_TO_DICTIONARY_ID);
    add(C | S, 'D', REMOVE_WORD_FROM_DICTIONARY_ID);
    add(C | S, 'E', TRANSLATE_TEXT_ID);
    add(C | S, 'T', CHATGPT_TEXT_TOOL_ID);
    add(C | A, 'S', SEND_TO_QUILMO_SOCIAL_ID);
    add(C, ',', OPTIONS_ID);
    // Keys beside the menus.
    add(C, 'W', CLOSE_DOCUMENT_ID);
    // Second keys for commands already listed above: these send the same ids as Ctrl+F6 and
    // Ctrl+Shift+F6.
    add(C, WXK_TAB, NEXT_DOCUMENT_ID);
    add(C | S, WXK_TAB, PREVIOUS_DOCUMENT_ID);
    add(C | S, 'R', READ_WITH_WINDOWS_VOICE_ID);
    add(C | A, 'K', WRITING_TOOL_LINK_ID);
    add(C | A, 'T', WRITING_TOOL_TABLE_ID);
    add(C | A, 'B', WRITING_TOOL_LIST_ID);
    add(C | A, 'N', WRITING_TOOL_NUMBERED_LIST_ID);
    add(C | A, 'Q', WRITING_TOOL_QUOTE_ID);
    add(C | A, 'I', WRITING_TOOL_IMAGE_ID);
    add(C | A, 'H', WRITING_TOOL_HORIZONTAL_RULE_ID);
    add(C | A, 'Z', CONTEXT_HELP_ID);
    add(C | S, '-', QUILMO_POINTS_LIST_ID);
    // The number pad's minus has a key code of its own, so the row for '-' does not cover it.
    add(C | S, WXK_NUMPAD_SUBTRACT, QUILMO_POINTS_LIST_ID);
    // Gives each of the ten points four keys: set and go to, on the main row and on the number
    // pad.
    for (int point = 1; point <= 10; ++point) {
        // Point 10 sits on the 0 key, while the id still counts from the point: Ctrl+Shift+3 sends
        // the set base + 3, and Ctrl+Shift+0 sends the set base + 10.
        const int digit = point == 10 ? 0 : point;
        add(C | S, '0' + digit, QUILMO_POINT_SET_BASE_ID + point);
        add(A | S, '0' + digit, QUILMO_POINT_GOTO_BASE_ID + point);
        add(C | S, WXK_NUMPAD0 + digit, QUILMO_POINT_SET_BASE_ID + point);
        add(A | S, WXK_NUMPAD0 + digit, QUILMO_POINT_GOTO_BASE_ID + point);
    }
    // Heading levels 1 to 6 send base + 1 to base + 6; the base id itself is not sent from here.
    for (int level = 1; level <= 6; ++level) {
        add(C | A, '0' + level, WRITING_TOOL_HEADING_BASE_ID + level);
        add(C | A, WXK_NUMPAD0 + level, WRITING_TOOL_HEADING_BASE_ID + level);
    }
    return entries;
}

void QuilmoWordFrame::make_accelerators() {
    // The table is built from the array during the call, so the local vector may go out of scope
    // afterwards.
    const std::vector<wxAcceleratorEntry> entries = accelerator_entries();
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

// ---- the Command Centre, where-am-I and help ----

std::vector<shell::CommandDefinition> QuilmoWordFrame::command_definitions() {
    // Turns each command record into an entry whose action goes back to run_command_id, so picking
    // it in the Command Centre does the same as its menu item.
    std::vector<shell::CommandDefinition> commands;
    // The weak reference becomes null when the window is destroyed, so an action kept longer than
    // the window does nothing.
    wxWeakRef<QuilmoWordFrame> self(this);
    for (const CommandRecord& record : word_command_records()) {
        commands.push_back(shell::command(
            record.name, record.shortcut,
            [self, id = record.id] {
                if (self) self->run_command_id(id);
            },
            record.aliases));
        // The numeric id is added as decimal text after the call, because shell::command is given
        // only the name, shortcut, action and aliases.
        commands.back().id = std::to_string(record.id);
    }
    return commands;
}

// The definitions are made anew at each opening, so the actions refer to this window through a
// fresh weak reference.
void QuilmoWordFrame::on_command_centre(wxCommandEvent*) {
    shell::run_command_centre(this, command_definitions(), word_command_centre_spec(),
                              quilmo_word_variant().context_help, services_.speaker);
}

void QuilmoWordFrame::on_where_am_i(wxCommandEvent*) {
    const auto [line, column] = cursor_line_and_column();
    announce(where_am_i_report(line, column, cached_word_count(), document_save_state(),
                               quick_navigation_mode_, current_page_info()));
}

// Gathers the state of the document, cursor and window into one plain record; the wording is left
// to the free function of the same name.
std::string QuilmoWordFrame::document_text_context_help() {
    DocumentHelpFacts facts;
    DocumentState* document = active_document();
    // A document with neither a path nor a suggested name leaves display_name at its default.
    if (document && (document->path || !document->suggested_filename.empty()))
        facts.display_name = document_display_name(document);
    const auto [line, column] = cursor_line_and_column();
    facts.line = line;
    facts.column = column;
    facts.words = cached_word_count();
    facts.state = document_save_state();
    facts.quick_navigation = quick_navigation_mode_;
    facts.live_spelling = live_spell_alert_enabled_;
    // Blank means no editor or nothing but ASCII white space: a space and a line break are blank,
    // while a no-break space counts as text because its bytes are not in the list.
    facts.text_blank = !editor() || editor()->GetValue().utf8_string().find_first_not_of(
                                        " \t\r\n\f\v") == std::string::npos;
    // The qualifier is needed: inside the class the bare name finds this member, which takes no
    // argument.
    return word::document_text_context_help(facts);
}

std::string QuilmoWordFrame::context_help_text() {
    return context_help_text_for(wxWindow::FindFocus());
}

// The editor is tested before the notebook. Focus anywhere inside the editor gives the document
// help, the notebook counts only when it has the focus itself, and all else, including no focus,
// gets the window's help.
std::string QuilmoWordFrame::context_help_text_for(wxWindow* focus) {
    if (DocumentEditor* active = editor(); active && shell::focus_within(focus, active))
        return document_text_context_help();
    if (focus == notebook_) return documents_context_help();
    return main_window_context_help();
}

void QuilmoWordFrame::on_context_help(wxCommandEvent*) {
    shell::show_context_help(this, context_help_text(), quilmo_word_variant().context_help);
}

}  // namespace quilmo::word
