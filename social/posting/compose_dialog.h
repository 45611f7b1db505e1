// The one window in which a post is written: new post, reply, quote, mention,
// a part of a thread or the edit of an own post. It sends nothing: its caller
// reads the getters after OK. The schedule, poll and media groups are made the
// first time they are shown.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

#include "shell/scheduler.h"
#include "social/core/clock.h"
#include "social/posting/compose_rules.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxPanel;
class wxSizer;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::social {

/// What the caller gives the compose dialog; the fields in the caller's order.
struct ComposeOptions {
    std::string title;
    std::string label;
    long long character_limit = 500;
    std::string initial_text;
    bool show_visibility = false;
    bool allow_thread_mode = true;
    bool allow_media = true;
    bool ctrl_enter_to_send = false;
    /// Account look-up for Alt+A.
    AccountSearch autocomplete_callback;
    std::function<void(const std::string& event)> sound_callback;
    std::optional<nlohmann::ordered_json> poll_limits;
    /// Given (even empty): the Recipients field is shown with it normalised.
    std::optional<std::string> reply_recipients;
    std::string initial_spoiler_text;
    std::optional<std::string> initial_visibility;
    bool lock_visibility = false;
    bool word_wrap = false;
    /// Where recordings are made; none: recording is not available.
    std::optional<std::filesystem::path> recording_folder;
    /// The count timer's scheduler and the schedule's clock; empty: the UI's and the wall's.
    shell::Scheduler* scheduler = nullptr;
    std::shared_ptr<Clock> clock;
};

/// While compose diagnostics are on (when called): every key pressed in `field` is
/// logged as `event` with `source`, then passed on.
void log_compose_keys(wxWindow* field, const std::string& event, const std::string& source);

class ComposeDialog : public wxDialog {
  public:
    static constexpr int WIDTH = 980;
    static constexpr int HEIGHT = 640;
    static constexpr int EDIT_WIDTH = 920;
    static constexpr int EDIT_HEIGHT = 220;
    static constexpr int COUNT_DELAY_MS = 120;

    ComposeDialog(wxWindow* parent, ComposeOptions options);
    ~ComposeDialog() override;

    // ---- getters, read after OK ----
    std::string get_text() const;
    std::string get_reply_recipients() const;
    std::string get_visibility() const;
    std::string get_spoiler_text() const;
    std::optional<std::string> get_media_path() const;
    std::string get_alt_text() const;
    bool get_thread_mode() const;
    /// Throw ComposeValidationError.
    std::optional<std::string> get_scheduled_at();
    std::optional<PollRequest> get_poll();
    std::optional<std::filesystem::path> get_recorded_media_path() const { return recording_; }
    void cleanup_recorded_media();
    void set_recorded_media_path(const std::filesystem::path& path);

    /// The text that will be sent: normalised recipients, a blank and the trimmed text.
    std::string get_text_for_character_count() const;
    void update_character_count_label();
    void schedule_character_count_update();
    std::string reply_destination_help_sentence() const;

    void apply_quilmoword_text_return(const std::string& text);
    void on_edit_in_quilmoword();

    // ---- commands ----
    void on_ok();
    void on_autocomplete_account();
    void on_spell_check();
    void on_where_am_i();
    void on_record_audio();
    void on_browse_media();
    void on_add_poll_option();
    void remove_selected_poll_option();
    std::string context_help_text() const;

