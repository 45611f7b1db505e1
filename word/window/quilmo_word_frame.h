// QuilmoWord's main window: the book of open documents (one editor page each, no
// tabs shown), the status line, the menus and keys that all end in one map from
// command id to handler, the settings held in memory, and the aids for a user who
// cannot see it: the Command Centre, where-am-I and the help by focus.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include <nlohmann/json.hpp>

#include "shell/background_task.h"
#include "shell/command_table.h"
#include "shell/data_files.h"
#include "shell/scheduler.h"
#include "word/engine/document_editor.h"
#include "word/engine/document_saving.h"
#include "word/engine/document_state.h"
#include "word/engine/instance_server.h"
#include "word/engine/status_output.h"
#include "word/engine/word_start.h"
#include "word/window/word_settings.h"

class wxSimplebook;
class wxStaticText;
class wxAcceleratorEntry;
class wxModalDialogHook;

namespace quilmo::shell {
class Speaker;
class SpellDictionary;
class SpellSession;
class ScreenReaderWatch;
}  // namespace quilmo::shell

namespace quilmo::word {

class EditorCommands;
struct EditorKeyHooks;
class EditorHost;

/// The status line follows a key or a click this long after it (and again until the
/// lines before the cursor are counted); idle, nothing ticks.
inline constexpr int LINE_STATUS_INTERVAL_MS = 500;
inline constexpr int PROGRESS_INTERVAL_MS = 20000;
/// An opening is heard still working soon after "Opening", then more often than
/// other work: nothing else tells the user the document is coming.
inline constexpr int OPENING_PROGRESS_FIRST_MS = 5000;
inline constexpr int OPENING_PROGRESS_REPEAT_MS = 10000;

/// What the window needs from outside; tests replace the clock and the guard.
struct WordFrameServices {
    shell::Speaker* speaker = nullptr;
    /// nullptr: the toolkit's timers.
    shell::Scheduler* scheduler = nullptr;
    std::uint16_t port = INSTANCE_IPC_PORT;
    /// The screen-reader test's failure reason ("" while all is well); empty: the
    /// engine's test of the running processes.
    std::function<std::string()> screen_reader_failure;
};

class QuilmoWordFrame : public wxFrame, public InstanceRequestTarget, public DocumentSaveWindow {
  public:
    /// A handler of a command id; the event is null when the palette runs it.
    using CommandHandler = std::function<void(wxCommandEvent*)>;

    QuilmoWordFrame(WordFrameServices services, const WordStartRequest& request = {});
    ~QuilmoWordFrame() override;

    // ---- accessors every part of the window uses ----
    DocumentState* active_document() override;
    DocumentEditor* editor();
    std::optional<std::filesystem::path> current_path();
    void set_current_path(const std::string& value);
    bool dirty();
    void set_dirty(bool value);
    std::string find_text();
    void set_find_text(const std::string& value);
    std::string document_display_name(const DocumentState* document) const;
    std::string current_document_key();
    bool word_wrap_enabled() const;
    std::string editor_backend() const { return PLATFORM_EDITOR_BACKEND; }
    bool editor_backend_supports_formatting() const { return true; }

    // ---- documents and editors ----
    DocumentState& add_document_page(const std::optional<std::filesystem::path>& path = {},
                                     const std::string& text = "", bool dirty = false,
                                     bool select = true, const std::string& suggested_filename = "",
                                     bool loading = false);
    void bind_document_editor_events(DocumentEditor* editor);
    void stabilize_editor_for_accessibility(DocumentEditor* editor = nullptr);
    void schedule_editor_accessibility_focus(DocumentEditor* editor);
    void apply_word_wrap_to_open_documents();
    void on_toggle_word_wrap(wxCommandEvent* event);

    // ---- fonts ----
    FontValues default_font_values() const;
    static wxFont wx_font_from_values(const FontValues& values);
    static wxTextAttr text_attr_from_values(const FontValues& values);
    void save_default_font_values(const FontValues& values);

    // ---- titles, status and caches ----
    std::string tab_title(const DocumentState& document) const { return document.title(); }
    void refresh_current_tab_title();
    void update_title() override;
    void update_line_status();
    /// update_line_status once the keys or clicks moving the cursor have paused.
    void update_line_status_soon();
    std::string document_save_state();
    long cached_word_count(const std::optional<std::string>& text = std::nullopt);
    std::optional<long> cached_word_count_for_status();
    long editor_text_length();
    void invalidate_document_text_caches(DocumentState* document = nullptr);
    /// The cursor's line and column from 1.
    std::pair<long, long> cursor_line_and_column();
    /// The page or slide marker the cursor is past; none until pages are read.
    std::optional<std::pair<std::string, int>> current_page_info();

