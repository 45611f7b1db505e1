#include "notes/notes_frame.h"

#include <algorithm>
#include <chrono>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/paths.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/text.h"
#include "notes/notes_command_ids.h"
#include "notes/notes_dialogs.h"
#include "notes/notes_location_ui.h"
#include "notes/notes_shell_ui.h"
#include "notes/notes_text.h"
#include "notes/variant.h"
#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/typeahead.h"
#include "shell/where_am_i.h"
#include "shell/wx_scheduler.h"

namespace quilmo::notes {

namespace {

using shell::wx;

bool plain_enter(const wxKeyEvent& event) {
    return (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
           !event.HasAnyModifiers();
}

}  // namespace

const shell::CommandCentreSpec& notes_command_centre_spec() {
    static const shell::CommandCentreSpec spec = [] {
        shell::CommandCentreSpec s;
        s.rules.match = shell::MatchRule::AllWords;
        s.rules.blank_lists_all = true;
        s.rules.field_enter = shell::FieldEnterRule::SelectedRow;
        s.rules.first_row_when_none_selected = true;
        auto& t = s.texts;
        t.title = "Quilmo Command Centre";
        t.field_label = "Command";
        t.field_name = "Command";
        t.list_label = "Matching commands";
        t.list_name = "Matching commands";
        t.ok_label = "&OK";
        t.ok_name = "OK";
        t.cancel_label = "&Cancel";
        t.cancel_name = "Cancel";
        auto& w = t.where_am_i;
        w.field_typed = "Quilmo Command Centre, Command, {text}, {count} matching commands";
        w.field_blank = "Quilmo Command Centre, Command, blank, {count} matching commands";
        w.list_selected = "Quilmo Command Centre, Matching commands, {line}, {position} of {count}";
        w.list_unselected = "Quilmo Command Centre, Matching commands, {count} matching commands";
        w.list_empty = "Quilmo Command Centre, Matching commands, 0 matching commands";
        auto& h = t.help;
        h.list = shell::help_lines({"This is the Matching commands list.", "{selection}",
                                    "Use Up Arrow and Down Arrow to choose a command.",
                                    "Press Enter to run the selected command."});
        h.other = shell::help_lines({"This is Quilmo Command Centre.",
                                     "Type part of a command name in the Command edit field.",
                                     "Tab to Matching commands to review the filtered results.",
                                     "Press Enter on a command to run it.",
                                     "Press Control+Shift+I for Where Am I."});
        s.layout = {520, 380, 8, false, 0, -1, -1};
        s.speech = {false, true};
        return s;
    }();
    return spec;
}

// ---- construction ----

QuilmoNotesFrame::QuilmoNotesFrame(FrameServices services)
    : wxFrame(nullptr, wxID_ANY, APP_NAME, wxDefaultPosition, wxSize(1240, 680)),
      services_(std::move(services)),
      store_(services_.data_dir),
      scheduler_(services_.scheduler ? services_.scheduler : &shell::ui_scheduler()) {
    if (!services_.seconds)
        services_.seconds = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    if (services_.program_folder.empty())
        services_.program_folder = platform::executable_path().parent_path();
    load_data();
    build_ui();
    rebuild_tree(startup_select_id());
    Centre();
    tree_->SetFocus();
}

QuilmoNotesFrame::~QuilmoNotesFrame() {
    *alive_ = false;
    external_data_timer_.reset();
    list_count_timer_.reset();
    if (watch_) watch_->stop();
}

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
    fields_label_->Hide();
    right->Add(fields_sizer_, 0, wxEXPAND);
    row->Add(right, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 8);
    panel_->SetSizer(row);

    CreateStatusBar();
    SetStatusText("Ready");
    make_menu();
    make_accelerators();
    bind_events();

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
    item(edit, ID_COPY_NOTE, "&Copy Note");
    edit->AppendSeparator();
    item(edit, ID_MOVE_UP, "Move &Up", "Alt+U");
    item(edit, ID_MOVE_DOWN, "Move &Down", "Alt+D");
    item(edit, ID_MOVE_TO_CATEGORY, "Move to &Category", "Ctrl+M");
    item(edit, ID_ASSIGN_TO_CATEGORY, "Assign to Category", "Ctrl+Shift+M");
    item(edit, ID_REMOVE_FROM_CATEGORY, "Remove from This Category", "Alt+R");
    item(edit, ID_SORT_CATEGORY, "Sort Category Alphabetically", "Ctrl+Shift+S");
    edit->AppendSeparator();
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
    item(note, ID_WHERE_AM_I_MENU, "&Where Am I?", "Ctrl+Shift+I");
    item(note, ID_READ_ONLY_VIEW, "&Read Only View", "Enter");
    item(note, ID_SPELL_CHECK, "&Spell Check", "F7");
    item(note, ID_RECENT_NOTES, "Recent &Notes", "Ctrl+Shift+Y");
    item(note, ID_CHANGE_MODE, "QuilmoNotes &Mode", "Ctrl+,");
    item(note, ID_COMMAND_CENTRE, "Quilmo Command Centre", "Ctrl+Shift+C");
    bar->Append(note, "&Note");
    SetMenuBar(bar);
}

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
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
}

