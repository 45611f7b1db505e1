/*
 * Reads and writes the stored accounts, keeping their secrets protected in the file and open in
 * memory. Loading checks the file's shape, opens each secret and notes what could not be read or
 * opened; AccountsFile remembers those notes for its next save. That save can then copy a partly
 * read file aside first and write unopened secrets back as they were stored. For this, load must
 * come before save on the same object. The account key, label and sign-in notices are derived from
 * the same Account fields.
 */
#include "social/core/accounts.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <quilmo/platform/secrets.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/text.h"
#include "social/core/storage.h"

namespace fs = std::filesystem;

namespace quilmo::social {

namespace {

// The order is shared by three places: field() returns members by these indexes, is_secret() names
// two of them, and the required fields must be the first REQUIRED_FIELDS. A new field has to be
// added here and in field() at the same position.
constexpr std::array<const char*, 7> FIELDS = {"instance",     "client_id",    "client_secret",
                                               "access_token", "display_name", "account_id",
                                               "platform"};
constexpr size_t REQUIRED_FIELDS = 4;

// The pointer refers into the given account and is valid only as long as it lives. The index is
// not checked and must be below FIELDS.size().
std::string* field(Account& account, size_t index) {
    std::string* fields[] = {&account.instance,     &account.client_id,    &account.client_secret,
                             &account.access_token, &account.display_name, &account.account_id,
                             &account.platform};
    return fields[index];
}

// These are client_secret and access_token in FIELDS.
bool is_secret(size_t index) { return index == 2 || index == 3; }

// The host and port of an address, "" when it has none.
std::string host_part(const std::string& instance) {
    const auto scheme = instance.find("://");
    if (scheme == std::string::npos) return "";
    std::string rest = instance.substr(scheme + 3);
    // The path is cut off before the search for "@", so an "@name" in the path is not taken for
    // the end of the user part.
    const auto end = rest.find_first_of("/?#");
    if (end != std::string::npos) rest.resize(end);
    const auto at = rest.rfind('@');
    if (at != std::string::npos) rest.erase(0, at + 1);
    return base::to_lower_ascii(rest);
}

// The first `count` characters (code points) of UTF-8 text.
std::string first_characters(const std::string& text, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n) base::next_code_point(text, i);
    return text.substr(0, i);
}

// An empty secret stays empty in the file, and reading skips empty ones, so "no token" survives a
// round trip.
std::string stored_secret(const std::string& secret) {
    if (secret.empty()) return "";
    return platform::protect_secret(secret);
}

}  // namespace

// The platform field may be missing from a stored account; such an account counts as Mastodon.
std::string account_platform(const Account& account) {
    return account.platform.empty() ? "mastodon" : account.platform;
}

bool is_bluesky_account(const Account& account) { return account_platform(account) == "bluesky"; }

// Joins platform, instance and the best identity at hand. Mastodon adds no platform part, so
// instance "example.social/" with id 42 gives "example.social|42", while a Bluesky account starts
// with "bluesky|". Trailing slashes are dropped so that both spellings of an instance give one
// key.
std::string account_key(const Account& account) {
    const std::string platform = account_platform(account);
    std::string key = platform == "mastodon" ? "" : platform + "|";
    std::string instance = account.instance;
    while (!instance.empty() && instance.back() == '/') instance.pop_back();
    key += instance + "|";
    // The id comes first, then the display name, then the first eight characters of the token. In
    // the last case the key changes with the token.
    if (!account.account_id.empty())
        key += account.account_id;
    else if (!account.display_name.empty())
        key += account.display_name;
    else
        key += first_characters(account.access_token, 8);
    return key;
}

std::string account_label(const Account& account) {
    const std::string name = account.display_name.empty() ? account.instance : account.display_name;
    std::string service = "Bluesky";
    if (!is_bluesky_account(account)) {
        // An instance without "://" has no host part here and is shown as it is stored.
        service = host_part(account.instance);
        if (service.empty()) service = account.instance;
    }
    return name + " on " + service;
}

bool needs_sign_in(const Account& account) {
    // A Bluesky account with its refresh token alone still renews its session.
    if (is_bluesky_account(account))
        return account.access_token.empty() && account.client_secret.empty();
    return account.access_token.empty();
}

// Looks for the cause from the outside in: key file missing, not a plain file, wrong owner, too
// open a mode. Only when all of these pass is the stored token itself named as the cause.
std::string unopened_sign_in_notice(const Account& account, const fs::path& accounts_file) {
    const std::string start =
        "The sign-in stored for " + account_label(account) + " could not be opened: ";
    const std::string again = "Sign in again with Add Account.";
    // The key file is refused on the same grounds the secrets store refuses it;
    // a mode or an owner is mended by the user, not by a new sign-in.
    const fs::path key = platform::secrets_key_file();
    const std::string named = "its key file " + key.string();
    struct stat st {};
    // lstat does not follow links, so a symbolic link is reported as not a plain file even if its
    // target is one.
    if (::lstat(key.c_str(), &st) != 0) return start + named + " is missing. " + again;
    if (!S_ISREG(st.st_mode)) return start + named + " is not a plain file. " + again;
    if (st.st_uid != ::getuid())
        return start + named +
               " belongs to another user. Make it your own with chown and start QuilmoSocial "
               "again, or sign in again with Add Account.";
    // Any permission bit for group or others counts: mode 0640 ends here, 0600 passes.
    if ((st.st_mode & 077) != 0)
        return start + named +
               " can be read by other users. Make it private with chmod 600 and start "
               "QuilmoSocial again, or sign in again with Add Account.";
    return start + "its token in " + accounts_file.string() +
           " was protected by another user or with another key, or is damaged. " + again;
}

