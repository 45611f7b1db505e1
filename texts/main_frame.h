// QuilmoTexts' one top-level window: the snippets manager and the clipboard
// history on two pages, the window's keys, the foreground tracker and the
// screen-reader watch, the tray icon with its Startup entry, and the close road.
// It also keeps the abbreviation engine running while it is hidden.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <quilmo/platform/windows.h>
#include <wx/frame.h>

#include "shell/background_task.h"
#include "shell/command_table.h"
#include "shell/data_files.h"
#include "shell/scheduler.h"
#include "texts/engine.h"
#include "texts/list_dialogs.h"
#include "texts/options_dialog.h"
#include "texts/records.h"
#include "texts/snippet_dialogs.h"

class wxButton;
class wxChoice;
class wxDataViewListCtrl;
class wxNotebook;
class wxTextCtrl;

namespace quilmo::platform {
class DesktopWatch;
}  // namespace quilmo::platform

namespace quilmo::shell {
class InstanceServer;
class ScreenReaderWatch;
class TrayIcon;
}  // namespace quilmo::shell

namespace quilmo::texts {

class DataStore;
class StatusSpeaker;

inline constexpr const char* ALL_CATEGORIES = "All categories";
inline constexpr const char* STARTUP_FAILURE =
    "QuilmoTexts could not update its desktop autostart entry";

struct MainFrameOptions {
    /// Where the timers run; nullptr: the UI scheduler.
    shell::Scheduler* scheduler = nullptr;
    /// False leaves the keyboard alone (tests of the windows).
    bool start_engine = true;
    /// Brings the Startup entry in line with the setting at construction.
    bool sync_startup_entry = true;
    /// Asks for a line of text; empty: TextEntryDialog.
    AskText ask_text;
    /// Runs a modal dialog (tests answer it); empty: ShowModal.
    std::function<int(wxDialog&)> run_dialog;
    /// Answers second starts on the program's fixed port.
    bool instance_server = true;
    /// Takes the global hotkeys.
    bool global_hotkeys = true;
};

class MainFrame : public wxFrame {
  public:
    MainFrame(std::filesystem::path program_path, DataStore& store, StatusSpeaker& speaker,
              MainFrameOptions options = {});
    ~MainFrame() override;

    DataStore& store() { return store_; }
    AbbreviationEngine& engine() { return *engine_; }
    void speak(const std::string& text);
    void set_status(const std::string& text);
    /// A save's outcome on the window's save road (report_texts_save).
    bool report_save(const shell::SaveResult& result) { return saved(result); }

    /// Says what the store's load set aside, once, in a box titled QuilmoTexts.
    void tell_load_notice();
    /// The previous version's snippets; the automatic form runs once per data file.
    bool import_previous_quilmotexts(bool automatic = false);

    // The pages.
    void focus_texts_tab();
    void focus_clipboard_tab();
    bool clipboard_page_showing() const;

    // The texts list.
    void refresh_list(bool select_first = false);
    void refresh_categories(bool keep_value = true);
    std::optional<size_t> selected_list_index() const;
    std::optional<QuilmoText> selected_item() const;
    void select_list_index(size_t row);
    const std::vector<QuilmoText>& visible_items() const { return visible_items_; }
    const std::string& current_item_id() const { return current_item_id_; }
    std::string selected_category_filter() const;

    void on_new();
    void on_edit();
    void on_delete();
    void on_copy_selected();
    void on_toggle_suspend();
    void return_to_list();
    void on_category_changed();
    void on_new_category();
    void on_move_to_category();
    void on_manage_categories();
    void on_focus_search();
    void on_search_all();
    void move_selected(int direction);
    void on_sort();
    void on_sort_shortcut();