    // ---- controls, for the caller and tests ----
    wxTextCtrl* text_control() const { return text_; }
    wxTextCtrl* recipients_control() const { return recipients_; }
    wxStaticText* count_label() const { return count_; }
    wxChoice* visibility_control() const { return visibility_; }
    wxCheckBox* content_warning_box() const { return warning_box_; }
    wxTextCtrl* warning_text_control() const { return warning_text_; }
    wxCheckBox* thread_mode_box() const { return thread_box_; }
    wxCheckBox* schedule_box() const { return schedule_box_; }
    wxChoice* schedule_choice(int index) const { return schedule_[index]; }
    wxCheckBox* poll_box() const { return poll_box_; }
    wxTextCtrl* poll_option_text() const { return option_text_; }
    wxListBox* poll_options_list() const { return options_list_; }
    wxChoice* poll_duration_control() const { return duration_; }
    wxCheckBox* poll_multiple_box() const { return multiple_; }
    wxCheckBox* poll_hide_totals_box() const { return hide_totals_; }
    wxCheckBox* attach_media_box() const { return attach_box_; }
    wxButton* record_audio_button() const { return record_button_; }
    wxTextCtrl* media_file_control() const { return media_file_; }
    wxTextCtrl* alt_text_control() const { return alt_text_; }
    const std::string& base_title() const { return options_.title; }
    bool polls_supported() const { return limits_.polls_supported(); }
    /// The server's limits, when they come after the dialog opened.
    void set_server_limits(long long character_limit, const nlohmann::ordered_json& poll_limits);

    // The check box handlers (also run by the boxes' events).
    void on_content_warning_changed();
    void on_schedule_changed();
    void on_poll_changed();
    void on_attach_media_changed();

  private:
    void offer_accounts(bool in_recipients, const std::string& query, AccountSearchOutcome found);
    wxPanel* make_group(wxSizer* slot);
    void create_warning_controls();
    void create_schedule_controls();
    void create_poll_controls();
    void create_media_controls();
    void show_group(wxPanel* group, bool shown);
    void refill_poll_options(int select);
    void show_poll_option_message(const std::string& message);
    void error_box(const std::string& message);
    void information_box(const std::string& message);
    void refocus_text();
    void focus_text_at_end();
    void on_text_key(wxKeyEvent& event);
    void on_dialog_key(wxKeyEvent& event);
    void delete_recording();
    std::string schedule_where_am_i() const;
    int poll_option_count_for_where_am_i() const;

    ComposeOptions options_;
    PollLimits limits_;
    shell::Scheduler* scheduler_;
    std::unique_ptr<shell::OneShotTimer> count_timer_;
    // Account searches answer through this, so that one ending after the dialog is let go.
    std::shared_ptr<ComposeDialog*> self_ = std::make_shared<ComposeDialog*>(this);
    int account_search_ = 0;
    std::string last_count_label_;
    bool max_length_played_ = false;
    std::vector<std::string> poll_options_;
    std::optional<std::filesystem::path> recording_;
    std::vector<std::pair<std::string, std::string>> schedule_dates_;

    wxWindow* panel_ = nullptr;
    wxTextCtrl* recipients_ = nullptr;
    wxTextCtrl* text_ = nullptr;
    wxStaticText* count_ = nullptr;
    wxChoice* visibility_ = nullptr;
    wxCheckBox* warning_box_ = nullptr;
    wxSizer* warning_slot_ = nullptr;
    wxPanel* warning_group_ = nullptr;
    wxTextCtrl* warning_text_ = nullptr;
    wxCheckBox* thread_box_ = nullptr;
    wxCheckBox* schedule_box_ = nullptr;
    wxSizer* schedule_slot_ = nullptr;
    wxPanel* schedule_group_ = nullptr;
    wxChoice* schedule_[4] = {nullptr, nullptr, nullptr, nullptr};
    wxCheckBox* poll_box_ = nullptr;
    wxSizer* poll_slot_ = nullptr;
    wxPanel* poll_group_ = nullptr;
    wxTextCtrl* option_text_ = nullptr;
    wxButton* add_option_ = nullptr;
    wxButton* remove_option_ = nullptr;
    wxListBox* options_list_ = nullptr;
    wxChoice* duration_ = nullptr;
    wxCheckBox* multiple_ = nullptr;
    wxCheckBox* hide_totals_ = nullptr;
    wxCheckBox* attach_box_ = nullptr;
    wxButton* record_button_ = nullptr;
    wxSizer* media_slot_ = nullptr;
    wxPanel* media_group_ = nullptr;
    wxTextCtrl* media_file_ = nullptr;
    wxButton* browse_ = nullptr;
    wxTextCtrl* alt_text_ = nullptr;
    wxButton* spell_button_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
};

}  // namespace quilmo::social