void QuilmoNotesFrame::bind_events() {
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { run_command(event.GetId()); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (!close_window(event.CanVeto())) event.Veto();
    });
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        if (event.GetActive()) refresh_after_external_change(false);
        event.Skip();
    });
    tree_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) {
        if (!loading_selection_) on_tree_selection();
    });
    auto expansion = [this](wxDataViewEvent& event, bool expanded) {
        if (loading_selection_) return;
        const std::string id = item_id(event.GetItem());
        if (id.empty()) return;
        if (expanded)
            state_.expanded.insert(id);
        else
            state_.expanded.erase(id);
        save_data();
    };
    tree_->Bind(wxEVT_DATAVIEW_ITEM_EXPANDED,
                [expansion](wxDataViewEvent& event) { expansion(event, true); });
    tree_->Bind(wxEVT_DATAVIEW_ITEM_COLLAPSED,
                [expansion](wxDataViewEvent& event) { expansion(event, false); });
    tree_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { on_tree_activate(); });
    tree_->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent& event) {
        if (event.GetItem().IsOk()) select_tree_item(event.GetItem(), true);
        show_tree_context_menu();
    });
    for (wxWindow* control :
         std::initializer_list<wxWindow*>{tree_, editor_, attachments_, links_, related_})
        control->Bind(wxEVT_CHAR_HOOK,
                      [this, control](wxKeyEvent& event) { on_key(event, control); });
    tree_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (!handle_tree_key(event)) event.Skip();
    });
    attachments_->Bind(wxEVT_LISTBOX_DCLICK,
                       [this](wxCommandEvent&) { run_command(ID_OPEN_ATTACHMENT); });
    links_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { run_command(ID_OPEN_LINK); });
    related_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_open_related_from_main(); });
    for (wxListBox* list : {attachments_, links_, related_})
        list->Bind(wxEVT_SET_FOCUS, [this, list](wxFocusEvent& event) {
            if (list->GetCount() > 0 && list->GetSelection() == wxNOT_FOUND) list->SetSelection(0);
            announce_list_count_later(list);
            event.Skip();
        });
}

// ---- keys ----

void QuilmoNotesFrame::on_key(wxKeyEvent& event, wxWindow* source) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    if ((source == tree_ || source == editor_) &&
        shell::is_context_help_key(event, quilmo_notes_variant().context_help)) {
        on_context_help();
        return;
    }
    // The window's Enter and Delete commands must not take these keys from the text.
    if (source == editor_ && !ctrl && !alt && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
        editor_->WriteText("\n");
        return;
    }
    if (source == editor_ && !ctrl && !alt && !shift &&
        (key == WXK_DELETE || key == WXK_NUMPAD_DELETE)) {
        long from = 0, to = 0;
        editor_->GetSelection(&from, &to);
        if (from != to)
            editor_->Remove(from, to);
        else if (from < editor_->GetLastPosition())
            editor_->Remove(from, from + 1);
        return;
    }
    if ((source == attachments_ || source == links_) && handle_list_key(event, source)) return;
    if (source == editor_ && is_plain_home_key(event)) {
        move_text_control_to_current_line_start(editor_);
        return;
    }
    if (source == editor_ && ctrl && !alt && !shift &&
        (key == WXK_DELETE || key == WXK_NUMPAD_DELETE)) {
        announce(delete_next_word_in_text_control(editor_));
        return;
    }
    if (ctrl && shift && !alt && (key == 'C' || key == 'c')) {
        on_command_centre();
        return;
    }
    if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        if (source == tree_ || source == editor_) save_current_text();
        tree_->SetFocus();
        return;
    }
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

bool QuilmoNotesFrame::handle_tree_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    if (ctrl && !alt && (key == 'Z' || key == 'z')) {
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
    if (key > 32 && key <= 126) {
        const std::optional<std::string> character = shell::typeahead_character(
            static_cast<char32_t>(event.GetUnicodeKey()), key, shell::TypeAheadKeys::Ascii);
        if (character) return move_tree_to_typeahead(*character);
    }
    return false;
}

// ---- commands ----

