// QuilmoSocial's main window: the one object holding the program's run-time
// state. It builds that state in a fixed order, owns the settings, accounts
// and caches, the menus and the three lists, and ends in one ordered close.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <wx/frame.h>

#include "shell/background_task.h"
#include "shell/data_files.h"
#include "shell/scheduler.h"
#include "shell/screen_reader_watch.h"
#include "social/commands/action_list.h"
#include "social/commands/action_runner.h"
#include "social/commands/activation_server.h"
#include "social/commands/follow_graph.h"
#include "social/commands/send_rules.h"
#include "social/commands/shortcut_table.h"
#include "social/core/accounts.h"
#include "social/core/clock.h"
#include "social/core/constants.h"
#include "social/core/network_client.h"
#include "social/core/services.h"
#include "social/core/streaming.h"
#include "social/posting/compose_rules.h"
#include "social/timeline/navigation_history.h"
#include "social/timeline/settings_file.h"
#include "social/timeline/timeline_cache.h"

class wxListBox;
class wxStaticText;
class wxPanel;
class wxBoxSizer;
class wxMenu;
class wxMenuItem;
class wxButton;
class wxKeyEvent;
class wxIconizeEvent;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::social {

class DiagnosticLogger;
class FiltersManagerDialog;
class ListsManagerDialog;
class PostDetailsDialog;
class QuilmoSocialTaskBarIcon;
class FaultLog;
class OutboxQueue;
class SoundManager;

/// The first of the fixed command numbers; a command's number is this plus
/// its place in the command list, so stored `command:<n>` keys stay valid.
inline constexpr int COMMAND_ID_BASE = 6000;
int timeline_digit_id(int index);
/// After a conversation opens and after a requested focus: the row is focused again then.
inline constexpr int FOCUS_SETTLE_DELAY_MS = 125;
int account_digit_id(int index);

struct ComposeDraft;

class MainFrame : public wxFrame, public TimelineWindowServices, public PostCommandServices {
  public:
    struct Services {
        std::filesystem::path data_folder;
        shell::Scheduler* scheduler = nullptr;
        shell::Speaker* speaker = nullptr;
        std::shared_ptr<Clock> clock;
        /// True while the screen reader runs; empty: JAWS is looked for.
        shell::ScreenReaderWatch::Check screen_reader_check;
    };

    explicit MainFrame(Services services);
    ~MainFrame() override;

    // ---- state the tests and the other parts read ----
    const CommandIdentifiers& command_ids() const { return command_ids_; }
    SettingsFile& settings_file() { return *settings_; }
    nlohmann::ordered_json& settings() { return settings_->settings(); }
    TimelineCache& cache() { return *cache_; }
    const std::vector<std::string>& timeline_order() const { return timeline_order_; }
    const std::string& current_area() const { return current_area_; }
    const std::string& active_account_key() const { return active_account_key_; }
    std::vector<Account> accounts() const;
    NetworkClient* client() const { return client_.get(); }
    bool app_output_muted() const { return app_output_muted_; }
    bool quick_navigation_enabled() const { return quick_navigation_enabled_; }
    wxListBox* accounts_list() const { return accounts_list_; }
    wxListBox* areas() const { return areas_; }
    wxListBox* posts() const { return posts_; }
    wxStaticText* accounts_label() const { return accounts_label_; }
    /// The labels of the menu bar's items, menu by menu ("&Post" → ["New Post\tCtrl+N", ...]).
    std::vector<std::pair<std::string, std::vector<std::string>>> menu_bar_labels() const;
    /// The context menu as it would be shown now (labels, a submenu's after "More Actions").
    std::vector<std::string> context_menu_labels();
    /// "Follow Hashtag", "Unfollow Hashtag" or "" for the context menu's hashtag item.
    std::string context_menu_hashtag_follow_item();

    wxWindow* main_focus_control();
    wxWindow* startup_focus_control();
    /// Runs a command as its menu item would.
    void run_command(int id);
    /// Puts (or replaces) the handler of a command's number, which the menus, keys,
    /// buttons and the Command Centre run; its menu event is bound to it alone.
    void set_command_handler(int id, std::function<void()> handler);
    void set_command_handler(CommandId command, std::function<void()> handler);

    // ---- start-up, close and the guard ----
    void shutdown_for_screen_reader_guard(const std::string& reason);
    void on_quit();
    void set_restoring_settings_backup() { restoring_settings_backup_ = true; }

    // ---- the activation port and QuilmoWord ----
    /// Listens on the activation port once the window is shown (`port` 0: the suite's).
    void start_activation_server(int port = 0);
    void on_activation_request(const ActivationMessage& message);
    void handle_launch_paths(const std::vector<std::string>& paths);
    const ActivationServer* activation_server() const { return activation_server_.get(); }
    /// The account a handed-over text is posted from; nothing when none is chosen.
    std::optional<int> choose_account_for_quilmoword_compose();
    /// New Post with the file's text; the file goes once the composer has closed.
    void open_quilmoword_compose_from_file(const std::string& path);

    // ---- export and restore ----
    void on_restore_settings_backup();
    void on_export_timeline();
    void on_export_all_timelines();
    void save_export_text(const std::string& text, const std::string& default_name);
    /// One timeline of the active account loaded now, on the calling thread.
    std::vector<nlohmann::ordered_json> load_timeline_items_sync(const std::string& area);
    /// An extra timeline's items by its configuration's kind, on the calling thread.
    std::vector<nlohmann::ordered_json> load_dynamic_timeline_items_sync(
        const nlohmann::ordered_json& config, int limit);

