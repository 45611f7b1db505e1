// A stand-in main window for the dialogs' tests: the two service interfaces
// over a real data folder, settings object and sound manager. What no dialog of
// these tests calls says so.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/single_instance.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "shell/background_task.h"
#include "shell/wx_scheduler.h"
#include "social/core/handoffs.h"
#include "social/core/network_client.h"
#include "social/core/post_text.h"
#include "social/core/services.h"
#include "social/core/sound_manager.h"
#include "social/core/storage.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/poll_vote_dialog.h"
#include "social/posting/post_details_dialog.h"
#include "social/ui/dialog_help.h"
#include "social/ui/speaker.h"

namespace quilmo::social::testing {

// Dialogs under test see this frame as the main window through the two interfaces. Methods they
// reach do simple, predictable work and leave a trace in public counters and fields, which a test
// sets beforehand or reads afterwards. Network work goes through task_ and activation lines
// through the loopback listener; both report back on the UI thread. Methods the dialogs do not
// reach end in unused().
class HostFrame : public wxFrame, public TimelineWindowServices, public PostCommandServices {
  public:
    // A top-level window without a parent. The data folder is where settings, drafts and the cache
    // live, so a test gives it a temporary one.
    explicit HostFrame(const std::filesystem::path& data_folder)
        : wxFrame(nullptr, wxID_ANY, "QuilmoSocial Test Host", wxDefaultPosition, wxSize(500, 300)),
          data_folder_(data_folder),
          sounds_(std::make_unique<SoundManager>(data_folder)) {
        // Stands in for a composer's message field until the composers exist.
        field =
            new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        // The name a screen reader announces; a multi-line field has no label of its own here.
        platform::set_accessible_name(field, "Post text");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(field, 1, wxEXPAND | wxALL, 8);
        SetSizer(sizer);
        bind_context_help(this);
    }

    // Runs while the members still exist. Pending work is cancelled first, then the listener goes,
    // because its callback holds this frame and would otherwise outlast the fields it counts in.
    ~HostFrame() override {
        task_.cancel();
        activation_.reset();
    }

    // Starts as an empty object rather than null, so that lookups by name work before a test has
    // put anything in.
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    int settings_saves = 0;
    int restores_from_tray = 0;
    // The frame owns the control as its parent window, so this pointer is not deleted here and is
    // valid as long as the frame is.
    wxTextCtrl* field = nullptr;

    // ---- what the tests' dialogs use ----
    bool should_provide_confirmations() override {
        // Confirmations are on unless the setting is a real boolean false. A missing entry, or one
        // of another type such as the text "false", counts as on.
        const auto it = settings.find("provide_confirmations");
        return it == settings.end() || !it->is_boolean() || it->get<bool>();
    }
    SoundManager& sound_manager() override { return *sounds_; }
    // The count rises after the file is written, so a save that throws is not counted.
    void save_settings() override {
        save_json(data_folder_ / "Settings" / "settings.json", settings);
        ++settings_saves;
    }
    void restore_from_tray(bool) override { ++restores_from_tray; }
    nlohmann::ordered_json& account_settings(const AccountKey&) override {
        // Whatever the account key, the same "default" entry is returned, created on first use.
        // The reference points into settings; ordered_json keeps its members in a vector, so
        // adding members there can move the entry and leave an old reference dangling. Fetch it
        // again after such a change.
        return settings["accounts"]["default"];
    }

    // ---- not reached by these tests ----
    [[noreturn]] static void unused() {
        // Throwing makes a dialog that starts to call one of these methods fail its test instead
        // of working on an invented value. As the function does not return, the overrides below
        // need no return statement, even those that promise a reference.
        throw std::logic_error("not used by the dialogs under test");
    }
    void save_accounts() override { unused(); }
    nlohmann::ordered_json& command_shortcuts() override { unused(); }
    std::vector<ShortcutAction> command_shortcut_actions() override { unused(); }
    void register_global_hotkeys() override { unused(); }
    void set_app_accelerators() override { unused(); }
    std::vector<std::string> post_columns(const AccountKey&) override { unused(); }
    // The post services Post Details calls, as the main window gives them.
    std::string format_status_date(std::string_view iso_time) override {
        // A fixed prefix instead of a real date format keeps the expected text free of locale and
        // time zone: "2025" becomes "on 2025".
        return "on " + std::string(iso_time);
    }
    std::string formatted_post_text(const StatusRecord& post, bool, bool multiline,
                                    const AccountKey&) override {
        return format_status_body(post, multiline);
    }
    std::string status_client(const StatusRecord& post) override {
        const auto app = post.find("application");
        // A post without an application object gives an empty client name, as does an application
        // without a name.
        return app != post.end() && app->is_object() ? app->value("name", "") : "";
    }
    std::string apply_nicknames(std::string_view text, const AccountKey&) override {
        // No nicknames are applied: the text comes back as it was given.
        return std::string(text);
    }
    void play_sound_event(std::string_view event, const AccountKey&) override {
        sounds_played.emplace_back(event);
    }
    // Events in the order they were asked for, duplicates included, whatever the account. Nothing
    // is played.
    std::vector<std::string> sounds_played;
    /// Command numbers as the main window allocates them.
    CommandIdentifiers command_ids{[next = 7000]() mutable { return next++; }};
    // The answer is_following_author gives for any post. Unset stands for "not known", which is
    // different from false.
    std::optional<bool> following;
    // Compared with the author of a post to tell whether it is one's own. Left empty, no post
    // counts as one's own.
    std::string own_account_id;
    /// The client the bound post actions run with.
    NetworkClient* client = nullptr;
    /// Whether an action's result arrived (applied or dropped).
    int actions_finished = 0;

