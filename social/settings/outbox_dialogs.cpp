/*
 * Presents queued posts held as JSON in two dialogs, one to pick a post and an action, the other
 * to edit a copy of a post. The manager carries out no action on a job: a button or key ends it
 * with an id as the result, and selected_job_id tells which job was meant. While it is open, a
 * timer fetches the jobs again and refresh_jobs replaces jobs_ and the rows together, so a row
 * number is also an index into jobs_. The editor fills its fields from the job, and updated_job
 * merges them into a new copy, leaving job_ as it was.
 */
#include "social/settings/outbox_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/text.h"
#include "shell/form_builder.h"
#include "shell/list_rows.h"
#include "social/core/date_wording.h"
#include "social/core/help_texts.h"
#include "social/core/post_html.h"
#include "social/core/services.h"
#include "social/settings/settings_support.h"
#include "social/ui/activation.h"
#include "social/ui/dialog_help.h"

namespace quilmo::social {

using shell::wx;
using Json = nlohmann::ordered_json;

namespace {

constexpr shell::Milliseconds REFRESH_EVERY{1000};

// Starts with the window itself and climbs, so the nearest ancestor that offers the services wins.
// The result is borrowed, not owned. With null, the manager keeps the jobs it was given and
// on_tick skips the fetch.
PostCommandServices* outbox_services(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->GetParent())
        if (auto* services = dynamic_cast<PostCommandServices*>(w)) return services;
    return nullptr;
}

}  // namespace

// ---- the manager ----

OutboxManagerDialog::OutboxManagerDialog(wxWindow* parent, const CommandIdentifiers& ids,
                                         const std::vector<OutboxJob>& jobs,
                                         shell::Scheduler& scheduler, std::shared_ptr<Clock> clock)
    : shell::RepeatedDialog(parent, wxID_ANY, "Outbox", wxDefaultPosition, wxSize(720, 420),
                            wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      services_(outbox_services(parent)),
      clock_(std::move(clock)),
      retry_now_id_(ids[CommandId::ID_OUTBOX_RETRY_NOW]) {
    shell::Form form(this);
    list_ = form.list("Queued posts", {}, -1, 1);
    list_->SetToolTip("Queued posts");
    const auto buttons = form.buttons({{wxID_EDIT, "&Edit", ""},
                                       {wxID_DELETE, "&Delete", ""},
                                       {retry_now_id_, "Retry &Now", ""},
                                       {wxID_REFRESH, "&Refresh", ""},
                                       {wxID_CLOSE, "&Close", ""}});
    // These indexes follow the order of the button list above, so a change of order there must be
    // repeated here.
    edit_ = buttons[0];
    delete_ = buttons[1];
    retry_ = buttons[2];
    form.finish();
    // Escape presses Close, which ends with Cancel.
    SetEscapeId(wxID_CLOSE);

    // Each of these ends the dialog with its own id, Refresh included, so the caller tells the
    // actions apart by the result. The id is captured by value because the handler outlives the
    // loop.
    for (int id : {int(wxID_EDIT), int(wxID_DELETE), retry_now_id_, int(wxID_REFRESH)})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { end_with(id); }, id);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { end_with(wxID_CANCEL); }, wxID_CLOSE);
    // Builds a handler for a given result. jobs_ is tested when the key is pressed, not when it is
    // bound, because ticks change it. Without the test, Enter or Delete on an empty list would end
    // the dialog with an action that has no job, although the matching buttons are disabled.
    const auto when_jobs = [this](int result) {
        return [this, result] {
            if (!jobs_.empty()) end_with(result);
        };
    };
    bind_list_keys(list_, when_jobs(wxID_EDIT), when_jobs(wxID_DELETE));
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        if (!jobs_.empty()) end_with(wxID_EDIT);
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        closed_ = true;
        if (timer_) timer_->stop();
        end_with(wxID_CANCEL);
    });

    // The first fill has to wait until the list and the buttons exist, since refresh_jobs uses
    // them all. The timer comes after it, so no tick can meet a half-built dialog.
    refresh_jobs(jobs);
    timer_ = scheduler.make_timer([this] { on_tick(); });
    if (timer_) timer_->start(REFRESH_EVERY);

    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    SetSize(720, 420);
    CentreOnParent();
    focus_when_shown(this, list_);
}