    // ---- media and image description ----
    /// The selected row's post: a notification's post, a boost's boosted post.
    std::optional<nlohmann::ordered_json> selected_post_for_media() const;
    void on_play_media();
    void on_describe_image();
    void show_image_description(const std::string& description);
    void on_chatgpt_text_tools();
    void on_translate_text();
    /// The focus on the posts list now and once more after the waiting events.
    void refocus_posts();

    // ---- discovery and search timelines (main_discovery.cpp) ----
    /// The handlers of the discovery, search and close commands.
    void install_discovery_commands();
    void open_simple_dynamic_timeline(const std::string& name, const std::string& kind,
                                      const std::string& value = {});
    /// Fetches on the worker; the items arrive with the client and the load limit.
    using FirstLoad = std::function<std::vector<nlohmann::ordered_json>(NetworkClient&, int)>;
    /// Shown as `name` with `config` once fetched; a failure shows `failure` and the error.
    void open_dynamic_timeline_after_first_load(const std::string& name, const std::string& failure,
                                                const nlohmann::ordered_json& config,
                                                FirstLoad fetch);
    void on_pinned_posts();
    void open_list_timeline(const std::string& list_id, const std::string& title);
    void on_local_instance_timeline();
    void on_instance_timeline();
    void on_search();
    std::string selected_hashtag_name();
    std::optional<bool> selected_hashtag_following_state();
    void update_selected_hashtag_following_state(const std::string& tag, bool following);
    void change_hashtag_following(bool follow);
    void on_toggle_hashtag_follow();
    void on_hashtag_timeline();
    void open_hashtag_timeline_value(const std::string& hashtag);
    void on_bluesky_suggested_follows();
    void on_bluesky_interest_follows();
    /// Quietly, a built-in timeline or the United View is left alone without a word.
    void on_close_timeline(bool quiet_if_unclosable = false);
    void finish_confirmed_conversation_close(const std::string& area,
                                             const nlohmann::ordered_json& config);
    void speak_focused_post_after_conversation_close(const std::string& area);
    void finish_close_timeline(const std::string& area, const nlohmann::ordered_json& config,
                               bool request_focus_after_conversation = false);
    /// The runner the commands' server calls go through, made when first needed.
    StatusActionRunner& status_action_runner();

    // ---- the managers' loops (main_managers.cpp) ----
    void refresh_lists_dialog(ListsManagerDialog& dialog,
                              const std::string& said = "Lists refreshed");
    void create_list_from_dialog(ListsManagerDialog& dialog);
    void edit_selected_list(ListsManagerDialog& dialog);
    void delete_selected_list(ListsManagerDialog& dialog);
    void add_account_to_selected_list(ListsManagerDialog& dialog);
    void add_username_to_list(const std::string& username, const nlohmann::ordered_json& list,
                              wxWindow* shown = nullptr);
    void show_selected_list_members(ListsManagerDialog& dialog);
    void refresh_server_filters_dialog(FiltersManagerDialog& dialog,
                                       const std::string& said = "Server filters refreshed");
    void create_server_filter_from_dialog(FiltersManagerDialog& dialog);
    void delete_selected_server_filter(FiltersManagerDialog& dialog);

    // ---- accounts and settings ----
    std::optional<Account> active_account() const;
    std::optional<Account> account_by_key(const std::string& key) const;
    bool current_account_supports_polls() const;
    void update_window_title();
    void save_settings_soon(int delay_ms = SETTINGS_SAVE_DELAY_MS);
    void save_position_soon();
    void create_settings_backup(bool force, const std::string& reason);
    void prefetch_instance_info();

