/*
 * Runs the simple notes window: a flat list of the top-level notes beside one editor, both fed
 * from the JSON in data_. current_id_ says which note the editor holds; load_row sets it, and
 * store_text copies the editor back into that note and calls write_data, which merges and saves
 * the file. Code that shows another note has to call store_text first, because load_row replaces
 * the editor's text. Menus, accelerators and the command palette reach the same handlers through
 * commands_. The shown note is remembered by id, not by pointer, because the items array can
 * change under it.
 */
#include "notes/simple_notes_frame.h"

#include <algorithm>

#include <quilmo/platform/accessibility.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "notes/notes_command_ids.h"
#include "notes/notes_dialogs.h"
#include "notes/notes_frame.h"
#include "notes/notes_location_ui.h"
#include "notes/notes_shell_ui.h"
#include "notes/notes_text.h"
#include "notes/notes_tree.h"
#include "notes/variant.h"
#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/data_files.h"
#include "shell/dialog_help.h"
#include "shell/form_builder.h"
#include "shell/help_catalogue.h"
#include "shell/help_text.h"
#include "shell/list_rows.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"

namespace quilmo::notes {

namespace {

using shell::wx;

const char* const SIMPLE_TITLE = "Quilmo Notes - Simple Notes";

// Anything that is not an object is refused before its type is read, so a stray value in the items
// array is passed over.
bool is_note(const Json& node) { return node.is_object() && node_type(node) == "note"; }

}  // namespace

// The advanced window's palette: the simple window differs only in its rows.
const shell::CommandCentreSpec& simple_command_centre_spec() { return notes_command_centre_spec(); }

SimpleNotesFrame::SimpleNotesFrame(FrameServices services)
    : wxFrame(nullptr, wxID_ANY, SIMPLE_TITLE, wxDefaultPosition, wxSize(900, 620)),
      services_(std::move(services)),
      store_(services_.data_dir),
      scheduler_(services_.scheduler ? services_.scheduler : &shell::ui_scheduler()) {
    // There are three outcomes: the file is read; it is damaged and set aside, so a message names
    // the copy; or it can be neither read nor copied, and data_file_stuck_ then makes write_data
    // refuse to save.
    shell::DataFileRead read = store_.read_for_writing();
    data_ = read.read() ? std::move(read.value) : default_notes_data();
    if (!read.writable()) {
        data_file_stuck_ = true;
        shell::show_error_box(nullptr,
                              "The notes file could not be read, and it could not be copied to " +
                                  store_.invalid_copy().string() +
                                  ". It is left as it is, and nothing will be saved over it.\n\n" +
                                  read.reason,
                              APP_NAME);
    } else if (read.set_aside()) {
        show_damaged_file_box(nullptr, read.kept_as, read.reason);
    }
    data_[MODE_KEY] = MODE_SIMPLE;
    confirm_deletion_ = confirm_deletion_enabled(data_);
    recording_format_ = audio_recording_format(data_);
    export_folder_ = notes_export_folder(data_);
    // The rest of the class loops over and appends to items without checking it, so it is made an
    // array here, before clean_recent looks at it.
    if (!data_.contains("items") || !data_["items"].is_array()) data_["items"] = Json::array();
    // Entries that are not strings are skipped; clean_recent then drops ids of notes that are
    // gone, repeats and anything past five.
    if (data_.contains(RECENT_NOTES_KEY) && data_[RECENT_NOTES_KEY].is_array())
        for (const Json& id : data_[RECENT_NOTES_KEY])
            if (id.is_string()) recent_note_ids_.push_back(id.get<std::string>());
    clean_recent();

    auto* panel = new wxPanel(this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(panel, wxID_ANY, "Notes"), 0, wxBOTTOM, 6);
    list_ = new wxListBox(panel, wxID_ANY);
    list_->SetMinSize(wxSize(280, -1));
    platform::set_accessible_name(list_, "Notes list");
    left->Add(list_, 1, wxEXPAND);
    row->Add(left, 0, wxEXPAND | wxALL, 8);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(panel, wxID_ANY, "Note text"), 0, wxBOTTOM, 6);
    editor_ = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    platform::set_accessible_name(editor_, "Note text");
    right->Add(editor_, 1, wxEXPAND);
    row->Add(right, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 8);
    panel->SetSizer(row);
    CreateStatusBar();
    SetStatusText("Ready");

    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    file->Append(ID_NEW_NOTE, "&New Note\tCtrl+N");
    file->Append(ID_SAVE, "&Save\tCtrl+S");
    file->Append(wxID_EXIT, "E&xit\tAlt+F4");
    bar->Append(file, "&File");
    auto* edit = new wxMenu;
    edit->Append(ID_RENAME, "&Rename\tF2");
    edit->Append(ID_DELETE, "&Delete\tDelete");
    edit->Append(ID_SORT_CATEGORY, "Sort Alphabetically\tCtrl+Shift+S");
    edit->Append(ID_SPELL_CHECK, "&Spell Check\tF7");
    edit->Append(ID_RECENT_NOTES, "Recent &Notes\tCtrl+Shift+Y");
    edit->Append(ID_CHANGE_MODE, "QuilmoNotes &Mode\tCtrl+,");
    edit->Append(ID_WHERE_AM_I, "Where Am I?\tCtrl+Shift+I");
    edit->Append(ID_COMMAND_CENTRE, "Quilmo Command Centre\tCtrl+Shift+C");
    bar->Append(edit, "&Edit");
    auto* search = new wxMenu;
    search->Append(ID_FIND, "&Find\tCtrl+F");
    search->Append(ID_SEARCH_ALL, "Search &All Notes\tCtrl+Shift+F");
    bar->Append(search, "&Search");
    SetMenuBar(bar);
    const int C = wxACCEL_CTRL, S = wxACCEL_SHIFT, A = wxACCEL_ALT, N = wxACCEL_NORMAL;
    // Control+Alt+Z has no menu item, so it needs its entry here. The 13 passed below is the
    // number of entries and has to change with them.
    wxAcceleratorEntry keys[] = {
        {C, 'N', ID_NEW_NOTE},
        {C, 'S', ID_SAVE},
        {N, WXK_F2, ID_RENAME},
        {N, WXK_DELETE, ID_DELETE},
        {C | S, 'S', ID_SORT_CATEGORY},
        {N, WXK_F7, ID_SPELL_CHECK},
        {C, 'F', ID_FIND},
        {C | S, 'F', ID_SEARCH_ALL},
        {C | S, 'I', ID_WHERE_AM_I},
        {C | S, 'C', ID_COMMAND_CENTRE},
        {C | S, 'Y', ID_RECENT_NOTES},
        {C, ',', ID_CHANGE_MODE},
        {C | A, 'Z', ID_CONTEXT_HELP},
    };
    SetAcceleratorTable(wxAcceleratorTable(13, keys));