OutboxManagerDialog::~OutboxManagerDialog() {
    // Nothing may tick on a manager that is going away.
    closed_ = true;
    timer_.reset();
}

bool OutboxManagerDialog::refreshing() const { return timer_ && timer_->is_running(); }

// wxWidgets allows EndModal only while the dialog runs modally, so a dialog shown another way has
// to end through the shell.
void OutboxManagerDialog::end_with(int result) {
    if (IsModal())
        EndModal(result);
    else
        shell::end_dialog(this, result);
}

void OutboxManagerDialog::on_tick() {
    if (closed_) return;
    if (services_) refresh_jobs(services_->outbox_jobs());
    // The timer is started again only once the refresh is done. closed_ is tested a second time
    // because the fetch runs other code, and a timer stopped by closing must not come back to
    // life.
    if (!closed_ && timer_) timer_->start(REFRESH_EVERY);
}

void OutboxManagerDialog::refresh_jobs(const std::vector<OutboxJob>& jobs) {
    // Read before the rows are replaced. The selection is carried over as a row number, which
    // row_in_range gets together with the new row count.
    const int selected = list_->GetSelection();
    jobs_ = jobs;
    std::vector<std::string> rows;
    // One reading of the clock serves all rows, so their previews are worded against the same
    // moment.
    const auto now = clock_->now();
    for (const auto& job : jobs_) rows.push_back(queued_post_preview(job, now));
    const bool any = !jobs_.empty();
    for (wxButton* button : {edit_, delete_, retry_}) button->Enable(any);
    shell::replace_items(list_, rows, row_in_range(selected, rows.size()));
}

std::string OutboxManagerDialog::selected_job_id() const {
    const int at = list_->GetSelection();
    // wxNOT_FOUND is -1 and must be ruled out before the cast, which would turn it into a huge
    // index. A caller has to take an empty result as no job chosen.
    if (at == wxNOT_FOUND || size_t(at) >= jobs_.size()) return "";
    return text_member(jobs_[size_t(at)], "id");
}

std::string OutboxManagerDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    if (focus == list_)
        return "This list holds posts QuilmoSocial failed to send because of a temporary problem "
               "such as rate limiting or a server error. Use the arrow keys to choose a post, "
               "Enter to edit it and Delete to remove it so that it is not sent.";
    // The labels compared below are the button texts without their "&", so renaming a button means
    // changing its branch too. The cast is needed because this method is const and the helper
    // takes a window it may change.
    const std::string label = focused_button_label(const_cast<OutboxManagerDialog*>(this));
    if (!label.empty()) {
        std::string sentence;
        if (label == "Edit")
            sentence = "Edit opens the focused post for changes before it is retried.";
        else if (label == "Delete")
            sentence = "Delete removes the focused post and deletes its copied media file.";
        else if (label == "Retry Now")
            sentence = "Retry Now asks QuilmoSocial to try the focused post as soon as possible.";
        else if (label == "Refresh")
            sentence = "Refresh reloads the list from disk.";
        else if (label == "Close")
            sentence = "Close closes Outbox.";
        else
            sentence = common_button_help_text(label);
        return button_sentence(label, "Outbox", sentence, "Press Enter or Space.");
    }
    return "This is Outbox. It lists the posts that could not be sent because of a temporary "
           "problem; QuilmoSocial retries them on its own, and here you can edit, delete or "
           "retry them now.";
}

// ---- the editor ----

