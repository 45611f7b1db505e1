// The sign-in of a new account through the two sign-in dialogs: Mastodon's
// out-of-band OAuth round (the program registered at the server, the
// authorisation page opened in the browser, the pasted code exchanged) or a
// Bluesky session made with the handle and an app password.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "social/core/accounts.h"

class wxWindow;

namespace quilmo::social {

/// Asks with AddAccountDialog (and CodeDialog for Mastodon) over `parent` and
/// signs in; the new account, or nothing after Cancel or a failure, which goes
/// to `show_error` as the sentence the user reads. Runs on the UI thread.
std::optional<Account> sign_in_new_account(
    wxWindow* parent, const std::function<void(const std::string&)>& show_error);

/// Puts the account in the list, in place of the one with the same key; its row.
std::size_t add_or_replace_account(std::vector<Account>& accounts, const Account& account);

}  // namespace quilmo::social