    // ---- timeline order and lists ----
    void apply_timeline_order(const std::vector<std::string>& order,
                              const std::string& selected = {});
    void remember_selected_timeline();
    void refresh_accounts_list();
    void restore_dynamic_timeline_entries();
    std::string timeline_at_index(int index) const;
    // ---- switching, loading and the posts view ----
    std::string selected_area() const;
    /// A switch with speech; the same index again within 0.25 s is ignored.
    void request_timeline_switch(int index, const std::string& source, bool record_history = true);
    void select_timeline(int index, const std::string& source = "direct",
                         bool record_history = true);
    bool switching_timeline() const { return switching_timeline_; }
    /// False, and a reload of the selected timeline started, when the rows shown
    /// belong to another timeline: the caller then drops its key or command.
    bool ensure_visible_posts_match_selected_area(const std::string& reason);
    void schedule_startup_timeline_announcement(const std::string& area);
    void apply_startup_timeline_announcement(const std::string& area);
    void check_startup_summary(const std::string& area, const TimelineItems& items);
    void announce_startup_summary_if_ready();
    void on_area_changed();
    bool cached_timeline_needs_refresh(const std::string& area);
    void refresh_area_in_background(const std::string& area, bool announce);
    void refresh_unified_timeline(bool announce);
    void refresh_dynamic_timeline(const std::string& area, bool announce);
    /// Opens or replaces an extra timeline with items a command has fetched.
    void show_dynamic_timeline(const std::string& name, const TimelineItems& items,
                               const std::string& kind = {}, const std::string& value = {},
                               const std::optional<nlohmann::ordered_json>& config = {});
    void settle_dynamic_timeline_focus(const std::string& name);
    /// Lets a same-items fill of the timeline rewrite changed rows in place for `seconds`.
    void allow_visible_row_repaint(const AccountKey& key, const std::string& area, double seconds);
    bool visible_row_repaint_allowed(const std::string& area);
    void refresh_visible_post_row_at(int row, bool resize_columns = false,
                                     bool skip_if_selected = false);
    void refresh_visible_post_row(const std::string& post_id, bool skip_if_selected = false);
    bool relative_timestamps_enabled();
    /// "Posts", "Users", "Hashtags" or "Search results", by what the list holds.
    std::string posts_control_name();
    void update_posts_control_name();
    void refresh_relative_post_rows(const std::vector<int>& rows);
    void request_post_focus_announcement_after_area_load(const std::string& area);
    void maybe_announce_post_focus_after_area_load(const std::string& area);
    void on_area_loaded(const std::string& key, const std::string& area, TimelineItems items,
                        bool announce);
    void on_area_load_failed(const std::string& key, const std::string& area,
                             const std::string& error, bool announce);
    void show_statuses(const std::string& area, const TimelineItems& items, bool from_cache = false,
                       bool announce = true);
    const TimelineItems& current_statuses() const { return current_statuses_; }
    // Records changed after an action, in the shown items and the active account's caches.
    void update_favourite_state_in_active_cache(
        const std::set<std::string>& candidates, bool favourited,
        const nlohmann::ordered_json* updated_post = nullptr);
    void update_boost_state_in_active_cache(const std::set<std::string>& candidates, bool boosted);
    void on_boost_changed(const nlohmann::ordered_json& post, bool boosted);
    void update_poll_in_active_cache(const std::string& post_id, const std::string& poll_id,
                                     const nlohmann::ordered_json& poll);
    void update_user_result_following_state(const nlohmann::ordered_json& account,
                                            const std::string& user_name, bool following);
    bool replace_status_in_cache(const std::string& key, const std::string& area,
                                 const std::string& post_id, const nlohmann::ordered_json& post);
    void on_status_edited(const std::string& key, const std::string& area,
                          const std::string& post_id, const nlohmann::ordered_json& post);
    /// The area's items without those the candidates name; a timeline kept on disk is written now.
    void remove_matching_statuses_from_cache(const std::string& key, const std::string& area,
                                             const std::set<std::string>& candidates);
    void remove_status_from_cache(const std::string& key, const std::string& area,
                                  const std::string& post_id);
    void remove_unfollowed_account_from_home_cache(const std::string& account_id,
                                                   const std::string& account_label = {});
    bool is_loading(const std::string& area) const;
    void preload_core_timelines();
    void remember_current_position();
    void handle_post_focus(int row);
    void play_row_sound(const nlohmann::ordered_json& post);
    bool status_mentions_account(const nlohmann::ordered_json& post, const AccountKey& key = {});
    void on_where_am_i();
    void on_repeat_focused_item();
    void on_repeat_last_output();
    int posts_count() const;
    int actual_selected_post_index() const;
    int selected_post_index() const;

    // ---- accounts ----
    /// Makes the account at the index active; outside the list nothing happens.
    void switch_account(int index);
    void on_account_changed();
    void select_account_by_number(int index);
    /// Replaces the account with the same key (a new sign-in) or appends it,
    /// saves the list and makes it active.
    void add_or_replace_account(const Account& account);
    /// The active account's id, asked of its server when unknown (the account
    /// is then re-keyed); failures reach the caller.
    std::string ensure_own_account_id();
    /// The active account's id as known, without asking its server.
    std::string known_own_account_id();
    /// Takes the active account's id (and name, when it had none) from its record.
    std::string record_own_account(const nlohmann::ordered_json& me);
    /// The people the row's post concerns, one choice each.
    std::vector<std::string> user_choices_from_status(
        const nlohmann::ordered_json& post, const nlohmann::ordered_json& notification = nullptr);
    /// The "@" names a reply to the post starts with.
    std::string reply_prefix(const nlohmann::ordered_json& post, bool everyone);
    /// What the selected row stands for (Reply, actions, profiles).
    std::optional<nlohmann::ordered_json> selected_status(bool include_boost_context = false) const;
    std::optional<std::string> selected_result_url() const;
    std::optional<nlohmann::ordered_json> selected_account_for_relationship() const;
    std::optional<nlohmann::ordered_json> selected_notification() const;

    // ---- live updates and the outbox ----
    /// The queue the account workers fill and the tick drains.
    StreamEventQueue& stream_events() { return *stream_events_; }
    void start_streaming_now(bool from_menu);
    void stop_streaming_for_account(const std::string& key);
    bool speech_is_in_active_account_context(const AccountKey& key = {});
    std::string speech_account_prefix(const AccountKey& key = {});
    /// True when the item was new to the timeline and was put in front.
    bool add_item_to_cache(const std::string& area, const nlohmann::ordered_json& item,
                           const AccountKey& key = {});
    bool add_item_to_unified_view(const std::string& source_area,
                                  const nlohmann::ordered_json& item, const AccountKey& key = {},
                                  bool refresh_visible = true);
    void append_unified_visible_item(const nlohmann::ordered_json& item);
    void insert_visible_post_row_preserving_selection(int row, const TimelineItem& item);
    /// A post the user has just sent joins the account's Sent timeline.
    void on_post_sent(const nlohmann::ordered_json& post, const AccountKey& key = {});
    bool should_suppress_home_stream_speech(const nlohmann::ordered_json& post,
                                            const std::string& key);
    OutboxQueue& outbox();
    /// At most one retry every 15 s, one job at a time, never while one runs.
    void process_outbox_retries();
    bool request_outbox_retry_now(const std::string& id);
    /// The Outbox manager until it is closed: Edit, Delete, Retry Now, Refresh.
    void on_outbox_manager();
    void edit_outbox_job(wxWindow* parent, const std::string& id);
    void delete_outbox_job(wxWindow* parent, const std::string& id);
    bool outbox_processing() const { return outbox_processing_; }
    /// Pending-quote reads sent and not yet answered.
    int quote_reads_in_flight() const { return quote_reads_in_flight_; }
    void play_success_sound(const std::string& message, const AccountKey& key = {});

