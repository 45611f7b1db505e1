// "Quilmo Notes", the advanced window: the tree of categories, notes and references,
// the note's text, its attachments, links, related notes and field buttons, with
// the menus, the accelerators and the Command Centre. It keeps the whole tree in
// memory, writes the data file after each change and takes in notes another process
// added, once a second and whenever it comes to the front.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <wx/dataview.h>
#include <wx/frame.h>

#include "notes/audio_capture.h"
#include "notes/field_dialogs.h"
#include "notes/notes_data.h"
#include "notes/notes_shell_ui.h"
#include "notes/notes_snapshot.h"
#include "notes/notes_text.h"
#include "notes/notes_tree.h"
#include "notes/notes_tree_view.h"
#include "shell/command_palette_rules.h"
#include "shell/command_table.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "shell/speaker_host.h"

class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;
class wxBoxSizer;
class wxPanel;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::notes {

/// What the window is given by the program (tests give their own).
struct FrameServices {
    fs::path data_dir;
    shell::Speaker* speaker = nullptr;
    /// Timers and delayed calls (nullptr: the UI scheduler).
    shell::Scheduler* scheduler = nullptr;
    /// Monotonic seconds for the tree's type-ahead (empty: the steady clock).
    std::function<double()> seconds;
    /// Replaces this window by the one of `mode` over the data in `data_dir` (the
    /// program's open_mode).
    std::function<void(const std::string& mode, wxWindow* old_frame, const fs::path& data_dir)>
        open_mode;
    /// Where older data files are looked for (empty: the program's folder).
    fs::path program_folder;
    /// The data file's object as the start read it, and the file's time then: taken
    /// instead of a second read of a large file, unless the file changed since.
    std::optional<Json> start_data;
    std::optional<std::chrono::file_clock::time_point> start_data_written;
    /// The same file taken apart on a worker, for the window's writes to share.
    std::shared_future<SnapshotRead> start_snapshot;
};

/// A failed save of the notes, in its box; later failures go to the status line.
inline constexpr const char* NOTES_SAVE_FAILURE = "The notes could not be saved.\n\n{reason}";
/// The same when the save was the window's close: the window stays with the text.
inline constexpr const char* NOTES_CLOSE_FAILURE =
    "The notes could not be saved, so QuilmoNotes stays open with your text.\n\n"
    "To keep it, copy the text into another program, or choose another notes data location "
    "in Options (Control+Comma), then close again.\n\n{reason}";

/// What a notes window says when a failing save kept it open on close: how to keep
/// the text once (the close's own box, or spoken when an earlier failure had the
/// box), then a few words for each further refusal.
class RefusedCloses {
  public:
    void refused(bool box_shown, const std::function<void(const std::string&)>& announce);

  private:
    bool told_how_ = false;
};

/// The Command Centre of the window: its rules and texts.
const shell::CommandCentreSpec& notes_command_centre_spec();

class QuilmoNotesFrame : public wxFrame, public shell::SpeakerHost {
  public:
    explicit QuilmoNotesFrame(FrameServices services);
    ~QuilmoNotesFrame() override;

    shell::Speaker* host_speaker() override { return services_.speaker; }

    // ---- data (the state of the tree in memory and the file) ----
    void load_data();
    /// Merges outside notes, then writes the file under its lock. False when it failed
    /// (the error was shown; the change stays in memory).
    bool save_data();
    bool merge_external_data_if_changed();
    void refresh_after_external_change(bool focus_tree = false);
    void push_undo(const std::string& description);
    void on_undo();
    void on_undo_history();
    void remember_selected_id(const std::string& id);
    std::optional<std::string> startup_select_id();

    // ---- the tree ----
    void rebuild_tree(std::optional<std::string> select_id = std::nullopt, bool focus_tree = true,
                      bool select_default = true);
    bool select_tree_item(const wxDataViewItem& item, bool focus_tree = true);
    bool select_tree_id(const std::string& id, bool focus_tree = true);
    void select_tree_id_later(const std::string& id, bool focus_tree = true);
    wxDataViewItem current_tree_item() const;
    wxDataViewItem find_tree_item_by_id(const std::string& id) const;
    std::vector<wxDataViewItem> visible_tree_items() const;
    wxDataViewItem first_visible_tree_item(const wxDataViewItem& parent) const;
    std::string tree_item_label_for_search(const wxDataViewItem& item) const;
    bool select_tree_item_matching_prefix(const std::string& prefix, bool include_current = false,
                                          bool announce_match = false);
    bool move_tree_to_typeahead(const std::string& character);
    std::optional<FindResult> get_selected_node();
    std::vector<FindResult> get_selected_nodes();
    Json* selected_note();
    std::string item_id(const wxDataViewItem& item) const;