    install_commands();
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // Asked before store_text, because that call hands its own outcome to save_reports_.
        const bool told_before = save_reports_.failing(store_.data_file());
        // The close goes ahead when the save worked, or when a veto is not allowed, as at a forced
        // close; in that case a failed save cannot hold the window.
        if (store_text(NOTES_CLOSE_FAILURE) || !event.CanVeto()) {
            event.Skip();
            return;
        }
        // Closing now would lose what the user typed.
        event.Veto();
        refused_closes_.refused(!told_before, [this](const std::string& m) { announce(m); });
    });
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        const int row = list_->GetSelection();
        // A repeat of the row already loaded is ignored; reloading it would put the caret back at
        // 0.
        if (row == wxNOT_FOUND || row == focused_row_) return;
        // Store before load: current_id_ still names the old note, and load_row is about to
        // replace its text in the editor.
        store_text();
        load_row(row);
    });
    for (wxWindow* control : std::initializer_list<wxWindow*>{list_, editor_, panel})
        control->Bind(wxEVT_CHAR_HOOK,
                      [this, control](wxKeyEvent& event) { on_key(event, control); });
    // Skip is needed so that the control does its own focus handling, such as showing the caret.
    editor_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        if (Json* note = current_note()) SetTitle(wx(note_title(*note) + " - " + APP_NAME));
        event.Skip();
    });
    show_list(base::json_string(data_, "last_selected_id"));
    Centre();
    list_->SetFocus();
}

// Posted calls hold a weak pointer to alive_ and do nothing once the frame has let go of it.
SimpleNotesFrame::~SimpleNotesFrame() { *alive_ = false; }

// The pointers go into data_["items"] and hold only until nodes are added to or removed from it.
// Their order is the one show_list gives the list box, so row n is element n; notes inside
// categories are not included.
std::vector<Json*> SimpleNotesFrame::top_level_notes() {
    std::vector<Json*> out;
    for (Json& node : data_["items"])
        if (is_note(node)) out.push_back(&node);
    return out;
}

// Null when no note is shown or when no top-level note has its id any more.
Json* SimpleNotesFrame::current_note() {
    if (!current_id_) return nullptr;
    for (Json* note : top_level_notes())
        if (node_id(*note) == *current_id_) return note;
    return nullptr;
}

