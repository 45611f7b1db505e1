// The test host with the main window's account and profile commands: sign-in
// through the two sign-in dialogs into its own account list, the account
// manager over that list, the profile dialog's relationship, follow and boosts
// conversation on the dialog's workers, and the update step after a profile
// editor closed with Save. Errors and reports are kept for the tests to read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "shell/tests/gui_support.h"
#include "social/core/http_layer.h"
#include "social/core/network_client.h"
#include "social/posting/profile_dialog.h"
#include "social/posting/profile_relationship.h"
#include "social/settings/account_sign_in.h"
#include "social/settings/manage_accounts_dialog.h"
#include "social/settings/profile_editors.h"
#include "social/tests/host_frame.h"
#include "social/ui/speaker.h"

namespace quilmo::social::testing {

class AccountHost : public HostFrame {
  public:
    using HostFrame::HostFrame;

    std::vector<Account> accounts;
    std::vector<std::string> errors;
    std::vector<std::string> reports;
    std::vector<std::pair<std::string, bool>> follow_changes;
    /// The active account's client and own id for the profile conversation.
    std::shared_ptr<NetworkClient> profile_client;
    std::string profile_own_id;

    void show_error(const std::string& message) override { errors.push_back(message); }

    ProfileActions profile_actions() {
        ProfileActions actions;
        actions.client = profile_client;
        actions.own_account_id = profile_own_id;
        actions.show_error = [this](const std::string& text) { show_error(text); };
        actions.report = [this](const std::string& text) {
            reports.push_back(text);
            speaker().speak(text);
        };
        actions.follow_changed = [this](const std::string& id, bool following) {
            follow_changes.emplace_back(id, following);
        };
        return actions;
    }
    void prepare_profile_follow_button(ProfileDialog& dialog) override {
        social::prepare_profile_follow_button(dialog, profile_actions());
    }
    void toggle_profile_follow(ProfileDialog& dialog) override {
        social::toggle_profile_follow(dialog, profile_actions());
    }
    void toggle_profile_boosts(ProfileDialog& dialog) override {
        social::toggle_profile_boosts(dialog, profile_actions());
    }

    void prompt_add_account() override {
        const auto added =
            sign_in_new_account(this, [this](const std::string& text) { show_error(text); });
        if (!added) return;
        add_or_replace_account(accounts, *added);
        if (is_bluesky_account(*added)) speaker().speak("Bluesky account added");
    }

    /// The manager once over the accounts, `initial_row` selected; its ending.
    struct ManagerPass {
        int result = 0;
        std::optional<int> selected;
        std::string where_am_i;
    };
    ManagerPass show_manager_once(int initial_row) {
        ManageAccountsDialog manager(this, command_ids, accounts, initial_row);
        ManagerPass pass;
        pass.result = manager.ShowModal();
        pass.selected = manager.selected_index();
        pass.where_am_i = manager.where_am_i_detail();
        return pass;
    }

    /// The step after a profile editor's Save: the update sent with the client,
    /// the stored account's name and id taken from the answer.
    bool apply_profile_update(NetworkClient& client, const nlohmann::ordered_json& update,
                              Account& stored) {
        try {
            send_profile_update(client, update, stored);
            speaker().speak("Profile updated");
            return true;
        } catch (const std::exception& error) {
            show_error("Could not update profile. " + friendly_error_message(error));
            return false;
        }
    }
};

/// Runs `act` on the next shown modal dialog of type T (inside its modal loop);
/// a dialog still up at the deadline is cancelled.
template <typename T>
class NextDialog {
  public:
    explicit NextDialog(std::function<void(T&)> act,
                        std::chrono::milliseconds limit = std::chrono::seconds(30))
        : poller_(
              [this, act] {
                  for (wxWindow* window : wxTopLevelWindows) {
                      auto* dialog = dynamic_cast<T*>(window);
                      if (!dialog || !dialog->IsShown() || !dialog->IsModal()) continue;
                      act(*dialog);
                      seen_ = true;
                      return true;
                  }
                  return false;
              },
              [] {
                  for (wxWindow* window : wxTopLevelWindows)
                      if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsModal())
                          dialog->EndModal(wxID_CANCEL);
              },
              limit) {}
    bool seen() const { return seen_; }

  private:
    bool seen_ = false;
    shell::testing::Poller poller_;
};

}  // namespace quilmo::social::testing
