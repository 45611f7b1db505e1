// The advanced window: its Command Centre table, its controls, menu and accelerators,
// and the keys of its lists and tree.
#include "notes/notes_frame.h"

#include "notes/notes_frame_parts.h"
#include "shell/command_centre_record.h"

namespace quilmo::notes {

// Builds the advanced notes window and routes its input. The constructor loads the data, then
// builds the controls, then fills the tree and restores the selection, in that order. Menu items
// and accelerators send command ids that meet in the handlers of install_commands, while a key
// pressed in one of the five main controls passes through on_key first and goes on only if it is
// skipped. The tree has a second stage in handle_tree_key. Notes added from outside come in
// through a timer that sets itself again and through window activation.
const shell::CommandCentreSpec& notes_command_centre_spec() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const shell::CommandCentreSpec spec = [] {
        shell::CommandCentreTable t;
        t.rules.match = shell::MatchRule::AllWords;
        t.rules.blank_lists_all = true;
        t.rules.field_enter = shell::FieldEnterRule::SelectedRow;
        t.rules.first_row_when_none_selected = true;
        t.help.list = shell::help_lines({"This is the Matching commands list.", "{selection}",
                                         "Use Up Arrow and Down Arrow to choose a command.",
                                         "Press Enter to run the selected command."});
        t.help.other = shell::help_lines(
            {"This is Quilmo Command Centre.",
             "Type part of a command name in the Command edit field.",
             "Tab to Matching commands to review the filtered results.",
             "Press Enter on a command to run it.", "Press Control+Shift+I for Where Am I."});
        t.layout = {520, 380, 8, false, 0, -1, -1};
        t.speech = {false, true};
        return shell::command_centre_record(t);
    }();
    return spec;
}

// ---- construction ----

QuilmoNotesFrame::QuilmoNotesFrame(FrameServices services)
    : wxFrame(nullptr, wxID_ANY, APP_NAME, wxDefaultPosition, wxSize(1240, 680)),
      services_(std::move(services)),
      store_(services_.data_dir),
      scheduler_(services_.scheduler ? services_.scheduler : &shell::ui_scheduler()) {
    // services_ is declared before store_ and scheduler_ in the class, and must stay so, because
    // their initialisers read it. The steady clock does not jump when the system time is changed,
    // so gaps between type-ahead keys stay true.
    if (!services_.seconds)
        services_.seconds = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    if (services_.program_folder.empty())
        services_.program_folder = platform::executable_path().parent_path();
    // Runs while tree_, editor_ and the lists are still null, so nothing reached from load_data
    // may use a control.
    load_data();
    build_ui();
    // The remembered note is chosen before the window shows: a window that comes to the
    // front before a later choice would read its tree without the row.
    const std::optional<std::string> select = startup_select_id();
    // The last argument asks for a default row only when no note is remembered. With a remembered
    // id it is false, so no other row is chosen first and then replaced by the line below, which
    // puts the choice off if the row cannot be selected at once.
    rebuild_tree(std::nullopt, true, !select);
    if (select && !select_tree_id(*select, true)) select_tree_id_later(*select, true);
    Centre();
    tree_->SetFocus();
}

// alive_ is a shared flag: a callback that holds its own copy of the pointer can still read it
// after the window is gone, so it is cleared before anything else is taken down.
QuilmoNotesFrame::~QuilmoNotesFrame() {
    *alive_ = false;
    // Waits for a write still under way. Destroying a std::thread that is still joinable would end
    // the program. The result of that write is not looked at here.
    if (later_write_ && later_write_->thread.joinable()) later_write_->thread.join();
    // The timer's callback uses this window, so it goes before the members it reaches are
    // destroyed.
    external_data_timer_.reset();
    list_count_timer_.reset();
    if (watch_) watch_->stop();
}