// Rebuilds the rows and loads one of them if there are any: the note with select_id, the last such
// note if ids repeat, or the first note when nothing matches. It does not store the editor, so
// unsaved text is lost unless the caller stored it.
void SimpleNotesFrame::show_list(std::optional<std::string> select_id) {
    const std::vector<Json*> notes = top_level_notes();
    wxArrayString labels;
    for (Json* note : notes) labels.Add(wx(note_title(*note)));
    list_->Set(labels);
    if (notes.empty()) {
        // With no note, the editor is emptied and disabled; store_text checks both marks and then
        // copies nothing into data_.
        current_id_.reset();
        focused_row_ = -1;
        editor_->ChangeValue("");
        editor_->Disable();
        SetTitle(SIMPLE_TITLE);
        return;
    }
    int row = 0;
    for (size_t i = 0; select_id && i < notes.size(); ++i)
        if (node_id(*notes[i]) == *select_id) row = static_cast<int>(i);
    load_row(row);
}

void SimpleNotesFrame::load_row(int row) {
    const std::vector<Json*> notes = top_level_notes();
    if (row < 0 || static_cast<size_t>(row) >= notes.size()) return;
    // The focused row too: a selection alone moves no cursor, and the screen reader
    // hears nothing of a row the arrow keys reached.
    shell::focus_list_row(list_, static_cast<size_t>(row));
    focused_row_ = row;
    Json& note = *notes[row];
    current_id_ = node_id(note);
    // ChangeValue, unlike SetValue, sends no text event.
    editor_->ChangeValue(wx(note_text(note)));
    editor_->Enable();
    editor_->SetInsertionPoint(0);
}

// Moves past either end stop there: row -1 becomes 0, and with 5 rows, 5 becomes 4. Even when the
// row does not change, the text is stored and the note loaded again.
void SimpleNotesFrame::select_row(int row) {
    const int count = static_cast<int>(list_->GetCount());
    if (count == 0) return;
    row = std::clamp(row, 0, count - 1);
    store_text();
    load_row(row);
}

// Moves an id to the front and trims. With a, b, c, d, e, editing c gives c, a, b, d, e; a new f
// gives f, a, b, c, d.
void SimpleNotesFrame::remember_recent(const std::string& id) {
    recent_note_ids_.erase(std::remove(recent_note_ids_.begin(), recent_note_ids_.end(), id),
                           recent_note_ids_.end());
    recent_note_ids_.insert(recent_note_ids_.begin(), id);
    clean_recent();
}

// Keeps the order and the first five ids that name a top-level note, each once. Calling it again
// changes nothing until the notes or the list change.
void SimpleNotesFrame::clean_recent() {
    std::vector<std::string> kept;
    std::set<std::string> existing;
    for (Json* note : top_level_notes()) existing.insert(node_id(*note));
    for (const std::string& id : recent_note_ids_)
        if (existing.count(id) && std::find(kept.begin(), kept.end(), id) == kept.end() &&
            kept.size() < 5)
            kept.push_back(id);
    recent_note_ids_ = std::move(kept);
}

// Copies the editor into the current note and saves the whole file, even when there is no current
// note. The return value is that of write_data, so after false the change is held in data_ only.
bool SimpleNotesFrame::store_text(const std::string& failure_message) {
    if (Json* note = current_note(); note && editor_->IsEnabled()) {
        const std::string text = editor_->GetValue().utf8_string();
        // Compared before the text is overwritten; only a real change moves the note up the recent
        // list, so merely visiting it does not.
        if (text != note_text(*note)) remember_recent(*current_id_);
        (*note)["text"] = text;
        data_["last_selected_id"] = *current_id_;
        if (!data_.contains("cursor_positions") || !data_["cursor_positions"].is_object())
            data_["cursor_positions"] = Json::object();
        data_["cursor_positions"][*current_id_] = text_position_to_editor_position(
            text, static_cast<size_t>(std::max(0L, editor_->GetInsertionPoint())));
    }
    return write_data(failure_message);
}