    /// Once a minute: new items of the extra timelines of lists, people, servers and hashtags.
    void poll_dynamic_timelines_if_due();
    std::string format_dynamic_timeline_announcement(const std::string& area,
                                                     const nlohmann::ordered_json& status,
                                                     const std::string& key);

    // ---- pending quotes ----
    void schedule_pending_quote_refreshes(const std::string& area, const TimelineItems& items,
                                          const std::string& key = {});
    /// A timeline's answer may have been read before a pending quote's own read
    /// brought the quote: a quote is never pending again, so each post of `items`
    /// still pending takes the quote its copy in `known` has.
    void keep_arrived_quotes(const TimelineItems& known, TimelineItems& items);
    /// After a quote post is sent: its timeline refreshed twice, rows repainted for 8 s.
    void schedule_quote_post_send_refresh(const std::string& key, const std::string& area);

    // ---- preferences ----
    void set_account_output_muted(bool muted, const AccountKey& key = {});
    void set_account_sounds_muted(bool muted, const AccountKey& key = {});
    bool account_output_muted(const AccountKey& key = {});
    bool account_speech_muted(const AccountKey& key = {});
    bool account_sounds_muted(const AccountKey& key = {});
    bool should_speak_timeline(const std::string& timeline, const AccountKey& key = {});
    bool should_play_timeline_sound(const std::string& timeline, const AccountKey& key = {});
    void play_timeline_sound_event(std::string_view event, const std::string& timeline,
                                   const AccountKey& key = {});
    std::string automatic_announcement_post_text(std::string_view text, const AccountKey& key = {});
    bool use_ctrl_enter_to_send();
    void persist_dynamic_timeline_config(const std::string& name,
                                         const nlohmann::ordered_json& config);
    void remove_dynamic_timeline(const std::string& name);
    std::string timeline_kind(const std::string& name, const AccountKey& key = {});
    std::string timeline_label(const std::string& name, const AccountKey& key = {});
    std::vector<std::string> unified_view_sources(const AccountKey& key = {});
    bool unified_view_enabled(const AccountKey& key = {});

    void on_toggle_account_sounds();
    void on_toggle_account_output_mute();
    void on_toggle_app_output_mute();
    void on_toggle_quick_navigation();

    /// Shows the outcome in the status bar (with a full stop) and speaks it.
    void announce(const std::string& message, bool force = false);
    void not_available(const std::string& name);

    // ---- TimelineWindowServices ----
    void save_accounts() override;
    void save_settings() override;
    void restore_from_tray(bool announce = true) override;
    nlohmann::ordered_json& command_shortcuts() override;
    std::vector<ShortcutAction> command_shortcut_actions() override;
    void register_global_hotkeys() override;
    void set_app_accelerators() override;
    std::vector<std::string> post_columns(const AccountKey& account = {}) override;
    std::string format_status_date(std::string_view iso_time) override;
    std::string formatted_post_text(const StatusRecord& post, bool condense_mentions,
                                    bool multiline, const AccountKey& account = {}) override;
    std::string status_client(const StatusRecord& post) override;
    std::string apply_nicknames(std::string_view text, const AccountKey& account = {}) override;
    void play_sound_event(std::string_view event, const AccountKey& account = {}) override;
    void edit_compose_text_in_quilmoword(wxWindow* dialog, const std::string& text,
                                         const std::string& title) override;
    void apply_quilmoword_text_return(const nlohmann::ordered_json& message) override;
    void start_streaming() override;
    void stop_streaming() override;
    void process_stream_events() override;
    std::vector<CommandPaletteEntry> command_palette_commands(bool include_tray = true) override;
    nlohmann::ordered_json& account_settings(const AccountKey& account = {}) override;
    SoundManager& sound_manager() override;
    bool clear_timeline_cache_for_active_account() override;
    void load_current_area(bool refresh = false) override;
    void on_options() override;
    void show_error(const std::string& message) override;
    /// The end of every save road of the window: a file's first failure in a box,
    /// then only the status line until that file saves again. True when saved.
    bool report_data_save(const shell::SaveResult& result);
    nlohmann::ordered_json local_filters(const AccountKey& account = {}) override;
    void set_local_filters(const nlohmann::ordered_json& filters,
                           const AccountKey& account = {}) override;
    bool is_item_filtered(const nlohmann::ordered_json& item, std::string_view timeline,
                          const AccountKey& account = {}) override;
    nlohmann::ordered_json nicknames(const AccountKey& account = {}) override;
    void set_nicknames(const nlohmann::ordered_json& nicknames,
                       const AccountKey& account = {}) override;