    // ---- speech ----
    void announce(const std::string& message) override { announce(message, true); }
    void announce(const std::string& message, bool braille);
    /// For a dialog's own words (where am I, its list's jumps): speech only.
    std::function<void(const std::string&)> dialog_speech() {
        return [this](const std::string& message) { announce(message, false); };
    }
    void start_progress_messages(const std::string& message) override;
    /// The message after `first`, then every `repeat`, until stopped.
    void start_progress_messages(const std::string& message, shell::Milliseconds first,
                                 shell::Milliseconds repeat);
    void stop_progress_messages() override;
    const std::string& progress_message() const { return progress_message_; }

    // ---- settings ----
    nlohmann::ordered_json& settings() override { return settings_; }
    /// Writes the settings file of the data folder in force; a failure is shown
    /// (the settings stay in memory) and gives false.
    bool save_settings();
    void on_options(wxCommandEvent* event);

    // ---- menus, keys and the Command Centre ----
    const std::map<int, CommandHandler>& command_handlers() const { return command_handlers_; }
    /// Puts (or replaces) the handler of a command id, for menus, keys and palette.
    void set_command_handler(int id, CommandHandler handler);
    /// Run when closing begins, before the save questions (a reading voice stops).
    void add_closing_step(std::function<void()> step) { closing_steps_.push_back(std::move(step)); }
    /// Runs a command id's handler at once; "Command is not available" without one.
    void run_command_id(int id);
    /// The accelerator table the window installs, in its order.
    static std::vector<wxAcceleratorEntry> accelerator_entries();
    /// The Command Centre's 82 commands, each running its id's handler.
    std::vector<shell::CommandDefinition> command_definitions();
    void on_command_centre(wxCommandEvent* event);
    void on_where_am_i(wxCommandEvent* event);
    void on_context_help(wxCommandEvent* event);
    std::string context_help_text();
    /// The help text for a focus in the window: the editor's, the book's or the window's.
    std::string context_help_text_for(wxWindow* focus);
    std::string document_text_context_help();

    // ---- the window's parts ----
    wxSimplebook* notebook() const { return notebook_; }
    const std::vector<std::unique_ptr<DocumentState>>& documents() const { return documents_; }
    bool quick_navigation_mode() const { return quick_navigation_mode_; }
    void set_quick_navigation_mode(bool on) { quick_navigation_mode_ = on; }
    bool live_spell_alert_enabled() const { return live_spell_alert_enabled_; }
    bool screen_reader_forced_shutdown() const { return screen_reader_forced_shutdown_; }
    shell::Speaker& speaker() { return *services_.speaker; }
    BrailleStatusBridge& braille_bridge() { return braille_bridge_; }
    InstanceServer& instance_server() { return *server_; }
    /// One tick of the screen-reader guard, as its timer makes it.
    void check_screen_reader_guard();

    // ---- opening (the start's document and draft, and a second start's) ----
    /// Reads a document into the empty untitled page, else a new page; a document
    /// already open has its page brought forward instead.
    void start_load_document(const std::string& path);
    /// The open page of the file at `path` (another spelling of it too), or null.
    DocumentState* document_open_at(const std::filesystem::path& path);
    /// The page `path` is being read into, if any.
    DocumentState* page_loading(const std::filesystem::path& path);
    void open_quilmo_social_return_draft(const std::string& path);

    // ---- QuilmoSocial's drafts and new posts ----
    void on_send_to_quilmo_social();
    /// The tab whose draft Send returns; null when none.
    DocumentState* social_return_document_for_send();
    /// Sends the tab's text under its token; true, or throws with the reason.
    bool return_active_social_draft_to_quilmo_social(DocumentState& document);
    /// (text, "selection" or "document").
    std::pair<std::string, std::string> selected_or_document_text_for_social();
    std::optional<std::filesystem::path> quilmo_social_executable();
    void write_quilmo_social_handoff_file(const std::filesystem::path& path,
                                          const std::string& text);
    void launch_quilmo_social_with_handoff(const std::filesystem::path& program,
                                           const std::filesystem::path& handoff);
    const std::string& active_social_return_token() const { return active_social_return_token_; }
    /// The loopback port the return goes to (QuilmoSocial's activation port).
    void set_social_return_port(std::uint16_t port) { social_return_port_ = port; }
    void select_document(const DocumentState& document);

    // ---- hand-offs from a second start ----
    // While a modal dialog runs (or a save lets events through) a hand-off waits:
    // the dialog stays with its document, and the opening comes, heard, once it closes.
    void open_social_draft_from_existing_instance(const std::string& path_text) override;
    void open_file_from_existing_instance(const std::string& path_text) override;
    void activate_from_existing_instance() override;
    std::size_t hand_offs_waiting() const { return waiting_hand_offs_.size(); }

