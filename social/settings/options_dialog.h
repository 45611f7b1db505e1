// QuilmoSocial's Options: eight tabs over copies of the values the main window
// hands in, read back through one getter per value after OK. Only clearing the
// timeline cache, managing accounts, managing sound packs and the mark that
// Messages was removed act before OK.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

#include "social/core/shortcuts.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxNotebook;
class wxSizer;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class ShortcutKeysPage;
}

namespace quilmo::social {

class TimelineWindowServices;
class PostCommandServices;
class SocialShortcutModel;

/// What the main window hands Options: program-wide settings and the active
/// account's, as they stand (or their defaults while nothing is stored).
struct OptionsValues {
    std::filesystem::path current_data_folder;
    bool reverse_timelines = false;
    bool condense_mentions = false;
    bool notification_first_sentence = false;
    bool open_single_link_without_dialog = false;
    std::vector<std::string> timeline_order;
    std::map<std::string, std::string> timeline_labels;
    nlohmann::ordered_json unified_view_sources = nlohmann::ordered_json::array();
    std::vector<std::string> unified_source_choices;
    std::map<std::string, bool> speech_settings;
    bool minimize_to_tray = false;
    bool play_startup_sound = true;
    std::map<std::string, std::string> global_shortcuts;
    std::vector<ShortcutAction> shortcut_actions;
    nlohmann::ordered_json command_shortcuts = nlohmann::ordered_json::object();
    std::string active_account_label = "No account";
    std::string active_account_platform = "mastodon";
    bool account_output_muted = false;
    bool account_speech_muted = false;
    bool exclude_web_addresses_from_speech = false;
    std::vector<std::string> sound_packs;
    std::string selected_sound_pack;
    bool sounds_muted = false;
    int sound_volume = 70;
    std::map<std::string, bool> sound_timeline_settings;
    std::string content_warning_mode = "text_only";
    bool remove_unicode = false;
    bool ctrl_enter_to_send = false;
    bool sync_home_position = false;
    std::vector<std::string> post_columns;
    int timeline_limit = 100;
    int timeline_display_limit = 2000;
    bool provide_confirmations = true;
    bool separate_reply_recipients = false;
    bool post_timestamps_12_hour = false;
    bool post_timestamps_relative = false;
    bool composition_word_wrap = false;
    bool focus_posts_on_startup = false;
};

/// The tabs in order.
enum class OptionsTab {
    General,
    Reading,
    United,
    Timelines,
    Columns,
    Speech,
    Sounds,
    ShortcutKeys,
    Count
};

class OptionsDialog : public wxDialog {
  public:
    /// `parent` is the main window, whose services the dialog calls.
    OptionsDialog(wxWindow* parent, OptionsValues values);
    ~OptionsDialog() override;

    // ---- getters, read after OK ----
    std::filesystem::path get_data_folder() const;
    bool get_reverse_timelines() const;
    bool get_condense_mentions() const;
    bool get_notification_first_sentence() const;
    bool get_exclude_web_addresses_from_speech() const;
    bool get_open_single_link_without_dialog() const;
    bool get_remove_unicode() const;
    bool get_separate_reply_recipients() const;
    bool get_post_timestamps_12_hour() const;
    bool get_post_timestamps_relative() const;
    bool get_composition_word_wrap() const;
    bool get_focus_posts_on_startup() const;
    bool get_minimize_to_tray() const;
    bool get_provide_confirmations() const;
    bool get_ctrl_enter_to_send() const;
    int get_timeline_limit() const;
    int get_timeline_display_limit() const;
    std::string get_content_warning_mode() const;
    bool get_sync_home_position() const;
    std::vector<std::string> get_unified_view_sources() const;
    std::vector<std::string> get_timeline_order() const;
    std::map<std::string, std::string> get_timeline_labels() const;
    std::vector<std::string> get_post_columns() const;
    /// Timeline name -> flag, in list order (United View left out).
    std::vector<std::pair<std::string, bool>> get_speech_settings();
    /// Timeline name -> flag, in list order (United View, when listed, always true).
    std::vector<std::pair<std::string, bool>> get_sound_timeline_settings();
    bool get_account_output_muted() const;
    bool get_account_speech_muted() const;
    std::string get_sound_pack() const;
    bool get_sounds_muted() const;
    int get_sound_volume() const;
    bool get_play_startup_sound() const;
    std::map<std::string, std::string> get_global_shortcuts() const;
    nlohmann::ordered_json get_command_shortcuts() const;