    // ---- PostCommandServices ----
    bool should_provide_confirmations() override;
    std::optional<bool> is_following_author(const StatusRecord& post) override;
    bool is_own_status(const StatusRecord& post) override;
    void prepare_profile_follow_button(ProfileDialog& dialog) override;
    void toggle_profile_follow(ProfileDialog& dialog) override;
    void toggle_profile_boosts(ProfileDialog& dialog) override;
    std::vector<OutboxJob> outbox_jobs() override;
    void prompt_add_account() override;
    void on_reauthenticate_bluesky() override;
    void on_manage_accounts() override;
    void edit_own_profile(wxWindow* parent = nullptr) override;
    void on_lists_manager() override;
    void on_add_user_to_list() override;
    void on_filters_manager() override;
    std::string own_account_id_for_key(const AccountKey& account = {}) override;
    void on_nicknames_manager() override;
    std::string focused_nickname_source() override;

    // ---- keys, hotkeys, navigation, the Command Centre and reading (main_shortcuts.cpp) ----
    nlohmann::ordered_json& global_shortcuts();
    EffectiveShortcut effective_command_shortcut(const ShortcutAction& action);
    void unregister_global_hotkeys();
    void on_global_hotkey(int id);
    void perform_configured_shortcut(const std::string& action_key);
    void perform_global_shortcut(const std::string& name);
    /// The handlers of the keys' and reading's commands and the digit keys.
    void install_shortcut_commands();
    const std::map<int, std::string>& registered_hotkeys() const { return registered_hotkeys_; }
    const std::vector<AcceleratorRow>& accelerator_table_rows() const {
        return installed_accelerators_;
    }
    const std::map<int, std::string>& app_shortcut_actions() const { return app_shortcut_actions_; }
    void close_active_item();
    void move_timeline_by(int direction);
    int timeline_index_by_name(const std::string& name) const;
    void reset_timeline_navigation_history(const std::string& name = {});
    void record_timeline_navigation(const std::string& name);
    const TimelineNavigationHistory& timeline_navigation_history() const {
        return navigation_history_;
    }
    void navigate_timeline_history(int direction);
    void move_post_by(int direction);
    void move_post_to_edge(bool start);
    void play_boundary_sound_if_needed(std::optional<int> row = std::nullopt, bool force = false);
    void on_commands();
    std::string context_help_text();
    void on_context_help();
    void on_post_key(wxKeyEvent& event);
    bool handle_quick_navigation_post_key(wxKeyEvent& event);
    void on_view_post();
    void on_find();
    void on_find_next();
    void on_find_previous();
    void find_in_current_list(bool forward, bool start_after, bool speak_found_row = false);
    const std::string& find_text() const { return find_text_; }
    bool copy_text_to_clipboard(const std::string& text, const std::string& message,
                                bool announce_it = true);
    void on_copy_post();
    void on_copy_link();
    void on_open_web();
    void on_open_links();
    void on_speak_full_post();
    std::string spoken_column_text();
    void speak_spoken_column(const std::string& prefix = {});
    void move_spoken_column(int direction);
    void ensure_taskbar_icon();
    void remove_taskbar_icon();
    bool has_taskbar_icon() const { return bool(taskbar_icon_); }
    void hide_to_tray(bool announce_it = true);
    void toggle_tray_visibility();

    // ---- the post and user commands: composing, actions, people, details and
    //      Options (main_compose, main_actions, main_people, main_details, main_options) ----
    /// The handlers of the post and user commands.
    void install_post_commands();
    void run_status_action(StatusAction action, const std::string& success_message,
                           bool refresh = false,
                           std::function<void(const nlohmann::ordered_json&)> after = {});
    /// A success of a command with a worker of its own, said as the runner says it.
    void action_success(const std::string& message, bool refresh = false,
                        const std::function<void()>& after = {});
    /// The selected row's post as the rows hold it (a notification's post), the
    /// first row's when none is selected; null without one.
    nlohmann::ordered_json* selected_status_record();
    std::string selected_timeline_item_identity() const;
    void restore_post_selection_by_identity(const std::string& area, const std::string& identity);
    void on_new_post();
    void open_reply_dialog(bool everyone);
    void on_quote();
    void open_mention_dialog(const std::string& user_name);
    /// The compose loop; a refusal opens the composer again with what was written,
    /// as does a post that could neither go nor be queued (`resume`).
    void compose_post_sequence(ComposeRequest request,
                               std::shared_ptr<const ComposeDraft> resume = {});
    bool validate_media_for_post(const std::string& media_path, const std::string& alt_text);
    /// A message that could neither go nor be queued comes back with its
    /// recipient and text (`resume`).
    void on_direct_message(std::optional<std::pair<std::string, std::string>> resume = {});
    void on_favourite_changed(const nlohmann::ordered_json& status, bool favourited,
                              const std::string& resolved_id = {},
                              const nlohmann::ordered_json* updated = nullptr);
    void on_bookmark_added(nlohmann::ordered_json& status);
    void on_bookmark_removed(nlohmann::ordered_json& status, const std::string& resolved_id = {});
    void on_vote_poll();
    void on_poll_vote_success(const std::string& status_id, const std::string& poll_id,
                              const nlohmann::ordered_json& updated_poll);
    void follow_or_unfollow_from_dialog(bool follow);
    void user_action_from_dialog(
        const std::string& title, const std::string& success,
        std::function<nlohmann::ordered_json(NetworkClient&, const std::string&)> action);
    void on_speak_relationship();
    void report_selected_item(bool include_post);
    void on_delete_post();
    void on_delete_scheduled_post(const nlohmann::ordered_json& status);
    void on_edit_post();
    void on_conversation();
    void no_conversation_found();
    void on_user_timeline();
    /// The record names the active account by a follow-graph key (asks the server).
    bool is_own_account_record(const nlohmann::ordered_json& account);
    void enrich_profile_account(nlohmann::ordered_json& account);
    void on_view_profile();
    void show_profile_dialog(nlohmann::ordered_json account);
    void apply_profile_follow_state(ProfileDialog& dialog, bool following,
                                    std::optional<bool> followed_by,
                                    std::optional<bool> showing_reblogs);
    void apply_profile_follow_unavailable(ProfileDialog& dialog);
    /// After a follow from a profile; `dialog` null or closed: only rows, Home and speech.
    void on_profile_follow_changed(ProfileDialog* dialog, const nlohmann::ordered_json& account,
                                   bool following, const std::string& acct);
    void open_follow_graph_timeline(const std::string& kind);
    void on_detail_follow(PostDetailsDialog& dialog);
    void on_detail_unfollow(PostDetailsDialog& dialog);
    void on_detail_profile(PostDetailsDialog& dialog);
    void on_detail_mention(PostDetailsDialog& dialog);
    /// Boost, favourite or bookmark and their undoing from Post Details.
    void on_detail_post_state(PostDetailsDialog& dialog, const std::string& command);
    void on_speak_reference_post();
    void rebuild_post_rows();
    void restore_post_selection_after_options(const std::string& identity, int row, bool focus);

