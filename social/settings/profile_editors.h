// The editors of the user's own profile: one for a Mastodon account, with its
// images, options and profile fields under the server's limits, and one for a
// Bluesky account with Bluesky's fixed limits. Save checks what was typed and
// collects every problem in one box; the ProfileUpdate is read after OK and sent
// by the caller.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

#include "social/core/accounts.h"

class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxTextCtrl;

namespace quilmo::social {

class NetworkClient;

/// The record update_credentials takes: the keys of the editor that made it.
using ProfileUpdate = nlohmann::ordered_json;

/// The lengths the Mastodon editor checks, a missing or 0 entry of the server's
/// record giving its default; `fields` is the number of field rows, 0 to 10.
struct ProfileLimits {
    long long display_name = 30;
    long long note = 500;
    int fields = 4;
    long long field_name = 255;
    long long field_value = 255;
};
ProfileLimits profile_limits(const nlohmann::ordered_json& limits);

/// Trimmed, surrounding double quotes removed, and %NAME%, $NAME and ${NAME}
/// replaced by the environment's values (an unknown name stays as written).
std::string clean_image_path(std::string_view typed);

inline constexpr long long BLUESKY_DISPLAY_NAME_LIMIT = 64;
inline constexpr long long BLUESKY_NOTE_LIMIT = 256;
inline constexpr long long BLUESKY_IMAGE_LIMIT = 1048576;

/// What both editors share: the Text and Images tabs, the counting title, Save
/// and the help of the shared controls.
class ProfileEditorDialog : public wxDialog {
  public:
    ProfileUpdate get_profile_update() const;
    void update_title();
    /// The file chooser for `target`; the chosen path replaces its text.
    void browse_image(wxTextCtrl* target, const std::string& title);
    /// Closes with OK when nothing is wrong, else shows every problem in one box.
    void on_save();
    /// The problems Save finds, in their order.
    std::vector<std::string> save_problems() const;
    std::string context_help_text() const;

    wxNotebook* notebook() const { return notebook_; }
    wxTextCtrl* details_field() const { return details_; }
    wxTextCtrl* display_name_field() const { return name_; }
    wxTextCtrl* profile_text_field() const { return note_; }
    wxTextCtrl* avatar_field() const { return avatar_; }
    /// The header image (Mastodon) or the banner image (Bluesky).
    wxTextCtrl* second_image_field() const { return second_image_; }

  protected:
    ProfileEditorDialog(wxWindow* parent, const nlohmann::ordered_json& account,
                        const nlohmann::ordered_json& limits, bool bluesky);

    bool bluesky_;
    std::string dialog_name_;
    ProfileLimits limits_;
    wxNotebook* notebook_ = nullptr;
    wxTextCtrl* details_ = nullptr;
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* note_ = nullptr;
    wxTextCtrl* avatar_ = nullptr;
    wxTextCtrl* second_image_ = nullptr;
    wxWindow* avatar_browse_ = nullptr;
    wxWindow* second_browse_ = nullptr;
    std::vector<std::pair<wxCheckBox*, std::string>> options_;  // box, ProfileUpdate key
    wxChoice* privacy_ = nullptr;
    wxChoice* quote_policy_ = nullptr;
    wxTextCtrl* language_ = nullptr;
    std::vector<std::pair<wxTextCtrl*, wxTextCtrl*>> field_rows_;

  private:
    std::string tab_of(wxWindow* control) const;
};

class EditProfileDialog : public ProfileEditorDialog {
  public:
    /// `limits`: account_limits of the server, or null for the defaults.
    EditProfileDialog(wxWindow* parent, const nlohmann::ordered_json& account,
                      const nlohmann::ordered_json& limits = nullptr);

    const std::vector<std::pair<wxCheckBox*, std::string>>& option_boxes() const {
        return options_;
    }
    wxChoice* privacy_choice() const { return privacy_; }
    wxChoice* quote_policy_choice() const { return quote_policy_; }
    wxTextCtrl* language_field() const { return language_; }
    const std::vector<std::pair<wxTextCtrl*, wxTextCtrl*>>& field_rows() const {
        return field_rows_;
    }
};

class EditBlueskyProfileDialog : public ProfileEditorDialog {
  public:
    EditBlueskyProfileDialog(wxWindow* parent, const nlohmann::ordered_json& account);
};

/// Sends an editor's update with the account's client, then takes the answer's
/// `acct` as the stored account's display name and its `id` as its account id,
/// each kept when the answer lacks it. Failures reach the caller.
void send_profile_update(NetworkClient& client, const ProfileUpdate& update, Account& stored);

}  // namespace quilmo::social
