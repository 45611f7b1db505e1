// The read-only view of one timeline row: the post as text, its information
// lines and the action buttons. The main window binds the action buttons by
// command id, runs them and reports each success through the state setters.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

#include "social/core/constants.h"

class wxButton;
class wxTextCtrl;

namespace quilmo::social {

class TimelineWindowServices;
class PostCommandServices;

/// "Poll", one line per option with its votes, the totals, the selection kind
/// and the closing line; '' for a poll that is not an object.
std::string format_poll_text(const nlohmann::ordered_json& poll, TimelineWindowServices& services);
/// `count` of `total` in per cent, an exact half going to the even neighbour.
long long rounded_percent(long long count, long long total);
/// The sentence Ctrl+Alt+Z gives for a Post Details button by its name.
std::string post_details_button_sentence(const std::string& name);

class PostDetailsDialog : public wxDialog {
  public:
    /// `parent` is the main window and gives both service interfaces; `ids` are its
    /// command numbers, which the action buttons carry.
    PostDetailsDialog(wxWindow* parent, const CommandIdentifiers& ids,
                      nlohmann::ordered_json& status,
                      const nlohmann::ordered_json& notification = nullptr);
    ~PostDetailsDialog() override;

    void set_reaction_account_lines(const std::vector<std::string>& lines);
    void set_following_state(bool following);
    void set_boosted_state(bool boosted);
    void set_favourited_state(bool favourited);
    void set_bookmarked_state(bool bookmarked);

    /// A callable any thread may hold: it hands the lines to the UI thread, where
    /// they are dropped once the dialog has closed or gone.
    std::function<void(std::vector<std::string>)> reaction_lines_sink();

    /// The number `command` carries in this dialog.
    int command_id(CommandId command) const { return ids_[command]; }
    std::string target_account_id() const;
    std::string target_account_label() const;

    nlohmann::ordered_json& status;
    nlohmann::ordered_json& display_status;
    nlohmann::ordered_json notification;
    std::optional<bool> following_author;
    bool is_own_author = false;
    bool closed = false;
    std::vector<std::string> reaction_account_lines;

    wxTextCtrl* post_text() const { return post_text_; }
    wxTextCtrl* info_text() const { return info_text_; }
    wxButton* follow_button() const { return follow_; }
    wxButton* unfollow_button() const { return unfollow_; }
    wxButton* boost_button() const { return boost_; }
    wxButton* favourite_button() const { return favourite_; }
    wxButton* bookmark_button() const { return bookmark_; }

    std::string build_post_text() const;
    std::string build_info_text() const;
    void on_close();
    void where_am_i();
    std::string context_help() const;

  private:
    struct Liveness {
        PostDetailsDialog* dialog;
    };
    std::string format_post_body(const nlohmann::ordered_json& post) const;
    std::string mentioned_accounts_text(const nlohmann::ordered_json& post) const;
    void refresh_info();
    void restate(wxButton* button, int id, const std::string& label);
    void run_text_tools();
    void run_translate();
    void refocus_post_text();

    const CommandIdentifiers& ids_;
    TimelineWindowServices& timeline_;
    PostCommandServices& commands_;
    std::shared_ptr<Liveness> liveness_;
    wxTextCtrl* post_text_ = nullptr;
    wxTextCtrl* info_text_ = nullptr;
    wxButton* follow_ = nullptr;
    wxButton* unfollow_ = nullptr;
    wxButton* boost_ = nullptr;
    wxButton* favourite_ = nullptr;
    wxButton* bookmark_ = nullptr;
};

}  // namespace quilmo::social
