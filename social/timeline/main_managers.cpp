// The main window's side of the Lists, Filters and Nicknames managers: what the
// dialogs show is loaded here, the server work a dialog ends with is done here
// before it is shown again, and what the user edited is stored here.
#include <wx/utils.h>

#include "base/text.h"
#include "shell/prompts.h"
#include "shell/speech.h"
#include "social/core/constants.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/core/post_html.h"
#include "social/settings/filters_dialogs.h"
#include "social/settings/lists_dialogs.h"
#include "social/settings/nicknames_dialogs.h"
#include "social/settings/prompt_dialogs.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/timeline_items.h"
#include "social/ui/activation.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// Thrown on the worker in add_username_to_list and caught by manager_request, so the user reads it
// after the lead-in "Could not add account to list. ".
constexpr const char* LIST_NOT_FOLLOWING_TEXT =
    "You must be following this account before it can be added to a list.";

// Only a change of content or order counts: keys are compared sorted.
std::string manager_canonical_form(const Json& records) {
    // ordered_json dumps keys in insertion order, while nlohmann::json sorts them, so the round
    // trip evens out key order. {"b":1,"a":2} and {"a":2,"b":1} both give {"a":2,"b":1}; the
    // arrays [1,2] and [2,1] stay different.
    return nlohmann::json::parse(records.dump()).dump();
}

// The dialogs are handed an array whatever the server answered: null, an object or a string
// becomes [].
Json manager_list_or_empty(Json value) {
    return value.is_array() ? std::move(value) : Json::array();
}

}  // namespace

// Runs `work` under the busy cursor; a failure is shown after `lead_in`, false.
bool MainFrame::manager_request(const std::string& lead_in, const std::function<void()>& work) {
    // The work runs on the calling thread and hands its result back through the caller's captured
    // references. The busy cursor lives inside the try block, so it is gone before the handler
    // shows the error.
    try {
        wxBusyCursor busy;
        work();
        return true;
    } catch (const std::exception& error) {
        show_error(lead_in + error.what());
        return false;
    }
}

// The variant that does not wait. `work` gets only the client and runs on the worker; whatever
// touches a window belongs in `then`, which runs only after success. With a `shown` window, both
// the answer and the error are dropped once that manager is no longer on the screen; with null
// they are always delivered, and the error box hangs on the main window.
void MainFrame::manager_request(wxWindow* shown, const std::string& lead_in,
                                std::function<Json(NetworkClient&)> work,
                                std::function<void(Json)> then) {
    // The shared pointer is copied into the task, so the client outlives the request even if
    // client_ is replaced or reset meanwhile.
    std::shared_ptr<NetworkClient> client = client_;
    if (!client) return;
    // The round is read when the request starts, so it names the manager that asked and not the
    // one open when the answer comes.
    const unsigned round = manager_round_;
    run_on_worker([this, client, shown, round, lead_in, work = std::move(work),
                   then = std::move(then)]() -> std::function<void()> {
        Json answer;
        std::string failure;
        bool failed = false;
        // An exception is turned into text here, because it has to travel to the returned closure
        // before it can be shown.
        try {
            answer = work(*client);
        } catch (const std::exception& error) {
            failure = error.what();
            failed = true;
        }
        // The closure is mutable so that the answer can be moved into `then`; otherwise the
        // captured value would be const and std::move would copy it.
        return [this, shown, round, lead_in, then, failed, failure,
                answer = std::move(answer)]() mutable {
            // A manager closed meanwhile lets its answer go.
            if (shown && !manager_shown(shown, round)) return;
            if (!failed) return then(std::move(answer));
            const std::string text = friendly_error_message(lead_in + failure);
            shell::show_error_box(shown ? shown : this, text, APP_NAME);
            SetStatusText(text);
            play_sound_event("error");
        };
    });
}

// The order of the tests matters: `shown` may point to a dialog already destroyed, so it is
// compared with open_manager_ before IsShown() is called on it. The round tells apart two dialogs
// that happen to get the same address: a request from round 4 is refused when round 5 is open
// there. An answer arriving while the manager is hidden between two ShowModal calls is dropped as
// well.
bool MainFrame::manager_shown(wxWindow* shown, unsigned round) const {
    return shown && shown == open_manager_ && round == manager_round_ && shown->IsShown();
}