  private:
    void run_post_state_action(const std::string& command);
    void run_own_post_action(const std::string& command);
    std::optional<std::string> choose_user(const std::string& title,
                                           const std::vector<std::string>& users);
    /// The user choices of the row's own post (a boost itself) or its shown post.
    std::vector<std::string> people_of_selection(bool row_post, bool with_notification);
    std::string shown_author_name(const nlohmann::ordered_json& post);
    /// `work` runs on a worker (abandoned at close) and gives what the UI thread then runs.
    void run_on_worker(std::function<std::function<void()>()> work);
    /// The composers' account search, on a worker.
    void search_accounts_later(const std::string& query,
                               std::function<void(AccountSearchOutcome)> done);
    /// The client's posting limits without waiting on the network: a Mastodon
    /// server's from what is known of it, else its defaults.
    std::pair<long long, nlohmann::ordered_json> known_post_limits(NetworkClient& client);
    /// When the limits were not known yet, asks the server on a worker and hands
    /// them to `apply` on the UI thread.
    void when_post_limits_come(std::shared_ptr<NetworkClient> client,
                               std::function<void(long long, const nlohmann::ordered_json&)> apply);
    FollowGraphServer active_follow_graph_server() const;
    void store_timeline_position(const std::string& area, const std::string& identity);
    /// `reopen` runs when the post was refused, or could neither go nor be queued.
    void send_composed_post_in_background(QueuedPost post, const std::string& success,
                                          const std::string& restore_area,
                                          std::function<void()> reopen = {});
    /// On the worker: keeps the post in `queue` there and then, so that a window
    /// closed meanwhile loses nothing; `frame` is touched only while `alive`.
    static QueuedStatusAction retry_later(MainFrame* frame, std::weak_ptr<bool> alive,
                                          std::shared_ptr<OutboxQueue> queue,
                                          std::exception_ptr error, QueuedPost post,
                                          std::string key, std::string message,
                                          std::function<void()> unkept = {});
    void bind_post_details_buttons(PostDetailsDialog& dialog);
    void start_reaction_lines(PostDetailsDialog& dialog);
    void on_detail_follow_now(PostDetailsDialog& dialog);
    void on_detail_unfollow_now(PostDetailsDialog& dialog);
    void move_data_folder(const std::filesystem::path& folder);
    /// The modal dialogs the commands' late results may still reach, while shown.
    std::set<const void*> open_dialogs_;
    struct OpenDialog {
        OpenDialog(std::set<const void*>& open, const void* dialog) : open(open), dialog(dialog) {
            open.insert(dialog);
        }
        ~OpenDialog() { open.erase(dialog); }
        std::set<const void*>& open;
        const void* dialog;
    };
    ProfileDialog* open_profile(ProfileDialog* dialog) const;
    PostDetailsDialog* open_details(PostDetailsDialog* dialog) const;
    std::list<std::unique_ptr<shell::BackgroundTask>> command_tasks_;
    void bind_shortcut_handlers();
    /// The shown post of the selected row: a notification's post, a boost's boosted one.
    const nlohmann::ordered_json* selected_shown_post() const;
    /// The text the AI tools get; nothing without a selected row.
    std::optional<std::string> selected_text_for_tools();
    bool manager_request(const std::string& lead_in, const std::function<void()>& work);
    /// A manager's server round on a worker while `shown` goes on answering: `then`
    /// gets the answer on the UI thread while `shown` is still the manager on the
    /// screen (nullptr: the window); a failure is shown there after `lead_in`.
    void manager_request(wxWindow* shown, const std::string& lead_in,
                         std::function<nlohmann::ordered_json(NetworkClient&)> work,
                         std::function<void(nlohmann::ordered_json)> then);
    /// Whether the manager `shown` of round `round` is still on the screen.
    bool manager_shown(wxWindow* shown, unsigned round) const;
    wxWindow* open_manager_ = nullptr;  // the Lists or Filters Manager on the screen
    unsigned manager_round_ = 0;        // counts their openings
    std::unique_ptr<StatusActionRunner> status_action_runner_;
    std::vector<std::pair<std::unique_ptr<shell::BackgroundTask>, bool>> first_load_tasks_;
    void on_iconize(wxIconizeEvent& event);
    void speak_selected_row();
    const nlohmann::ordered_json* selected_item() const;
    std::optional<std::array<std::string, 8>> selected_column_texts();
    bool open_web_address(const std::string& address);
    std::map<int, std::string> registered_hotkeys_;
    std::map<int, std::string> app_shortcut_actions_;
    std::vector<AcceleratorRow> installed_accelerators_;
    TimelineNavigationHistory navigation_history_;
    BoundarySoundGate boundary_sound_gate_;
    std::string find_text_;
    bool find_forward_ = true;
    int current_column_ = 0;
    std::unique_ptr<QuilmoSocialTaskBarIcon> taskbar_icon_;