fs::path accounts_file_path(const fs::path& data_folder) {
    return data_folder / "Settings" / "accounts.json";
}

// Reads as much as it can: an unusable element is skipped and marks the result partial, while the
// other accounts are kept. An account whose secrets do not open is still returned, with those
// secrets empty.
AccountsRead read_accounts_json(const nlohmann::ordered_json& value) {
    AccountsRead read;
    if (!value.is_array()) {
        read.partial = true;
        return read;
    }
    for (const auto& element : value) {
        if (!element.is_object()) {
            read.partial = true;
            continue;
        }
        Account account;
        bool usable = true;
        // Tracks presence apart from the value, so a required field stored as an empty text still
        // counts as given.
        std::array<bool, FIELDS.size()> seen{};
        for (const auto& [name, member] : element.items()) {
            size_t index = 0;
            while (index < FIELDS.size() && name != FIELDS[index]) ++index;
            // One unknown name or one value that is not a text makes the whole account unusable,
            // not just that field.
            if (index == FIELDS.size() || !member.is_string()) {
                usable = false;
                break;
            }
            seen[index] = true;
            *field(account, index) = member.get<std::string>();
        }
        for (size_t i = 0; i < REQUIRED_FIELDS; ++i) usable = usable && seen[i];
        if (!usable) {
            read.partial = true;
            continue;
        }
        bool unreadable = false;
        // Taken before any secret is opened, so it still holds the protected texts that a later
        // save writes back.
        const Account as_stored = account;
        for (size_t i = 0; i < FIELDS.size(); ++i) {
            std::string& text = *field(account, i);
            if (!is_secret(i) || text.empty()) continue;
            if (!platform::is_protected_secret(text)) {
                // A plain token is used as it is; the flag makes AccountsFile::load save the file
                // again with it protected.
                read.plain_tokens = true;
                continue;
            }
            if (auto secret = platform::unprotect_secret(text)) {
                text = std::move(*secret);
            } else {
                // Another user's or a damaged token is sent nowhere.
                text.clear();
                unreadable = true;
            }
        }
        if (unreadable) {
            // The key is built after the secrets were emptied, so it equals account_key of the
            // account put into the list below.
            read.need_sign_in.push_back(account_key(account));
            read.unopened.push_back(as_stored);
        }
        read.accounts.push_back(std::move(account));
    }
    return read;
}

AccountsRead read_accounts(const fs::path& file) {
    const shell::DataFileRead read = read_json(file, shell::JsonShape::Array);
    if (read.read()) {
        AccountsRead accounts = read_accounts_json(read.value);
        for (const Account& account : accounts.unopened)
            accounts.unopened_notices.push_back(unopened_sign_in_notice(account, file));
        return accounts;
    }
    AccountsRead none;
    // A missing file holds nothing to lose; any other failed read counts as partial, so the next
    // save sets the file aside first.
    none.partial = read.state != shell::DataFileRead::State::Missing;
    none.notice = shell::set_aside_notice(read);
    return none;
}

namespace {

nlohmann::ordered_json accounts_json_keeping(const std::vector<Account>& accounts,
                                             const std::vector<Account>& unopened) {
    auto list = nlohmann::ordered_json::array();
    for (const Account& account : accounts) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        Account copy = account;
        // Finds the stored form of an account by fields other than its secrets, since those were
        // emptied on loading. Without an account id the display name must match too, which keeps
        // apart two such accounts on one instance.
        const auto kept = std::find_if(unopened.begin(), unopened.end(), [&](const Account& a) {
            return a.instance == account.instance && a.account_id == account.account_id &&
                   a.client_id == account.client_id &&
                   (!account.account_id.empty() || a.display_name == account.display_name);
        });
        for (size_t i = 0; i < FIELDS.size(); ++i) {
            std::string& text = *field(copy, i);
            if (!is_secret(i)) {
                object[FIELDS[i]] = text;
            } else if (text.empty() && kept != unopened.end()) {
                // A copy, because field() needs an account it may change.
                Account stored = *kept;
                object[FIELDS[i]] = *field(stored, i);
            } else {
                object[FIELDS[i]] = stored_secret(text);
            }
        }
        list.push_back(std::move(object));
    }
    return list;
}

}  // namespace

// Nothing is kept back here, so an empty secret is written as empty.
nlohmann::ordered_json accounts_json(const std::vector<Account>& accounts) {
    return accounts_json_keeping(accounts, {});
}

AccountsFile::AccountsFile(fs::path data_folder) : path_(accounts_file_path(data_folder)) {}

AccountsRead AccountsFile::load() {
    AccountsRead read = read_accounts(path_);
    // Both members are set before the save below, which reads them to copy the file aside and to
    // keep unopened secrets.
    set_aside_before_save_ = read.partial;
    unopened_ = read.unopened;
    // Runs only when a plain token was found; the outcome is handed on in protected_save and does
    // not change the accounts returned.
    if (read.plain_tokens) read.protected_save = save(read.accounts);
    return read;
}

shell::SaveResult AccountsFile::save(const std::vector<Account>& accounts) {
    auto result = shell::run_save(path_, [&] {
        // Built before the file is touched, so a failure to protect a secret leaves the stored
        // file as it was.
        const auto json = accounts_json_keeping(accounts, unopened_);
        std::error_code ec;
        // What was skipped when reading stays in the copy.
        if (set_aside_before_save_ && fs::exists(path_, ec))
            base::copy_file_keeping_times(
                path_, shell::unreadable_path(path_, std::chrono::system_clock::now()));
        save_json(path_, json);
    });
    // Cleared only after a successful save, so a failed one sets the file aside again next time
    // and later saves make no further copies.
    if (result) set_aside_before_save_ = false;
    return result;
}

}  // namespace quilmo::social