bool SimpleNotesFrame::write_data(const std::string& failure_message) {
    // Nothing is written while this is set: the unread file has no copy, and a save would replace
    // it.
    if (data_file_stuck_) {
        announce("The notes file could not be read, so nothing was saved");
        return false;
    }
    shell::SaveResult result = shell::SaveResult::success(store_.data_file());
    bool merged = false;
    try {
        // Held from the read through the save, so that another process using the same lock cannot
        // write between the two and lose its notes. An exception from taking it becomes a failed
        // result like any other.
        base::FileLock lock(store_.lock_file());
        // Notes another process added since this window read the file go in first.
        try {
            // An exception from reading or parsing only leaves out the merge; the save goes on
            // with what this window holds.
            const Json file =
                base::parse_json(base::read_file_bytes(store_.data_file(), NOTES_FILE_MAX_BYTES),
                                 base::BomPolicy::Reject);
            if (file.is_object() && file.contains("items")) {
                std::set<std::string> known = node_ids(data_["items"]);
                merged = merge_missing_nodes(data_["items"], file["items"], known);
            }
        } catch (...) {
        }
        // The options live in members while the window is open, and each save writes them back
        // over what data_ held.
        data_[MODE_KEY] = MODE_SIMPLE;
        data_[CONFIRM_DELETION_KEY] = confirm_deletion_;
        data_[RECORDING_FORMAT_KEY] = recording_format_;
        data_[EXPORT_FOLDER_KEY] = export_folder_;
        // Runs after the merge, so it judges the recent ids by the notes about to be saved.
        clean_recent();
        Json recent = Json::array();
        for (const std::string& id : recent_note_ids_) recent.push_back(id);
        data_[RECENT_NOTES_KEY] = std::move(recent);
        result = store_.save(data_);
    } catch (const std::exception& error) {
        result = shell::SaveResult::failure(store_.data_file(), error.what());
    }
    if (merged) {
        // Keep the shown note where it is; the list gains the new notes.
        const wxString typed = editor_->GetValue();
        // show_list loads the note again from data_ and puts the caret at 0, so text and caret are
        // taken first and restored after.
        const long caret = editor_->GetInsertionPoint();
        const std::optional<std::string> shown = current_id_;
        show_list(shown);
        if (shown) {
            editor_->ChangeValue(typed);
            editor_->SetInsertionPoint(caret);
        }
    }
    return save_reports_.report(this, result, failure_message);
}

void SimpleNotesFrame::say(const std::string& words) {
    if (services_.speaker) services_.speaker->say(words);
}

void SimpleNotesFrame::announce(const std::string& message) {
    SetStatusText(wx(message));
    if (services_.speaker) services_.speaker->say(message);
}

// Sees each key before the control does. A branch that returns has used the key up; one that no
// branch takes goes on through Skip.
void SimpleNotesFrame::on_key(wxKeyEvent& event, wxWindow* source) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();
    if (shell::is_context_help_key(event, quilmo_notes_variant().context_help)) {
        show_context_help(this, context_help_text());
        return;
    }
    if (source == editor_ && is_plain_home_key(event)) {
        move_text_control_to_current_line_start(editor_);
        return;
    }
    if (source == editor_ && ctrl && !alt && !shift &&
        (key == WXK_DELETE || key == WXK_NUMPAD_DELETE)) {
        announce(delete_next_word_in_text_control(editor_));
        return;
    }
    // Delete is also the accelerator for deleting the note, so in the editor it is used up here:
    // it removes the selection, or else the character after the caret, and does nothing at the end
    // of the text.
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
    if (ctrl && shift && !alt && (key == 'C' || key == 'c')) return run_command(ID_COMMAND_CENTRE);
    if (ctrl && shift && !alt && (key == 'F' || key == 'f')) return on_search_all();
    if (ctrl && !shift && !alt && (key == 'F' || key == 'f')) return on_find();
    // F3 is not in the menus or the accelerator table, so this line is what makes it work; Shift
    // turns the search backwards.
    if (key == WXK_F3 && !ctrl && !alt) return find(!shift, false);
    if (source == editor_ && key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        store_text();
        list_->SetFocus();
        return;
    }
    // Arrows, Home and End are taken over so that moving stores the old note and loads the new
    // one.
    if (source == list_ && !ctrl && !alt) {
        const int from = focused_row_ >= 0                      ? focused_row_
                         : list_->GetSelection() != wxNOT_FOUND ? list_->GetSelection()
                                                                : 0;
        const int count = static_cast<int>(list_->GetCount());
        if (key == WXK_UP) return select_row(from - 1);
        if (key == WXK_DOWN) return select_row(from + 1);
        if (key == WXK_HOME) return select_row(0);
        if (key == WXK_END) return select_row(count - 1);
    }
    event.Skip();
}