namespace {

// Marks the manager on the screen for the answers of its rounds.
class OpenManager {
  public:
    OpenManager(wxWindow*& open, unsigned& round, wxWindow* manager) : open_(open) {
        open_ = manager;
        ++round;
    }
    // Only the pointer is cleared. The round keeps its value, so the next manager counts on from
    // it and gets a number of its own.
    ~OpenManager() { open_ = nullptr; }
    // A copy would clear the pointer when it died, while the manager is still on the screen.
    OpenManager(const OpenManager&) = delete;
    OpenManager& operator=(const OpenManager&) = delete;

  private:
    wxWindow*& open_;
};

}  // namespace

// ---- lists ----

void MainFrame::on_lists_manager() {
    if (!client_) return show_error("Add a Mastodon account before managing lists.");
    Json lists;
    // The first load waits for the server, because the dialog is constructed with the lists; if it
    // fails, no manager opens.
    if (!manager_request("Could not load lists. ", [&] { lists = client_->lists(); })) return;
    std::optional<Json> opened;
    {
        ListsManagerDialog dialog(this, manager_list_or_empty(std::move(lists)));
        const OpenManager on_screen(open_manager_, manager_round_, &dialog);
        // Each button ends the modal run with its own id. The matching method asks what it needs
        // and starts the request without waiting, then the loop shows the same dialog again, and
        // the answer arrives while it is up.
        for (bool open = true; open;) {
            switch (dialog.ShowModal()) {
                case wxID_REFRESH:
                    refresh_lists_dialog(dialog);
                    break;
                case wxID_NEW:
                    create_list_from_dialog(dialog);
                    break;
                case wxID_EDIT:
                    edit_selected_list(dialog);
                    break;
                case wxID_DELETE:
                    delete_selected_list(dialog);
                    break;
                case wxID_ADD:
                    add_account_to_selected_list(dialog);
                    break;
                case wxID_PROPERTIES:
                    show_selected_list_members(dialog);
                    break;
                case wxID_OPEN:
                    // Without a selection the manager is simply shown again.
                    opened = dialog.selected_list();
                    open = !opened;
                    break;
                // Closing the dialog, or an id not handled above, ends the loop with `opened`
                // still empty.
                default:
                    open = false;
                    break;
            }
        }
    }
    // The chosen list was kept as a value of its own, so it can be used here after the dialog is
    // destroyed and the timeline opens with no manager in front.
    if (!opened) return;
    std::string title = speakable_text(base::json_string(*opened, "title"));
    if (title.empty()) title = "List";
    open_list_timeline(id_member(*opened, "id"), title);
}

void MainFrame::refresh_lists_dialog(ListsManagerDialog& dialog, const std::string& said) {
    // The closure holds the dialog by reference, which is valid only because &dialog is also
    // passed as `shown`: manager_request then skips the closure for a closed manager. `said` is
    // spoken after the update, so the words match what the dialog holds.
    manager_request(
        &dialog, "Could not refresh lists. ", [](NetworkClient& client) { return client.lists(); },
        [this, &dialog, said](Json lists) {
            dialog.update_lists(manager_list_or_empty(std::move(lists)));
            services_.speaker->speak(said);
        });
}

// Two requests follow each other: the list is created, and on success the lists are loaded again.
// "List created" is therefore spoken only when the reloaded lists are in the dialog.
void MainFrame::create_list_from_dialog(ListsManagerDialog& dialog) {
    ListEditDialog editor(&dialog, "New List");
    if (editor.ShowModal() != wxID_OK) return;
    const auto [title, policy, exclusive] = editor.get_values();
    // An empty title ends the attempt before anything is sent, and the caller's loop shows the
    // manager again.
    if (title.empty()) return show_error("Name of List is required.");
    manager_request(
        &dialog, "Could not create list. ",
        [title, policy, exclusive](NetworkClient& client) {
            return client.create_list(title, policy, exclusive);
        },
        [this, &dialog](Json) { refresh_lists_dialog(dialog, "List created"); });
}