OutboxEditDialog::OutboxEditDialog(wxWindow* parent, const OutboxJob& job,
                                   std::shared_ptr<Clock> clock)
    : wxDialog(parent, wxID_ANY, "Edit Queued Post", wxDefaultPosition, wxSize(720, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      job_(job),
      clock_(std::move(clock)) {
    static const Json none = Json::object();
    // A missing or malformed post is read as an empty object, so the lookups below need no special
    // case. none is static and post is a reference, so nothing is copied.
    const Json& post = job_.contains("post") && job_["post"].is_object() ? job_["post"] : none;
    const std::string visibility = text_member(post, "visibility");
    const std::string spoiler = text_member(post, "spoiler_text");
    const std::string media = text_member(post, "media_path");
    const auto labels = visibility_labels();
    // Row 0 stays chosen when the job's visibility is empty or unknown. The index found in
    // visibility_choices is used on labels, so both must keep the same order.
    int chosen = 0;
    for (size_t i = 0; i < visibility_choices().size(); ++i)
        if (!visibility.empty() && visibility_choices()[i].second == visibility) chosen = int(i);

    shell::Form form(this);
    text_ = form.multiline("Post text", text_member(post, "text"), 190, 0, 1);
    text_->SetMinSize(wxSize(680, 190));
    visibility_ = form.choice("Post visibility", labels, chosen);
    warning_ = form.check("Content warning", !spoiler.empty());
    warning_text_ = form.text("Content warning text", spoiler);
    // Only a post with media gets these two fields, so every later use tests the pointers first.
    if (!media.empty()) {
        media_ = form.text("Queued media file", media, wxTE_READONLY);
        alt_text_ = form.text("Alternative text", text_member(post, "alt_text"));
    }
    text_->SetToolTip("Post text");
    visibility_->SetToolTip("Post visibility");
    warning_->SetToolTip("Content warning");
    warning_text_->SetToolTip("Content warning text");
    if (media_) {
        media_->SetToolTip("Queued media file");
        alt_text_->SetToolTip("Alternative text");
    }
    ok_cancel_row(form);
    form.finish();
    bind_dialog_where_am_i(this, {}, [this] { return context_help_text(); });
    SetSize(720, 520);
    CentreOnParent();
    focus_when_shown(this, text_);
}

OutboxJob OutboxEditDialog::updated_job() const {
    // Starting from a full copy keeps the members this dialog does not show, such as the id.
    OutboxJob job = job_;
    if (!job.contains("post") || !job["post"].is_object()) job["post"] = Json::object();
    // ordered_json stores its members in a vector, so adding one to job can move the post and
    // leave this reference dangling. That is why all writes through it come before state,
    // last_error and updated_at are set.
    Json& post = job["post"];
    post["text"] = base::python_strip(field_text(text_));
    const int at = visibility_->GetSelection();
    std::string value = "public";
    // The row is mapped back to the stored value, not the label. With no valid row, "public"
    // stands.
    if (at != wxNOT_FOUND && size_t(at) < visibility_choices().size())
        value = visibility_choices()[size_t(at)].second;
    post["visibility"] = value;
    // Clearing the box drops the warning even if its text field is still filled. A ticked box with
    // blank text also saves an empty string, and the constructor then shows the box unticked next
    // time.
    post["spoiler_text"] =
        warning_->GetValue() ? base::python_strip(field_text(warning_text_)) : std::string();
    if (alt_text_) post["alt_text"] = base::python_strip(field_text(alt_text_));
    // The edited job goes back to waiting with its old error cleared, whatever state it was in
    // before.
    job["state"] = "queued";
    job["last_error"] = "";
    job["updated_at"] = mastodon_scheduled_at(clock_->now());
    return job;
}

std::string OutboxEditDialog::context_help_text() const {
    wxWindow* focus = FindFocus();
    // Tests containment, not equality, so focus on a window inside the text control counts as
    // well.
    if (window_contains(text_, focus))
        return "This is the post text that is sent when QuilmoSocial retries the post. Standard "
               "editing keys work. Tab moves to Post visibility.";
    if (focus == visibility_)
        return "This is Post visibility. Public shows the post to everyone and in public "
               "timelines. Unlisted shows it to everyone but keeps it out of public timelines. "
               "Followers only shows it to your followers. Direct shows it only to the people it "
               "mentions. Use Up and Down Arrow to choose.";
    if (focus == warning_)
        return "This is Content warning. Press Space to decide whether the post has a content "
               "warning.";
    if (focus == warning_text_)
        return "This is Content warning text. It is shown before the post body, which stays "
               "hidden until the reader opens it.";
    // FindFocus can return null, and without the pointer test that would equal a media field that
    // was not created.
    if (media_ && focus == media_)
        return "This is Queued media file. It is the copy of the media file that is sent with "
               "the post; it cannot be changed here.";
    if (alt_text_ && focus == alt_text_)
        return "This is Alternative text. It describes the attached media for people who cannot "
               "see or hear it.";
    const std::string label = focused_button_label(const_cast<OutboxEditDialog*>(this));
    if (!label.empty())
        return button_sentence(label, "Edit Queued Post", common_button_help_text(label));
    return "This is Edit Queued Post. Change the post before QuilmoSocial retries it. OK saves "
           "your changes and Escape cancels.";
}

}  // namespace quilmo::social
