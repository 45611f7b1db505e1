// The main window's commands that hand the selected post elsewhere: its audio
// to QuilmoMediaCentre, its image to the description service, its text to the
// AI text tools and translation.
#include <optional>

#include "base/text.h"
#include "shell/background_task.h"
#include "social/commands/reading.h"
#include "social/core/constants.h"
#include "social/core/handoffs.h"
#include "social/core/post_html.h"
#include "social/posting/ai_text_runs.h"
#include "social/posting/openai_text.h"
#include "social/posting/pick_dialogs.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"

#include <wx/listbox.h>

namespace quilmo::social {

using Json = nlohmann::ordered_json;

// Returns a copy, so callers can keep it while a dialog is open and the timeline changes. No
// selection, an index past the end, an empty pointer or an item that is not an object gives
// nullopt.
std::optional<Json> MainFrame::selected_post_for_media() const {
    const int row = selected_post_index();
    if (row < 0 || size_t(row) >= current_statuses_.size()) return std::nullopt;
    const auto& item = current_statuses_[size_t(row)];
    if (!item || !item->is_object()) return std::nullopt;
    // The pointer walks inward without copying, first to "status", then to "reblog". For
    // {"status":{"reblog":{...}}} the innermost object is returned; a null "reblog" is not an
    // object and leaves the pointer where it is.
    const Json* post = item.get();
    // A notification row carries its post; a boost shows the boosted post.
    if (const auto status = post->find("status"); status != post->end() && status->is_object())
        post = &*status;
    if (const auto boosted = post->find("reblog"); boosted != post->end() && boosted->is_object())
        post = &*boosted;
    return *post;
}

void MainFrame::on_play_media() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    const auto post = selected_post_for_media();
    if (!post) return;
    const auto media = extract_playable_media(*post);
    if (media.empty()) return show_error("No playable audio or stream links found in this post.");
    // A single link is played without asking; the dialog appears only from two upwards.
    Link chosen = media.front();
    if (media.size() > 1) {
        LinkListDialog dialog(this, media, "Media", "Media", "&Play");
        if (dialog.ShowModal() != wxID_OK) return;
        // The selection is used as an index into `media`, so the dialog has to list the links in
        // the same order. No selection gives -1 and ends the command.
        const int at = dialog.listbox ? dialog.listbox->GetSelection() : -1;
        if (at < 0 || size_t(at) >= media.size()) return;
        chosen = media[size_t(at)];
    }
    try {
        // The halves of the pair are passed in reverse: second, then first. A failed launch throws
        // and returns early, so "Playing media" is spoken only after the launch.
        launch_media_centre_url(chosen.second, chosen.first);
    } catch (const std::exception& error) {
        return show_error(std::string("Could not play media. ") + error.what());
    }
    services_.speaker->speak("Playing media in Quilmo Media Centre");
}

void MainFrame::on_describe_image() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    const auto post = selected_post_for_media();
    if (!post) return;
    const auto images = status_image_attachments(*post);
    if (images.empty()) return show_error("No image attachments found in this post.");
    Json image = images.front();
    if (images.size() > 1) {
        ImageAttachmentDialog dialog(this, images);
        if (dialog.ShowModal() != wxID_OK) return;
        const auto selected = dialog.selected_attachment();
        if (!selected) return;
        image = *selected;
    }
    // The full image is preferred; "preview_url" is used only when "url" gives an empty text.
    std::string url = image.is_object() ? text_member(image, "url") : "";
    if (url.empty() && image.is_object()) url = text_member(image, "preview_url");
    if (url.empty()) return show_error("This image does not have a usable URL.");
    SetStatusText("Describing image.");
    services_.speaker->speak("Describing image");
    // Carries either outcome back from the task: `error` is set only if the request threw, and
    // `text` counts only without it.
    struct Described {
        std::string text;
        std::optional<std::string> error;
    };
    // Assigning over describe_task_ destroys the task object of an earlier description, so the
    // window holds one at a time.
    describe_task_ = std::make_unique<shell::BackgroundTask>(
        *services_.scheduler, shell::BackgroundTask::OnCancel::Abandon);
    std::weak_ptr<bool> alive = alive_;
    // The work captures nothing but its own copy of the URL, so it does not depend on the window
    // still existing.
    describe_task_->run(
        [url](const shell::TaskContext&) {
            Described result;
            try {
                result.text = describe_image_with_openai(url);
            } catch (const std::exception& error) {
                result.error = error.what();
            }
            return result;
        },
        [this, alive](Described result) {
            // `alive` must be tested first: closed_ is a member, and reading it after the window
            // is destroyed would be invalid.
            if (!alive.lock() || closed_) return;
            if (result.error) return show_error("Could not describe image. " + *result.error);
            show_image_description(result.text);
        });
}

void MainFrame::show_image_description(const std::string& description) {
    TextViewDialog dialog(this, "Image Description", "Image description", description);
    // Spoken before ShowModal, which does not return until the dialog is closed.
    services_.speaker->speak("Image description ready");
    dialog.ShowModal();
}

// ---- AI text tools and translation ----

void MainFrame::refocus_posts() {
    if (!posts_) return;
    posts_->SetFocus();
    // Once more after what is already waiting, which may move the focus itself.
    std::weak_ptr<bool> alive = alive_;
    // The posted call runs later, so it tests again that the window exists, is not closed and
    // still has its list.
    services_.scheduler->post([this, alive] {
        if (alive.lock() && !closed_ && posts_) posts_->SetFocus();
    });
}

// Gives the text both tools work on: the copyable text of an ordinary post, or else the line shown
// in the row. nullopt means no selection; the text may still be blank, which the callers check.
std::optional<std::string> MainFrame::selected_text_for_tools() {
    const Json* item = selected_item();
    if (!item) return std::nullopt;
    // A notification row is an object with "notification" and "status" side by side; other rows
    // are the status itself. `status` is a reference into the item, not a copy.
    const bool wrapper = item->contains("notification");
    const Json& status = wrapper ? (*item)["status"] : *item;
    std::string text;
    if (status.is_object() && result_row_type(status).empty()) {
        const RowContext context = row_context(settings(), block());
        text = copyable_post_text(context, status, wrapper ? (*item)["notification"] : Json());
    }
    // Covers rows that are not posts, where `text` was never filled, and posts whose text is only
    // white space.
    if (base::python_strip(text).empty())
        text = row_line(current_statuses_[size_t(actual_selected_post_index())]);
    return text;
}

void MainFrame::on_chatgpt_text_tools() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    const auto text = selected_text_for_tools();
    if (!text) return;
    if (base::python_strip(*text).empty()) return show_error("Enter text first");
    std::weak_ptr<bool> alive = alive_;
    // The tool gets a callback to return the focus to the posts. It may run after the window has
    // gone, hence the weak pointer beside `this`.
    run_chatgpt_text_tools_for_text(this, *text, [this, alive] {
        if (alive.lock() && !closed_) refocus_posts();
    });
}

void MainFrame::on_translate_text() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    const auto text = selected_text_for_tools();
    if (!text) return;
    if (base::python_strip(*text).empty()) return show_error("Enter text first");
    std::weak_ptr<bool> alive = alive_;
    // Takes the same path as the text tools, with the same guard on the callback that restores the
    // focus.
    run_translate_text_for_text(this, *text, [this, alive] {
        if (alive.lock() && !closed_) refocus_posts();
    });
}

}  // namespace quilmo::social