// Three columns: the tree and the right column keep their width, and the note text, with
// proportion 1, takes the rest. The controls must all exist before bind_events, which binds to
// them, and the timer and watch start last because their callbacks act on the finished window.
void QuilmoNotesFrame::build_ui() {
    panel_ = new wxPanel(this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(panel_, wxID_ANY, "Notes"), 0, wxBOTTOM, 6);
    tree_ = new NotesTreeView(panel_, wxSize(260, -1));
    tree_->SetMinSize(wxSize(260, -1));
    platform::set_accessible_name(tree_, "Notes");
    left->Add(tree_, 1, wxEXPAND);
    row->Add(left, 0, wxEXPAND | wxALL, 8);

    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(new wxStaticText(panel_, wxID_ANY, "Note text"), 0, wxBOTTOM, 6);
    editor_ =
        new wxTextCtrl(panel_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    platform::set_accessible_name(editor_, "Note text");
    middle->Add(editor_, 1, wxEXPAND);
    row->Add(middle, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 8);

    auto* right = new wxBoxSizer(wxVERTICAL);
    // Adds to the right column in the order of the calls. Each list has proportion 1, so the three
    // share the free height equally.
    auto list_block = [&](const char* label, const char* name) {
        right->Add(new wxStaticText(panel_, wxID_ANY, label), 0, wxBOTTOM, 6);
        auto* list = new wxListBox(panel_, wxID_ANY);
        list->SetMinSize(wxSize(190, -1));
        list->SetToolTip(name);
        platform::set_accessible_name(list, name);
        right->Add(list, 1, wxEXPAND | wxBOTTOM, 8);
        return list;
    };
    attachments_ = list_block("Attachments", "Attachments list");
    links_ = list_block("Links", "Links list");
    related_ = list_block("Related notes", "Related notes list");
    fields_sizer_ = new wxBoxSizer(wxVERTICAL);
    fields_label_ = new wxStaticText(panel_, wxID_ANY, "Fields");
    platform::set_accessible_name(fields_label_, "Fields");
    fields_sizer_->Add(fields_label_, 0, wxBOTTOM, 6);
    // Hidden at first, as field_buttons_ is still empty and the label would stand over nothing.
    fields_label_->Hide();
    right->Add(fields_sizer_, 0, wxEXPAND);
    row->Add(right, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 8);
    panel_->SetSizer(row);

    CreateStatusBar();
    SetStatusText("Ready");
    make_menu();
    make_accelerators();
    bind_events();

    // A one-shot timer started again only after the refresh has returned, so refreshes never pile
    // up: one that takes 300 ms puts the next about 1300 ms after its own start.
    external_data_timer_ = scheduler_->make_timer([this] {
        refresh_after_external_change(false);
        if (external_data_timer_) external_data_timer_->start(shell::Milliseconds(1000));
    });
    if (external_data_timer_) external_data_timer_->start(shell::Milliseconds(1000));
    watch_ = std::make_unique<shell::ScreenReaderWatch>(quilmo_notes_variant().screen_reader_watch,
                                                        *scheduler_, [this] { on_jaws_gone(); });
    watch_->start();
}

void QuilmoNotesFrame::make_menu() {
    auto* bar = new wxMenuBar;
    // Text after a tab is shown as the shortcut, and wxWidgets also makes it a working
    // accelerator. "&Save" with "Ctrl+S" becomes "&Save\tCtrl+S"; without keys the label stands
    // alone.
    auto item = [](wxMenu* menu, int id, const std::string& label, const std::string& keys = "") {
        menu->Append(id, wx(keys.empty() ? label : label + "\t" + keys));
    };
    auto* file = new wxMenu;
    item(file, ID_NEW_NOTE, "&New Note", "Ctrl+N");
    item(file, ID_NEW_FROM_TEMPLATE, "New Note from &Template", "Ctrl+Shift+T");
    item(file, ID_NEW_CATEGORY, "New &Category", "Ctrl+Shift+N");
    item(file, ID_SAVE, "&Save", "Ctrl+S");
    file->AppendSeparator();
    item(file, ID_IMPORT_FOLDER, "&Import Text Files from Folder");
    file->AppendSeparator();
    item(file, ID_EXPORT_SELECTED, "&Export Selected", "Ctrl+E");
    item(file, ID_EXPORT_ALL, "Export &All Notes", "Ctrl+Shift+E");
    file->AppendSeparator();
    item(file, wxID_EXIT, "E&xit", "Alt+F4");
    bar->Append(file, "&File");

    auto* edit = new wxMenu;
    item(edit, ID_RENAME, "&Rename", "F2");
    item(edit, ID_DELETE, "&Delete", "Del");
    // No key is given here. Ctrl+C in the menu would work across the window and take copying away
    // from the note text; handle_tree_key gives it to the tree alone.
    item(edit, ID_COPY_NOTE, "&Copy Note");
    edit->AppendSeparator();
    item(edit, ID_MOVE_UP, "Move &Up", "Alt+U");
    item(edit, ID_MOVE_DOWN, "Move &Down", "Alt+D");
    item(edit, ID_MOVE_TO_CATEGORY, "Move to &Category", "Ctrl+M");
    item(edit, ID_ASSIGN_TO_CATEGORY, "Assign to Category", "Ctrl+Shift+M");
    item(edit, ID_REMOVE_FROM_CATEGORY, "Remove from This Category", "Alt+R");
    item(edit, ID_SORT_CATEGORY, "Sort Category Alphabetically", "Ctrl+Shift+S");
    edit->AppendSeparator();
    // Also without a key, for the same reason: Ctrl+Z in the text belongs to the text control, and
    // in the tree to handle_tree_key.
    item(edit, ID_UNDO, "&Undo");
    item(edit, ID_UNDO_HISTORY, "Undo &History");
    edit->AppendSeparator();
    item(edit, ID_UPPER_CASE, "Upper Case", "Ctrl+U");
    item(edit, ID_LOWER_CASE, "Lower Case", "Ctrl+L");
    item(edit, ID_TITLE_CASE, "Title Case", "Ctrl+T");
    bar->Append(edit, "&Edit");

    auto* search = new wxMenu;
    item(search, ID_FIND, "&Find in Note", "Ctrl+F");
    item(search, ID_FIND_NEXT, "Find &Next", "F3");
    item(search, ID_FIND_PREVIOUS, "Find &Previous", "Shift+F3");
    item(search, ID_REPLACE, "Find and &Replace", "Ctrl+H");
    item(search, ID_SEARCH_ALL, "Search &All Notes", "Ctrl+Shift+F");
    bar->Append(search, "&Search");

    auto* attachments = new wxMenu;
    item(attachments, ID_ATTACH_FILE, "&Attach File", "Ctrl+Shift+A");
    item(attachments, ID_ATTACH_FOLDER, "Attach &Folder");
    item(attachments, ID_OPEN_ATTACHMENT, "&Open Attachment", "Ctrl+O");
    item(attachments, ID_OPEN_ATTACHMENT_FOLDER, "Open Attachment &Folder", "Ctrl+Shift+O");
    item(attachments, ID_RECORD_AUDIO, "Record Audio Note", "Ctrl+Shift+P");
    bar->Append(attachments, "&Attachments");

    auto* links = new wxMenu;
    item(links, ID_ADD_LINK, "Add &Link", "Ctrl+Shift+L");
    item(links, ID_OPEN_LINK, "&Open Link");
    item(links, ID_RENAME_LINK, "&Rename Link");
    item(links, ID_DELETE_LINK, "&Delete Link");
    item(links, ID_COPY_LINK, "&Copy Link Address");
    bar->Append(links, "&Links");

    auto* note = new wxMenu;
    item(note, ID_ADVANCED_NOTE, "&Advanced Note", "Ctrl+Shift+D");
    item(note, ID_RELATED_NOTES, "&Related Notes", "Ctrl+Shift+R");
    // This id differs from ID_WHERE_AM_I, which the accelerator table sends for the same keys, so
    // both need a handler.
    item(note, ID_WHERE_AM_I_MENU, "&Where Am I?", "Ctrl+Shift+I");
    // This makes plain Enter a command of the whole window, which is why on_key handles Enter
    // itself for the editor and the side lists.
    item(note, ID_READ_ONLY_VIEW, "&Read Only View", "Enter");
    item(note, ID_SPELL_CHECK, "&Spell Check", "F7");
    item(note, ID_RECENT_NOTES, "Recent &Notes", "Ctrl+Shift+Y");
    item(note, ID_CHANGE_MODE, "QuilmoNotes &Mode", "Ctrl+,");
    item(note, ID_COMMAND_CENTRE, "Quilmo Command Centre", "Ctrl+Shift+C");
    bar->Append(note, "&Note");
    SetMenuBar(bar);
}

// Repeats the menu's shortcuts by hand, except Alt+F4 and Enter, so a changed key must be changed
// in both places. The focus commands, Back, Word Count and context help have no menu item and get
// their keys only from here.
void QuilmoNotesFrame::make_accelerators() {
    const int C = wxACCEL_CTRL, S = wxACCEL_SHIFT, A = wxACCEL_ALT, N = wxACCEL_NORMAL;
    std::vector<wxAcceleratorEntry> keys = {
        {C, 'N', ID_NEW_NOTE},
        {C | S, 'T', ID_NEW_FROM_TEMPLATE},
        {C | S, 'N', ID_NEW_CATEGORY},
        {C, 'S', ID_SAVE},
        {C, 'E', ID_EXPORT_SELECTED},
        {C | S, 'E', ID_EXPORT_ALL},
        {N, WXK_F2, ID_RENAME},
        {N, WXK_DELETE, ID_DELETE},
        {A, 'U', ID_MOVE_UP},
        {A, 'D', ID_MOVE_DOWN},
        {C, 'M', ID_MOVE_TO_CATEGORY},
        {C | S, 'M', ID_ASSIGN_TO_CATEGORY},
        {A, 'R', ID_REMOVE_FROM_CATEGORY},
        {C | S, 'S', ID_SORT_CATEGORY},
        {C, 'U', ID_UPPER_CASE},
        {C, 'L', ID_LOWER_CASE},
        {C, 'T', ID_TITLE_CASE},
        {C, 'F', ID_FIND},
        {N, WXK_F3, ID_FIND_NEXT},
        {S, WXK_F3, ID_FIND_PREVIOUS},
        {C, 'H', ID_REPLACE},
        {C | S, 'F', ID_SEARCH_ALL},
        {C | S, 'A', ID_ATTACH_FILE},
        {C, 'O', ID_OPEN_ATTACHMENT},
        {C | S, 'O', ID_OPEN_ATTACHMENT_FOLDER},
        {C | S, 'P', ID_RECORD_AUDIO},
        {C | S, 'L', ID_ADD_LINK},
        {C | S, 'D', ID_ADVANCED_NOTE},
        {C | S, 'R', ID_RELATED_NOTES},
        {C | A, 'E', ID_FOCUS_NOTE_TEXT},
        {C | A, 'A', ID_FOCUS_ATTACHMENTS},
        {C | A, 'L', ID_FOCUS_LINKS},
        {C | A, 'R', ID_FOCUS_RELATED},
        {A, WXK_LEFT, ID_BACK},
        {C | S, 'W', ID_WORD_COUNT},
        {C | S, 'I', ID_WHERE_AM_I},
        {N, WXK_F7, ID_SPELL_CHECK},
        {C | S, 'C', ID_COMMAND_CENTRE},
        {C | S, 'Y', ID_RECENT_NOTES},
        {C, ',', ID_CHANGE_MODE},
        {C | A, 'Z', ID_CONTEXT_HELP},
    };
    // The table makes its own copy of the entries, so the local vector may go.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
}

void QuilmoNotesFrame::bind_events() {
    install_commands();
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // False means the save failed and the window stays with its text. When the close cannot be
        // vetoed, close_window is told so and must not refuse. The event is not skipped, so the
        // default handler does not destroy the window as well; close_window does that itself.
        if (!close_window(event.CanVeto())) event.Veto();
    });
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        // Brings in outside notes at once instead of at the next timer tick. The Skip after it
        // keeps the toolkit's own activation work, such as giving focus back to the last control.
        if (event.GetActive()) refresh_after_external_change(false);
        event.Skip();
    });
    tree_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) {
        // While loading_selection_ is set, changes to the selection, and the expansions below, are
        // not taken as the user's.
        if (!loading_selection_) on_tree_selection();
    });
    // Keeps state_.expanded equal to the open rows: opening a row adds its id, closing it takes
    // the id out again, and repeating either changes nothing. Rows without an id are not
    // remembered. The write runs on a worker, so opening a category does not wait for the file.
    auto expansion = [this](wxDataViewEvent& event, bool expanded) {
        if (loading_selection_) return;
        const std::string id = item_id(event.GetItem());
        if (id.empty()) return;
        if (expanded)
            state_.expanded.insert(id);
        else
            state_.expanded.erase(id);
        save_data_later();
    };
    // The lambda is captured by value, because the handler outlives this method's locals.
    tree_->Bind(wxEVT_DATAVIEW_ITEM_EXPANDED,
                [expansion](wxDataViewEvent& event) { expansion(event, true); });
    tree_->Bind(wxEVT_DATAVIEW_ITEM_COLLAPSED,
                [expansion](wxDataViewEvent& event) { expansion(event, false); });
    tree_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { on_tree_activate(); });
    tree_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent& event) {
        // The menu takes no row and works from the selection, so the clicked row is selected
        // first. A click on empty space keeps the selection, and the menu still opens.
        if (const wxDataViewItem item = tree_->row_of_event(event); item.IsOk())
            select_tree_item(item, true);
        show_tree_context_menu();
    });
    // The hook sees a key before the accelerators and the control do. The list type is spelled out
    // because the pointers have different types, from which none could be deduced.
    for (wxWindow* control :
         std::initializer_list<wxWindow*>{tree_, editor_, attachments_, links_, related_})
        control->Bind(wxEVT_CHAR_HOOK,
                      [this, control](wxKeyEvent& event) { on_key(event, control); });
    // Only keys that on_key skipped get this far. An unhandled key is skipped again so that the
    // tree can still move and expand with it.
    tree_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!handle_tree_key(event)) event.Skip();
    });
    // Goes through run_command so that a double click does just what the menu item does.
    attachments_->Bind(wxEVT_LISTBOX_DCLICK,
                       [this](wxCommandEvent&) { run_command(ID_OPEN_ATTACHMENT); });
    links_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { run_command(ID_OPEN_LINK); });
    related_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_open_related_from_main(); });
    for (wxListBox* list : {attachments_, links_, related_})
        list->Bind(wxEVT_SET_FOCUS, [this, list](wxFocusEvent& event) {
            // A list without a selection would give a screen reader no row to read. An empty list
            // is left alone, and a row chosen earlier is kept.
            if (list->GetCount() > 0 && list->GetSelection() == wxNOT_FOUND) list->SetSelection(0);
            announce_list_count_later(list);
            event.Skip();
        });
}

