// The account commands: switching the active account (its caches, timeline
// order and extra timelines taken, its timeline loaded, every account's live
// worker going on as it was), adding one through the sign-in dialogs, signing
// a Bluesky account in again, the Manage Accounts loop, and the answers about
// the own account and the people a post concerns.
#include <wx/listbox.h>
#include <wx/utils.h>

#include "base/text.h"
#include "shell/prompts.h"
#include "social/commands/account_answers.h"
#include "social/core/bluesky_client.h"
#include "social/core/http_layer.h"
#include "social/settings/account_sign_in.h"
#include "social/settings/manage_accounts_dialog.h"
#include "social/settings/prompt_dialogs.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/timeline_items.h"
#include "social/timeline/timeline_order.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

// Makes the account at this index the active one. The reading position is remembered while
// active_account_key_ still names the account being left; then the key, client and row lists
// change over, and the current timeline is loaded last. An index outside accounts_ does nothing.
void MainFrame::switch_account(int index) {
    if (index < 0 || size_t(index) >= accounts_.size()) return;
    remember_current_position();
    const std::shared_ptr<SharedAccount> shared = accounts_[size_t(index)];
    const Account account = shared->snapshot();
    active_account_key_ = account_key(account);
    settings()["active_account"] = active_account_key_;
    // The client is built on the shared record, not on the snapshot, together with the callback
    // that writes the accounts file when its session tokens change.
    client_ = create_client(shared, renewed_tokens_saver());
    prefetch_instance_info();
    arm_live_tick();  // its polled timelines
    // The caches are kept per account; the new key's are the active ones now.
    current_statuses_.clear();
    // Emptied together with the rows, so that the area name does not outlive the rows it
    // describes.
    current_statuses_area_.clear();
    loading_timelines_.clear();
    for (auto it = pending_quote_refreshes_.begin(); it != pending_quote_refreshes_.end();)
        it = std::get<0>(*it) == active_account_key_ ? pending_quote_refreshes_.erase(it)
                                                     : std::next(it);
    // Entries of the account now active stay, the others go. erase returns the next element, so
    // the iterator moves on once per round on either branch.
    for (auto it = pending_quote_area_refreshes_.begin();
         it != pending_quote_area_refreshes_.end();)
        it = it->first != active_account_key_ ? pending_quote_area_refreshes_.erase(it)
                                              : std::next(it);
    for (auto it = pending_quote_area_refresh_attempts_.begin();
         it != pending_quote_area_refresh_attempts_.end();)
        it = it->first.first != active_account_key_ ? pending_quote_area_refresh_attempts_.erase(it)
                                                    : std::next(it);
    startup_summary_counts_.clear();
    startup_summary_checked_.clear();
    startup_summary_announced_ = false;

    Json& account_block = block();
    const auto loaded = load_timeline_order(account_block, active_account_record());
    timeline_order_ = loaded.order;
    // The saved selection is looked up within the order just loaded, so it has to come after it.
    current_area_ = saved_selected_timeline(account_block, timeline_order_).timeline;
    if (account_block.contains("dynamic_timelines") &&
        !account_block["dynamic_timelines"].is_object())
        account_block["dynamic_timelines"] = Json::object();
    (void)dynamic_timelines(account_block);
    // Temporary timelines are not carried from one account to the other. They go before the order
    // is applied and the saved dynamic entries are put back.
    temporary_timeline_configs_.clear();
    apply_timeline_order(timeline_order_, current_area_);
    restore_dynamic_timeline_entries();
    refresh_accounts_list();
    update_window_title();
    (void)report_data_save(settings_->save());
    SetStatusText("Account selected: " + account_label(account));
    // Said too: which account is in front is not shown to a listener otherwise.
    services_.speaker->speak("Account selected: " + account_label(account));
    // The old rows leave the control before the load starts, so they are not read out under the
    // new account's name while it runs.
    if (posts_) posts_->Clear();
    load_current_area(false);
    // The preload waits half a second so that the load of the current timeline starts first.
    // Assigning the new timer replaces the one left from an earlier switch.
    preload_timer_ = services_.scheduler->make_timer([this] { preload_core_timelines(); });
    if (preload_timer_) preload_timer_->start(shell::Milliseconds(500));
}

// The list's row number is used directly as an index into accounts_, so both must keep the same
// order. With no row selected, GetSelection gives wxNOT_FOUND, which is -1 and fails the range
// test.
void MainFrame::on_account_changed() {
    if (!accounts_list_) return;
    const int index = accounts_list_->GetSelection();
    if (index >= 0 && size_t(index) < accounts_.size()) switch_account(index);
}