    /// The action buttons bound by command id, as the main window binds them: each
    /// action on a worker, its result applied only while the dialog still exists.
    void bind_post_details(PostDetailsDialog& dialog) {
        // Binds one button. The click handler reads the ids on the UI thread, `work` makes the
        // request on the worker, and `apply` changes the dialog back on the UI thread. Both
        // functions are copied into the handler, since they outlive this call.
        const auto run = [this, &dialog](int id, auto work, auto apply) {
            dialog.Bind(
                wxEVT_BUTTON,
                [this, &dialog, work, apply](wxCommandEvent&) {
                    // Becomes null when the dialog is destroyed, which can happen while the
                    // request is still under way.
                    wxWeakRef<PostDetailsDialog> alive(&dialog);
                    // The ids are copied at the click, so the request is for the post shown at
                    // that moment.
                    const std::string post_id = base::json_string(dialog.display_status, "id");
                    const std::string account_id = dialog.target_account_id();
                    // Just the pointer is copied: the client has to be set before the click and
                    // stay alive until the request has ended.
                    NetworkClient* network = client;
                    task_.run(
                        [=](const shell::TaskContext&) -> std::optional<nlohmann::ordered_json> {
                            try {
                                return work(*network, post_id, account_id);
                            } catch (const std::exception& error) {
                                // A failed request becomes an empty result. The completion below
                                // still runs, so a test waiting for the action does not hang on a
                                // failure.
                                return std::nullopt;
                            }
                        },
                        [this, alive, apply](std::optional<nlohmann::ordered_json> result) {
                            // Counted before the checks, so failed requests and results for a
                            // closed dialog count as finished too.
                            ++actions_finished;
                            // Applied just when the dialog still exists and the request succeeded;
                            // after a failure the buttons keep their old state.
                            if (alive && result) apply(*alive.get(), *result);
                        });
                },
                id);
        };
        using Json = nlohmann::ordered_json;
        // The server's answer is not looked at: a request that did not throw is enough to set the
        // state. Unboost and the two bookmark actions work the same way.
        run(
            dialog.command_id(CommandId::ID_BOOST),
            [](NetworkClient& c, const std::string& p, const std::string&) { return c.reblog(p); },
            [](PostDetailsDialog& d, const Json&) { d.set_boosted_state(true); });
        run(
            dialog.command_id(CommandId::ID_UNBOOST),
            [](NetworkClient& c, const std::string& p, const std::string&) {
                return c.unreblog(p);
            },
            [](PostDetailsDialog& d, const Json&) { d.set_boosted_state(false); });
        run(
            dialog.command_id(CommandId::ID_FAVOURITE),
            [](NetworkClient& c, const std::string& p, const std::string&) {
                return c.favourite(p);
            },
            [](PostDetailsDialog& d, const Json& post) {
                // Merges the members of the returned post over the displayed one, so that its
                // counts can change along with the state. Both sides must be objects, because
                // update throws on anything else.
                if (post.is_object() && d.display_status.is_object()) d.display_status.update(post);
                d.set_favourited_state(true);
            });
        run(
            dialog.command_id(CommandId::ID_UNFAVOURITE),
            [](NetworkClient& c, const std::string& p, const std::string&) {
                return c.unfavourite(p);
            },
            [](PostDetailsDialog& d, const Json& post) {
                // The same merge as for Favourite; just the state set afterwards differs.
                if (post.is_object() && d.display_status.is_object()) d.display_status.update(post);
                d.set_favourited_state(false);
            });
        run(
            dialog.command_id(CommandId::ID_BOOKMARK),
            [](NetworkClient& c, const std::string& p, const std::string&) {
                return c.bookmark(p);
            },
            [](PostDetailsDialog& d, const Json&) { d.set_bookmarked_state(true); });
        run(
            dialog.command_id(CommandId::ID_UNBOOKMARK),
            [](NetworkClient& c, const std::string& p, const std::string&) {
                return c.unbookmark(p);
            },
            [](PostDetailsDialog& d, const Json&) { d.set_bookmarked_state(false); });
        // Follow and Unfollow run the opposite action when the state already says so.
        const auto follow = [&dialog](bool wanted) {
            return [&dialog, wanted](NetworkClient& c, const std::string&, const std::string& a) {
                // When the author is already followed, either button unfollows. Otherwise `wanted`
                // decides: Follow sends follow, Unfollow sends unfollow.
                const bool follow = dialog.following_author == true ? false : wanted;
                return follow ? c.follow(a) : c.unfollow(a);
            };
        };
        const auto followed = [](PostDetailsDialog& d, const Json& relation) {
            // The new state comes from the returned relation, not from the button pressed. An
            // answer that is no object, or has no "following", counts as not following.
            d.set_following_state(relation.is_object() && relation.value("following", false));
        };
        // The Follow and Unfollow buttons are addressed by the stock ids wxID_UP and wxID_DOWN,
        // not by command ids like the others.
        run(wxID_UP, follow(true), followed);
        run(wxID_DOWN, follow(false), followed);
        // The choice is asked on the UI thread; the vote goes on the worker.
        dialog.Bind(
            wxEVT_BUTTON,
            [this, &dialog](wxCommandEvent&) {
                const auto poll = dialog.display_status.find("poll");
                // Without a poll object there is nothing to ask, and the click ends without
                // counting as an action.
                if (poll == dialog.display_status.end() || !poll->is_object()) return;
                PollVoteDialog vote(&dialog, *poll);
                // Leaving the choice in any way but OK sends nothing and leaves actions_finished
                // as it was.
                if (vote.ShowModal() != wxID_OK) return;
                const std::string poll_id = base::json_string(*poll, "id");
                // Copied out of the dialog here, because the worker must not touch a window.
                const std::vector<int> choices = vote.selected_choices();
                NetworkClient* network = client;
                // The vote's answer is dropped whether it succeeded or not; just its arrival is
                // counted. The displayed poll is therefore not refreshed by this handler.
                task_.run(
                    [=](const shell::TaskContext&) -> std::optional<nlohmann::ordered_json> {
                        try {
                            return network->vote_poll(poll_id, choices);
                        } catch (const std::exception&) {
                            return std::nullopt;
                        }
                    },
                    [this](std::optional<nlohmann::ordered_json>) { ++actions_finished; });
            },
            dialog.command_id(CommandId::ID_VOTE_POLL));
    }
    // The hand-off to QuilmoWord as the main window makes it: the draft, the token
    // remembered with its dialog, QuilmoWord started; the return line handed back.
    void edit_compose_text_in_quilmoword(wxWindow* dialog, const std::string& text,
                                         const std::string& title) override {
        try {
            const auto [token, path] = write_quilmoword_draft_file(data_folder_, title, text);
            // Remembered before QuilmoWord starts, so that a text returned at once already finds
            // its dialog. The map holds a weak reference and does not keep the window alive.
            drafts_[token] = dialog;
            launch_quilmoword_draft_editor(path);
            speaker().speak("Opened draft in QuilmoWord");
        } catch (const std::exception& error) {
            // The failure is kept for the test to read instead of being shown, as a message box
            // would block the run. It covers both a draft that could not be written and a program
            // that could not be started.
            last_error = std::string("Could not open QuilmoWord. ") + error.what();
        }
    }
    void apply_quilmoword_text_return(const nlohmann::ordered_json& message) override {
        const auto found = drafts_.find(message.value("token", ""));
        // Null in three cases: the token is unknown, the window has been destroyed since, or it is
        // not a ComposeDialog. All three end in the same spoken message.
        auto* dialog =
            found == drafts_.end() ? nullptr : dynamic_cast<ComposeDialog*>(found->second.get());
        if (!dialog) {
            speaker().speak("Could not return text from QuilmoWord");
            return;
        }
        // The entry stays in drafts_, so a later return with the same token reaches the same
        // dialog again.
        dialog->apply_quilmoword_text_return(message.value("text", ""));
    }
    /// The activation server of the main window on `port`.
    void start_activation_server(int port) {
        activation_ = std::make_unique<platform::LoopbackListener>(
            std::uint16_t(port), [this](const std::string& bytes) {
                // The line is parsed in the listener's callback, but windows may be touched just
                // on the UI thread, so the message is copied into a call posted there.
                const ActivationMessage message = read_activation_line(bytes);
                shell::ui_scheduler().post([this, message] {
                    // Counts each line, whether it is an activation or a returned text. The text
                    // is applied after this within the same call, so the UI thread sees both done
                    // together.
                    ++lines_received;
                    // Plain activations are counted and otherwise ignored; their paths and compose
                    // file are not opened here.
                    if (message.quilmoword_return)
                        apply_quilmoword_text_return(
                            {{"token", message.token}, {"text", message.text}});
                });
            });
    }
    // Frees the port. Starting the server again afterwards makes a new listener.
    void stop_activation_server() { activation_.reset(); }
    // Holds the most recent failure to hand a draft to QuilmoWord. A later success does not clear
    // it.
    std::string last_error;
    int lines_received = 0;
    void start_streaming() override { unused(); }
    void stop_streaming() override { unused(); }
    void process_stream_events() override { unused(); }
    /// A few of the main window's rows, as its table gives them.
    std::vector<CommandPaletteEntry> command_palette_commands(bool) override {
        return stand_in_palette_commands();
    }
    /// A few rows of the kind the main window's Command Centre lists.
    static std::vector<CommandPaletteEntry> stand_in_palette_commands() {
        // Id, label, shortcut and search words. Pairs such as Reply and Reply All, or Favourite
        // and Unfavourite, share words or parts of words, which gives a search something to tell
        // apart.
        return {{101, "Favourite", "Ctrl+F", {"like", "favorite"}},
                {102, "Unfavourite", "", {"unlike", "unfavorite"}},
                {103, "Reply", "Ctrl+R", {"respond"}},
                {104, "Reply All", "Ctrl+Shift+R", {"respond"}},
                {105, "Boost", "Ctrl+B", {"reblog", "repost"}},
                {106, "Report Post", "", {"flag"}}};
    }
    /// The active account's cache folder goes, as the main window clears it.
    bool clear_timeline_cache_for_active_account() override {
        // Thrown before the folder is touched, so the cache is still there after a simulated
        // failure.
        if (!cache_failure.empty()) throw std::runtime_error(cache_failure);
        const std::filesystem::path folder = data_folder_ / "Cache" / "default";
        // False means there was nothing to clear, which is different from a failure; those throw.
        if (!std::filesystem::exists(folder)) return false;
        std::filesystem::remove_all(folder);
        return true;
    }
    /// When set, clearing the cache fails with this text.
    std::string cache_failure;
    int area_loads = 0;
    void load_current_area(bool) override { ++area_loads; }
    void on_options() override { unused(); }
    void show_error(const std::string&) override { unused(); }
    nlohmann::ordered_json local_filters(const AccountKey&) override { unused(); }
    void set_local_filters(const nlohmann::ordered_json&, const AccountKey&) override { unused(); }
    bool is_item_filtered(const nlohmann::ordered_json&, std::string_view,
                          const AccountKey&) override {
        unused();
    }
    nlohmann::ordered_json nicknames(const AccountKey&) override { unused(); }
    void set_nicknames(const nlohmann::ordered_json&, const AccountKey&) override { unused(); }
    // The post is ignored: the test decides the answer through `following`.
    std::optional<bool> is_following_author(const StatusRecord&) override { return following; }
    bool is_own_status(const StatusRecord& post) override {
        const auto account = post.find("account");
        // The check for an empty id comes first, so that a post whose author has no id does not
        // match an unset own_account_id.
        return !own_account_id.empty() && account != post.end() && account->is_object() &&
               base::json_string(*account, "id") == own_account_id;
    }
    void prepare_profile_follow_button(ProfileDialog&) override { unused(); }
    void toggle_profile_follow(ProfileDialog&) override { unused(); }
    void toggle_profile_boosts(ProfileDialog&) override { unused(); }
    std::vector<OutboxJob> outbox_jobs() override { unused(); }
    void prompt_add_account() override { unused(); }
    void on_reauthenticate_bluesky() override { unused(); }
    int account_managers = 0;
    void on_manage_accounts() override { ++account_managers; }
    void edit_own_profile(wxWindow*) override { unused(); }
    void on_lists_manager() override { unused(); }
    void on_add_user_to_list() override { unused(); }
    void on_filters_manager() override { unused(); }
    std::string own_account_id_for_key(const AccountKey&) override { unused(); }
    void on_nicknames_manager() override { unused(); }
    std::string focused_nickname_source() override { unused(); }

  private:
    // Declared before sounds_, and initialised before it, since members are set up in the order of
    // their declaration.
    std::filesystem::path data_folder_;
    // Draft token to the window that asked for the edit. An entry whose window is gone reads as
    // null.
    std::map<std::string, wxWeakRef<wxWindow>> drafts_;
    std::unique_ptr<platform::LoopbackListener> activation_;
    std::unique_ptr<SoundManager> sounds_;
    // Being the last member it is destroyed first, while the fields its completions use still
    // exist.
    shell::BackgroundTask task_{shell::ui_scheduler(), shell::BackgroundTask::OnCancel::Abandon};
};

}  // namespace quilmo::social::testing
