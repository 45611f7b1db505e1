// QuilmoFileManager's one window: the drive box, the location field, the file
// list (a virtual list: rows are drawn from the items as they are shown) and the
// status line. It holds the location shown, the rows, the tags and the history,
// and every message goes to the status line, the Braille status and speech.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <wx/frame.h>

#include "filemanager/file_clipboard.h"
#include "filemanager/file_item.h"
#include "filemanager/portable.h"
#include "filemanager/settings.h"
#include "filemanager/view.h"
#include "filemanager/zip_archive.h"
#include "shell/background_task.h"
#include "shell/command_keys.h"
#include "shell/command_table.h"
#include "shell/data_files.h"
#include "shell/speaker_host.h"

class wxChoice;
class wxDataViewCtrl;
class wxKeyEvent;
class wxMenu;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Scheduler;
class Speaker;
}  // namespace quilmo::shell

namespace quilmo::filemanager {

class FileListModel;

/// A device item the user copied (the window's own clipboard for devices).
struct PortableClipboardItem {
    ShellItemReference reference;
    std::string name;
    bool is_dir = false;
    std::string key;
};

/// A folder and its modification time, which tells whether its entries changed.
struct FolderStamp {
    std::filesystem::path folder;
    long long seconds = 0;
    long nanoseconds = 0;
    bool operator==(const FolderStamp&) const = default;
};

/// What the window is started with.
struct FrameStart {
    std::filesystem::path start_path = "/";
    bool focus_location = false;
};

class QuilmoFileManagerFrame : public wxFrame, public shell::SpeakerHost {
  public:
    /// `monotonic` gives seconds on a steady clock; `scheduler` times the eject's
    /// checks and the workers' results.
    QuilmoFileManagerFrame(const FrameStart& start, shell::Speaker* speaker,
                           shell::Scheduler& scheduler, std::function<double()> monotonic);
    ~QuilmoFileManagerFrame() override;

    shell::Speaker* host_speaker() override { return speaker_; }

    // Output.
    void output_status(const std::string& message, bool interrupt = false);
    /// The status line alone, unspoken.
    void output_line(const std::string& message);
    void show_dialog(const std::string& message, const std::string& title = {});
    bool ask_yes_no(const std::string& message, bool default_no = true);
    void play_sound_file(const std::filesystem::path& sound);
    void indicate_tagged_item();
    void indicate_progress(int percent);

    // Loading (each returns whether the location was shown).
    bool load_folder(const std::filesystem::path& folder,
                     std::optional<HistoryEntry> history = std::nullopt,
                     std::optional<std::string> focus_path = std::nullopt,
                     std::optional<std::size_t> fallback_focus_index = std::nullopt);
    bool load_archive(const std::filesystem::path& archive, const std::string& archive_folder,
                      std::optional<HistoryEntry> history = std::nullopt,
                      std::optional<std::string> focus_name = std::nullopt);
    bool load_portable_location(std::shared_ptr<const PortableLocation> location,
                                std::optional<HistoryEntry> history = std::nullopt,
                                std::optional<std::string> focus_key = std::nullopt,
                                std::optional<std::string> focus_name = std::nullopt);
    HistoryEntry current_view_history_entry() const;
    void go_back();
    void on_activate_reload();
    // Off the window: lists the folder again when a listed entry changed.
    void reload_when_entries_changed();

    // The list.
    const ViewState& view() const { return view_; }
    const std::vector<FileItem>& items() const { return items_; }
    std::optional<std::size_t> selected_index() const;
    const FileItem* selected_item() const;
    std::vector<FileItem> real_items() const;
    void set_focused_index(std::size_t index);
    std::string item_action_key(const FileItem& item) const;
    std::vector<std::string> action_paths() const;
    std::vector<FileItem> action_items() const;
    void update_status();
    void update_window_title();

    // Opening and the location field.
    void on_open_item();
    void on_location_enter();
    void focus_location_for_quick_entry();

    // Tags and the reading column.
    void toggle_tag();
    void clear_tags();
    void on_ctrl_shift_d();
    void report_tags();
    void report_tag_count();
    void select_all_items();
    void move_reading_column(int direction);
    void on_report_selected_size();
    const std::set<std::string>& tags() const { return tags_; }

    // The drive box.
    void populate_drive_choices(bool preserve_current);
    void update_drive_selection();
    void open_selected_drive();
    void on_eject_drive();

    std::string where_am_i_text() const;
    std::string context_help_text() const;

    // Search.
    void on_find();
    void start_search(const std::string& query, const std::filesystem::path& root,
                      const std::string& filter_key);
    /// True when a search ran and is now asked to stop.
    bool cancel_search();
    void on_cancel_search();
    void on_show_result_in_folder();
    bool search_running() const { return search_running_; }
    bool search_cancel_requested() const { return search_cancel_->load(); }

