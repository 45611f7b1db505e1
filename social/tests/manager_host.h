// The stand-in main window of the settings managers' tests: the outbox read
// under its lock from the real file, and the loops that show the Lists,
// Filters and Nicknames managers and carry out their results with a real
// network client, as the main window's commands do.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "social/core/http_layer.h"
#include "social/core/nickname_rules.h"
#include "social/core/outbox_rules.h"
#include "social/settings/filters_dialogs.h"
#include "social/settings/lists_dialogs.h"
#include "social/settings/nicknames_dialogs.h"
#include "social/settings/prompt_dialogs.h"
#include "social/tests/host_frame.h"

namespace quilmo::social::testing {

// Turns the code a manager dialog closes with into the matching work and, for filters and lists,
// shows the same dialog again until a code ends the loop. Dialogs hand their results back to this
// class, which stores them through set_local_filters or set_nicknames, or sends them through the
// client. Client calls made by the commands sit inside attempt or a local try block, so a
// std::exception becomes an entry in errors and the loop goes on. The filters and lists commands
// do nothing without a client. A caller reads errors, opened_timelines and area_reloads after a
// command returns.
class ManagerHost : public HostFrame {
  public:
    using Json = nlohmann::ordered_json;
    explicit ManagerHost(const std::filesystem::path& data_folder)
        : HostFrame(data_folder), data_(data_folder) {}

    /// Held around every read and write of the outbox file.
    std::mutex outbox_lock;
    // Takes outbox_lock itself, because the read function does no locking. The mutex is not
    // recursive, so a thread that already holds outbox_lock must not call this.
    std::vector<OutboxJob> outbox_jobs() override {
        std::lock_guard guard(outbox_lock);
        return read_outbox_jobs_unlocked(outbox_file(data_));
    }
    const std::filesystem::path& data_folder() const { return data_; }

    // ---- what the loops report ----
    std::vector<std::string> errors;
    // One entry per list opened from the Lists manager: a list titled Friends is recorded as
    // "List: Friends".
    std::vector<std::string> opened_timelines;
    // Goes up on load_current_area, and also directly in the nicknames and filters commands when
    // the stored data really changed.
    int area_reloads = 0;
    std::string focused_name;
    // Records the message instead of showing a box, so a failure inside a manager loop opens no
    // further modal window.
    void show_error(const std::string& message) override { errors.push_back(message); }
    void load_current_area(bool) override { ++area_reloads; }
    std::string focused_nickname_source() override { return focused_name; }

    // Returns a copy, or an empty array when the account has no such entry. The contains test must
    // come first: operator[] on a const Json with a missing key is undefined behaviour, not an
    // insertion.
    Json local_filters(const AccountKey& account) override {
        const Json& block = account_settings(account);
        return block.is_object() && block.contains("local_filters") ? block["local_filters"]
                                                                    : Json::array();
    }
    // Writes through the reference that account_settings returns and creates the key if it is
    // missing. This changes settings in memory; the commands call save_settings afterwards.
    void set_local_filters(const Json& filters, const AccountKey& account) override {
        account_settings(account)["local_filters"] = filters;
    }
    Json nicknames(const AccountKey& account) override {
        const Json& block = account_settings(account);
        return block.is_object() && block.contains("nicknames") ? block["nicknames"]
                                                                : Json::array();
    }
    // Stores the cleaned list, so a later nicknames call may return something other than what was
    // passed in here.
    void set_nicknames(const Json& nicknames, const AccountKey& account) override {
        account_settings(account)["nicknames"] = cleaned_nicknames(nicknames);
    }
    // Ignores the key and answers for the signed-in client. The first call asks the server and
    // keeps the id in own_account_id; an empty id is asked for again next time. Without a client
    // the result is empty, and an exception from the request reaches the caller.
    std::string own_account_id_for_key(const AccountKey&) override {
        if (own_account_id.empty() && client)
            own_account_id = base::json_string(client->verify_credentials(), "id");
        return own_account_id;
    }

    // ---- the commands ----
    void on_nicknames_manager() override {
        // Copied before the dialog runs, to be compared with the stored list afterwards.
        const Json opening = nicknames({});
        NicknamesManagerDialog manager(this, opening, focused_nickname_source());
        manager.ShowModal();
        // The result of ShowModal is not looked at, so the dialog's list is stored and saved
        // however it was closed.
        set_nicknames(manager.get_nicknames(), {});
        save_settings();
        // Reads the list back rather than using the dialog's copy, so that an edit which cleaning
        // undoes does not count as a change.
        if (sorted_text(nicknames({})) != sorted_text(opening)) {
            ++area_reloads;
            speaker().speak("Nicknames updated");
        }
    }