void QuilmoNotesFrame::run_command(int id) {
    switch (id) {
        case ID_NEW_NOTE:
            on_new_note();
            return;
        case ID_NEW_FROM_TEMPLATE:
            on_new_note_from_template();
            return;
        case ID_NEW_CATEGORY:
            on_new_category();
            return;
        case ID_SAVE:
            on_save();
            return;
        case ID_RENAME:
            on_rename();
            return;
        case ID_DELETE:
            on_delete();
            return;
        case ID_COPY_NOTE:
            on_copy_note();
            return;
        case ID_COPY_NOTE_AND_FIELDS:
            on_copy_note_and_fields();
            return;
        case ID_MOVE_UP:
            move_selected(-1);
            return;
        case ID_MOVE_DOWN:
            move_selected(+1);
            return;
        case ID_MOVE_TO_CATEGORY:
            on_move_to_category();
            return;
        case ID_ASSIGN_TO_CATEGORY:
            on_assign_to_category();
            return;
        case ID_REMOVE_FROM_CATEGORY:
            on_remove_from_category();
            return;
        case ID_SORT_CATEGORY:
            on_sort_category();
            return;
        case ID_UNDO:
            on_undo();
            return;
        case ID_UNDO_HISTORY:
            on_undo_history();
            return;
        case ID_UPPER_CASE:
            change_case(CaseMode::Upper);
            return;
        case ID_LOWER_CASE:
            change_case(CaseMode::Lower);
            return;
        case ID_TITLE_CASE:
            change_case(CaseMode::Title);
            return;
        case ID_FIND:
            on_find();
            return;
        case ID_FIND_NEXT:
            find_next(true, true, false);
            return;
        case ID_FIND_PREVIOUS:
            find_next(false, true, false);
            return;
        case ID_REPLACE:
            on_replace();
            return;
        case ID_SEARCH_ALL:
            on_search_all();
            return;
        case ID_READ_ONLY_VIEW:
            on_read_only_view();
            return;
        case ID_SPELL_CHECK:
            on_spell_check();
            return;
        case ID_WORD_COUNT:
            on_word_count();
            return;
        case ID_CONTEXT_HELP:
            on_context_help();
            return;
        case ID_EXPORT_SELECTED:
            on_export_selected();
            return;
        case ID_EXPORT_ALL:
            on_export_all();
            return;
        case ID_IMPORT_FOLDER:
            on_import_text_files_from_folder();
            return;
        case ID_ATTACH_FILE:
            on_attach_file();
            return;
        case ID_ATTACH_FOLDER:
            on_attach_folder();
            return;
        case ID_OPEN_ATTACHMENT:
            on_open_attachment();
            return;
        case ID_OPEN_ATTACHMENT_FOLDER:
            on_open_attachment_folder();
            return;
        case ID_RECORD_AUDIO:
            on_record_audio_note();
            return;
        case ID_ADD_LINK:
            on_add_link();
            return;
        case ID_OPEN_LINK:
            on_open_link();
            return;
        case ID_RENAME_LINK:
            on_rename_link();
            return;
        case ID_DELETE_LINK:
            on_delete_link();
            return;
        case ID_COPY_LINK:
            on_copy_link();
            return;
        case ID_ADVANCED_NOTE:
            on_advanced_note();
            return;
        case ID_RELATED_NOTES:
            on_related_notes();
            return;
        case ID_BACK:
            on_back_to_previous_note();
            return;
        case ID_FOCUS_NOTE_TEXT:
            focus_note_text();
            return;
        case ID_FOCUS_ATTACHMENTS:
            focus_attachments();
            return;
        case ID_FOCUS_LINKS:
            focus_links();
            return;
        case ID_FOCUS_RELATED:
            focus_related();
            return;
        case ID_COMMAND_CENTRE:
            on_command_centre();
            return;
        case ID_CHANGE_MODE:
            on_change_mode();
            return;
        case ID_RECENT_NOTES:
            on_recent_notes();
            return;
        case ID_WHERE_AM_I:
        case ID_WHERE_AM_I_MENU:
            announce(where_am_i_text());
            return;
        case wxID_EXIT:
            Close();
            return;
        default:
            return;  // an id no command of this window has
    }
}