// ---- keys ----

void QuilmoNotesFrame::on_key(wxKeyEvent& event, wxWindow* source) {
    // The order of the checks matters, as the first match wins. A return without Skip ends the key
    // here, so neither an accelerator nor the control sees it.
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    if ((source == tree_ || source == editor_) &&
        shell::is_context_help_key(event, quilmo_notes_variant().context_help)) {
        on_context_help();
        return;
    }
    // The window's Enter and Delete commands must not take these keys from the text.
    if (source == editor_ && !ctrl && !alt && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
        // Shift is not tested, so Shift+Enter also makes a new line, while Ctrl+Enter and
        // Alt+Enter go on to the checks below.
        editor_->WriteText("\n");
        return;
    }
    // Shift+Delete is left out, as Windows text fields use it to cut, and Ctrl+Delete has its own
    // branch below.
    if (source == editor_ && !ctrl && !alt && !shift &&
        (key == WXK_DELETE || key == WXK_NUMPAD_DELETE)) {
        // Without a selection both ends are the caret. In "abc" with the caret at 1, from and to
        // are 1 and Remove(1, 2) leaves "ac"; with the caret at 3, the last position, nothing is
        // removed.
        long from = 0, to = 0;
        editor_->GetSelection(&from, &to);
        if (from != to)
            editor_->Remove(from, to);
        else if (from < editor_->GetLastPosition())
            editor_->Remove(from, from + 1);
        return;
    }
    // Comes before the Escape and Enter checks, so handle_list_key has the first say on every key
    // in these two lists.
    if ((source == attachments_ || source == links_) && handle_list_key(event, source)) return;
    if (source == editor_ && is_plain_home_key(event)) {
        move_text_control_to_current_line_start(editor_);
        return;
    }
    if (source == editor_ && ctrl && !alt && !shift &&
        (key == WXK_DELETE || key == WXK_NUMPAD_DELETE)) {
        // The helper changes the text and returns the words to be spoken.
        announce(delete_next_word_in_text_control(editor_));
        return;
    }
    // Also in the accelerator table. As the event is not skipped, the key opens the Command Centre
    // once, not twice.
    if (ctrl && shift && !alt && (key == 'C' || key == 'c')) {
        on_command_centre();
        return;
    }
    // Escape leads back to the tree from each of the five controls. The text is saved first only
    // from the tree and the editor, and focus moves even if that save fails, the text staying in
    // the window.
    if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        if (source == tree_ || source == editor_) save_current_text();
        tree_->SetFocus();
        return;
    }
    // Enter in a side list opens its row like a double click. Without these branches it would go
    // on to the window's Enter command.
    if (source == related_ && plain_enter(event)) {
        on_open_related_from_main();
        return;
    }
    if (source == attachments_ && plain_enter(event)) {
        run_command(ID_OPEN_ATTACHMENT);
        return;
    }
    if (source == links_ && plain_enter(event)) {
        run_command(ID_OPEN_LINK);
        return;
    }
    event.Skip();
}