void MainFrame::edit_selected_list(ListsManagerDialog& dialog) {
    const auto list = dialog.selected_list();
    if (!list) return show_error("No list selected.");
    ListEditDialog editor(&dialog, "Edit List", *list);
    if (editor.ShowModal() != wxID_OK) return;
    const auto [title, policy, exclusive] = editor.get_values();
    if (title.empty()) return show_error("Name of List is required.");
    // The id comes from the record picked before the editor opened, so the update goes to that
    // list whatever is selected when the request runs.
    const std::string id = id_member(*list, "id");
    manager_request(
        &dialog, "Could not update list. ",
        [id, title, policy, exclusive](NetworkClient& client) {
            return client.update_list(id, title, policy, exclusive);
        },
        [this, &dialog](Json) { refresh_lists_dialog(dialog, "List updated"); });
}

void MainFrame::delete_selected_list(ListsManagerDialog& dialog) {
    const auto list = dialog.selected_list();
    if (!list) return show_error("No list selected.");
    const std::string title = speakable_text(base::json_string(*list, "title"));
    // Only the question uses "this list" for a list without a title; `title` itself stays empty.
    if (!confirmation_dialog(&dialog, "Delete " + (title.empty() ? "this list" : title) + "?",
                             "Delete List"))
        return;
    const std::string id = id_member(*list, "id");
    // The list's timeline goes even when the manager was closed meanwhile.
    manager_request(
        nullptr, "Could not delete list. ",
        [id](NetworkClient& client) {
            client.delete_list(id);
            // The worker's signature wants a Json; the null value returned here is ignored by the
            // closure.
            return Json();
        },
        [this, &dialog, title, round = manager_round_](Json) {
            remove_dynamic_timeline("List: " + title);
            if (manager_shown(&dialog, round)) refresh_lists_dialog(dialog, "List deleted");
        });
}

void MainFrame::add_account_to_selected_list(ListsManagerDialog& dialog) {
    const auto list = dialog.selected_list();
    if (!list) return show_error("No list selected.");
    SingleFieldDialog ask(&dialog, "Add Account to List", "Username");
    if (ask.ShowModal() != wxID_OK) return;
    const std::string name = ask.get_value();
    // An empty name counts as a change of mind, so it ends without an error.
    if (name.empty()) return;
    add_username_to_list(name, *list, &dialog);
}

// Shared by the Lists manager, which passes its dialog as `shown`, and on_add_user_to_list, which
// has no manager open. The closure touches no dialog, so `shown` only decides whether the outcome
// is still reported.
void MainFrame::add_username_to_list(const std::string& username, const Json& list,
                                     wxWindow* shown) {
    const std::string list_id = id_member(list, "id");
    if (list_id.empty()) return show_error("No list selected.");
    std::string title = speakable_text(base::json_string(list, "title"));
    if (title.empty()) title = "list";
    manager_request(
        shown, "Could not add account to list. ",
        [username, list_id](NetworkClient& client) {
            // Three calls in order, each needing the one before: the name gives the account id,
            // the id gives the relationship, and only then is the account added.
            // {"following":false} stops here, and so does a non-empty object without that key; {}
            // goes on to the add call. A throw from any step skips the rest.
            const std::string account_id = id_member(client.account_lookup(username), "id");
            const Json relation = client.relationship(account_id);
            // An empty answer says nothing either way, so the server decides.
            if (relation.is_object() && !relation.empty() && !relation.value("following", false))
                throw std::runtime_error(LIST_NOT_FOLLOWING_TEXT);
            client.add_account_to_list(list_id, account_id);
            return Json();
        },
        [this, title](Json) { announce("Account added to " + title); });
}