void MainFrame::select_account_by_number(int index) {
    if (index >= 0 && size_t(index) < accounts_.size()) switch_account(index);
}

namespace {

// Gives the position of the first account with this key, or -1. Callers either test for the -1 or
// raise it to 0.
int index_of_key(const std::vector<Account>& accounts, const std::string& key) {
    for (size_t i = 0; i < accounts.size(); ++i)
        if (account_key(accounts[i]) == key) return int(i);
    return -1;
}

}  // namespace

// The backup is made after a successful write, so a failed save is reported and returns false
// without a backup being taken.
bool MainFrame::save_accounts_reported() {
    if (!report_data_save(write_accounts_file())) return false;
    create_settings_backup(true, "accounts_saved");
    return true;
}

// The caller must already hold the lock. Snapshots are taken at the moment of writing, so tokens
// renewed since the list was last handed over are included.
shell::SaveResult MainFrame::AccountsSaving::save_locked() {
    std::vector<Account> list;
    for (const auto& shared : accounts) list.push_back(shared->snapshot());
    return file->save(list);
}

// Hands the current list to the shared saving state before writing it. A token renewal writes from
// that state and not from accounts_, so a change to the list that skipped this step would be
// undone in the file by the next renewal.
shell::SaveResult MainFrame::write_accounts_file() {
    std::lock_guard guard(accounts_saving_->lock);
    accounts_saving_->accounts = accounts_;
    return accounts_saving_->save_locked();
}

SessionChanged MainFrame::renewed_tokens_saver() {
    // Clients renew on their own threads, which may outlive the window (a post
    // sent on after the close): the tokens are written there and then, since a
    // save posted to the window would be dropped once it has gone, and the
    // refresh token just used is spent. Only a failure is the window's to tell.
    std::weak_ptr<bool> alive = alive_;
    // The callback keeps its own pointers to the saving state and the scheduler, so the write does
    // not need the window. Only the posted part uses this, after the alive test.
    return [this, alive, saving = accounts_saving_, scheduler = services_.scheduler] {
        // The inner lambda limits the lock to the write, so it is released before a failure is
        // posted.
        shell::SaveResult result = [&] {
            std::lock_guard guard(saving->lock);
            return saving->save_locked();
        }();
        if (!result)
            scheduler->post([this, alive, result] {
                if (alive.lock()) (void)report_data_save(result);
            });
    };
}

// Accounts are matched by key: signing in again to a known account renews its record in place,
// while a new key is appended. The file is written before the switch.
void MainFrame::add_or_replace_account(const Account& account) {
    const int found = index_of_key(accounts(), account_key(account));
    if (found >= 0) {
        // The same record, so the account's live worker takes the new tokens.
        const auto& shared = accounts_[size_t(found)];
        // The guard ends with this branch, before the save below takes a snapshot of the same
        // record.
        std::lock_guard guard(shared->lock);
        shared->account = account;
    } else {
        accounts_.push_back(std::make_shared<SharedAccount>(account));
    }
    (void)save_accounts_reported();
    // A replaced account keeps its place; a new one is last, so if it is the third the switch goes
    // to index 2.
    switch_account(found >= 0 ? found : int(accounts_.size()) - 1);
}

void MainFrame::prompt_add_account() {
    const auto added =
        sign_in_new_account(this, [this](const std::string& text) { show_error(text); });
    // Without an account from the dialogs, the list, the file and the active account stay as they
    // were.
    if (!added) return;
    add_or_replace_account(*added);
    if (is_bluesky_account(*added)) {
        // Its polling starts with the next start of streaming.
        SetStatusText("Bluesky account added.");
        services_.speaker->speak("Bluesky account added");
        return;
    }
    SetStatusText("Mastodon account added.");
    services_.speaker->speak("Mastodon account added");
    start_streaming();
}

