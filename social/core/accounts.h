// Signed-in accounts: the record, its identity key and label, and the
// accounts.json file with its two tokens protected for the current user.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/data_files.h"

namespace quilmo::social {

struct Account {
    std::string instance;
    std::string client_id;      // Bluesky: the handle
    std::string client_secret;  // Bluesky: the refresh token
    std::string access_token;
    std::string display_name;
    std::string account_id;  // Bluesky: the DID
    std::string platform = "mastodon";
    bool operator==(const Account&) const = default;
};

/// An empty platform counts as "mastodon".
std::string account_platform(const Account& account);
bool is_bluesky_account(const Account& account);
/// "[<platform>|]<instance without trailing slashes>|<id, else name, else token head>".
std::string account_key(const Account& account);
/// "<name> on <service>": the service is "Bluesky" or the instance's host and port.
std::string account_label(const Account& account);

/// The account holds no token to send (its stored one could not be opened): it
/// is sent nowhere until a new sign-in gives it one.
bool needs_sign_in(const Account& account);

/// Why the stored sign-in of `account` (in `accounts_file`) could not be opened,
/// naming the file at fault and what mends it, as one notice.
std::string unopened_sign_in_notice(const Account& account,
                                    const std::filesystem::path& accounts_file);

/// <data folder>/Settings/accounts.json
std::filesystem::path accounts_file_path(const std::filesystem::path& data_folder);

struct AccountsRead {
    std::vector<Account> accounts;
    /// The file was there but not read whole: damaged or not an array (then set
    /// aside at once), or elements skipped (then copied aside before the first
    /// save over it).
    bool partial = false;
    /// The one sentence about a file set aside ("" when none was).
    std::string notice;
    /// Keys of accounts whose stored token could not be opened (another user's
    /// file): they read with empty tokens and need a new sign-in.
    std::vector<std::string> need_sign_in;
    /// Those accounts as stored, their unopened tokens as they stand on disk.
    std::vector<Account> unopened;
    /// For each of them, unopened_sign_in_notice as the file was read (before a
    /// save could make a key where one was missing).
    std::vector<std::string> unopened_notices;
    /// Some token was stored plain (the older form).
    bool plain_tokens = false;
    /// AccountsFile::load's save that protects plain tokens at once: a failure
    /// is the caller's to tell.
    shell::SaveResult protected_save;
};

/// Reads the list: elements that are not objects, lack a required field or
/// carry an unknown one are skipped; protected tokens are opened, plain ones
/// (the older form) taken as they are.
AccountsRead read_accounts_json(const nlohmann::ordered_json& value);
AccountsRead read_accounts(const std::filesystem::path& file);

/// The list as stored: every token protected. Throws when protection fails (a
/// token is never written in the clear).
nlohmann::ordered_json accounts_json(const std::vector<Account>& accounts);

/// accounts.json of one data folder: read, then saved whole and atomically; a
/// file that cannot be used is set aside as accounts.json.unreadable-<stamp>
/// when read, and one read in part is copied so before the first save over it.
/// Plain tokens are protected by a save as the file is read; a token that could
/// not be opened is written back as it was stored while its account still
/// holds none (until a new sign-in gives it one).
class AccountsFile {
  public:
    explicit AccountsFile(std::filesystem::path data_folder);
    const std::filesystem::path& path() const { return path_; }
    AccountsRead load();
    /// A failure (the caller shows it) leaves the file as it was.
    [[nodiscard]] shell::SaveResult save(const std::vector<Account>& accounts);

  private:
    std::filesystem::path path_;
    bool set_aside_before_save_ = false;
    std::vector<Account> unopened_;
};

}  // namespace quilmo::social