void MainFrame::show_selected_list_members(ListsManagerDialog& manager) {
    const auto list = manager.selected_list();
    if (!list) return show_error("No list selected.");
    const std::string id = id_member(*list, "id");
    std::string title = speakable_text(base::json_string(*list, "title"));
    if (title.empty()) title = "List";
    // This method uses the waiting manager_request throughout, as each dialog is built from the
    // members just loaded. It also has no entry in open_manager_, which still names the Lists
    // manager.
    Json members;
    if (!manager_request("Could not load list members. ",
                         [&] { members = client_->list_accounts(id); }))
        return;
    // The dialog is made anew after each removal, with the members then.
    auto dialog =
        std::make_unique<ListMembersDialog>(&manager, title, manager_list_or_empty(members));
    while (dialog->ShowModal() == wxID_DELETE) {
        const auto member = dialog->selected_account();
        if (!member) {
            show_error("No member selected.");
            continue;
        }
        // The first name that is not empty wins: display name, then acct, then a fixed phrase, so
        // the question always names something.
        std::string name = speakable_text(base::json_string(*member, "display_name"));
        if (name.empty()) name = speakable_text(base::json_string(*member, "acct"));
        if (name.empty()) name = "this account";
        if (!confirmation_dialog(dialog.get(), "Remove " + name + " from " + title + "?",
                                 "Remove List Member"))
            continue;
        const std::string account_id = id_member(*member, "id");
        // Removal and reload form one request. `members` is assigned only if both calls return;
        // otherwise `continue` shows the existing dialog again, unchanged.
        if (!manager_request("Could not remove account from list. ", [&] {
                client_->remove_account_from_list(id, account_id);
                members = client_->list_accounts(id);
            }))
            continue;
        // The old dialog is destroyed first. Assigning the new one directly would construct it
        // while the old one still exists.
        dialog.reset();
        dialog =
            std::make_unique<ListMembersDialog>(&manager, title, manager_list_or_empty(members));
        services_.speaker->speak("Account removed from list");
    }
}

void MainFrame::on_add_user_to_list() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    if (!client_) return;
    // client_ may hold another kind of NetworkClient, and this command goes on only for a
    // MastodonClient.
    if (!dynamic_cast<MastodonClient*>(client_.get()))
        return show_error("Mastodon lists are not available for this account.");
    const auto post = selected_status(true);
    if (!selected_item() || !post) return;
    const auto notification = selected_notification();
    // For a notification row its record is passed along with the post; for other rows a null Json
    // takes its place.
    const auto users = user_choices_from_status(*post, notification ? *notification : Json());
    if (users.empty()) return show_error("No users were found in this post.");
    UserChoiceDialog choose(this, "Add User to List", users);
    if (choose.ShowModal() != wxID_OK) return;
    const std::string name = choose.get_username();
    if (name.empty()) return;
    Json lists;
    if (!manager_request("Could not load lists. ", [&] { lists = client_->lists(); })) return;
    // An answer that is not an array becomes empty here and so ends with the same message as
    // having no lists.
    lists = manager_list_or_empty(std::move(lists));
    if (lists.empty())
        return show_error("No Mastodon lists were found. Create a list first from Lists Manager.");
    ListChoiceDialog pick(this, "Choose List", lists);
    if (pick.ShowModal() != wxID_OK) return;
    if (const auto list = pick.selected_list()) add_username_to_list(name, *list);
}

// ---- filters ----

void MainFrame::on_filters_manager() {
    if (!client_) return;
    Json server = Json::array();
    // Without the server's filters the local ones can still be edited.
    manager_request("Could not load server filters. ", [&] { server = client_->filters(); });
    // Taken once, before the dialog can change anything, and compared only at the end. A filter
    // added and removed again in one visit therefore causes no reload.
    const std::string opening = manager_canonical_form(local_filters());
    FiltersManagerDialog dialog(this, local_filters(), manager_list_or_empty(std::move(server)));
    const OpenManager on_screen(open_manager_, manager_round_, &dialog);
    for (;;) {
        const int result = dialog.ShowModal();
        // Only these three results need the server; every other one closes the manager.
        if (result != wxID_REFRESH && result != wxID_ADD && result != wxID_DELETE) break;
        // Local edits are taken over before each server action, but written out by save_settings
        // only after the loop.
        set_local_filters(dialog.get_local_filters());
        if (result == wxID_REFRESH)
            refresh_server_filters_dialog(dialog);
        else if (result == wxID_ADD)
            create_server_filter_from_dialog(dialog);
        else
            delete_selected_server_filter(dialog);
    }
    // Runs however the dialog was closed, so Cancel keeps the local edits too. The reload below
    // depends on the local filters alone, not on changes to the server's.
    set_local_filters(dialog.get_local_filters());
    save_settings();
    if (manager_canonical_form(local_filters()) != opening) load_current_area();
}