    // Copy, cut, paste and delete.
    void on_copy();
    void on_cut();
    void on_paste();
    void on_delete(bool permanent);
    void on_outlook_attachments();
    bool paste_running() const { return paste_running_; }
    bool paste_cancel_requested() const { return paste_cancel_->load(); }
    bool extraction_running() const { return extract_running_; }
    bool extraction_cancel_requested() const { return extract_cancel_->load(); }
    const FileClipboard& file_clipboard() const { return file_clipboard_; }

    // Making, renaming and handing on.
    void on_rename();
    void on_new_folder();
    void on_new_document();
    void on_create_zip();
    void on_send_to_quilmo();
    void on_add_to_main_menu();
    void on_send_to(const std::filesystem::path& entry);
    std::vector<std::filesystem::path> send_to_entries() const;
    void on_open_with();
    void on_show_in_explorer();
    void on_copy_dropbox_link(bool download);
    void on_create_shortcut();
    void on_jaws_menu();
    void on_jaws_settings();
    void on_jaws_shell_verb(const std::string& verb);
    /// The pop-up menus, built anew for the items chosen now; each item's command is
    /// in `runs` under its id.
    using MenuRuns = std::vector<std::pair<int, std::function<void()>>>;
    wxMenu* build_quilmo_send_menu(MenuRuns& runs);
    wxMenu* build_jaws_menu(MenuRuns& runs);
    void on_context_menu();
    bool zip_running() const { return zip_running_; }

    // Places, views and the other commands.
    void on_go_up();
    void on_open_downloads();
    void on_open_this_pc();
    void on_refresh();
    void on_sort_command(SortField field);
    void on_properties();
    void on_copy_path();
    void on_silent_copy_path();
    void on_show_name_only();
    void on_show_details();
    void on_options();
    void on_command_centre();
    /// The Command Centre's table, made afresh each time it opens.
    std::vector<shell::CommandDefinition> command_definitions();
    /// The keys of the window's commands (the fixed ones, then the named shortcuts).
    const std::vector<shell::CommandKey>& window_keys() const { return window_keys_; }

    wxChoice* drive_box() const { return drive_box_; }
    wxTextCtrl* location_field() const { return location_; }
    wxDataViewCtrl* file_list() const { return list_; }
    wxStaticText* status_line() const { return status_; }
    bool file_list_has_focus() const;

  private:
    void build_window_keys();
    void perform_configured_shortcut(const std::string& action);
    std::string shortcut_label(const std::string& action) const;
    void add_search_results(unsigned generation, std::vector<FileItem> rows);
    void report_search_still_running(unsigned generation);
    void finish_search(unsigned generation, std::size_t total, bool cancelled);
    void enter_search_results_view();
    void leave_search_results();
    void reload_place(bool keep_focus);
    std::optional<std::string> copy_path_text();
    void save_view_settings(const Json& settings);
    ReplaceAnswer ask_replace(const std::string& message);
    void copy_from_archive();
    void extract_from_archive(std::vector<FileItem> chosen, bool to_open);
    void run_extraction(ZipExtraction plan, bool to_open);
    void finish_extraction(const ZipExtracted& done, const std::string& error, std::size_t left_out,
                           bool to_open);
    void copy_from_portable_device();
    std::vector<PortableClipboardItem> current_portable_clipboard();
    void paste_into_portable_device();
    void start_paste_worker(std::vector<PasteItem> items, const std::string& operation,
                            const std::filesystem::path& destination);
    // Ends, off the window, the replaces a killed run left journalled, and says so.
    void end_stopped_pastes();
    void finish_paste(const PasteOutcome& outcome, const std::string& operation,
                      const std::filesystem::path& destination);
    void start_shell_namespace_paste(std::vector<ShellItemReference> sources,
                                     ShellItemReference destination, const std::string& operation,
                                     std::optional<std::filesystem::path> destination_path,
                                     std::optional<std::string> destination_key,
                                     std::optional<std::string> first_name, std::size_t count);
    bool paste_quilmo_attachment_from_clipboard();
    bool paste_from_outlook_message(bool show_errors);
    bool paste_virtual_files();
    void forget_cut_after_paste();
    void delete_portable_items();
    void stop_speech_before_delete();
    void show_progress(const std::string& title, std::shared_ptr<std::atomic<bool>> cancel);
    void close_progress();
    bool any_operation_running() const;
    std::optional<std::string> ask_name(const std::string& prompt, const std::string& title,
                                        const std::string& value);
    void rename_portable_item();
    void create_portable_folder();
    void start_portable_edit(const std::string& operation, ShellItemReference reference,
                             const std::string& new_name, std::optional<std::string> action_key);
    void send_to_program(const std::string& name, const std::filesystem::path& program,
                         const std::vector<std::string>& arguments);
    void add_to_main_menu(const std::filesystem::path& path);
    void show_in_file_manager(const std::filesystem::path& path);
    std::string default_shortcut_name(const std::filesystem::path& target) const;
    void popup(wxMenu& menu, const MenuRuns& runs);

