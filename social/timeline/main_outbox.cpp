// The Outbox manager on the main window: the queued posts listed until the
// user closes it, each button carried out on the chosen job before the list
// is shown again. The one-second tick goes on retrying meanwhile.
#include "base/text.h"
#include "social/core/outbox.h"
#include "social/settings/outbox_dialogs.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/timeline_items.h"
#include "social/ui/activation.h"
#include "social/ui/speaker.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

void MainFrame::on_outbox_manager() {
    OutboxManagerDialog dialog(this, command_ids_, outbox_jobs(), *services_.scheduler,
                               services_.clock);
    while (true) {
        const int result = dialog.ShowModal();
        if (result == wxID_CANCEL || result == wxID_CLOSE) break;
        const std::string id = dialog.selected_job_id();
        if (result != wxID_REFRESH && !id.empty()) {
            if (result == wxID_EDIT) {
                edit_outbox_job(&dialog, id);
            } else if (result == wxID_DELETE) {
                delete_outbox_job(&dialog, id);
            } else if (result == dialog.retry_now_id() && request_outbox_retry_now(id)) {
                SetStatusText("Queued post will retry now.");
                services_.speaker->speak("Queued post will retry now");
            }
        }
        dialog.refresh_jobs(outbox_jobs());
    }
}

void MainFrame::edit_outbox_job(wxWindow* parent, const std::string& id) {
    const auto job = outbox().job_by_id(id);
    if (!job) {
        show_error(OUTBOX_JOB_GONE_MESSAGE);
        return;
    }
    OutboxJob updated;
    {
        OutboxEditDialog dialog(parent, *job, services_.clock);
        if (dialog.ShowModal() != wxID_OK) return;
        updated = dialog.updated_job();
    }
    const Json post = updated.value("post", Json::object());
    if (base::python_strip(id_member(post, "text")).empty() &&
        base::python_strip(id_member(post, "media_path")).empty()) {
        show_error("Enter text or attach media before saving the queued post.");
        return;
    }
    // Sent or deleted while it was edited: saving it again would send it twice.
    if (!outbox().save_job(updated)) {
        show_error(OUTBOX_JOB_GONE_MESSAGE);
        return;
    }
    arm_outbox_timer();
    SetStatusText("Queued post updated.");
    services_.speaker->speak("Queued post updated");
}

void MainFrame::delete_outbox_job(wxWindow* parent, const std::string& id) {
    if (!confirmation_dialog(parent, "Delete this queued post? It will not be sent.",
                             "Delete Queued Post"))
        return;
    outbox().remove(id, true);
    arm_outbox_timer();
    SetStatusText("Queued post deleted.");
    services_.speaker->speak("Queued post deleted");
}

}  // namespace quilmo::social
