/*
 * Runs the sign-in dialogs and then the network calls on the calling thread, turning exceptions
 * into one sentence for show_error. sign_in_new_account branches on the account type, and the
 * dialog stays alive while the branch reads its fields. An empty result means either Cancel or a
 * failure; only the call to show_error tells them apart. add_or_replace_account works on the
 * caller's list alone and shows nothing.
 */
#include "social/settings/account_sign_in.h"

#include <wx/utils.h>

#include <quilmo/platform/processes.h>

#include "social/core/bluesky_client.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/settings/account_dialogs.h"

namespace quilmo::social {

namespace {

std::optional<Account> sign_in_bluesky(const AddAccountDialog& dialog,
                                       const std::function<void(const std::string&)>& show_error) {
    const std::string handle = dialog.get_bluesky_handle();
    const std::string password = dialog.get_bluesky_password();
    // The getters strip their text, so a field of blanks counts as empty and no request is made.
    if (handle.empty() || password.empty()) {
        show_error("Enter both the Bluesky handle and app password.");
        return std::nullopt;
    }
    try {
        // The busy cursor belongs to the try block, so it is gone before the handler shows the
        // error.
        wxBusyCursor busy;
        return BlueskyClient::login(handle, password, bluesky_settings().default_service);
    } catch (const std::exception& error) {
        // The error names the server's reason, never the password.
        show_error("Could not add Bluesky account. " + friendly_error_message(error));
        return std::nullopt;
    }
}

std::optional<Account> sign_in_mastodon(wxWindow* parent, const AddAccountDialog& dialog,
                                        const std::function<void(const std::string&)>& show_error) {
    try {
        const std::string instance = normalize_instance_url(dialog.get_instance());
        MastodonApp app;
        std::string auth_url;
        {
            // This inner scope ends the busy cursor before the browser and the code dialog open;
            // app and auth_url are declared outside because later steps need them.
            wxBusyCursor busy;
            app = register_mastodon_app(instance);
            auth_url = mastodon_authorize_url(instance, app);
        }
        (void)platform::shell_open(auth_url);
        CodeDialog code(parent, auth_url);
        if (code.ShowModal() != wxID_OK) return std::nullopt;
        const std::string pasted = code.get_code();
        wxBusyCursor busy;
        // OAuth ties a code to the client it was issued for, so the exchange must use the same app
        // as the authorisation address.
        const std::string token = exchange_mastodon_code(instance, app, pasted);
        return signed_in_mastodon_account(instance, app, token);
    } catch (const std::exception& error) {
        show_error("Could not add Mastodon account. " + friendly_error_message(error));
        return std::nullopt;
    }
}

}  // namespace

std::optional<Account> sign_in_new_account(
    wxWindow* parent, const std::function<void(const std::string&)>& show_error) {
    AddAccountDialog dialog(parent);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    if (dialog.get_account_type() == "bluesky") return sign_in_bluesky(dialog, show_error);
    return sign_in_mastodon(parent, dialog, show_error);
}

std::size_t add_or_replace_account(std::vector<Account>& accounts, const Account& account) {
    const std::string key = account_key(account);
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (account_key(accounts[i]) == key) {
            // The whole record is replaced in its old place, so the other rows keep their numbers.
            // With three accounts, a match on the second returns 1 and a new key returns 3.
            accounts[i] = account;
            return i;
        }
    accounts.push_back(account);
    return accounts.size() - 1;
}

}  // namespace quilmo::social
