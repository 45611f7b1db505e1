// What the dialogs and the core ask of the main window: its timeline side and
// its command side. The main window implements both; the dialogs find them
// among their parents.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/post_html.h"
#include "social/core/shortcuts.h"

// Declares two abstract interfaces and the row record they hand out, with no code of its own
// beyond the destructors. Window and dialog types appear just as pointers or references, so
// declaring them is enough and callers need not include their headers. A default argument of a
// virtual method is taken from the type the call is made through, so a different default in an
// implementation has no effect on calls through these interfaces.
class wxWindow;

namespace quilmo::social {

class SoundManager;
class ProfileDialog;

using AccountKey = std::optional<std::string>;
/// A queued post of Outbox/queued_posts.json.
using OutboxJob = nlohmann::ordered_json;

/// One row of the Command Centre.
struct CommandPaletteEntry {
    int id = 0;
    std::string name;
    std::string shortcut;
    std::vector<std::string> aliases;
};

/// The timeline side of the main window.
class TimelineWindowServices {
  public:
    // Virtual, so that deleting through a pointer to the interface runs the implementation's
    // destructor.
    virtual ~TimelineWindowServices() = default;
    /// Failures reach the caller (thrown).
    virtual void save_accounts() = 0;
    virtual void save_settings() = 0;
    virtual void restore_from_tray(bool announce = true) = 0;
    // A mutable reference: edits reach the object itself. Storing the result in a plain auto
    // variable makes a copy, and edits to that are lost.
    virtual nlohmann::ordered_json& command_shortcuts() = 0;
    virtual std::vector<ShortcutAction> command_shortcut_actions() = 0;
    virtual void register_global_hotkeys() = 0;
    virtual void set_app_accelerators() = 0;
    // The default is an empty optional, which is not the same key as one holding "".
    virtual std::vector<std::string> post_columns(const AccountKey& account = {}) = 0;
    virtual std::string format_status_date(std::string_view iso_time) = 0;
    // The two flags are both bool and have no defaults, so swapped arguments still compile; keep
    // to this order.
    virtual std::string formatted_post_text(const StatusRecord& post, bool condense_mentions,
                                            bool multiline, const AccountKey& account = {}) = 0;
    virtual std::string status_client(const StatusRecord& post) = 0;
    virtual std::string apply_nicknames(std::string_view text, const AccountKey& account = {}) = 0;
    virtual void play_sound_event(std::string_view event, const AccountKey& account = {}) = 0;
    virtual void edit_compose_text_in_quilmoword(wxWindow* dialog, const std::string& text,
                                                 const std::string& title) = 0;
    virtual void apply_quilmoword_text_return(const nlohmann::ordered_json& message) = 0;
    virtual void start_streaming() = 0;
    virtual void stop_streaming() = 0;
    virtual void process_stream_events() = 0;
    virtual std::vector<CommandPaletteEntry> command_palette_commands(bool include_tray = true) = 0;
    // As with command_shortcuts, bind the result to a reference if it is to be changed.
    virtual nlohmann::ordered_json& account_settings(const AccountKey& account = {}) = 0;
    virtual SoundManager& sound_manager() = 0;
    /// Failures to delete the cache folder reach the caller (thrown).
    virtual bool clear_timeline_cache_for_active_account() = 0;
    virtual void load_current_area(bool refresh = false) = 0;
    virtual void on_options() = 0;
    virtual void show_error(const std::string& message) = 0;
    // Returned by value, so changes to the result have to be handed back through
    // set_local_filters.
    virtual nlohmann::ordered_json local_filters(const AccountKey& account = {}) = 0;
    virtual void set_local_filters(const nlohmann::ordered_json& filters,
                                   const AccountKey& account = {}) = 0;
    virtual bool is_item_filtered(const nlohmann::ordered_json& item, std::string_view timeline,
                                  const AccountKey& account = {}) = 0;
    // Also a copy; set_nicknames takes the changed object back.
    virtual nlohmann::ordered_json nicknames(const AccountKey& account = {}) = 0;
    virtual void set_nicknames(const nlohmann::ordered_json& nicknames,
                               const AccountKey& account = {}) = 0;
};

/// The command side of the main window.
class PostCommandServices {
  public:
    virtual ~PostCommandServices() = default;
    /// The setting provide_confirmations (true when absent).
    virtual bool should_provide_confirmations() = 0;
    // Has three outcomes: yes, no and no answer. An optional holding false is itself true in an
    // if, so test for a value first and then read it.
    virtual std::optional<bool> is_following_author(const StatusRecord& post) = 0;
    virtual bool is_own_status(const StatusRecord& post) = 0;
    virtual void prepare_profile_follow_button(ProfileDialog& dialog) = 0;
    virtual void toggle_profile_follow(ProfileDialog& dialog) = 0;
    virtual void toggle_profile_boosts(ProfileDialog& dialog) = 0;
    // The list is a copy; changing a job in it does not change the queue.
    virtual std::vector<OutboxJob> outbox_jobs() = 0;
    virtual void prompt_add_account() = 0;
    virtual void on_reauthenticate_bluesky() = 0;
    virtual void on_manage_accounts() = 0;
    virtual void edit_own_profile(wxWindow* parent = nullptr) = 0;
    virtual void on_lists_manager() = 0;
    virtual void on_add_user_to_list() = 0;
    virtual void on_filters_manager() = 0;
    virtual std::string own_account_id_for_key(const AccountKey& account = {}) = 0;
    virtual void on_nicknames_manager() = 0;
    virtual std::string focused_nickname_source() = 0;
};

}  // namespace quilmo::social