    // The clipboard page.
    void refresh_clipboard_list(std::optional<size_t> select = 0);
    std::optional<ClipboardHistoryEntry> selected_clipboard_entry() const;
    void on_clipboard_properties(bool start_edit = false);
    void on_clipboard_copy();
    void on_clipboard_delete();
    void on_clipboard_to_text();
    void on_clipboard_to_clip();
    /// Puts the text on the clipboard as the program's own write; false when it cannot.
    bool copy_text_to_clipboard(const std::string& text);
    /// Starts or stops the capture as the history option says; what is on the
    /// clipboard when it starts is never captured.
    void sync_clipboard_monitoring();
    /// Takes in what a new owner of the clipboard holds, once per write.
    void clipboard_tick();
    /// The write the capture last looked at, as clipboard_sequence_number() counts.
    std::uint64_t clipboard_write_seen() const { return clipboard_sequence_number_; }
    /// A text the program itself puts on the clipboard stays out of the history
    /// for 3 seconds, once. Any thread.
    void note_own_clipboard_write(const std::string& text);

    // Marks: the entries pasted one by one on Ctrl+V in other programs.
    void mark_selected_clipboard_entry();
    void unmark_selected_clipboard_entry();
    void clear_marked_clipboard_entries();
    std::vector<std::string> marked_clipboard_ids() const;
    /// The next marked entry for the engine's Ctrl+V (the hook thread), or nothing.
    PasteSupply next_marked_clipboard_text_for_paste();

    /// Ctrl+Comma: the options dialog, then what changed in it applied.
    void on_options();
    /// Carries out what changed in the options the dialog handed back.
    void apply_options(const OptionsValues& values);

    // The window in front, tray and the end.
    /// Notes the window in front when it is another program's: a list asked for
    /// from our own window pastes there.
    void foreground_tick();
    platform::WindowHandle last_external_window() const { return last_external_hwnd_; }
    shell::ScreenReaderWatch& screen_reader_watch() { return *watch_; }
    void shutdown_from_screen_reader_guard();
    bool sync_startup_shortcut(bool enabled, bool show_errors);
    bool apply_minimize_to_tray_setting(bool enabled, bool show_errors);
    void ensure_tray_icon();
    void remove_tray_icon();
    shell::TrayIcon* tray_icon() const { return tray_icon_.get(); }
    void minimize_to_tray();
    void start_hidden_in_tray();
    void restore_from_tray();
    void exit_application();
    bool ended() const { return ended_; }
    /// A snippet named by the user with the clipboard's text as its body; with
    /// `close_after` the program ends afterwards (the --new-from-clipboard start).
    void create_text_from_clipboard_command(bool close_after = false);
    /// What a second start handed over ("restore", "manager", "list", ...).
    void on_instance_word(const std::string& word);

    // The transient commands: a list or editor over whatever program is in front.
    // With `close_after` the program ends afterwards, else it goes back to the
    // tray when that option is on.
    /// Every snippet to paste one into `target`; an open list takes the new target.
    void open_paste_list(platform::WindowHandle target, bool close_after = false);
    /// The clipboard history to paste an entry into `target`.
    void open_clipboard_paste_list(platform::WindowHandle target);
    void open_clipboard_paste_list_from_hotkey();
    /// The snippets to read one; the chosen one becomes the last reviewed.
    void open_review_list(bool close_after = false);
    /// The body of the last reviewed snippet to change.
    void open_last_reviewed_text_editor(bool close_after = false);
    /// `told` runs once the paste's outcome has been spoken.
    void paste_item_to_target(const QuilmoText& item, platform::WindowHandle target,
                              std::function<void()> told = {});
    PasteListDialog* active_paste_list_dialog() const { return active_paste_list_dialog_; }

    // Global hotkeys: registered anew whenever the history option or a hotkey changes.
    void register_global_hotkeys();
    void unregister_global_hotkeys();
    /// Runs a hotkey's action word; false for a word it does not know.
    bool handle_global_hotkey_action(const std::string& word);
    const std::map<int, std::string>& hotkey_actions() const { return hotkey_actions_by_id_; }
    /// Pastes the history entry at `position` (0 the newest) into the window in front.
    void paste_recent_clipboard_entry_from_hotkey(int position);
    void toggle_clipboard_history_from_hotkey();
    /// Puts the text into another program's window through the clipboard and speaks
    /// the name (with " Inserted" when asked), or why nothing was inserted; then
    /// runs `told`.
    void paste_text_to_target(const std::string& text, const std::string& spoken,
                              platform::WindowHandle target, bool append_inserted = true,
                              std::function<void()> told = {});