// One table from id to action serves menus, accelerators and palette, so a new command needs its
// action here and, to be found in the palette, a row in command_definitions.
void SimpleNotesFrame::install_commands() {
    commands_ = {
        {ID_NEW_NOTE, [this] { on_new_note(); }},
        {ID_SAVE, [this] { on_save(); }},
        {ID_RENAME, [this] { on_rename(); }},
        {ID_DELETE, [this] { on_delete(); }},
        {ID_SORT_CATEGORY, [this] { on_sort(); }},
        {ID_SPELL_CHECK, [this] { on_spell_check(); }},
        {ID_RECENT_NOTES, [this] { on_recent_notes(); }},
        {ID_CHANGE_MODE, [this] { on_options(); }},
        {ID_WHERE_AM_I, [this] { announce(where_am_i_text()); }},
        {ID_FIND, [this] { on_find(); }},
        {ID_FIND_NEXT, [this] { find(true, false); }},
        {ID_FIND_PREVIOUS, [this] { find(false, false); }},
        {ID_SEARCH_ALL, [this] { on_search_all(); }},
        {ID_CONTEXT_HELP, [this] { show_context_help(this, context_help_text()); }},
        {ID_COMMAND_CENTRE,
         [this] {
             shell::run_command_centre(this, command_definitions(), simple_command_centre_spec(),
                                       quilmo_notes_variant().context_help, services_.speaker);
         }},
        {wxID_EXIT, [this] { Close(); }},
    };
    bind_command_handlers(this, commands_);
}

void SimpleNotesFrame::run_command(int id) {
    if (const auto it = commands_.find(id); it != commands_.end()) it->second();
}

std::vector<shell::CommandDefinition> SimpleNotesFrame::command_definitions() {
    static const CommandRow rows[] = {
        {"New Note", "Control+N", "create note|add note", ID_NEW_NOTE},
        {"Save", "Control+S", "file saved", ID_SAVE},
        {"Rename", "F2", "change name", ID_RENAME},
        {"Delete", "Delete", "remove|discard", ID_DELETE},
        {"Sort Alphabetically", "Control+Shift+S", "sort notes|alphabetical", ID_SORT_CATEGORY},
        {"Spell Check", "F7", "spelling|spell checker", ID_SPELL_CHECK},
        {"Recent Notes", "Control+Shift+Y", "last edited", ID_RECENT_NOTES},
        {"Options", "Control+Comma", "settings|mode|preferences", ID_CHANGE_MODE},
        {"Find", "Control+F", "search current note", ID_FIND},
        {"Find Next", "F3", "next match", ID_FIND_NEXT},
        {"Find Previous", "Shift+F3", "previous match", ID_FIND_PREVIOUS},
        {"Search All Notes", "Control+Shift+F", "global search", ID_SEARCH_ALL},
        {"Where Am I", "Control+Shift+I", "orientation|context", ID_WHERE_AM_I},
    };
    // The weak reference turns null when the window is destroyed, so a callback kept longer does
    // nothing.
    wxWeakRef<SimpleNotesFrame> self(this);
    return command_rows(rows, [self](int id) {
        if (self) self->run_command(id);
    });
}

void SimpleNotesFrame::on_new_note() {
    auto* dialog = new TextEntryDialog(this, "New Note", "Note title");
    const bool ok = dialog->ShowModal() == wxID_OK;
    // Read before Destroy, after which the dialog may be gone.
    std::string title = dialog->get_value();
    dialog->Destroy();
    if (!ok) return;
    // The note being left is stored while it is still current.
    store_text();
    if (title.empty()) title = "Untitled Note";
    Json note = make_note(title);
    const std::string id = node_id(note);
    data_["items"].push_back(std::move(note));
    // If the save fails the note stays in data_ and in the list, but no backup is asked for and it
    // is not announced as added.
    const bool saved = write_data();
    if (saved) store_.create_note_backup_if_needed(true);
    show_list(id);
    editor_->SetFocus();
    if (saved) announce("Note added: " + title);
}

void SimpleNotesFrame::on_rename() {
    Json* note = current_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    // Copied now: the title is about to change, and the last message still needs the old one.
    const std::string old_title = note_title(*note), id = *current_id_;
    auto* dialog = new TextEntryDialog(this, "Rename", "New name", old_title);
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::string name = dialog->get_value();
    dialog->Destroy();
    if (!ok || name.empty()) return;
    store_text();
    // Looked up again, because store_text can merge in notes from the file and so move the node
    // that note pointed to.
    if (Json* again = current_note()) (*again)["title"] = name;
    const bool saved = write_data();
    show_list(id);
    list_->SetFocus();
    if (saved) announce("Renamed " + old_title + " to " + name);
}

