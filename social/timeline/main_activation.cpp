// The main window's side of the activation port: a second start's command line
// brings it to the front, a text handed over by another program opens New Post,
// and QuilmoWord's returns go to the dialog whose draft they answer.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "shell/foreground.h"
#include "social/commands/compose_handoff.h"
#include "social/commands/send_rules.h"
#include "social/core/constants.h"
#include "social/core/diagnostic_log.h"
#include "social/core/handoffs.h"
#include "social/posting/account_choice_dialog.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/direct_message_dialog.h"
#include "social/timeline/main_frame.h"
#include "social/variant.h"

namespace quilmo::social {

namespace {

constexpr const char* RETURN_FAILED = "Could not return text from QuilmoWord";
// The window comes to the front first; the composer follows once it is there.
constexpr int COMPOSE_AFTER_ACTIVATION_MS = 500;

// The control a returned text lands in: the composer's text, else the message.
wxWindow* returned_text_control(wxWindow* dialog) {
    // dynamic_cast on a null pointer gives null, so a null dialog passes both tests and comes back
    // as null.
    if (auto* compose = dynamic_cast<ComposeDialog*>(dialog)) return compose->text_control();
    if (auto* message = dynamic_cast<DirectMessageDialog*>(dialog))
        return message->message_control();
    return dialog;
}

// A dialog that was closed but not yet deleted counts as gone.
bool dialog_open(wxWindow* dialog) {
    // The null test has to stay first: callers pass weak.get(), which is null once the window is
    // destroyed, and the later tests call into the window. wxTheApp is tested too before it is
    // asked.
    return dialog && !dialog->IsBeingDeleted() && dialog->IsShown() &&
           !(wxTheApp && wxTheApp->IsScheduledForDestruction(dialog));
}

}  // namespace

// Calling this again while the server runs changes nothing; one that has stopped is replaced. A
// port of zero or less selects ACTIVATION_PORT. When the start fails the object is dropped, so a
// later call begins afresh.
void MainFrame::start_activation_server(int port) {
    if (activation_server_ && activation_server_->running()) return;
    // The handler keeps a weak reference, which does not prolong the life of alive_. It must test
    // that before closed_, because closed_ is itself a member of the frame and cannot be read once
    // the frame is gone.
    std::weak_ptr<bool> alive = alive_;
    activation_server_ = std::make_unique<ActivationServer>(
        *services_.scheduler,
        [this, alive](const ActivationMessage& message) {
            if (alive.lock() && !closed_) on_activation_request(message);
        },
        diagnostics_.get());
    // Without the port the program works on; second starts then say they found no copy.
    if (!activation_server_->start(port > 0 ? port : ACTIVATION_PORT)) activation_server_.reset();
}

void MainFrame::on_activation_request(const ActivationMessage& message) {
    // A returned text ends the request here, without raising the main window: the draft's own
    // callback brings its dialog forward.
    if (message.quilmoword_return) {
        apply_quilmoword_text_return(Json{{"token", message.token}, {"text", message.text}});
        return;
    }
    handle_launch_paths(message.paths);
    restore_from_tray(false);
    shell::schedule_foreground_activation(this, main_focus_control(),
                                          quilmo_social_variant().foreground, services_.scheduler);
    diagnostics_->log("activation_request", {{"paths", std::to_string(message.paths.size())}});
    // A name made of blanks counts as none. The stripped copy is captured by value, since message
    // is a reference and the timer fires half a second later.
    if (const std::string file = base::python_strip(message.compose_file); !file.empty())
        after(COMPOSE_AFTER_ACTIVATION_MS,
              [this, file] { open_quilmoword_compose_from_file(file); });
}

// An empty status means there is nothing to tell, and then neither the status bar nor the log is
// touched.
void MainFrame::handle_launch_paths(const std::vector<std::string>& paths) {
    const std::string status = launch_paths_status(paths);
    if (status.empty()) return;
    SetStatusText(status);
    diagnostics_->log("activation_paths_received", {{"paths", launch_paths_summary(paths)}});
}

// The result is an index into accounts(), or nullopt when there is no account or the choice was
// cancelled. A single account is taken without asking, as index 0.
std::optional<int> MainFrame::choose_account_for_quilmoword_compose() {
    const std::vector<Account> all = accounts();
    if (all.empty()) {
        show_error(NO_ACCOUNT_POST_TEXT);
        return std::nullopt;
    }
    if (all.size() == 1) return 0;
    QuilmoWordAccountChoiceDialog choose(this, all, active_account_key_);
    // This is scheduled before ShowModal because that call does not return until the dialog has
    // closed.
    shell::schedule_foreground_activation(&choose, choose.accounts_list(),
                                          quilmo_social_variant().foreground, services_.scheduler);
    if (choose.ShowModal() != wxID_OK) return std::nullopt;
    return choose.selected_index();
}

// The file is read before an account is asked for, so a hand-off that cannot be read costs the
// user no choice. That error and a cancelled choice both return before the deletion, leaving the
// file in place.
void MainFrame::open_quilmoword_compose_from_file(const std::string& path) {
    const HandoffText handed = read_quilmoword_handoff_file(path);
    if (!handed.error.empty()) return show_error(handed.error);
    const auto chosen = choose_account_for_quilmoword_compose();
    if (!chosen) return;
    // The list is fetched again after the modal choice and the index checked against it. A
    // negative index would become a huge size_t and fail the same test, so no switch would happen.
    const auto all = accounts();
    if (size_t(*chosen) < all.size() && account_key(all[size_t(*chosen)]) != active_account_key_)
        switch_account(*chosen);
    shell::force_foreground_window(this, main_focus_control(), quilmo_social_variant().foreground,
                                   services_.scheduler);
    ComposeRequest request = new_post_request();
    // The text now lives in the request, so a composer that opens again after a refusal does not
    // need the file. compose_post_sequence blocks while its dialogs are open, and the deletion
    // follows whether the user sent or cancelled.
    request.initial_text = handed.text;
    compose_post_sequence(request);
    // Only the suite's own hand-offs in its hand-off folder are removed.
    delete_compose_file_after_composing(path);
}

void MainFrame::edit_compose_text_in_quilmoword(wxWindow* dialog, const std::string& text,
                                                const std::string& title) {
    try {
        // A title of blanks alone is replaced by DEFAULT_DRAFT_TITLE. A failure to write or to
        // launch lands in the catch below, which returns before the success announcement.
        const auto [token, path] = write_quilmoword_draft_file(
            data_folder_, base::python_strip(title).empty() ? DEFAULT_DRAFT_TITLE : title, text);
        // The user may close the dialog while the draft is being edited elsewhere, so both
        // callbacks look it up through a weak reference.
        wxWeakRef<wxWindow> weak(dialog);
        // The pointer is copied so that the delivery callback need not capture the frame.
        shell::Scheduler* scheduler = services_.scheduler;
        quilmoword_drafts_.forget_closed();
        // The token is registered before the editor starts, so even a quick return finds its
        // receiver.
        quilmoword_drafts_.add(
            token, {[weak] { return dialog_open(weak.get()); },
                    [weak, scheduler](const std::string& returned) {
                        // If the dialog is gone, window is null, both casts fail and false reports
                        // that the text was not taken.
                        wxWindow* window = weak.get();
                        if (auto* compose = dynamic_cast<ComposeDialog*>(window))
                            compose->apply_quilmoword_text_return(returned);
                        else if (auto* message = dynamic_cast<DirectMessageDialog*>(window))
                            message->apply_quilmoword_text_return(returned);
                        else
                            return false;
                        shell::force_foreground_window(window, returned_text_control(window),
                                                       quilmo_social_variant().foreground,
                                                       scheduler);
                        return true;
                    }});
        launch_quilmoword_draft_editor(path);
    } catch (const std::exception& error) {
        show_error(std::string("Could not open QuilmoWord. ") + error.what());
        return;
    }
    announce("Opened draft in QuilmoWord");
}

// The token picks the draft. Without a receiver there is no dialog to raise, so the main window
// comes forward; if a receiver was found but could not take the text, the failure is just
// announced.
void MainFrame::apply_quilmoword_text_return(const Json& message) {
    const std::string token = base::json_string(message, "token");
    const auto found = quilmoword_drafts_.deliver(token, base::json_string(message, "text"));
    if (found == QuilmoWordDrafts::Outcome::NoReceiver) {
        announce(RETURN_FAILED);
        shell::force_foreground_window(this, main_focus_control(),
                                       quilmo_social_variant().foreground, services_.scheduler);
        return;
    }
    if (found == QuilmoWordDrafts::Outcome::ApplyFailed) announce(RETURN_FAILED);
}

}  // namespace quilmo::social