    void on_filters_manager() override {
        if (!client) return;
        // Stays an empty array if the request below throws. The manager still opens then, and
        // local filters can be edited without the server.
        Json server = Json::array();
        try {
            server = client->filters();
        } catch (const std::exception& error) {
            show_error("Could not load server filters. " + friendly_error_message(error));
        }
        // The baseline for the comparison at the end. It is taken once, so several rounds of the
        // loop add at most one to area_reloads.
        const Json opening = local_filters({});
        FiltersManagerDialog manager(this, opening, server);
        for (;;) {
            const int result = manager.ShowModal();
            if (result != wxID_REFRESH && result != wxID_ADD && result != wxID_DELETE) break;
            // Stores local edits before the network step of each round; the store after the loop
            // covers the round that ends it.
            set_local_filters(manager.get_local_filters(), {});
            if (result == wxID_REFRESH) {
                try {
                    // If filters() throws, set_server_filters is not reached and the manager keeps
                    // the server filters it had.
                    manager.set_server_filters(client->filters());
                    speaker().speak("Server filters refreshed");
                } catch (const std::exception& error) {
                    show_error("Could not refresh server filters. " +
                               friendly_error_message(error));
                }
            } else if (result == wxID_ADD) {
                create_server_filter_from_dialog(manager);
            } else {
                delete_selected_server_filter(manager);
            }
        }
        set_local_filters(manager.get_local_filters(), {});
        save_settings();
        if (sorted_text(local_filters({})) != sorted_text(opening)) ++area_reloads;
    }

    void on_lists_manager() override {
        if (!client) return;
        Json lists;
        try {
            // Unlike the filters manager, this one has nothing to show without the server, so a
            // failed load ends the command before a dialog opens.
            lists = client->lists();
        } catch (const std::exception& error) {
            show_error("Could not load lists. " + friendly_error_message(error));
            return;
        }
        if (!lists.is_array()) lists = Json::array();
        ListsManagerDialog manager(this, lists);
        for (;;) {
            const int result = manager.ShowModal();
            if (result == wxID_CLOSE || result == wxID_CANCEL) return;
            // Read after each showing, since the selection can differ from round to round. It may
            // be empty, and the branches below deal with that before using it.
            const auto selected = manager.selected_list();
            if (result == wxID_OPEN) {
                // Opening with nothing selected shows the manager again without an error, whereas
                // the actions further down report it.
                if (!selected) continue;
                opened_timelines.push_back("List: " + base::json_string(*selected, "title"));
                return;
            }
            if (result == wxID_REFRESH) {
                if (reload_lists(manager, "Could not refresh lists. "))
                    speaker().speak("Lists refreshed");
                continue;
            }
            // Handled ahead of the selection check because a new list needs no selected one.
            if (result == wxID_NEW) {
                ListEditDialog editor(&manager, "New List");
                if (editor.ShowModal() != wxID_OK) continue;
                const auto [name, policy, exclusive] = editor.get_values();
                if (name.empty()) {
                    show_error("Name of List is required.");
                    continue;
                }
                // The reload runs only after a successful create. If the create fails, attempt has
                // already recorded the error and the manager keeps its old lists.
                if (attempt("Could not create list. ",
                            [&] { client->create_list(name, policy, exclusive); }))
                    reload_lists(manager, "Could not refresh lists. ");
                continue;
            }
            // Guards the dereferences of selected below; editing, deleting, adding an account and
            // showing members all need a list.
            if (!selected) {
                show_error("No list selected.");
                continue;
            }
            const std::string id = base::json_string(*selected, "id");
            const std::string title = base::json_string(*selected, "title");
            if (result == wxID_EDIT) {
                ListEditDialog editor(&manager, "Edit List", *selected);
                if (editor.ShowModal() != wxID_OK) continue;
                const auto [name, policy, exclusive] = editor.get_values();
                if (name.empty()) {
                    show_error("Name of List is required.");
                    continue;
                }
                if (attempt("Could not update list. ",
                            [&] { client->update_list(id, name, policy, exclusive); }))
                    reload_lists(manager, "Could not refresh lists. ");
            } else if (result == wxID_DELETE) {
                if (!confirmation_dialog(&manager, "Delete " + title + "?", "Delete List"))
                    continue;
                if (attempt("Could not delete list. ", [&] { client->delete_list(id); }))
                    reload_lists(manager, "Could not refresh lists. ");
            } else if (result == wxID_ADD) {
                SingleFieldDialog ask(&manager, "Add Account to List", "Username");
                // Cancelling and leaving the name empty are treated alike: back to the manager
                // with no error recorded.
                if (ask.ShowModal() != wxID_OK || ask.get_value().empty()) continue;
                const std::string name = ask.get_value();
                // Lookup and add share one attempt, so a failed lookup skips the add and is
                // reported under the same message.
                attempt("Could not add account to list. ", [&] {
                    const Json account = client->account_lookup(name);
                    client->add_account_to_list(id, base::json_string(account, "id"));
                });
            } else if (result == wxID_PROPERTIES) {
                show_members(&manager, id, title);
            }
        }
    }