std::vector<shell::CommandDefinition> QuilmoNotesFrame::command_definitions() {
    static const CommandRow rows[] = {
        {"New Note", "Control+N", "create note|add note", ID_NEW_NOTE},
        {"New Note from Template", "Control+Shift+T", "template|fields|character sheet|food log",
         ID_NEW_FROM_TEMPLATE},
        {"New Category", "Control+Shift+N", "create category|add category", ID_NEW_CATEGORY},
        {"Save", "Control+S", "file saved", ID_SAVE},
        {"Import Text Files from Folder", "", "import folder|text files|create notes",
         ID_IMPORT_FOLDER},
        {"Export Selected", "Control+E", "export note|export category", ID_EXPORT_SELECTED},
        {"Export All Notes", "Control+Shift+E", "export everything", ID_EXPORT_ALL},
        {"Rename", "F2", "change name", ID_RENAME},
        {"Delete", "Delete", "remove|discard", ID_DELETE},
        {"Copy Note", "", "clipboard|copy text", ID_COPY_NOTE},
        {"Copy Note and Fields", "", "clipboard|copy text|advanced fields",
         ID_COPY_NOTE_AND_FIELDS},
        {"Move Up", "Alt+U", "reorder", ID_MOVE_UP},
        {"Move Down", "Alt+D", "reorder", ID_MOVE_DOWN},
        {"Move to Category", "Control+M", "move note", ID_MOVE_TO_CATEGORY},
        {"Assign to Category", "Control+Shift+M", "additional category|multi category",
         ID_ASSIGN_TO_CATEGORY},
        {"Remove from This Category", "Alt+R", "remove category connection",
         ID_REMOVE_FROM_CATEGORY},
        {"Sort Category Alphabetically", "Control+Shift+S", "sort notes|alphabetical",
         ID_SORT_CATEGORY},
        {"Undo", "", "reverse", ID_UNDO},
        {"Undo History", "", "restore action", ID_UNDO_HISTORY},
        {"Upper Case", "Control+U", "uppercase", ID_UPPER_CASE},
        {"Lower Case", "Control+L", "lowercase", ID_LOWER_CASE},
        {"Title Case", "Control+T", "capitalise|capitalize", ID_TITLE_CASE},
        {"Find in Note", "Control+F", "search current note", ID_FIND},
        {"Find Next", "F3", "next match", ID_FIND_NEXT},
        {"Find Previous", "Shift+F3", "previous match", ID_FIND_PREVIOUS},
        {"Find and Replace", "Control+H", "replace text", ID_REPLACE},
        {"Search All Notes", "Control+Shift+F", "global search", ID_SEARCH_ALL},
        {"Attach File", "Control+Shift+A", "attachment|file", ID_ATTACH_FILE},
        {"Attach Folder", "", "attachment|folder|documents", ID_ATTACH_FOLDER},
        {"Open Attachment", "Control+O", "attachment|file", ID_OPEN_ATTACHMENT},
        {"Open Attachment Folder", "Control+Shift+O", "folder", ID_OPEN_ATTACHMENT_FOLDER},
        {"Record Audio Note", "Control+Shift+P", "audio|recording|microphone", ID_RECORD_AUDIO},
        {"Add Web Link", "Control+Shift+L", "link|browser|web page|url", ID_ADD_LINK},
        {"Open Link", "", "browser|web|url", ID_OPEN_LINK},
        {"Rename Link", "", "link title", ID_RENAME_LINK},
        {"Delete Link", "", "remove link", ID_DELETE_LINK},
        {"Copy Link Address", "", "copy url|clipboard", ID_COPY_LINK},
        {"Advanced Note Fields", "Control+Shift+D", "fields|subject|body text", ID_ADVANCED_NOTE},
        {"Related Notes", "Control+Shift+R", "linked notes|connections", ID_RELATED_NOTES},
        {"Read Only View", "Enter", "view note|read note", ID_READ_ONLY_VIEW},
        {"Spell Check", "F7", "spelling|spell checker", ID_SPELL_CHECK},
        {"Recent Notes", "Control+Shift+Y", "last edited", ID_RECENT_NOTES},
        {"Options", "Control+Comma", "settings|mode|preferences", ID_CHANGE_MODE},
        {"Focus Note Text", "Control+Alt+E", "editor|edit field", ID_FOCUS_NOTE_TEXT},
        {"Focus Attachments", "Control+Alt+A", "files", ID_FOCUS_ATTACHMENTS},
        {"Focus Links", "Control+Alt+L", "web links|browser", ID_FOCUS_LINKS},
        {"Focus Related Notes", "Control+Alt+R", "connections", ID_FOCUS_RELATED},
        {"Back to Previous Note", "Alt+Left Arrow", "return|go back", ID_BACK},
        {"Word Count", "Control+Shift+W", "count words|characters", ID_WORD_COUNT},
        {"Where Am I", "Control+Shift+I", "orientation|context", ID_WHERE_AM_I},
    };
    wxWeakRef<QuilmoNotesFrame> self(this);
    return command_rows(rows, [self](int id) {
        if (self) self->run_command(id);
    });
}

void QuilmoNotesFrame::on_command_centre() {
    shell::run_command_centre(this, command_definitions(), notes_command_centre_spec(),
                              quilmo_notes_variant().context_help, services_.speaker);
}