void MainFrame::on_reauthenticate_bluesky() {
    const auto active = active_account();
    if (!active || !is_bluesky_account(*active)) {
        show_error("The current account is not a Bluesky account.");
        return;
    }
    // The display name serves as the login handle, and the client id stands in when it is empty.
    const std::string handle =
        active->display_name.empty() ? active->client_id : active->display_name;
    std::string password;
    {
        SingleFieldDialog dialog(this, "Reauthenticate Bluesky Account", "Bluesky app password", "",
                                 true);
        if (dialog.ShowModal() != wxID_OK) return;
        password = dialog.get_value();
    }
    // Trimming is for this test alone; the password goes to the login as it was typed.
    if (base::trim(password).empty()) {
        show_error("Enter the Bluesky app password.");
        return;
    }
    try {
        // Declared outside the inner block so that the session outlives the busy cursor. The login
        // runs on this thread, and if it throws, the stored account has not been touched yet.
        Account session;
        {
            wxBusyCursor busy;
            session = BlueskyClient::login(
                handle, password,
                active->instance.empty() ? bluesky_settings().default_service : active->instance);
        }
        const auto shared = shared_account(active_account_key_);
        if (!shared) return;
        {
            // The fields are written into the existing record, because the clients and workers
            // that share it then see the new tokens. The lock is released before the save, which
            // reads the record again.
            std::lock_guard guard(shared->lock);
            Account& stored = shared->account;
            stored.client_id = session.client_id;
            stored.client_secret = session.client_secret;
            stored.access_token = session.access_token;
            stored.display_name = session.display_name;
            stored.account_id = session.account_id;
            stored.instance = session.instance;
            stored.platform = "bluesky";
            active_account_key_ = account_key(stored);
        }
        settings()["active_account"] = active_account_key_;
        (void)save_accounts_reported();
        client_ = create_client(shared, renewed_tokens_saver());
        prefetch_instance_info();
        cache_->timeline_cache().clear();
        SetStatusText("Bluesky account reauthenticated.");
        services_.speaker->speak("Bluesky account reauthenticated");
        load_current_area(false);
    } catch (const std::exception& error) {
        show_error("Could not reauthenticate Bluesky account. " + friendly_error_message(error));
    }
}

void MainFrame::on_manage_accounts() {
    // index_of_key gives -1 when the active key is not in the list; the first row is selected
    // then.
    int selection = std::max(0, index_of_key(accounts(), active_account_key_));
    // One manager for every round: it stays on the screen while its action runs,
    // so the window beneath is not read between two rounds.
    ManageAccountsDialog dialog(this, command_ids_, accounts(), selection);
    for (bool first = true;; first = false) {
        if (!first) dialog.set_accounts(accounts(), selection);
        const int result = dialog.ShowModal();
        const std::optional<int> selected = dialog.selected_index();
        // The dialog's index is checked against accounts_ itself, since the branches below use it
        // to address that list.
        const bool valid = selected && *selected >= 0 && size_t(*selected) < accounts_.size();
        if (result == wxID_ADD) {
            prompt_add_account();
            selection = std::max(0, index_of_key(accounts(), active_account_key_));
        } else if (result == wxID_DELETE) {
            if (!valid) continue;
            // The last account cannot go: deleting the active account ends in switch_account(0),
            // which needs one to be left.
            if (accounts_.size() == 1) {
                show_error("At least one account is required.");
                continue;
            }
            if (!delete_account_at(*selected)) continue;
            // Keeps the selection near the deleted row. With three accounts and row 2 deleted, two
            // are left and min(2, 1) selects row 1.
            selection = std::min(*selected, int(accounts_.size()) - 1);
            services_.speaker->speak("Account deleted");
            start_streaming();
        } else if (result == command_ids_[CommandId::ID_ACCOUNT_MOVE_UP] ||
                   result == command_ids_[CommandId::ID_ACCOUNT_MOVE_DOWN]) {
            if (!valid) continue;
            const bool up = result == command_ids_[CommandId::ID_ACCOUNT_MOVE_UP];
            // Up from row 0 gives -1, and down from row 2 of three gives 3; both fail the range
            // test below and are announced as the end of the list.
            const int target = *selected + (up ? -1 : 1);
            if (target < 0 || size_t(target) >= accounts_.size()) {
                services_.speaker->speak("Account cannot be moved further");
                continue;
            }
            // Only the order changes. The active account is known by its key, so no switch is
            // needed, and the selection follows the moved account.
            std::swap(accounts_[size_t(*selected)], accounts_[size_t(target)]);
            (void)save_accounts_reported();
            refresh_accounts_list();
            (void)report_data_save(settings_->save());
            selection = target;
            services_.speaker->speak(account_label(accounts_[size_t(target)]->snapshot()) +
                                     (up ? " moved up" : " moved down"));
        } else {
            return;
        }
    }
}

