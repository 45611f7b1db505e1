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

class wxButton;
class wxTextCtrl;

namespace quilmo::social {

class TimelineWindowServices;
class PostCommandServices;

/// Command ids of the post actions, shared by Post Details and the main window.
inline constexpr int ID_PROFILE = wxID_HIGHEST + 5101;
inline constexpr int ID_MENTION = wxID_HIGHEST + 5102;
inline constexpr int ID_BOOST = wxID_HIGHEST + 5103;
inline constexpr int ID_UNBOOST = wxID_HIGHEST + 5104;
inline constexpr int ID_FAVOURITE = wxID_HIGHEST + 5105;
inline constexpr int ID_UNFAVOURITE = wxID_HIGHEST + 5106;
inline constexpr int ID_BOOKMARK = wxID_HIGHEST + 5107;
inline constexpr int ID_UNBOOKMARK = wxID_HIGHEST + 5108;
inline constexpr int ID_VOTE_POLL = wxID_HIGHEST + 5109;
inline constexpr int ID_CHATGPT_TEXT_TOOLS = wxID_HIGHEST + 5110;
inline constexpr int ID_TRANSLATE_TEXT = wxID_HIGHEST + 5111;

/// "Poll", one line per option with its votes, the totals, the selection kind
/// and the closing line; '' for a poll that is not an object.
std::string format_poll_text(const nlohmann::ordered_json& poll, TimelineWindowServices& services);
/// `count` of `total` in per cent, an exact half going to the even neighbour.
long long rounded_percent(long long count, long long total);
/// The sentence Ctrl+Alt+Z gives for a Post Details button by its name.
std::string post_details_button_sentence(const std::string& name);

class PostDetailsDialog : public wxDialog {
  public:
    /// `parent` is the main window and gives both service interfaces.
    PostDetailsDialog(wxWindow* parent, nlohmann::ordered_json& status,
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