// Returns true when the key is used up; on false the caller skips the event to the tree.
bool QuilmoNotesFrame::handle_tree_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    if (ctrl && !alt && (key == 'Z' || key == 'z')) {
        // Ctrl+Z undoes one step, and Ctrl+Shift+Z opens the history.
        shift ? on_undo_history() : on_undo();
        return true;
    }
    if (ctrl && !alt && !shift && (key == 'C' || key == 'c')) {
        on_copy_note();
        return true;
    }
    if (key == WXK_WINDOWS_MENU || (shift && !ctrl && !alt && key == WXK_F10)) {
        show_tree_context_menu();
        return true;
    }
    // Below this point only Shift can still be held, which lets capital letters reach the
    // type-ahead. It also means that Shift+Delete deletes and Shift+Enter activates, as the plain
    // keys do.
    if (ctrl || alt) return false;
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        on_delete();
        return true;
    }
    if (key == WXK_F2) {
        on_rename();
        return true;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        on_tree_activate();
        return true;
    }
    // Printable ASCII without the space: 32 stays with the tree, "a" arrives as key code 65 and
    // passes, and arrows and function keys have codes far above 126. The character itself comes
    // from the Unicode value, since the key code does not tell upper from lower case.
    if (key > 32 && key <= 126) {
        const std::optional<std::string> character = shell::typeahead_character(
            static_cast<char32_t>(event.GetUnicodeKey()), key, shell::TypeAheadKeys::Ascii);
        // If the type-ahead answers false, the key still goes on to the tree.
        if (character) return move_tree_to_typeahead(*character);
    }
    return false;
}

}  // namespace quilmo::notes