    // ---- the editor and the side lists ----
    void load_note_into_editor(Json& note);
    /// Stores the editor's text in its note and writes the file; false when the write failed.
    bool save_current_text() { return save_current_text(NOTES_SAVE_FAILURE); }
    void clear_editor(const std::string& message = "Select a note to edit.");
    void set_note_window_title(const std::string& title = "");
    void announce(const std::string& message);
    void focus_note_text();
    void focus_attachments();
    void focus_links();
    void focus_related();
    void announce_list_count_later(wxListBox* list);
    void refresh_related_list(Json* note);
    void refresh_field_buttons(Json* note);
    void on_copy_main_field(std::size_t index);
    void on_open_related_from_main();

    // ---- keys, events and the note's small commands ----
    void on_tree_activate();
    void show_tree_context_menu();
    std::string context_help_text();
    void on_context_help();
    std::string where_am_i_text();
    void on_word_count();
    void on_spell_check();
    void on_read_only_view();
    void show_read_only_note(Json* note);
    std::vector<std::string>& note_history() { return note_history_; }

    // ---- note and category commands ----
    struct Location {
        Json* siblings = nullptr;
        std::size_t index = 0;
        std::string parent_name = "top level";
        wxDataViewItem tree_parent;
        wxDataViewItem previous_item;
        bool inside_category = false;
    };
    Location new_item_location();
    void on_new_note();
    void on_new_note_from_template();
    void on_new_category();
    void on_save();
    void on_rename();
    void on_delete();
    void delete_selected_notes(const std::vector<FindResult>& places);
    void on_copy_note();
    void on_copy_note_and_fields();
    void move_selected(int direction);
    void on_move_to_category();
    void on_assign_to_category();
    void on_remove_from_category();
    void on_sort_category();

    // ---- find, replace, search all and case ----
    void change_case(CaseMode mode);
    void on_find();
    void find_next(bool forward, bool wrap, bool include_current);
    void focus_found_text(std::size_t position, std::size_t length);
    void on_replace();
    void on_search_all();
    void open_search_result(const SearchResult& result, const std::string& search_text);
    const std::string& find_text() const { return find_text_; }

    // ---- attachments, links, audio notes and navigation ----
    Json* selected_attachment();
    Json* selected_link();
    void on_attach_file();
    void on_attach_folder();
    void on_import_text_files_from_folder();
    void on_record_audio_note();
    void on_open_attachment();
    void on_open_attachment_folder();
    void on_delete_attachment();
    void on_copy_attachment_file();
    void on_add_link();
    void on_open_link();
    void on_rename_link();
    void on_delete_link();
    void on_copy_link();
    void move_selected_link(int direction);
    void open_note_by_id(const std::string& id, bool remember_current = true,
                         const std::string& prefix = "Opened note");
    void on_back_to_previous_note();
    void on_related_notes();
    /// The note's own attachments folder; nothing (and said) for an id that is no UUID.
    std::optional<fs::path> note_attachments_folder(const Json& note);
    /// `copy` puts the file into the note's attachments folder and gives its path; only
    /// once it is there does the note list it (undoable as "attached <name>", or
    /// "attached folder <name>"), "<said> <name>" following a good save. A failed copy
    /// leaves the note alone and says "<what> could not be attached. <reason>".
    struct AttachmentCopy {
        std::function<fs::path(const fs::path& folder)> copy;
        std::string what;
        std::string said;
        bool folder = false;
    };
    void attach_copy(const std::string& note_id, const AttachmentCopy& how);

    // ---- advanced note, templates, export ----
    void on_advanced_note();
    void save_field_template(const std::string& name, const Json& fields);
    void delete_field_template(const std::string& id);
    void edit_field_template(const std::string& id);
    std::string export_dialog_default_dir();
    void export_items(std::vector<Json*> nodes, const std::string& title,
                      const std::string& default_filename);
    void on_export_selected();
    void on_export_all();
    /// The recorder the audio note dialog uses (tests give their own).
    std::function<void(const AudioSource&, const fs::path&, const std::string&,
                       const CaptureSignals&)>
        audio_recorder;

    // ---- commands ----
    std::vector<shell::CommandDefinition> command_definitions();
    void on_command_centre();
    /// Runs the menu command `id` as its menu item would.
    void run_command(int id);
    void on_tree_selection();
    void on_change_mode();
    void restore_backup(const fs::path& backup);
    /// Saves the shown text and destroys the window; a save that failed keeps it
    /// open with the text unless the close cannot be refused.
    bool close_window(bool can_refuse = true);

    // ---- what tests and the other parts read ----
    NotesState& state() { return state_; }
    const NotesStore& store() const { return store_; }
    const UndoStack& undo_stack() const { return undo_; }
    const std::optional<std::string>& current_id() const { return current_id_; }
    NotesTreeView* tree() const { return tree_; }
    wxTextCtrl* editor() const { return editor_; }
    wxListBox* attachments() const { return attachments_; }
    wxListBox* links() const { return links_; }
    wxListBox* related() const { return related_; }
    const std::vector<wxButton*>& field_buttons() const { return field_buttons_; }
    const shell::ScreenReaderWatch& watch() const { return *watch_; }
    shell::Scheduler& scheduler() { return *scheduler_; }