void QuilmoNotesFrame::on_recent_notes() {
    save_current_text();
    const auto choices = recent_note_choices(state_);
    if (choices.empty()) {
        announce("No recent notes");
        return;
    }
    auto* dialog = new NoteChoiceDialog(this, choices, "Recent Notes");
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::optional<std::string> id = dialog->selected_note_id();
    dialog->Destroy();
    if (ok && id) open_note_by_id(*id, true, "Opened recent note");
}

void QuilmoNotesFrame::on_change_mode() {
    save_current_text();
    auto* dialog = new OptionsDialog(this, MODE_ADVANCED, state_.confirm_deletion,
                                     state_.recording_format, state_.export_folder, false,
                                     store_.data_dir(), store_.restorable_files());
    const int result = dialog->ShowModal();
    const std::string mode = dialog->selected_mode();
    const bool confirm = dialog->selected_confirm_deletion();
    const std::string format = dialog->selected_recording_format();
    const std::string folder = dialog->selected_export_folder();
    const std::string location = dialog->selected_data_location();
    const bool restore_default = dialog->restore_default_location_requested();
    const std::optional<fs::path> backup = dialog->selected_backup_path();
    dialog->Destroy();
    if (result == RESTORE_BACKUP_ID && backup) {
        restore_backup(*backup);
        return;
    }
    if (result != wxID_OK) return;
    fs::path active = store_.data_dir();
    bool moved = false;
    try {
        moved = apply_data_location_choice(this, active, location, restore_default);
    } catch (const std::exception& error) {
        show_data_location_error(this, error.what());
        return;
    }
    state_.confirm_deletion = confirm;
    state_.recording_format = format;
    state_.export_folder = folder;
    const NotesStore target(active);
    if (!shell::report_save(this, target.save_notes_options(mode, confirm, format, folder),
                            "The options could not be saved.\n\n{reason}"))
        return;
    if (mode != MODE_ADVANCED || moved) {
        if (!services_.open_mode) return;
        announce(mode == MODE_SIMPLE ? "Simple Notes mode" : "Notes data location changed");
        services_.open_mode(mode, this, active);
        return;
    }
    if (save_data()) announce("Options saved");
}

void QuilmoNotesFrame::restore_backup(const fs::path& backup) {
    try {
        store_.restore_note_backup(backup);
    } catch (const std::exception& error) {
        shell::show_error_box(
            this, std::string("The backup could not be restored.\n\n") + error.what(), APP_NAME);
        announce("Backup could not be restored");
        return;
    }
    announce("Backup restored");
    if (services_.open_mode)
        services_.open_mode(current_notes_mode(store_.load()), this, store_.data_dir());
}

bool QuilmoNotesFrame::close_window(bool can_refuse) {
    if (closing_) return true;
    closing_ = true;
    if (external_data_timer_) external_data_timer_->stop();
    if (list_count_timer_) list_count_timer_->stop();
    watch_->stop();
    const bool told_before = save_reports_.failing(store_.data_file());
    if (save_current_text(NOTES_CLOSE_FAILURE) || !can_refuse) {
        Destroy();
        return true;
    }
    // Closing now would lose what the user typed.
    closing_ = false;
    watch_->start();
    if (external_data_timer_) external_data_timer_->start(shell::Milliseconds(1000));
    refused_closes_.refused(!told_before, [this](const std::string& m) { announce(m); });
    return false;
}

void RefusedCloses::refused(bool box_shown,
                            const std::function<void(const std::string&)>& announce) {
    if (box_shown) {
        told_how_ = true;
    } else if (!told_how_) {
        told_how_ = true;
        announce(
            "The notes could not be saved, so QuilmoNotes stays open. To keep your text, "
            "copy it into another program, or choose another notes data location in "
            "Options");
    } else {
        announce("The notes still could not be saved, so QuilmoNotes stays open");
    }
}

void QuilmoNotesFrame::on_jaws_gone() {
    show_jaws_stopped_dialog(this);
    Close();
}

// ---- data ----

std::optional<std::chrono::file_clock::time_point> QuilmoNotesFrame::current_data_file_mtime()
    const {
    std::error_code ec;
    const auto when = fs::last_write_time(store_.data_file(), ec);
    if (ec) return std::nullopt;
    return when;
}

void QuilmoNotesFrame::migrate_legacy_data_if_needed() {
    std::error_code ec;
    if (fs::exists(store_.data_file(), ec)) return;
    for (const fs::path& candidate :
         legacy_data_candidates(services_.program_folder, store_.data_file())) {
        if (!fs::is_regular_file(candidate, ec)) continue;
        try {
            base::copy_file_keeping_times(candidate, store_.data_file());
            copy_legacy_attachments(candidate.parent_path());
        } catch (const std::exception& error) {
            shell::show_error_box(nullptr,
                                  "Older QuilmoNotes data was found but could not be copied to " +
                                      store_.data_file().string() + ".\n\n" + error.what(),
                                  APP_NAME);
        }
        return;
    }
}