    using DriveEntry = std::variant<std::filesystem::path, std::shared_ptr<const PortableLocation>>;

    void build_controls();
    void bind_events();
    void on_char_hook(wxKeyEvent& event);
    bool handle_file_list_key(wxKeyEvent& event);
    bool handle_type_ahead(const wxKeyEvent& event);
    void configure_columns();
    void set_file_list_items(std::size_t focus_index);
    void switch_common();
    void push_history(std::optional<HistoryEntry> entry);
    void stop_search();
    void open_archive_item(const FileItem& item);
    void open_portable_item(const FileItem& item);
    void open_with_default_program(const std::filesystem::path& path,
                                   const std::string& failure_prefix = {});
    std::shared_ptr<const PortableLocation> portable_child_location(const FileItem& item) const;
    bool is_tagged(const FileItem& item) const;
    void finish_drive_eject(const std::filesystem::path& root, bool succeeded);
    void check_eject(const std::filesystem::path& root, int checks_left);
    std::string drive_target_key(const DriveEntry& entry) const;
    std::optional<DriveEntry> selected_drive_entry() const;

    ViewState view_;
    std::vector<FileItem> items_;
    std::vector<HistoryEntry> back_stack_;
    std::set<std::string> tags_;
    SortField sort_field_ = SortField::Name;
    bool sort_descending_ = false;
    int current_column_ = 0;
    std::string search_text_;
    double last_search_time_ = 0;
    double last_ctrl_shift_d_time_ = 0;
    bool size_report_running_ = false;
    bool portable_open_running_ = false;
    bool eject_running_ = false;
    bool paste_running_ = false;
    bool reload_failure_shown_ = false;
    // The folder shown and its modification time when it was listed.
    std::optional<FolderStamp> listed_;
    bool showing_box_ = false;
    // A failed settings save is boxed once, then said once in a few words.
    shell::SaveReports save_reports_{[this](const std::string& line) { output_line(line); },
                                     shell::SaveReports::Scope::File,
                                     [this](const std::string& words) { output_status(words); }};
    std::vector<DriveEntry> drive_paths_;

    // Search: the cancel flag and the generation are all a worker shares.
    std::shared_ptr<std::atomic<bool>> search_cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<unsigned>> search_generation_ =
        std::make_shared<std::atomic<unsigned>>(0);
    bool search_running_ = false;
    bool search_exact_ = false;
    std::optional<std::filesystem::path> search_return_folder_;
    std::optional<std::string> search_return_focus_;
    std::size_t search_result_count_ = 0;
    std::size_t search_progress_reported_ = 0;

    FileClipboard file_clipboard_;
    std::vector<PortableClipboardItem> portable_clipboard_items_;
    std::optional<std::uint64_t> portable_clipboard_sequence_;
    bool portable_delete_running_ = false;
    bool portable_edit_running_ = false;
    bool zip_running_ = false;
    std::shared_ptr<std::atomic<bool>> paste_cancel_ = std::make_shared<std::atomic<bool>>(false);
    class ProgressDialog* progress_ = nullptr;
    bool extract_running_ = false;
    std::shared_ptr<std::atomic<bool>> extract_cancel_ = std::make_shared<std::atomic<bool>>(false);
    // The zip clipboard subfolder of this window's last copy out of an archive.
    std::optional<std::filesystem::path> zip_copy_folder_;

    std::vector<shell::CommandKey> window_keys_;
    std::map<std::string, std::string> keyboard_shortcuts_;
    std::vector<std::pair<shell::Key, std::string>> configured_shortcut_actions_;

    shell::Speaker* speaker_;
    shell::Scheduler& scheduler_;
    std::function<double()> monotonic_;
    shell::BackgroundTask size_task_;
    shell::BackgroundTask portable_open_task_;
    shell::BackgroundTask search_task_;
    shell::BackgroundTask paste_task_;
    shell::BackgroundTask zip_task_;
    shell::BackgroundTask extract_task_;
    shell::BackgroundTask zip_clean_task_;
    shell::BackgroundTask stale_task_;
    std::shared_ptr<bool> alive_;

    wxChoice* drive_box_ = nullptr;
    wxTextCtrl* location_ = nullptr;
    wxDataViewCtrl* list_ = nullptr;
    FileListModel* model_ = nullptr;
    wxStaticText* status_ = nullptr;
};

}  // namespace quilmo::filemanager