  private:
    bool save_data(const std::string& failure_message);
    /// Writes the file on a worker from a snapshot, one write at a time; a write asked
    /// for while one runs follows it, with the window as it is then. Refused at once
    /// when nothing may be written; a failure is told when the write ends.
    void save_data_later();
    void start_later_write();
    /// The running write's end taken in: told, and followed by the next write (or the
    /// close) unless `then_stop`.
    void finish_later_write(bool then_stop);
    /// Waits for the running write, for a write of the window's own to follow it.
    void wait_for_later_write();
    bool save_current_text(const std::string& failure_message);
    /// The editor's text and place into the shown note, without writing: nothing when no
    /// note is shown, else whether the file needs a write for it (the text changed, or
    /// the last write failed).
    std::optional<bool> keep_current_text();
    void build_ui();
    void make_menu();
    void make_accelerators();
    void bind_events();
    /// Each command id's handler, bound for its id alone.
    void install_commands();
    wxDataViewItem add_tree_node(const wxDataViewItem& parent, Json& node,
                                 const wxDataViewItem& previous = wxDataViewItem());
    std::string row_label(Json& node);
    void select_tree_id_if_current(const std::string& id, bool focus_tree, long generation,
                                   bool retry);
    void on_jaws_gone();
    void on_key(wxKeyEvent& event, wxWindow* source);
    bool handle_tree_key(wxKeyEvent& event);
    void migrate_legacy_data_if_needed();
    /// The older folder's Attachments (else the program folder's) merged into ours.
    void copy_legacy_attachments(const fs::path& source_data_dir);
    std::optional<std::chrono::file_clock::time_point> current_data_file_mtime() const;
    void on_recent_notes();
    NoteDialogHost dialog_host();
    void reload_note(Json& note);
    void focus_editor_after_tree_later();
    bool insert_and_select(const Location& location, Json node);
    std::string count_label(Json& category);
    bool handle_list_key(wxKeyEvent& event, wxWindow* source);

    FrameServices services_;
    NotesStore store_;
    shell::Scheduler* scheduler_;
    CommandHandlers commands_;
    NotesState state_;
    UndoStack undo_;
    /// Ids that came in from outside: an undo keeps them.
    std::set<std::string> outside_ids_;
    std::optional<std::chrono::file_clock::time_point> data_file_mtime_;
    bool saving_data_ = false;
    /// A selection not yet written (moves alone do not write).
    bool selection_unsaved_ = false;
    /// Speech alone, the status line left as it is.
    void say(const std::string& words);
    // A failed save is boxed once, then said once in a few words, then only shown on
    // the status line until a save works.
    shell::SaveReports save_reports_{
        [this](const std::string& line) { SetStatusText(wxString::FromUTF8(line)); },
        shell::SaveReports::Scope::File, [this](const std::string& words) { say(words); }};
    RefusedCloses refused_closes_;
    // A damaged data file without its copy: nothing may be written over it.
    bool data_file_stuck_ = false;
    bool loading_selection_ = false;
    long selection_generation_ = 0;
    long list_focus_generation_ = 0;
    std::optional<std::string> current_id_;
    std::vector<std::string> related_note_ids_;
    std::vector<std::string> note_history_;
    std::map<std::string, std::unordered_set<std::string>> spell_ignore_all_;
    std::string find_text_;
    std::string typeahead_text_;
    double typeahead_time_ = -1e9;

    wxPanel* panel_ = nullptr;
    NotesTreeView* tree_ = nullptr;
    wxTextCtrl* editor_ = nullptr;
    wxListBox* attachments_ = nullptr;
    wxListBox* links_ = nullptr;
    wxListBox* related_ = nullptr;
    wxStaticText* fields_label_ = nullptr;
    wxBoxSizer* fields_sizer_ = nullptr;
    std::vector<wxButton*> field_buttons_;
    std::unique_ptr<shell::OneShotTimer> external_data_timer_;
    std::unique_ptr<shell::OneShotTimer> list_count_timer_;
    std::unique_ptr<shell::ScreenReaderWatch> watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool closing_ = false;

    struct LaterWrite {
        std::shared_ptr<const NotesSnapshot> snapshot;
        // The snapshot before, let go of on the worker: 200,000 notes take a while.
        std::shared_ptr<const NotesSnapshot> before;
        std::optional<std::string> selected;
        std::thread thread;
        // The worker's answer, read once it has been joined.
        shell::SaveResult result = shell::SaveResult::success();
        bool changed_outside = false;
        bool not_as_it_was = false;
        std::optional<std::chrono::file_clock::time_point> written;
    };
    std::shared_ptr<LaterWrite> later_write_;
    bool write_again_ = false;
    bool close_when_written_ = false;
    /// The last snapshot written: the notes it holds are shared by the next.
    std::shared_ptr<const NotesSnapshot> written_;
    /// The start's snapshot until the first write takes it.
    std::shared_future<SnapshotRead> start_snapshot_;
    /// Whether the tree is as in `written_` (or the start's snapshot) but for the notes
    /// edited in `touched_`.
    bool snapshot_current_ = false;
    std::set<std::string> touched_;
};

}  // namespace quilmo::notes