void QuilmoNotesFrame::copy_legacy_attachments(const fs::path& source_data_dir) {
    std::error_code ec;
    fs::path source = source_data_dir / ATTACHMENTS_FOLDER_NAME;
    if (!fs::is_directory(source, ec)) source = services_.program_folder / ATTACHMENTS_FOLDER_NAME;
    if (fs::is_directory(source, ec))
        fs::copy(source, store_.attachments_dir(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void QuilmoNotesFrame::load_data() {
    std::error_code ec;
    fs::create_directories(store_.attachments_dir(), ec);
    migrate_legacy_data_if_needed();
    if (!fs::exists(fs::symlink_status(store_.data_file(), ec))) {
        state_ = NotesState();
        save_data();
        return;
    }
    shell::DataFileRead read = store_.read_for_writing();
    if (read.read()) {
        try {
            state_ = notes_state_from(read.value);
            data_file_mtime_ = current_data_file_mtime();
            return;
        } catch (const std::exception& error) {
            read.reason = error.what();
            read.kept_as =
                shell::keep_unreadable_copy(store_.data_file(), INVALID_COPY_NAME, read.reason);
            read.state = read.kept_as.empty() ? shell::DataFileRead::State::Stuck
                                      : shell::DataFileRead::State::SetAside;
        }
    }
    state_ = NotesState();
    if (!read.writable()) {
        // Without its copy, the damaged file must not be written over.
        data_file_stuck_ = true;
        shell::show_error_box(nullptr,
                              "The notes file could not be read, and it could not be copied to " +
                                  store_.invalid_copy().string() +
                                  ". It is left as it is, and nothing will be saved over it.\n\n" +
                                  read.reason,
                              APP_NAME);
        return;
    }
    show_damaged_file_box(nullptr, read.kept_as, read.reason);
}

bool QuilmoNotesFrame::save_data() { return save_data(NOTES_SAVE_FAILURE); }

bool QuilmoNotesFrame::save_data(const std::string& failure_message) {
    if (data_file_stuck_) {
        announce("The notes file could not be read, so nothing was saved");
        return false;
    }
    std::error_code ec;
    fs::create_directories(store_.attachments_dir(), ec);
    shell::SaveResult result = shell::SaveResult::success(store_.data_file());
    saving_data_ = true;
    try {
        base::FileLock lock(store_.lock_file());
        // Notes another process wrote since this window last looked go in first.
        saving_data_ = false;
        merge_external_data_if_changed();
        saving_data_ = true;
        result = store_.save(notes_record(state_));
        if (result) data_file_mtime_ = current_data_file_mtime();
    } catch (const std::exception& error) {
        result = shell::SaveResult::failure(store_.data_file(), error.what());
    }
    saving_data_ = false;
    return save_reports_.report(this, result, failure_message);
}

bool QuilmoNotesFrame::merge_external_data_if_changed() {
    if (saving_data_ || !data_file_mtime_) return false;
    const auto now = current_data_file_mtime();
    if (!now || *now == *data_file_mtime_) return false;
    Json file;
    try {
        file = base::parse_json(base::read_file_bytes(store_.data_file()), base::BomPolicy::Reject);
    } catch (...) {
        return false;
    }
    const std::set<std::string> before = node_ids(state_.items);
    const bool added = merge_external_data(state_, file);
    if (added)
        for (const std::string& id : node_ids(state_.items))
            if (!before.count(id)) outside_ids_.insert(id);
    data_file_mtime_ = now;
    return added;
}

void QuilmoNotesFrame::refresh_after_external_change(bool focus_tree) {
    const std::optional<std::string> remembered = state_.last_selected_id;
    if (!merge_external_data_if_changed()) return;
    std::optional<std::string> select = state_.last_selected_id;
    if (!select) select = remembered;
    if (!select) select = current_id_;
    rebuild_tree(select, focus_tree, false);
}

void QuilmoNotesFrame::push_undo(const std::string& description) {
    undo_.push(description, state_);
}

void QuilmoNotesFrame::on_undo() {
    if (undo_.empty()) {
        announce("Nothing to undo");
        return;
    }
    const UndoEntry entry = undo_.take(0);
    restore_undo_entry(state_, entry, outside_ids_);
    save_data();
    rebuild_tree(state_.last_selected_id, true);
    clear_editor();
    announce("Undid " + entry.description);
}

void QuilmoNotesFrame::on_undo_history() {
    if (undo_.empty()) {
        announce("Nothing to undo");
        return;
    }
    auto* dialog = new UndoHistoryDialog(this, undo_.entries());
    const bool ok = dialog->ShowModal() == wxID_OK;
    const int index = dialog->selected_index();
    dialog->Destroy();
    if (!ok || index < 0 || static_cast<size_t>(index) >= undo_.entries().size()) return;
    const UndoEntry entry = undo_.take(static_cast<size_t>(index));
    restore_undo_entry(state_, entry, outside_ids_);
    save_data();
    rebuild_tree(state_.last_selected_id, true);
    clear_editor();
    announce("Undid " + entry.description);
}

void QuilmoNotesFrame::remember_selected_id(const std::string& id) {
    if (id.empty() || state_.last_selected_id == id) return;
    state_.last_selected_id = id;
    save_data();
}

std::optional<std::string> QuilmoNotesFrame::startup_select_id() {
    if (state_.last_selected_id && find_node(state_.items, *state_.last_selected_id) &&
        expand_parents_for_node(state_, *state_.last_selected_id))
        return state_.last_selected_id;
    return std::nullopt;
}

// ---- the tree ----

std::string QuilmoNotesFrame::row_label(Json& node) {
    const std::string type = node_type(node);
    if (type == "category")
        return base::json_string(node, "title", "Untitled Category") + " category";
    if (type == "note_ref") {
        Json* note = resolve_note(state_.items, node);
        const std::string title = note ? base::json_string(*note, "title") : "";
        return title.empty() ? "Missing note assigned" : title + " assigned";
    }
    return base::json_string(node, "title");
}

wxDataViewItem QuilmoNotesFrame::add_tree_node(const wxDataViewItem& parent, Json& node,
                                               const wxDataViewItem& previous) {
    const std::string id = node_id(node);
    const bool category = node_type(node) == "category";
    const wxDataViewItem item = tree_->add_row(parent, row_label(node), id, category, previous);
    if (category && node.contains("children") && node["children"].is_array()) {
        for (Json& child : node["children"]) add_tree_node(item, child);
        if (state_.expanded.count(id)) tree_->Expand(item);
    }
    return item;
}

void QuilmoNotesFrame::rebuild_tree(std::optional<std::string> select_id, bool focus_tree,
                                    bool select_default) {
    ++selection_generation_;
    loading_selection_ = true;
    tree_->clear_rows();
    if (state_.items.is_array())
        for (Json& node : state_.items) add_tree_node(wxDataViewItem(), node);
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

std::vector<wxDataViewItem> QuilmoNotesFrame::visible_tree_items() const {
    std::vector<wxDataViewItem> out;
    std::function<void(const wxDataViewItem&)> visit = [&](const wxDataViewItem& parent) {
        const int count = tree_->child_count(parent);
        for (int i = 0; i < count; ++i) {
            const wxDataViewItem child = tree_->nth_child(parent, i);
            out.push_back(child);
            if (tree_->is_container(child) && tree_->IsExpanded(child)) visit(child);
        }
    };
    visit(wxDataViewItem());
    return out;
}

wxDataViewItem QuilmoNotesFrame::first_visible_tree_item(const wxDataViewItem& parent) const {
    const int count = tree_->child_count(parent);
    for (int i = 0; i < count; ++i) {
        const wxDataViewItem child = tree_->nth_child(parent, i);
        auto found = find_node(const_cast<Json&>(state_.items), item_id(child));
        if (!found) continue;
        const std::string type = node_type(*found->node);
        if (type == "note_ref" && !resolve_note(const_cast<Json&>(state_.items), *found->node))
            continue;
        if (type == "category" && tree_->IsExpanded(child)) {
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
    if (include_current && current)
        start = *current == 0 ? std::nullopt : std::optional<size_t>(*current - 1);
    const std::optional<size_t> match = shell::find_typeahead_match(names, start, folded);
    if (!match) return false;
    select_tree_item(rows[*match], true);
    if (announce_match) announce(tree_->row_text(rows[*match]));
    return true;
}

bool QuilmoNotesFrame::move_tree_to_typeahead(const std::string& character) {
    const std::string folded = base::casefold(character);
    if (folded.empty()) return false;
    const double now = services_.seconds();
    const std::string candidate = now - typeahead_time_ <= 1.25 ? typeahead_text_ + folded : folded;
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

bool QuilmoNotesFrame::select_tree_item(const wxDataViewItem& item, bool focus_tree) {
    if (!item.IsOk() || closing_) return false;
    ++selection_generation_;
    tree_->UnselectAll();
    tree_->Select(item);
    tree_->EnsureVisible(item);
    tree_->SetCurrentItem(item);
    if (focus_tree) tree_->SetFocus();
    on_tree_selection();
    return true;
}

bool QuilmoNotesFrame::select_tree_id(const std::string& id, bool focus_tree) {
    const wxDataViewItem item = find_tree_item_by_id(id);
    if (!item.IsOk() || closing_) return false;
    tree_->UnselectAll();
    tree_->Select(item);
    tree_->EnsureVisible(item);
    tree_->SetCurrentItem(item);
    if (focus_tree) tree_->SetFocus();
    on_tree_selection();
    return true;
}

void QuilmoNotesFrame::select_tree_id_later(const std::string& id, bool focus_tree) {
    const long generation = selection_generation_;
    std::weak_ptr<bool> alive = alive_;
    scheduler_->post([this, alive, id, focus_tree, generation] {
        if (alive.expired()) return;
        scheduler_->call_later(shell::Milliseconds(50), [this, alive, id, focus_tree, generation] {
            if (!alive.expired()) select_tree_id_if_current(id, focus_tree, generation, true);
        });
    });
}

void QuilmoNotesFrame::select_tree_id_if_current(const std::string& id, bool focus_tree,
                                                 long generation, bool retry) {
    if (generation != selection_generation_) return;
    if (select_tree_id(id, focus_tree) || !retry) return;
    std::weak_ptr<bool> alive = alive_;
    scheduler_->call_later(shell::Milliseconds(100), [this, alive, id, focus_tree, generation] {
        if (!alive.expired()) select_tree_id_if_current(id, focus_tree, generation, false);
    });
}

wxDataViewItem QuilmoNotesFrame::current_tree_item() const {
    const wxDataViewItem current = tree_->GetCurrentItem();
    if (current.IsOk()) return current;
    wxDataViewItemArray selected;
    tree_->GetSelections(selected);
    for (const wxDataViewItem& item : selected)
        if (item.IsOk()) return item;
    return wxDataViewItem();
}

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

std::vector<FindResult> QuilmoNotesFrame::get_selected_nodes() {
    std::vector<FindResult> out;
    std::set<const Json*> seen;
    wxDataViewItemArray selected;
    tree_->GetSelections(selected);
    for (const wxDataViewItem& item : selected)
        if (auto found = find_node(state_.items, item_id(item));
            found && seen.insert(found->node).second)
            out.push_back(*found);
    if (out.empty())
        if (auto single = get_selected_node()) out.push_back(*single);
    return out;
}

Json* QuilmoNotesFrame::selected_note() {
    wxWindow* focus = FindFocus();
    const bool in_note = shell::focus_within(focus, editor_) ||
                         shell::focus_within(focus, attachments_) ||
                         shell::focus_within(focus, links_) || shell::focus_within(focus, related_);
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
    editor_->ChangeValue(wx(text));
    const std::string id = node_id(note);
    long stored = 0;
    if (state_.cursor_positions.contains(id) && state_.cursor_positions[id].is_number_integer())
        stored = state_.cursor_positions[id].get<long>();
    // Stored positions count a line break twice; the control counts it once.
    const size_t position =
        editor_position_to_text_position(text, static_cast<size_t>(std::max(0L, stored)));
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

bool QuilmoNotesFrame::save_current_text(const std::string& failure_message) {
    if (!current_id_ || !editor_->IsEnabled()) return true;
    auto found = find_node(state_.items, *current_id_);
    if (!found || node_type(*found->node) != "note") return true;
    Json& note = *found->node;
    const std::string text = editor_->GetValue().utf8_string();
    if (text != note_text(note)) remember_recent_note(state_, *current_id_);
    note["text"] = text;
    state_.last_selected_id = *current_id_;
    state_.cursor_positions[*current_id_] = text_position_to_editor_position(
        text, static_cast<size_t>(std::max(0L, editor_->GetInsertionPoint())));
    return save_data(failure_message);
}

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

void QuilmoNotesFrame::announce_list_count_later(wxListBox* list) {
    const long generation = ++list_focus_generation_;
    std::weak_ptr<bool> alive = alive_;
    scheduler_->call_later(shell::Milliseconds(650), [this, alive, list, generation] {
        if (alive.expired() || generation != list_focus_generation_) return;
        if (!shell::focus_within(FindFocus(), list)) return;
        const unsigned count = list->GetCount();
        announce(count == 0   ? std::string("empty")
                 : count == 1 ? std::string("1 item")
                              : std::to_string(count) + " items");
    });
}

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
    if (set_clipboard_text(base::json_string(field, "text"))) announce("Copied " + name + " field");
}

void QuilmoNotesFrame::on_open_related_from_main() {
    const int row = related_->GetSelection();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= related_note_ids_.size()) {
        announce("Select a related note first");
        return;
    }
    open_note_by_id(related_note_ids_[row]);
}

}  // namespace quilmo::notes