void SimpleNotesFrame::on_delete() {
    Json* note = current_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string title = note_title(*note), id = *current_id_;
    if (confirm_deletion_ && !confirm_destructive_action(this, "Delete " + title + "?")) return;
    store_.create_note_backup_if_needed(true);
    Json& items = data_["items"];
    for (size_t i = 0; i < items.size(); ++i)
        if (is_note(items[i]) && node_id(items[i]) == id) {
            items.erase(i);
            break;
        }
    current_id_.reset();
    const bool saved = write_data();
    show_list();
    list_->SetFocus();
    if (saved) announce("Deleted " + title);
}

void SimpleNotesFrame::on_sort() {
    const std::vector<Json*> notes = top_level_notes();
    if (notes.size() < 2) {
        announce("Notes do not need sorting");
        return;
    }
    store_text();
    std::vector<Json> copies;
    for (Json* note : notes) copies.push_back(*note);
    // Case is ignored, and titles that differ only in case keep the order they had.
    std::stable_sort(copies.begin(), copies.end(), [](const Json& a, const Json& b) {
        return base::casefold(note_title(a)) < base::casefold(note_title(b));
    });
    // Back into the places the notes held; categories and references stay put.
    size_t next = 0;
    for (Json& node : data_["items"])
        if (is_note(node)) node = std::move(copies[next++]);
    const bool saved = write_data();
    // The note is found again by its id, so it stays shown though its row may have changed.
    show_list(current_id_);
    list_->SetFocus();
    if (saved) announce("Sorted notes alphabetically");
}

void SimpleNotesFrame::on_recent_notes() {
    store_text();
    std::vector<std::pair<std::string, std::string>> choices;
    for (const std::string& id : recent_note_ids_)
        for (Json* note : top_level_notes())
            if (node_id(*note) == id) choices.emplace_back(note_title(*note), id);
    if (choices.empty()) {
        announce("No recent notes");
        return;
    }
    auto* dialog = new NoteChoiceDialog(this, choices, "Recent Notes");
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::optional<std::string> id = dialog->selected_note_id();
    dialog->Destroy();
    if (!ok || !id) return;
    show_list(*id);
    editor_->SetFocus();
    if (Json* note = current_note()) announce("Opened recent note " + note_title(*note));
}

void SimpleNotesFrame::on_save() {
    // A failure has already been reported by write_data, so only success is spoken here.
    if (store_text()) announce("Notes saved");
}

void SimpleNotesFrame::on_find() {
    auto* dialog = new TextEntryDialog(this, "Find", "Find text");
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::string text = dialog->get_value();
    dialog->Destroy();
    if (!ok) return;
    if (text.empty()) {
        announce("Find text is empty");
        return;
    }
    find_text_ = text;
    find(true, true);
}

// Searches the editor's text, saved or not, and wraps round at either end. find_text_ stays from
// the last Find or Search All Notes, so F3 repeats it.
void SimpleNotesFrame::find(bool forward, bool include_current) {
    if (!current_note()) {
        announce("Select a note first");
        return;
    }
    if (find_text_.empty()) {
        announce("Find text is empty");
        return;
    }
    const std::string text = editor_->GetValue().utf8_string();
    const auto matches = find_all_folded(text, find_text_);
    long from = 0, to = 0;
    editor_->GetSelection(&from, &to);
    // The start of the selection, whichever way it was made, so a match found before counts from
    // its first character.
    const size_t caret = static_cast<size_t>(std::max(0L, std::min(from, to)));
    const size_t length = text_length(text);
    std::optional<TextMatch> found;
    if (forward) {
        // From Find, a match at the caret counts. For Find Next, with the match 4 to 8 selected
        // the search starts at 5, so 4 is not found again; the limit keeps the start within the
        // text.
        const size_t start = include_current ? caret : std::min(caret + 1, length);
        for (const TextMatch& m : matches)
            if (m.start >= start) {
                found = m;
                break;
            }
        if (!found && !matches.empty()) found = matches.front();
    } else {
        // Going back, a match has to end at or before the caret: with 10 to 14 selected, one at 4
        // to 8 qualifies and the selected one does not.
        for (auto it = matches.rbegin(); it != matches.rend(); ++it)
            if (it->end <= caret) {
                found = *it;
                break;
            }
        if (!found && !matches.empty()) found = matches.back();
    }
    if (!found) {
        announce("Text not found");
        return;
    }
    auto apply = [this, m = *found] {
        editor_->SetFocus();
        editor_->SetInsertionPoint(static_cast<long>(m.start));
        editor_->ShowPosition(static_cast<long>(m.start));
        editor_->SetSelection(static_cast<long>(m.start), static_cast<long>(m.end));
    };
    // Applied at once and again from a posted call, which puts focus and selection back if
    // anything moved them in between.
    apply();
    std::weak_ptr<bool> alive = alive_;
    scheduler_->post([alive, apply] {
        if (!alive.expired()) apply();
    });
    announce(found_line_message(text, found->start));
}