void MainFrame::refresh_server_filters_dialog(FiltersManagerDialog& dialog,
                                              const std::string& said) {
    manager_request(
        &dialog, "Could not refresh server filters. ",
        [](NetworkClient& client) { return client.filters(); },
        [this, &dialog, said](Json filters) {
            dialog.set_server_filters(manager_list_or_empty(std::move(filters)));
            services_.speaker->speak(said);
        });
}

void MainFrame::create_server_filter_from_dialog(FiltersManagerDialog& dialog) {
    ServerFilterEditDialog editor(&dialog);
    if (editor.ShowModal() != wxID_OK) return;
    const ServerFilterValues values = editor.get_values();
    // All three checks come before the request, so a filter without a name, context or keyword is
    // never sent.
    if (values.name.empty()) return show_error("Filter name is required.");
    if (values.contexts.empty()) return show_error("Choose at least one server context.");
    if (values.keyword.empty()) return show_error("Contains text is required for server filters.");
    manager_request(
        &dialog, "Could not create server filter. ",
        [values](NetworkClient& client) {
            return client.create_filter(values.name, values.contexts, values.action, values.keyword,
                                        values.whole_word, values.expires_in);
        },
        [this, &dialog](Json) { refresh_server_filters_dialog(dialog, "Server filter created"); });
}

void MainFrame::delete_selected_server_filter(FiltersManagerDialog& dialog) {
    const auto filter = dialog.selected_server_filter();
    if (!filter) return show_error("No server filter selected.");
    const std::string title = base::json_string(*filter, "title");
    if (!confirmation_dialog(&dialog,
                             "Delete " + (title.empty() ? "this server filter" : title) + "?",
                             "Delete Server Filter"))
        return;
    // The id is taken from the filter the user confirmed, and the list is loaded again only after
    // the deletion succeeded.
    const std::string id = id_member(*filter, "id");
    manager_request(
        &dialog, "Could not delete server filter. ",
        [id](NetworkClient& client) {
            client.delete_filter(id);
            return Json();
        },
        [this, &dialog](Json) { refresh_server_filters_dialog(dialog, "Server filter deleted"); });
}

// ---- nicknames ----

void MainFrame::on_nicknames_manager() {
    // Nicknames need no server, so the manager opens without an account too; client_ is tested
    // only before the reload.
    const std::string opening = manager_canonical_form(nicknames());
    {
        NicknamesManagerDialog dialog(this, nicknames(), focused_nickname_source());
        dialog.ShowModal();
        // The result of ShowModal is not looked at: whatever the dialog holds when it closes is
        // stored. The inner block then destroys it before the timeline is reloaded.
        set_nicknames(dialog.get_nicknames());
    }
    save_settings();
    if (manager_canonical_form(nicknames()) == opening) return;
    if (client_) load_current_area();
    // The same items leave their rows alone in a reload: each is written again.
    for (int row = 0; row < posts_count(); ++row) refresh_visible_post_row_at(row);
    services_.speaker->speak("Nicknames updated");
}

// Gives the dialog the name of the focused post's author: the display name, or acct if that is
// blank after stripping. No post, or no account object in it, gives an empty string.
std::string MainFrame::focused_nickname_source() {
    const Json* post = selected_shown_post();
    if (!post) return "";
    const auto account = post->find("account");
    if (account == post->end() || !account->is_object()) return "";
    std::string name =
        base::python_strip(speakable_text(base::json_string(*account, "display_name")));
    if (name.empty())
        name = base::python_strip(speakable_text(base::json_string(*account, "acct")));
    return name;
}

}  // namespace quilmo::social