    std::string key_for(const AccountKey& key) const;
    /// save_accounts with its failure told as every save's is; false when it failed.
    bool save_accounts_reported();
    /// What every client of the window is given: renewed tokens saved on the
    /// client's own thread, whether or not the window still is.
    SessionChanged renewed_tokens_saver();
    /// accounts.json written with the window's accounts as they stand now.
    shell::SaveResult write_accounts_file();
    /// Asks, then removes the account, its stream, caches in memory and block.
    bool delete_account_at(int index);
    nlohmann::ordered_json& block(const AccountKey& key = {});
    const Account* active_account_record() const;
    bool pack_exists(std::string_view name);
    std::string command_name(int id) const;
    void build_menu();
    void create_menu_bar();
    void build_ui();
    void bind_commands();
    /// The handlers of the window's own commands: accounts, options, managers, sounds.
    void install_window_commands();
    std::map<int, std::function<void()>> command_handlers_;
    std::set<int> menu_bound_ids_;
    void show_context_menu();
    void on_close(wxCloseEvent& event);
    void close_app_owned_dialogs_for_guard(std::function<void()> then);
    void start_up_after_layout();

    Services services_;
    std::filesystem::path data_folder_;
    std::shared_ptr<DiagnosticLogger> diagnostics_;
    std::unique_ptr<FaultLog> fault_log_;
    std::unique_ptr<SettingsFile> settings_;
    std::unique_ptr<SoundManager> sound_manager_;
    /// accounts.json as the window and its clients' threads share it.
    struct AccountsSaving {
        std::mutex lock;
        std::unique_ptr<AccountsFile> file;
        /// The records as the window last saved them; a renewal saves these.
        std::vector<std::shared_ptr<SharedAccount>> accounts;
        shell::SaveResult save_locked();
    };
    std::shared_ptr<AccountsSaving> accounts_saving_ = std::make_shared<AccountsSaving>();
    std::vector<std::shared_ptr<SharedAccount>> accounts_;
    std::string active_account_key_;
    std::shared_ptr<NetworkClient> client_;
    std::unique_ptr<TimelineCache> cache_;
    CommandIdentifiers command_ids_;

    std::vector<std::string> timeline_order_;
    std::string current_area_;
    std::map<std::string, nlohmann::ordered_json> temporary_timeline_configs_;
    bool restoring_settings_backup_ = false;
    bool app_output_muted_ = false;
    bool quick_navigation_enabled_ = false;
    bool runtime_guard_closing_ = false;
    bool closed_ = false;
    bool startup_post_focus_pending_ = false;
    bool suppress_timeline_selection_events_ = false;