void SimpleNotesFrame::on_search_all() {
    auto* dialog = new TextEntryDialog(this, "Search All Notes", "Search text");
    const bool ok = dialog->ShowModal() == wxID_OK;
    const std::string text = dialog->get_value();
    dialog->Destroy();
    if (!ok) return;
    if (text.empty()) {
        announce("Search text is empty");
        return;
    }
    // Puts the typed text into data_ before it is searched, and saves it.
    store_text();
    find_text_ = text;
    std::vector<SearchResult> results;
    // One result a note: the first match in the text, or -1 as the position when only the title
    // matches. A note matching in both is listed by its text.
    for (Json* note : top_level_notes()) {
        const std::string body = note_text(*note);
        const auto matches = find_all_folded(body, text);
        if (!matches.empty())
            results.push_back({node_id(*note), static_cast<long>(matches.front().start),
                               note_title(*note) + ". Note text. " +
                                   base::python_strip(snippet_at(body, matches.front().start))});
        else if (!find_all_folded(base::json_string(*note, "title"), text).empty())
            results.push_back({node_id(*note), -1, note_title(*note) + ". Matched note title"});
    }
    if (results.empty()) {
        announce("No matching notes");
        return;
    }
    auto* list = new SearchResultsDialog(this, std::move(results));
    const bool open = list->ShowModal() == wxID_OK;
    const std::optional<SearchResult> chosen = list->selected_result();
    list->Destroy();
    if (!open || !chosen) return;
    // show_list would fall back to the first note for an unknown id, so the id is checked first.
    bool exists = false;
    for (Json* note : top_level_notes()) exists = exists || node_id(*note) == chosen->id;
    if (!exists) {
        announce("Search result not found");
        return;
    }
    show_list(chosen->id);
    Json* note = current_note();
    if (chosen->position >= 0) {
        const std::string body = note_text(*note);
        const auto matches = find_all_folded(body, text);
        const size_t start = static_cast<size_t>(chosen->position);
        // The result carries only a start, so the end comes from matching again; with no match it
        // is the start plus the length of the search text, 3 and 4 characters giving 7.
        const size_t end = matches.empty() ? start + text_length(text) : matches.front().end;
        auto apply = [this, start, end] {
            editor_->SetFocus();
            editor_->SetSelection(static_cast<long>(start), static_cast<long>(end));
            editor_->ShowPosition(static_cast<long>(start));
        };
        apply();
        std::weak_ptr<bool> alive = alive_;
        scheduler_->post([alive, apply] {
            if (!alive.expired()) apply();
        });
        announce(found_line_message(body, start));
    } else {
        list_->SetFocus();
        announce("Found " + note_title(*note));
    }
}

void SimpleNotesFrame::on_spell_check() {
    Json* note = current_note();
    if (!note) {
        announce("Select a note first");
        return;
    }
    const std::string id = *current_id_;
    // Each note has its own entry in spell_ignore_all_, made on first use and kept for later
    // checks.
    const auto done = correct_spelling(
        this, spell_check_scope_for_text_control(editor_), spell_ignore_all_[id],
        [this](const std::string& m) { announce(m); }, scheduler_);
    if (!done) return;
    if (done->changed) {
        editor_->ChangeValue(wx(done->text));
        set_text_control_insertion_point(editor_, done->caret);
        if (!store_text()) return;
    }
    announce("Spell check complete");
}