    // The key routing the editor calls.
    void on_native_editor_key(NativeKeyEventAdapter& event);
    void on_native_editor_after_char(const std::string& kind);
    /// The editor's own keys (navigation, selection, quick navigation); what it
    /// leaves goes on to the menus and accelerators.
    void on_editor_key(NativeKeyEventAdapter& event);

    /// The editor's keys and the mark commands.
    EditorCommands& editor_commands();

    // ---- spelling while typing and the personal word list ----
    void on_toggle_live_spell_alert();
    void on_add_word_to_dictionary();
    void on_remove_word_from_dictionary();
    void on_insert_quilmo_note();
    bool prepare_live_spell_dictionary();
    /// After a space: the sound when the word it finished is misspelled.
    void schedule_live_spell_alert_for_completed_word();
    bool live_spell_word_is_misspelled(const std::string& word);
    bool spell_check_document_is_markdown(const std::string& text);
    /// A pass over the text from the position with the document's ignore-all set
    /// and skip ranges; throws shell::SpellError without a dictionary.
    std::unique_ptr<shell::SpellSession> quick_spelling_session(const std::string& text,
                                                                std::size_t start_position);
    /// "first", "last", "next" or "previous": selects and spells the misspelling.
    bool navigate_spelling_error(const std::string& target);
    /// Quick navigation's M (+1) and Shift+M (-1).
    bool quick_navigate_misspelling(int direction);
    shell::SpellSession* quick_spell_session() const { return quick_spell_session_.get(); }
    /// The quick spelling menu, in quick navigation mode over the misspelling the
    /// last jump selected (still selected); false when it was not shown.
    bool show_quick_spelling_menu_if_available();
    void show_quick_spelling_menu();
    void on_quick_spelling_menu_highlight(int id);
    void apply_quick_spelling_replacement(const std::string& replacement);
    void on_quick_spelling_ignore();
    void on_quick_spelling_ignore_all();
    void on_quick_spelling_add();
    /// F7: Spell Check over the selection, else the whole document.
    void on_spell_check();
    /// Ctrl+Alt+E: every misspelling of the selection or document, to move to one.
    void on_misspelled_words();
    /// The menu's suggestion items by id, rebuilt each time it opens.
    const std::map<int, std::string>& quick_spelling_suggestion_menu_ids() const {
        return quick_spelling_suggestion_menu_ids_;
    }
    /// How many times the alert sound was played (for the tests' count).
    int live_misspelling_reports() const { return live_misspelling_reports_; }

    // The save road's window.
    wxWindow* save_window() override { return this; }
    shell::SaveReports* save_reports() override { return &save_reports_; }

    // ---- backups, cursor memory and recent files ----
    /// Writes a backup of `text` (default: the editor's) under `path` (default: the
    /// active document's when `fall_back_to_current`, else untitled). Throws when
    /// the backup cannot be written.
    std::filesystem::path create_backup(
        const std::optional<std::string>& text = std::nullopt,
        const std::optional<std::filesystem::path>& path = std::nullopt,
        bool fall_back_to_current = true);
    /// The saved file's text on disk backed up before Save overwrites it; a backup
    /// that cannot be written throws, which the save tells and goes on without.
    void backup_existing_saved_document() override;
    void remember_cursor_position() override;
    void remember_cursor_position(DocumentState& document);
    /// The active document's stored cursor, after a load.
    void restore_cursor_position();
    void update_recent_files(const std::filesystem::path& path) override;
    std::vector<std::pair<std::string, std::filesystem::path>> document_backup_choices();
    void on_restore_document_backup(wxCommandEvent* event);
    /// Moves the old path's marks, cursor and backups to the new path's key.
    bool move_document_settings_to_new_path(const std::filesystem::path& old_path,
                                            const std::filesystem::path& new_path);
    void on_recover_bookmarks_from_previous_location(wxCommandEvent* event);
    void on_close_current_document(wxCommandEvent* event);
    /// QuilmoWord's own save dialog, used when the simplified dialogs are on.
    std::optional<std::optional<std::filesystem::path>> show_simple_save_dialog(
        const SaveAsRequest& request) override;
    void on_open(wxCommandEvent* event);
    /// Reads the file into a reusable page (else a new one): at once for text
    /// files, else on a worker while the page shows a placeholder.
    void load_document_worker_result(const std::filesystem::path& path,
                                     const std::optional<std::string>& text,
                                     const std::string& error);
    DocumentState& show_loading_document(const std::filesystem::path& path);
    bool can_reuse_current_document();
    void finish_load_document(const std::filesystem::path& path, const std::string& text,
                              bool announce_opened = true);
    void load_document_failed(const std::filesystem::path& path, const std::string& message);
    int import_pdf_bookmarks(const std::filesystem::path& path, const std::string& text);
    /// Told of a file that could not be read: true when it took the failure over (an
    /// offer to send the file to a service), so that no error box follows.
    std::function<bool(const std::filesystem::path&, const std::string&)> document_analysis_offer;
    bool current_document_has_quilmo_points();
    void on_new(wxCommandEvent* event);
    void on_new_from_clipboard(wxCommandEvent* event);
    /// Loads still reading, each on its own worker.
    std::size_t loads_running() const { return loads_.size(); }
    void move_to_document(int step);