// The index must be valid; on_manage_accounts checks it. Returns false when the question is not
// answered with Yes, before anything has changed.
bool MainFrame::delete_account_at(int index) {
    const Account doomed = accounts_[size_t(index)]->snapshot();
    shell::Question question;
    question.message = "Delete " + account_label(doomed) +
                       " from QuilmoSocial?\n\nThis removes the account from this app, but it "
                       "does not delete the account on the server.\n\nChoose Yes only if you "
                       "are sure.";
    question.title = "Delete Account";
    question.default_answer = shell::Answer::No;
    question.warning = true;
    if (shell::prompts().ask(this, question) != shell::Answer::Yes) return false;
    const std::string key = account_key(doomed);
    // Worked out before the removal, because switch_account below changes active_account_key_.
    const bool was_active = key == active_account_key_;
    accounts_.erase(accounts_.begin() + index);
    stop_streaming_for_account(key);
    // Its cache files stay on disk.
    cache_->timeline_cache_for_account(key).clear();
    if (auto blocks = settings().find("accounts");
        blocks != settings().end() && blocks->is_object())
        blocks->erase(key);
    (void)save_accounts_reported();
    // switch_account refreshes the accounts list and saves the settings itself, so the other
    // branch has to do both.
    if (was_active) {
        switch_account(0);
    } else {
        refresh_accounts_list();
        (void)report_data_save(settings_->save());
    }
    return true;
}

// ---- the own account ----

std::string MainFrame::known_own_account_id() {
    // Answers from the stored record without a network call; an empty string means that the id is
    // not known yet.
    if (!client_ || accounts_.empty()) return "";
    const auto shared = shared_account(active_account_key_);
    return shared ? shared->snapshot().account_id : "";
}

// Asks the server when no id is stored, which blocks the calling thread and may throw. The answer
// is recorded, so later calls find it in the account.
std::string MainFrame::ensure_own_account_id() {
    if (!client_ || accounts_.empty()) return "";
    if (std::string known = known_own_account_id(); !known.empty()) return known;
    return record_own_account(client_->verify_credentials());
}

// Stores the server's answer in the active account and returns its id. Filling in the id or name
// can change the account key, so the key is computed again under the same lock.
std::string MainFrame::record_own_account(const Json& me) {
    const auto shared = shared_account(active_account_key_);
    if (!shared) return "";
    const std::string id = id_member(me, "id");
    const std::string old_key = active_account_key_;
    {
        std::lock_guard guard(shared->lock);
        shared->account.account_id = id;
        if (shared->account.display_name.empty())
            shared->account.display_name = id_member(me, "acct");
        active_account_key_ = account_key(shared->account);
    }
    if (active_account_key_ != old_key) {
        // The account's settings block follows its new key.
        Json& blocks = settings()["accounts"];
        // The block moves only if the new key has none, so existing settings under that key are
        // not overwritten.
        if (blocks.is_object() && blocks.contains(old_key) &&
            !blocks.contains(active_account_key_)) {
            blocks[active_account_key_] = blocks[old_key];
            blocks.erase(old_key);
        }
        settings()["active_account"] = active_account_key_;
    }
    (void)save_accounts_reported();
    (void)report_data_save(settings_->save());
    return id;
}

std::string MainFrame::own_account_id_for_key(const AccountKey& key) {
    // No key, an empty key and the active key all mean the active account, which may ask the
    // server. For another account the stored id is the answer, empty if unknown.
    if (!key || key->empty() || *key == active_account_key_) {
        try {
            return ensure_own_account_id();
        } catch (const std::exception&) {
            // A server that cannot say leaves the id unknown for now.
            return "";
        }
    }
    const auto account = account_by_key(*key);
    return account ? account->account_id : "";
}

// Three answers are possible: true, false, or nothing when the relationship cannot be told. It
// looks at the record's own account, so for a boost it asks about the booster. The request runs on
// the calling thread.
std::optional<bool> MainFrame::is_following_author(const StatusRecord& post) {
    if (!client_ || !post.is_object()) return std::nullopt;
    const auto account = post.find("account");
    const std::string id = account != post.end() ? id_member(*account, "id") : "";
    if (id.empty()) return std::nullopt;
    try {
        const Json relationship = client_->relationship(id);
        const auto following = relationship.find("following");
        // A missing or non-boolean member counts as unknown, not as "not following".
        if (following == relationship.end() || !following->is_boolean()) return std::nullopt;
        return following->get<bool>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> MainFrame::user_choices_from_status(const Json& post,
                                                             const Json& notification) {
    const auto active = active_account();
    return social::user_choices_from_status(post, notification, active ? active->instance : "");
}

// Gathers what the shared function needs from the active account and client; without them it
// passes empty text and false.
std::string MainFrame::reply_prefix(const Json& post, bool everyone) {
    const auto active = active_account();
    return social::reply_prefix(post, everyone, active ? active->display_name : "",
                                client_ && !client_->is_bluesky(),
                                client_ ? client_->base_url() : "");
}

}  // namespace quilmo::social