  private:
    // Makes comparison independent of key order. ordered_json keeps insertion order while
    // nlohmann::json sorts keys, so {"b":1,"a":2} and {"a":2,"b":1} both become {"a":2,"b":1}. The
    // order of array elements still counts.
    static std::string sorted_text(const Json& value) {
        return nlohmann::json::parse(value.dump()).dump();
    }
    // Runs work at once on the calling thread and returns whether it finished, so callers can make
    // the next step depend on it. It catches std::exception and types derived from it; anything
    // else passes through.
    template <class Work>
    bool attempt(const std::string& failure, Work work) {
        try {
            work();
            return true;
        } catch (const std::exception& error) {
            show_error(failure + friendly_error_message(error));
            return false;
        }
    }
    // Fetches before touching the manager, so a failed request leaves the shown lists as they
    // were. An answer that is not an array is shown as no lists.
    bool reload_lists(ListsManagerDialog& manager, const std::string& failure) {
        return attempt(failure, [&] {
            Json lists = client->lists();
            manager.update_lists(lists.is_array() ? lists : Json::array());
        });
    }
    // Fetches the members and builds a new dialog on each pass, so a removed member is gone the
    // next time it appears. A failed fetch or a closing code other than wxID_DELETE ends the loop;
    // a failed removal records its error and fetches again.
    void show_members(wxWindow* parent, const std::string& id, const std::string& title) {
        for (;;) {
            Json members;
            if (!attempt("Could not load list members. ",
                         [&] { members = client->list_accounts(id); }))
                return;
            ListMembersDialog dialog(parent, title, members);
            if (dialog.ShowModal() != wxID_DELETE) return;
            const auto member = dialog.selected_account();
            if (!member) {
                show_error("No member selected.");
                continue;
            }
            attempt("Could not remove account from list. ", [&] {
                client->remove_account_from_list(id, base::json_string(*member, "id"));
            });
        }
    }
    // The checks run after the editor has closed and stop at the first empty value, before a
    // request is sent. Success is spoken once the manager has been given the refreshed filters, so
    // a failed refresh leaves its error and no announcement.
    void create_server_filter_from_dialog(FiltersManagerDialog& manager) {
        ServerFilterEditDialog editor(&manager);
        if (editor.ShowModal() != wxID_OK) return;
        const ServerFilterValues v = editor.get_values();
        if (v.name.empty()) return show_error("Filter name is required.");
        if (v.contexts.empty()) return show_error("Choose at least one server context.");
        if (v.keyword.empty()) return show_error("Contains text is required for server filters.");
        if (!attempt("Could not create server filter. ", [&] {
                client->create_filter(v.name, v.contexts, v.action, v.keyword, v.whole_word,
                                      v.expires_in);
            }))
            return;
        if (attempt("Could not refresh server filters. ",
                    [&] { manager.set_server_filters(client->filters()); }))
            speaker().speak("Server filter created");
    }
    // Needs a selected server filter and a confirmation before the request. The manager's filters
    // are fetched again afterwards rather than edited in place, so they show what the server now
    // holds.
    void delete_selected_server_filter(FiltersManagerDialog& manager) {
        const auto filter = manager.selected_server_filter();
        if (!filter) return show_error("No server filter selected.");
        if (!confirmation_dialog(&manager, "Delete " + base::json_string(*filter, "title") + "?",
                                 "Delete Server Filter"))
            return;
        if (!attempt("Could not delete server filter. ",
                     [&] { client->delete_filter(base::json_string(*filter, "id")); }))
            return;
        if (attempt("Could not refresh server filters. ",
                    [&] { manager.set_server_filters(client->filters()); }))
            speaker().speak("Server filter deleted");
    }

    // A copy of the constructor's argument, so outbox_jobs can build the file's path from it for
    // as long as the host lives.
    std::filesystem::path data_;
};

}  // namespace quilmo::social::testing