    // ---- actions, as their buttons and keys run them ----
    /// Selects the tab (0-based), focuses its first control after this event and
    /// speaks its name; nothing for an index outside the tabs.
    void activate_options_tab(int index);
    /// OK, by its button or Enter: refuses a data location that cannot be used.
    void on_ok();
    void on_browse();
    void on_restore_location_default();
    void on_manage_accounts();
    void on_clear_timeline_cache();
    void on_move_timeline(int step);
    void on_rename_timeline();
    /// `asked` for the Delete key, which asks first.
    void remove_selected_timeline(bool asked);
    void on_add_united_view();
    void on_restore_timeline_defaults();
    void on_move_column(int step);
    void remove_selected_column(bool asked);
    void on_restore_column_defaults();
    void on_sound_pack_chosen();
    void on_preview_sound();
    void on_manage_soundpacks();
    void on_where_am_i();
    /// The Ctrl+Alt+Z text for the focused control on the selected tab.
    std::string context_help_text();
    std::string where_am_i_text();
    /// The name a control is spoken by here: a button's or check box's label
    /// without '&', else its accessible name; empty for none.
    std::string context_control_name(wxWindow* focus) const;

    // ---- controls ----
    wxNotebook* notebook = nullptr;
    wxTextCtrl* data_location_text = nullptr;
    wxButton* browse_button = nullptr;
    wxButton* restore_location_button = nullptr;
    wxButton* manage_accounts_button = nullptr;
    wxButton* clear_cache_button = nullptr;
    std::map<std::string, wxCheckBox*> general_checks;  // by label
    wxChoice* timeline_limit_choice = nullptr;
    wxChoice* display_limit_choice = nullptr;
    wxChoice* content_warning_choice = nullptr;
    wxCheckBox* sync_home_check = nullptr;  // null for a Bluesky account
    std::vector<wxCheckBox*> united_checks;
    wxListBox* timelines_list = nullptr;
    wxButton* timeline_up_button = nullptr;
    wxButton* timeline_down_button = nullptr;
    wxButton* rename_button = nullptr;
    wxButton* remove_timeline_button = nullptr;
    wxButton* add_united_button = nullptr;
    wxButton* restore_timelines_button = nullptr;
    wxListBox* columns_list = nullptr;
    wxButton* column_up_button = nullptr;
    wxButton* column_down_button = nullptr;
    wxButton* remove_column_button = nullptr;
    wxButton* restore_columns_button = nullptr;
    wxCheckBox* output_muted_check = nullptr;
    wxCheckBox* speech_muted_check = nullptr;
    std::vector<wxCheckBox*> speech_checks;
    wxCheckBox* sounds_muted_check = nullptr;
    wxCheckBox* startup_sound_check = nullptr;
    wxChoice* sound_pack_choice = nullptr;
    wxButton* manage_packs_button = nullptr;
    wxSlider* volume_slider = nullptr;
    wxListBox* sounds_list = nullptr;
    wxButton* preview_button = nullptr;
    std::vector<wxCheckBox*> sound_timeline_checks;
    shell::ShortcutKeysPage* shortcut_page = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    const std::vector<std::string>& current_timelines() const { return current_timelines_; }
    const std::vector<std::string>& current_post_columns() const { return current_post_columns_; }
    const std::vector<std::string>& sound_preview_events() const { return sound_preview_events_; }

  private:
    void build_general(wxNotebook* book);
    void build_reading(wxNotebook* book);
    void build_united(wxNotebook* book);
    void build_timelines(wxNotebook* book);
    void build_columns(wxNotebook* book);
    void build_speech(wxNotebook* book);
    void build_sounds(wxNotebook* book);
    void build_shortcuts(wxNotebook* book);
    void bind_keys();
    void on_char_hook(wxKeyEvent& event);
    void refresh_timeline_list(int selected_index, bool remember_speech);
    void refresh_column_list(int selected_index);
    void store_timeline_flags();
    void populate_speech_checkboxes();
    void populate_sound_timeline_checkboxes();
    void populate_sound_preview_list();
    void fill_sound_packs(const std::string& select);
    void relayout();
    wxWindow* first_control(int tab) const;
    std::string selected_tab_name() const;
    /// The control name remembered for a control made here.
    void remember(wxWindow* control, const std::string& name);

    TimelineWindowServices* timeline_ = nullptr;
    PostCommandServices* commands_ = nullptr;
    OptionsValues values_;
    std::vector<std::string> current_timelines_;
    std::map<std::string, std::string> timeline_labels_;
    std::vector<std::string> united_sources_;
    std::vector<std::string> current_post_columns_;
    std::map<std::string, bool> speech_settings_;
    std::map<std::string, bool> sound_timeline_settings_;
    std::vector<std::string> sound_packs_;
    std::vector<std::string> sound_preview_events_;
    std::unique_ptr<SocialShortcutModel> shortcut_model_;
    wxWindow* speech_panel_ = nullptr;
    wxWindow* sounds_panel_ = nullptr;
    wxSizer* speech_boxes_ = nullptr;
    wxSizer* sound_boxes_ = nullptr;
    wxWindow* united_panel_ = nullptr;
    std::vector<int> tab_ids_;
    std::map<wxWindow*, std::string> control_names_;
};

}  // namespace quilmo::social