void SimpleNotesFrame::on_options() {
    // Saved before the dialog, as a restore, a move or a change of mode may hand over to another
    // window that reads the file.
    store_text();
    auto* dialog =
        new OptionsDialog(this, MODE_SIMPLE, confirm_deletion_, recording_format_, export_folder_,
                          false, store_.data_dir(), store_.restorable_files());
    const int result = dialog->ShowModal();
    const std::string mode = dialog->selected_mode();
    const bool confirm = dialog->selected_confirm_deletion();
    const std::string format = dialog->selected_recording_format();
    const std::string folder = dialog->selected_export_folder();
    const std::string location = dialog->selected_data_location();
    const bool restore_default = dialog->restore_default_location_requested();
    const std::optional<fs::path> backup = dialog->selected_backup_path();
    dialog->Destroy();
    if (result == RESTORE_BACKUP_ID) {
        if (!backup) {
            announce("Select a backup first");
            return;
        }
        try {
            store_.restore_note_backup(*backup);
        } catch (const std::exception& error) {
            shell::show_error_box(
                this, std::string("The backup could not be restored.\n\n") + error.what(),
                APP_NAME);
            announce("Backup could not be restored");
            return;
        }
        announce("Backup restored");
        // The mode comes from the file just restored, which may differ from this window's. data_
        // is not written here, as it would replace the restored notes.
        if (services_.open_mode)
            services_.open_mode(current_notes_mode(store_.load()), this, store_.data_dir());
        return;
    }
    if (result != wxID_OK) return;
    fs::path active = store_.data_dir();
    bool moved = false;
    try {
        // If this throws, none of the new options has been taken over yet.
        moved = apply_data_location_choice(this, active, location, restore_default);
    } catch (const std::exception& error) {
        show_data_location_error(this, error.what());
        return;
    }
    confirm_deletion_ = confirm;
    recording_format_ = format;
    export_folder_ = folder;
    // Goes through a store for active, because store_ was built on the folder used until now.
    if (!shell::report_save(this,
                            NotesStore(active).save_notes_options(mode, confirm, format, folder),
                            "The options could not be saved.\n\n{reason}"))
        return;
    // Returns before write_data, which would write MODE_SIMPLE over the mode just saved.
    if (mode != MODE_SIMPLE) {
        announce("Advanced Notes mode");
        if (services_.open_mode) services_.open_mode(mode, this, active);
        return;
    }
    if (moved) {
        announce("Notes data location changed");
        if (services_.open_mode) services_.open_mode(mode, this, active);
        return;
    }
    if (write_data()) announce("Options saved");
}

// The answer follows the focus. Rows are counted from 1: row 2 of 7 rows is read as "3 of 7"; a
// disabled editor reports 0 characters.
std::string SimpleNotesFrame::where_am_i_text() {
    wxWindow* focus = shell::focused_control_of(this);
    Json* note = current_note();
    const std::string title = note ? note_title(*note) : "No note selected";
    if (shell::focus_within(focus, editor_))
        return "Simple Notes, Note text, " + title + ", " +
               std::to_string(editor_->IsEnabled() ? text_length(editor_->GetValue().utf8_string())
                                                   : 0) +
               " characters";
    if (shell::focus_within(focus, list_)) {
        const int row = list_->GetSelection();
        if (list_->IsEmpty() || row == wxNOT_FOUND) return "Simple Notes, Notes list, empty";
        return "Simple Notes, Notes list, " + title + ", " + std::to_string(row + 1) + " of " +
               std::to_string(list_->GetCount());
    }
    const std::string name = focus ? shell::control_name(focus) : "";
    return "Simple Notes, " + (name.empty() ? std::string("window") : name);
}

// Three texts, picked by where the focus is: list, editor, or the window as a whole for anything
// else.
std::string SimpleNotesFrame::context_help_text() {
    wxWindow* focus = shell::focused_control_of(this);
    if (shell::focus_within(focus, list_))
        return shell::help_lines(
            {"This is the Simple Notes list.",
             list_->IsEmpty() ? "There are no top-level notes." : selected_list_item_text(list_),
             "Use Up Arrow and Down Arrow to choose a note.",
             "Press Tab to move to the Note text edit field.",
             "Press Control+N to create a new top-level note.",
             "Press F2 to rename the selected note. Press Delete to delete it.",
             "Press Control+Shift+S to sort the simple notes list alphabetically.",
             "Only top-level notes appear in Simple Notes mode. Notes inside categories remain "
             "available in Advanced Notes mode."});
    if (shell::focus_within(focus, editor_)) {
        Json* note = current_note();
        return shell::help_lines(
            {"This is the Note text edit field for " +
                 (note ? note_title(*note) : std::string("No note selected")) + ".",
             "Type or edit the note text here.",
             "Notes are saved automatically when you move to another note, press Escape to "
             "return to the notes list, press Control+S, or close QuilmoNotes.",
             "Press Control+F to find text in this note.",
             "Press F3 and Shift+F3 for next and previous matches.",
             "Press F7 to spell check the note."});
    }
    return shell::help_lines(
        {"This is the QuilmoNotes Simple Notes window.",
         "It contains a flat Notes list and a Note text edit field.",
         "Press Control+N for a new note, Control+F to find text, Control+Shift+F to search all "
         "simple notes, and Control+Comma for Options.",
         "Press Control+Shift+I for Where Am I."});
}

}  // namespace quilmo::notes