    std::unique_ptr<shell::ScreenReaderWatch> guard_watch_;
    std::unique_ptr<shell::BackgroundTask> prefetch_task_;
    using LoadToken = std::pair<std::string, std::string>;
    std::set<LoadToken> loading_timelines_;
    std::map<LoadToken, std::chrono::steady_clock::time_point> timeline_refresh_times_;
    std::map<LoadToken, std::unique_ptr<shell::BackgroundTask>> load_tasks_;
    std::vector<std::unique_ptr<shell::BackgroundTask>> finished_tasks_;
    TimelineItems current_statuses_;
    std::string current_statuses_area_;
    void finish_load_task(const LoadToken& token);
    // A switch's delayed steps carry its generation; a newer switch makes them stop.
    bool switching_timeline_ = false;
    std::uint64_t timeline_switch_generation_ = 0;
    std::optional<std::string> pending_post_focus_area_;
    int pending_post_focus_index_ = -1;
    std::pair<int, std::chrono::steady_clock::time_point> last_timeline_switch_request_{-1, {}};
    void settle_post_focus_after_timeline_switch(const std::string& area);
    void focus_selected_post_after_timeline_switch(const std::string& area,
                                                   std::uint64_t generation, int target);
    void reassert_post_focus_after_timeline_switch(const std::string& area,
                                                   std::uint64_t generation, int row,
                                                   const std::string& id);
    void finish_timeline_switch(const std::string& area, std::uint64_t generation);
    bool switch_settling_for(const std::string& area) const;
    std::string pending_post_focus_announcement_area_;
    std::map<LoadToken, std::chrono::steady_clock::time_point> visible_row_repaint_until_;
    std::string row_line(const TimelineItem& item);
    /// Runs `update` on every shown item and every cached one of the active
    /// account; gives the changed timelines and notes the changed rows.
    std::vector<std::string> update_items_in_active_cache(
        const std::function<bool(nlohmann::ordered_json&)>& update, std::vector<int>& changed_rows);
    void save_changed_caches_soon(const std::vector<std::string>& areas);
    void repaint_changed_rows(const std::vector<int>& rows);
    std::map<std::string, int> startup_summary_counts_;
    std::set<std::string> startup_summary_checked_;
    bool startup_summary_announced_ = false;
    void select_post_row(int row, bool set_focus, bool clear_first);
    /// Runs `fn` after `delay` on the UI thread unless the window has gone.
    void after(int delay_ms, std::function<void()> fn);
    std::vector<int> chosen_columns();
    std::optional<std::tuple<std::string, int, std::string>> last_handled_post_focus_;
    std::chrono::steady_clock::time_point last_handled_post_focus_time_{};
    std::chrono::steady_clock::time_point last_row_sound_time_{};
    std::optional<std::pair<std::string, std::string>> pending_row_sound_identity_;
    std::unique_ptr<shell::OneShotTimer> row_sound_timer_;
    bool suppress_post_selection_events_ = false;
    std::unique_ptr<shell::OneShotTimer> preload_timer_;
    std::unique_ptr<shell::OneShotTimer> ready_sound_timer_;
    struct LiveWorker;
    void start_live_tick();
    void stop_live_updates();
    /// Sets the tick going when live work waits: events, polled timelines.
    void arm_live_tick();
    /// Sets the outbox's one timer for the next queued post's try (none when
    /// nothing waits), at least the pause between two checks after the last.
    void arm_outbox_timer();
    bool has_polled_dynamic_timelines();
    std::string live_announcement(const std::string& label, const nlohmann::ordered_json& post,
                                  const std::string& key);
    TimelineItem shown_item_for(const nlohmann::ordered_json& item);
    void insert_live_row(const TimelineItem& item);
    void finish_outbox_retry();
    void on_queued_post_sent(const nlohmann::ordered_json& post, const std::string& key,
                             const OutboxJob& job);
    void announce_outbox_failure(const std::string& error);
    std::shared_ptr<StreamEventQueue> stream_events_;
    std::shared_ptr<StopEvent> stream_stop_;
    std::map<std::string, std::unique_ptr<LiveWorker>> live_workers_;
    // Accounts whose live updates failed and have not worked since: each is told
    // once as it stops and once as it comes back.
    std::set<std::string> live_failing_;
    bool quote_asking_ = false;  // Ctrl+Q waits on the server's answer, once
    void tell_live_updates(const std::string& key, bool working, const std::string& error = {});
    std::unique_ptr<shell::OneShotTimer> tick_timer_;
    // Shared with a retry's worker, which may outlive the window when abandoned.
    std::shared_ptr<OutboxQueue> outbox_;
    std::unique_ptr<shell::BackgroundTask> outbox_task_;
    std::unique_ptr<shell::OneShotTimer> outbox_timer_;
    bool outbox_processing_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_outbox_check_;
    std::shared_ptr<SharedAccount> shared_account(const std::string& key) const;
    void refresh_quote_area(const std::string& area);
    void refresh_pending_quote_area(const std::string& key, const std::string& area, int attempt);
    void refresh_pending_quote_status(const std::string& key, const std::string& area,
                                      const std::string& id, int attempt);
    void finish_pending_quote_refresh(const std::string& key, const std::string& area,
                                      const std::string& id);
    void on_pending_quote_status_refreshed(const std::string& key, const std::string& area,
                                           const std::string& id,
                                           const nlohmann::ordered_json& post, int attempt);
    std::set<std::tuple<std::string, std::string, std::string>> pending_quote_refreshes_;
    std::set<LoadToken> pending_quote_area_refreshes_;
    std::map<LoadToken, int> pending_quote_area_refresh_attempts_;
    std::vector<std::unique_ptr<shell::BackgroundTask>> quote_tasks_;
    int quote_reads_in_flight_ = 0;
    void on_dynamic_timeline_polled(const std::string& key, const std::string& area,
                                    TimelineItems items);
    std::set<std::string> dynamic_polling_timelines_;
    std::optional<std::chrono::steady_clock::time_point> last_dynamic_timeline_poll_;
    std::vector<std::unique_ptr<shell::BackgroundTask>> poll_tasks_;
    std::shared_ptr<bool> alive_;
    // Saves come from timers too: one failure in a box, the rest on the status line.
    shell::SaveReports save_reports_{[this](const std::string& text) { SetStatusText(text); },
                                     shell::SaveReports::Scope::Window};
    std::set<LoadToken> refreshes_to_answer_;  // F5 refreshes whose failure is spoken
    std::unique_ptr<ActivationServer> activation_server_;
    std::unique_ptr<shell::BackgroundTask> describe_task_;
    QuilmoWordDrafts quilmoword_drafts_;

    wxPanel* posts_panel_ = nullptr;
    wxBoxSizer* posts_sizer_ = nullptr;
    wxStaticText* accounts_label_ = nullptr;
    wxListBox* accounts_list_ = nullptr;
    wxListBox* areas_ = nullptr;
    wxListBox* posts_ = nullptr;
    wxMenu* discover_menu_ = nullptr;
    wxMenuItem* discover_hashtag_follow_item_ = nullptr;
    std::vector<wxButton*> buttons_;
};

}  // namespace quilmo::social
