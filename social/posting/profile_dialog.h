// One user's profile as a read-only text, with the Follow or Unfollow button and
// the "Exclude boosts from this user" box. The main window reads the
// relationship and carries out both controls' actions on the dialog's workers,
// and reports back through the setters.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

#include "shell/background_task.h"

class wxButton;
class wxCheckBox;
class wxTextCtrl;

namespace quilmo::social {

/// The lines of a profile text: name, Username, Relationship (when asked),
/// Followers, Following, Posts, Last post, URL, then (when asked) a blank line and
/// the profile text made plain.
std::vector<std::string> profile_summary_lines(const nlohmann::ordered_json& account,
                                               bool include_note = true,
                                               bool include_relationship = false);
/// "<display name>, @<acct>", "@<acct>", the display name, else "this user".
std::string profile_label(const nlohmann::ordered_json& account);

class ProfileDialog : public wxDialog {
  public:
    /// `account` is held, not copied. `parent` is the main window; without the
    /// command services, the controls' actions do nothing.
    ProfileDialog(wxWindow* parent, nlohmann::ordered_json& account);
    ~ProfileDialog() override;

    void set_follow_pending(const std::string& label);
    void set_following_state(bool following);
    void set_follow_unavailable(const std::string& label = "Follow unavailable");
    void set_showing_reblogs_state(std::optional<bool> showing);
    void set_relationship_summary(const std::string& summary);
    void focus_exclude_boosts();

    std::string profile_label() const;
    /// True once the dialog has closed or is going: results arriving then are dropped.
    bool is_being_destroyed() const;
    void on_close();

    nlohmann::ordered_json& account;
    std::optional<bool> following;
    std::optional<bool> showing_reblogs;
    bool boosts_pending = false;

    /// The workers the main window reads the relationship and follows on; both are
    /// cancelled as the dialog closes, so nothing they deliver later arrives.
    shell::BackgroundTask& follow_worker() { return follow_worker_; }
    shell::BackgroundTask& boosts_worker() { return boosts_worker_; }

    wxTextCtrl* profile_text() const { return text_; }
    wxCheckBox* exclude_boosts() const { return exclude_; }
    wxButton* follow_button() const { return follow_; }
    std::string context_help_text() const;

  private:
    void request_follow_state();
    void toggle_follow();
    void toggle_boosts();
    void update_boosts_box();

    wxTextCtrl* text_ = nullptr;
    wxCheckBox* exclude_ = nullptr;
    wxButton* follow_ = nullptr;
    bool closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    shell::BackgroundTask follow_worker_;
    shell::BackgroundTask boosts_worker_;
};

}  // namespace quilmo::social