    std::vector<shell::CommandDefinition> command_definitions();
    /// The help Ctrl+Alt+Z shows for the control with the focus.
    std::string context_help_text() const;

    wxNotebook* notebook = nullptr;
    wxTextCtrl* search = nullptr;
    wxChoice* category_choice = nullptr;
    wxDataViewListCtrl* list = nullptr;
    wxButton* edit_button = nullptr;
    wxButton* delete_button = nullptr;
    wxButton* move_category_button = nullptr;
    wxButton* move_up_button = nullptr;
    wxButton* move_down_button = nullptr;
    wxButton* sort_button = nullptr;
    wxButton* suspend_button = nullptr;
    wxButton* close_button = nullptr;
    wxTextCtrl* clipboard_search = nullptr;
    wxDataViewListCtrl* clipboard_list = nullptr;
    std::vector<wxButton*> clipboard_buttons;

  private:
    void paste_into_ordinary_field(const std::string& text, const std::string& done,
                                   platform::WindowHandle target, std::function<void()> told);
    void paste_into_field(const std::string& text, const std::string& done, bool ordinary,
                          std::function<void()> told);
    void build_texts_page();
    void build_clipboard_page();
    void build_accelerators();
    void on_key(wxKeyEvent& event);
    void on_close(wxCloseEvent& event);
    void stop_running_parts();
    void sync_list_buttons();
    void sync_clipboard_buttons();
    /// The clipboard list's columns, the copy time only while timestamps are shown.
    void setup_clipboard_columns();
    std::string proposed_category() const;
    int run(wxDialog& dialog);
    std::optional<std::string> ask(const std::string& title, const std::string& caption,
                                   const std::string& value);
    /// False (the error shown) when the save failed.
    bool saved(const shell::SaveResult& result);
    void store_new_item(const QuilmoText& item, const std::string& after_id);
    /// The data file read again, the lists rebuilt from it.
    void reload_store();
    void finish_transient_command(bool close_after);

    std::filesystem::path program_path_;
    DataStore& store_;
    StatusSpeaker& speaker_;
    MainFrameOptions options_;
    shell::Scheduler& scheduler_;
    std::shared_ptr<bool> alive_;
    // The focus queries of pastes on their way, each on a thread of its own.
    std::list<std::unique_ptr<shell::BackgroundTask>> focus_queries_;
    std::unique_ptr<AbbreviationEngine> engine_;
    std::string current_item_id_;
    std::vector<QuilmoText> visible_items_;
    std::vector<ClipboardHistoryEntry> clipboard_visible_;
    bool clipboard_columns_with_stamps_ = true;
    bool clipboard_history_opened_by_hotkey_ = false;
    platform::WindowHandle last_external_hwnd_ = 0;
    std::unique_ptr<shell::TrayIcon> tray_icon_;
    std::unique_ptr<shell::ScreenReaderWatch> watch_;
    std::unique_ptr<platform::DesktopWatch> desktop_watch_;
    std::unique_ptr<shell::InstanceServer> instance_server_;
    std::map<int, std::string> hotkey_actions_by_id_;
    ClipboardPaster paster_;
    std::uint64_t clipboard_sequence_number_ = 0;
    // Shared with the hook thread, under paste_lock_: the own writes, the marks,
    // the paste sequence with its next position, and the texts of its entries.
    mutable std::mutex paste_lock_;
    std::map<std::string, shell::Milliseconds> clipboard_ignored_texts_;
    std::vector<std::string> marked_ids_;
    std::vector<std::string> sequence_ids_;
    size_t sequence_index_ = 0;
    std::map<std::string, std::string> sequence_texts_;
    PasteListDialog* active_paste_list_dialog_ = nullptr;
    bool closing_for_exit_ = false;
    // A failed save is boxed once, then said once in a few words; a close past it asks.
    shell::SaveReports save_reports_{[this](const std::string& line) { set_status(line); },
                                     shell::SaveReports::Scope::File,
                                     [this](const std::string& words) { speak(words); }};
    bool ended_ = false;
};

}  // namespace quilmo::texts