  private:
    void build_ui();
    void make_menu();
    void make_accelerators();
    void install_command_handlers();
    void start_timers();
    void stop_timers();
    void stop_services();
    void force_shutdown();
    void on_close(wxCloseEvent& event);
    void on_text_changed(wxCommandEvent& event);
    void on_global_char_hook(wxKeyEvent& event);
    void mark_document_changed(DocumentState* document);
    void install_editor_commands();
    void install_spelling_hooks(EditorKeyHooks& hooks);
    /// The editor's paste notification and context menu through the editor commands.
    void bind_editor_command_events(DocumentEditor* page_editor);
    /// The editor commands' part of the window-wide hook.
    bool global_key_taken(wxKeyEvent& event);
    friend class FrameEditorHost;
    DocumentState& page_for_opening();
    /// start_load_document; `heard`: a text file's opening is said as well.
    void open_document(const std::string& path_text, bool heard);
    bool hand_off_must_wait();
    void focus_after_hand_off();
    void take_hand_off(std::function<void()> hand_off);
    void run_waiting_hand_offs();
    /// Offers to save a changed page (selected first); false on Cancel or when
    /// the save failed or was abandoned.
    bool maybe_save_document(size_t index);
    void install_saving_commands();
    /// Every open document's cursor into the settings, written once.
    void remember_all_cursor_positions(bool quietly);
    /// Each changed document backed up under its own path; failures are ignored.
    void back_up_changed_documents();

    WordFrameServices services_;
    shell::Scheduler* scheduler_;
    BrailleStatusBridge braille_bridge_;
    QuilmoDocumentNoteBridge document_note_bridge_;
    nlohmann::ordered_json settings_ = nlohmann::ordered_json::object();
    std::vector<std::unique_ptr<DocumentState>> documents_;
    wxSimplebook* notebook_ = nullptr;
    wxStaticText* documents_label_ = nullptr;
    bool quick_navigation_mode_ = false;
    bool live_spell_alert_enabled_ = false;
    std::unique_ptr<shell::SpellDictionary> live_spell_dictionary_;
    std::string live_spell_language_;
    std::unique_ptr<shell::SpellSession> quick_spell_session_;
    std::map<int, std::string> quick_spelling_suggestion_menu_ids_;
    std::unique_ptr<shell::OneShotTimer> quick_spelling_suggestion_timer_;
    std::string quick_spelling_pending_suggestion_;
    int live_misspelling_reports_ = 0;
    bool screen_reader_forced_shutdown_ = false;
    std::string progress_message_;
    shell::Milliseconds progress_repeat_{PROGRESS_INTERVAL_MS};
    std::string active_social_return_token_;
    std::string active_social_return_title_;
    std::uint16_t social_return_port_ = 49731;
    std::map<int, CommandHandler> command_handlers_;
    std::vector<std::function<void()>> closing_steps_;
    std::unique_ptr<shell::OneShotTimer> line_status_timer_;
    std::unique_ptr<shell::OneShotTimer> progress_timer_;
    std::unique_ptr<shell::OneShotTimer> guard_timer_;
    std::unique_ptr<InstanceServer> server_;
    std::deque<std::function<void()>> waiting_hand_offs_;
    // A document's save that fails again is said once, short, not boxed again.
    shell::SaveReports save_reports_{
        [this](const std::string& line) { SetStatusText(wxString::FromUTF8(line)); },
        shell::SaveReports::Scope::File, [this](const std::string& said) { announce(said); }};
    // The settings file's own: a close while its save fails is asked before the
    // settings only this window holds are lost.
    shell::SaveReports settings_reports_{
        [this](const std::string& line) { SetStatusText(wxString::FromUTF8(line)); },
        shell::SaveReports::Scope::File, [this](const std::string& said) { announce(said); }};
    std::unique_ptr<wxModalDialogHook> modal_watch_;
    std::unique_ptr<EditorHost> editor_host_;
    std::unique_ptr<EditorCommands> editor_commands_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last, so a window that goes away drops what its loads still deliver first.
    std::vector<std::unique_ptr<shell::BackgroundTask>> loads_;
};

}  // namespace quilmo::word
