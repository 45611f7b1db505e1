// The road of a post: New Post, Reply, Reply All, Quote and Mention open the
// compose loop; a part sent in Thread Mode goes at once under a busy cursor and
// the composer opens again for the next part, the last post goes through the
// action runner and into the outbox when the server fails for a passing reason.
// A loop that ends on a refusal opens the composer again with what was written.
// Direct messages take the same road from their own dialog.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "base/text.h"
#include "shell/data_files.h"
#include "shell/error_words.h"
#include "shell/speech.h"
#include "social/commands/reading.h"
#include "social/commands/send_rules.h"
#include "social/core/diagnostic_log.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/core/outbox.h"
#include "social/core/post_html.h"
#include "social/core/post_text.h"
#include "social/posting/compose_dialog.h"
#include "social/posting/direct_message_dialog.h"
#include "social/timeline/main_frame.h"
#include "social/timeline/preferences.h"
#include "social/timeline/row_text.h"
#include "social/timeline/timeline_items.h"
#include "social/ui/activation.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

// What the user wrote in one pass, for the next composer of the loop.
struct ComposeDraft {
    std::string text;
    // Unset means the request has no separate recipients; an empty string means it has them and
    // they are blank. The loop relies on this difference when it prepares the next part of a
    // thread.
    std::optional<std::string> recipients;
    // Left empty, it lets the composer's own default stand.
    std::string visibility;
    std::string spoiler_text;
    std::string media_path;
    std::string alt_text;
    std::optional<PollRequest> poll;
    bool thread_mode = false;
};

namespace {

Json poll_json(const std::optional<PollRequest>& poll) {
    // No poll becomes JSON null rather than an empty object.
    if (!poll) return nullptr;
    Json options = Json::array();
    for (const auto& option : poll->options) options.push_back(option);
    return Json{{"options", options},
                {"expires_in", poll->expires_in},
                {"multiple", poll->multiple},
                {"hide_totals", poll->hide_totals}};
}

// The rest of a refused draft goes back into the new composer's controls.
void restore_compose_draft(ComposeDialog& dialog, const ComposeDraft& draft) {
    // Text, recipients, visibility and spoiler text are not handled here, because they reach the
    // dialog through ComposeOptions. The controls below may be absent, hence the null tests.
    if (!draft.media_path.empty() && dialog.attach_media_box()) {
        dialog.attach_media_box()->SetValue(true);
        // SetValue on a checkbox sends no event, so the handler is called by hand, and before the
        // controls that go with the box are looked up.
        dialog.on_attach_media_changed();
        if (dialog.media_file_control()) dialog.media_file_control()->ChangeValue(draft.media_path);
        if (dialog.alt_text_control()) dialog.alt_text_control()->ChangeValue(draft.alt_text);
    }
    if (draft.poll && dialog.poll_box()) {
        dialog.poll_box()->SetValue(true);
        dialog.on_poll_changed();
        if (dialog.poll_option_text()) {
            // The options go in one by one through the same field and add step that the dialog
            // uses, so its own list is filled as if they had been typed. The field is blanked
            // afterwards so the last option does not linger there.
            for (const auto& option : draft.poll->options) {
                dialog.poll_option_text()->ChangeValue(option);
                dialog.on_add_poll_option();
            }
            dialog.poll_option_text()->ChangeValue("");
        }
        if (wxChoice* duration = dialog.poll_duration_control()) {
            // The duration is found by its displayed words. If the choice holds no such entry, the
            // dialog's preset selection stays.
            const int at = duration->FindString(format_duration(draft.poll->expires_in));
            if (at != wxNOT_FOUND) duration->SetSelection(at);
        }
        if (dialog.poll_multiple_box()) dialog.poll_multiple_box()->SetValue(draft.poll->multiple);
        if (dialog.poll_hide_totals_box())
            dialog.poll_hide_totals_box()->SetValue(draft.poll->hide_totals);
    }
    if (draft.thread_mode && dialog.thread_mode_box()) dialog.thread_mode_box()->SetValue(true);
}

}  // namespace

std::string MainFrame::selected_timeline_item_identity() const {
    // The negative test comes before the cast to size_t. No selection, a row past the end and an
    // entry that is not a record all give an empty identity, which the callers take as nothing to
    // remember.
    const int row = actual_selected_post_index();
    if (row < 0 || size_t(row) >= current_statuses_.size() || !is_record(current_statuses_[row]))
        return "";
    const Json& item = *current_statuses_[size_t(row)];
    // The unified view builds its identities differently, so storing and restoring must choose by
    // the same area test or no row would match.
    return current_area_ == UNIFIED_VIEW_NAME ? united_timeline_item_identity(item)
                                              : timeline_item_identity(item);
}

void MainFrame::store_timeline_position(const std::string& area, const std::string& identity) {
    // An empty identity leaves the stored place alone, so a moment without a selection does not
    // wipe it.
    if (area.empty() || identity.empty()) return;
    timeline_positions(block())[area] = identity;
    (void)report_data_save(settings_->save());
}

void MainFrame::restore_post_selection_by_identity(const std::string& area,
                                                   const std::string& identity) {
    // If the user has moved to another area meanwhile, the selection there is left as it is.
    // Within the area the first matching row wins, and without a match nothing changes.
    if (identity.empty() || area != selected_area()) return;
    for (size_t row = 0; row < current_statuses_.size(); ++row) {
        if (!is_record(current_statuses_[row])) continue;
        const Json& item = *current_statuses_[row];
        const std::string here = area == UNIFIED_VIEW_NAME ? united_timeline_item_identity(item)
                                                           : timeline_item_identity(item);
        if (here == identity) return select_post_row(int(row), true, true);
    }
}

// ---- the compose commands ----

void MainFrame::on_new_post() {
    if (!client_) return show_error(NO_ACCOUNT_POST_TEXT);
    compose_post_sequence(new_post_request());
}

void MainFrame::open_reply_dialog(bool everyone) {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    if (!client_) return;
    const Json* row_post = selected_status_record();
    if (!row_post || !row_post->is_object()) return;
    const Json& shown = shown_status(*row_post);
    // Reply All builds the prefix from the whole row post, a plain reply from the shown post
    // inside it. The request itself is given the row post either way.
    const std::string prefix = reply_prefix(everyone ? *row_post : shown, everyone);
    compose_post_sequence(reply_request(*row_post, everyone, prefix,
                                        flag_value(settings(), "separate_reply_recipients")));
}

void MainFrame::on_quote() {
    if (posts_count() == 0) return services_.speaker->speak("No posts");
    if (!client_) return;
    const Json* row_post = selected_status_record();
    if (!row_post || !row_post->is_object()) return;
    const Json shown = shown_status(*row_post);
    const RowContext context = row_context(settings(), block());
    const std::string author = status_author_name(context, shown);
    // This shared pointer must go into the worker's closure along with the raw mastodon pointer,
    // which is valid just as long as the client is held.
    std::shared_ptr<NetworkClient> client = client_;
    auto* mastodon = dynamic_cast<MastodonClient*>(client.get());
    if (!mastodon || mastodon->cached_instance_info())
        return compose_post_sequence(quote_request(shown, author, client->quote_posts_supported()));
    // Whether the server takes quote posts decides what the composer holds: it
    // is asked off the window, which a slow server then holds up no more, and
    // the composer opens once the server has said (or failed to).
    if (quote_asking_) return;
    // While the question is out, another Quote returns at once. The answer lowers the flag before
    // it checks the account, so switching accounts in the meantime cannot leave it raised.
    quote_asking_ = true;
    SetStatusText("Asking the server whether it takes quote posts.");
    // The outer function runs on the worker and asks the server; the function it returns opens the
    // composer back on the UI thread. Post and author are captured as copies, so the row may leave
    // the list in between.
    run_on_worker([this, client, mastodon, shown, author,
                   key = active_account_key_]() -> std::function<void()> {
        const bool supported = mastodon->quote_posts_supported();
        return [this, client, shown, author, key, supported] {
            quote_asking_ = false;
            // An answer that arrives after the account or its client has changed is dropped, since
            // the quote would otherwise be composed for a different account.
            if (key != active_account_key_ || client != client_) return;
            compose_post_sequence(quote_request(shown, author, supported));
        };
    });
}

void MainFrame::open_mention_dialog(const std::string& user_name) {
    if (!client_) return;
    compose_post_sequence(mention_request(user_name));
}

bool MainFrame::validate_media_for_post(const std::string& media_path,
                                        const std::string& alt_text) {
    // A post without media passes straight away.
    if (media_path.empty()) return true;
    // The overload with an error code does not throw: a path that cannot be examined is reported
    // as not found.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(media_path, ec)) {
        show_error(MEDIA_NOT_FOUND_TEXT);
        return false;
    }
    // Alternative text of blanks counts as missing. The question is put for images alone, and the
    // user's answer becomes the result; a no sends the caller back to the composer with the draft.
    if (is_image_path(media_path) && base::python_strip(alt_text).empty())
        return confirmation_dialog(this, "This image has no alternative text. Send it anyway?",
                                   "Alternative Text");
    return true;
}

void MainFrame::compose_post_sequence(ComposeRequest request,
                                      std::shared_ptr<const ComposeDraft> resume) {
    // In the loop below, continue opens the composer again with whatever next holds, break ends
    // the sequence, and return follows once the last post has been handed to the background. When
    // resume is given it replaces the whole starting draft taken from the request.
    if (!client_) return;
    // Area and identity are noted before a dialog opens, because the timeline may change while the
    // composer is up.
    const std::string restore_area = current_area_;
    const std::string restore_identity = selected_timeline_item_identity();
    store_timeline_position(restore_area, restore_identity);

    // An explicit id wins over the one in the status record. In Thread Mode this variable moves
    // on: replying to 10, a first part that comes back as 11 makes the second part answer 11, and
    // if that comes back as 12 the third answers 12.
    std::string reply_target = request.in_reply_to_id;
    if (reply_target.empty()) reply_target = id_member(request.in_reply_to_status, "id");
    std::string quote_id = request.quoted_status_id;
    bool posted_any = false;
    ComposeDraft next;
    next.text = request.initial_text;
    next.recipients = request.reply_recipients;
    next.visibility = request.initial_visibility;
    if (resume) next = *resume;

    for (;;) {
        // The client is taken anew on each pass and held for the length of it, so a change of
        // client_ during the modal dialog does not pull it away from the send. If it has gone by
        // the next pass, the loop ends.
        std::shared_ptr<NetworkClient> client = client_;
        if (!client) break;
        ComposeOptions options;
        options.title = request.title;
        options.label = request.label;
        const auto [character_limit, poll_limits] = known_post_limits(*client);
        options.character_limit = character_limit;
        options.initial_text = next.text;
        options.show_visibility = request.show_visibility;
        options.ctrl_enter_to_send = use_ctrl_enter_to_send();
        options.autocomplete_callback = [this](const std::string& query, auto done) {
            search_accounts_later(query, std::move(done));
        };
        options.sound_callback = [this](const std::string& event) { play_sound_event(event); };
        options.poll_limits = poll_limits;
        options.reply_recipients = next.recipients;
        options.initial_spoiler_text = next.spoiler_text;
        // An empty value is skipped so that it does not overwrite the default in the options.
        if (!next.visibility.empty()) options.initial_visibility = next.visibility;
        options.lock_visibility = request.lock_visibility;
        options.word_wrap = flag_value(settings(), "composition_word_wrap");
        options.recording_folder = data_folder_ / "Temp" / "Recordings";
        options.scheduler = services_.scheduler;
        options.clock = services_.clock;

        ComposeDraft draft;
        std::optional<std::string> scheduled;
        {
            // The inner block ends the dialog's life before anything is checked or sent; what is
            // needed later must be copied into draft or scheduled first.
            ComposeDialog dialog(this, std::move(options));
            // The server's limits may arrive after this dialog has closed, and the weak reference
            // then turns the update into nothing.
            wxWeakRef<ComposeDialog> open_dialog(&dialog);
            when_post_limits_come(client, [open_dialog](long long limit, const Json& polls) {
                if (open_dialog) open_dialog->set_server_limits(limit, polls);
            });
            restore_compose_draft(dialog, next);
            schedule_foreground_activation(&dialog, dialog.text_control());
            if (dialog.ShowModal() != wxID_OK) {
                // Recordings made in a cancelled composer are cleaned up here, while the dialog
                // still exists.
                dialog.cleanup_recorded_media();
                if (!restore_identity.empty()) {
                    std::weak_ptr<bool> alive = alive_;
                    // The selection is restored from the scheduler, not at once, and so must check
                    // again that the frame still lives. The break that follows, rather than a
                    // return, lets a thread with parts already sent be announced as sent.
                    services_.scheduler->post([this, alive, restore_area, restore_identity] {
                        if (alive.lock() && !closed_)
                            restore_post_selection_by_identity(restore_area, restore_identity);
                    });
                }
                break;
            }
            draft.text = dialog.get_text();
            // Recipients are read just when the request has them separately, so an unset value
            // stays unset on the next pass.
            if (request.reply_recipients) draft.recipients = dialog.get_reply_recipients();
            draft.visibility = dialog.get_visibility();
            draft.spoiler_text = dialog.get_spoiler_text();
            draft.media_path = dialog.get_media_path().value_or("");
            draft.alt_text = dialog.get_alt_text();
            draft.thread_mode = dialog.get_thread_mode();
            // The two reads that may throw come last, after text, media and thread mode are in
            // draft, so the composer can open again with them.
            try {
                scheduled = dialog.get_scheduled_at();
                draft.poll = dialog.get_poll();
            } catch (const std::exception& error) {
                show_error(error.what());
                next = draft;
                continue;
            }
        }
        // Text, recipients and media all blank ends the loop like a cancel; a poll or spoiler text
        // alone does not count as content. After two sent parts, a blank third composer thus
        // finishes the thread.
        if (draft.text.empty() && draft.recipients.value_or("").empty() && draft.media_path.empty())
            break;
        // A visibility fixed by the request overrides the one chosen in the dialog.
        const std::string visibility =
            request.fixed_visibility.empty() ? draft.visibility : request.fixed_visibility;
        // A refusal keeps what was written: the composer opens again with it.
        if (!quote_id.empty() && dynamic_cast<MastodonClient*>(client.get())) {
            // quote_id is cleared once the first part has gone, so these refusals concern the
            // quoting part and later parts of the thread may carry media or a poll.
            std::string refusal;
            if (!draft.media_path.empty())
                refusal = "Mastodon quote posts cannot include a media attachment.";
            else if (draft.poll)
                refusal = "Mastodon quote posts cannot include a poll.";
            if (!refusal.empty()) {
                show_error(refusal);
                next = draft;
                continue;
            }
        }
        if (!validate_media_for_post(draft.media_path, draft.alt_text)) {
            next = draft;
            continue;
        }

        QueuedPost post;
        post.text = combine_reply_recipients(draft.recipients.value_or(""), draft.text);
        post.reply_to_id = reply_target;
        // The status record describes the post answered by the first part. Later parts answer the
        // part before them and carry just its id.
        if (!posted_any) post.in_reply_to_status = request.in_reply_to_status;
        post.visibility = visibility;
        post.quoted_status_id = quote_id;
        if (!quote_id.empty()) post.quoted_status = request.quoted_status;
        post.spoiler_text = draft.spoiler_text;
        post.media_path = draft.media_path;
        post.alt_text = draft.alt_text;
        post.scheduled_at = scheduled.value_or("");
        post.poll = poll_json(draft.poll);
        // The key is made once for each pass, so if the send fails and the post goes to the
        // outbox, that copy has the same key as the attempt. A draft that comes back through the
        // composer gets a new one.
        post.write_key = new_write_key();

        if (draft.thread_mode) {
            try {
                // The cursor object dies when the try block is left, also by an exception, so the
                // error box below does not appear under a busy cursor.
                wxBusyCursor busy;
                // For the first part the target may come from a record supplied by the caller, so
                // the client resolves its id. Later parts answer an id this server has just
                // returned and need no lookup.
                if (!posted_any) {
                    if (auto* mastodon = dynamic_cast<MastodonClient*>(client.get())) {
                        if (request.in_reply_to_status.is_object())
                            post.reply_to_id =
                                mastodon->resolve_status_id(request.in_reply_to_status);
                        if (request.quoted_status.is_object() && !quote_id.empty())
                            post.quoted_status_id =
                                mastodon->resolve_status_id(request.quoted_status);
                    }
                }
                PostRequest part;
                part.text = post.text;
                part.reply_to_id = post.reply_to_id;
                part.visibility = post.visibility;
                part.quoted_status_id = post.quoted_status_id;
                part.spoiler_text = post.spoiler_text;
                // Media goes up before the post, which refers to it by id. A failed upload throws,
                // and the part is not posted.
                part.media_ids =
                    upload_media_for_post_sync(client.get(), post.media_path, post.alt_text);
                part.scheduled_at = post.scheduled_at;
                part.poll = post.poll;
                const Json sent = client->post_status(part);
                // Set after post_status has returned: a part that failed to go leaves this, the
                // reply target and the quote untouched, so the next try still counts as the first.
                posted_any = true;
                // A scheduled part is not reported as sent, as in the background path.
                if (post.scheduled_at.empty()) on_post_sent(sent);
                // An answer without an id keeps the earlier target.
                if (const std::string id = id_member(sent, "id"); !id.empty()) reply_target = id;
                // The quote belongs to the first part alone.
                quote_id.clear();
            } catch (const std::exception& error) {
                // A failed thread part is not put in the outbox, whatever the reason, because the
                // next part needs the id the server gives it. The draft returns to the composer
                // instead.
                show_error("Could not send post. " + friendly_error_message(error));
                next = draft;
                continue;
            }
            SetStatusText("Thread part sent.");
            play_sound_event("send_reply");
            services_.speaker->speak(THREAD_PART_SENT_TEXT);
            // Nothing written in this part carries over. The recipients are set to an empty
            // string, since leaving them unset would pass the next composer no separate recipients
            // at all.
            next = ComposeDraft{};
            if (request.reply_recipients) next.recipients = std::string();
            continue;
        }

        // Should the post neither go nor fit in the outbox, the composer comes back
        // with it, answering what the last part answered.
        ComposeRequest again = request;
        // These copies must be made before post is moved into the send below. If parts 11 and 12
        // have gone and the last post is refused, the new composer answers 12 and carries neither
        // the quote nor the original status record.
        again.in_reply_to_id = post.reply_to_id;
        again.in_reply_to_status = post.in_reply_to_status;
        again.quoted_status_id = post.quoted_status_id;
        again.quoted_status = post.quoted_status;
        // The draft is shared and constant, so the nested callbacks copy a pointer rather than the
        // text and poll.
        auto kept = std::make_shared<const ComposeDraft>(draft);
        std::weak_ptr<bool> alive = alive_;
        // The reopening is posted to the scheduler because compose_post_sequence blocks in a modal
        // dialog; run directly, it would hold up the action runner inside its own callback. The
        // life of the frame is checked when the posted step runs.
        send_composed_post_in_background(std::move(post), request.success_message, restore_area,
                                         [this, alive, again = std::move(again), kept] {
                                             services_.scheduler->post([this, alive, again, kept] {
                                                 if (alive.lock() && !closed_)
                                                     compose_post_sequence(again, kept);
                                             });
                                         });
        store_timeline_position(restore_area, restore_identity);
        return;
    }
    // Reached through break, after a cancel, a blank composer or a lost client. The closing words
    // are given just when at least one part went out; a final background post has its own success
    // message and returns above.
    if (posted_any) {
        SetStatusText("Thread sent.");
        play_sound_event("send_reply");
        services_.speaker->speak(THREAD_SENT_TEXT);
        store_timeline_position(restore_area, restore_identity);
    }
}

std::pair<long long, Json> MainFrame::known_post_limits(NetworkClient& client) {
    // A slow server must not hold the window: the composer opens with what is
    // known, and the server's own limits follow.
    if (auto* mastodon = dynamic_cast<MastodonClient*>(&client)) {
        // No request is made here. Without cached information an empty object is passed, and the
        // two helpers answer with their defaults. Clients of other kinds are asked directly.
        const Json info = mastodon->cached_instance_info().value_or(Json::object());
        return {MastodonClient::character_limit_of(info), MastodonClient::poll_limits_of(info)};
    }
    return {client.status_character_limit(), client.poll_limits()};
}

void MainFrame::when_post_limits_come(std::shared_ptr<NetworkClient> client,
                                      std::function<void(long long, const Json&)> apply) {
    auto* mastodon = dynamic_cast<MastodonClient*>(client.get());
    // With information already cached the composer was opened with the right limits, so there is
    // nothing to follow up.
    if (!mastodon || mastodon->cached_instance_info()) return;
    // The closure captures client as well as mastodon, so the raw pointer stays valid during the
    // request. Limits are worked out on the worker; apply runs on the UI thread, possibly after
    // the dialog has closed, so callers must guard their dialog themselves.
    run_on_worker([client, mastodon, apply = std::move(apply)]() -> std::function<void()> {
        Json info;
        try {
            info = mastodon->instance_info();
        } catch (const std::exception&) {
            return {};  // the defaults stay
        }
        const long long limit = MastodonClient::character_limit_of(info);
        Json polls = MastodonClient::poll_limits_of(info);
        return [apply, limit, polls = std::move(polls)] { apply(limit, polls); };
    });
}

// This runs on the worker and does not touch frame there: the raw pointer is used solely in the
// function it returns, after alive has been checked. The caller must pass an exception derived
// from std::exception, since another type would escape the catch below.
QueuedStatusAction MainFrame::retry_later(MainFrame* frame, std::weak_ptr<bool> alive,
                                          std::shared_ptr<OutboxQueue> queue,
                                          std::exception_ptr error, QueuedPost post,
                                          std::string key, std::string message,
                                          std::function<void()> unkept) {
    // Called on the worker, which a closed window has let go: the post is kept in
    // the outbox here (the queue is shared and locked), not in the posted answer a
    // closed window drops.
    const bool reopens = bool(unkept);
    // Stays empty when the post was kept. The returned function reads it to decide between success
    // and an error.
    std::string unkept_reason;
    try {
        // Rethrowing is how the stored pointer becomes a std::exception again, which queue_post
        // needs as the reason.
        std::rethrow_exception(error);
    } catch (const std::exception& passing) {
        try {
            queue->queue_post(passing, post, key, message);
        } catch (const std::exception& failure) {
            // This text tells of both failures, and the promise of a new composer is added just
            // when there is a callback to keep it.
            unkept_reason =
                "The post could not be sent, and it could not be kept in the outbox "
                "to be sent later. " +
                shell::plain_error(failure) +
                (reopens ? " The composer opens again with your text." : "");
        }
    }
    // The returned function throws to report failure, so that the runner shows it as an error. The
    // closed window is tested first because the lines after it lead to frame.
    return QueuedStatusAction{OUTBOX_QUEUED_MESSAGE,
                              [frame, alive = std::move(alive), unkept_reason]() {
                                  if (!alive.lock())
                                      throw std::runtime_error("The window has closed.");
                                  if (!unkept_reason.empty())
                                      throw std::runtime_error(unkept_reason);
                                  // Reached when the post is in the outbox, so the timer is armed
                                  // from the UI thread and not from the worker.
                                  frame->arm_outbox_timer();
                                  return std::string(OUTBOX_QUEUED_MESSAGE);
                              },
                              std::move(unkept)};
}

namespace {

// A refusal is shown on the UI thread as the runner shows errors, and then what
// was written comes back in its composer: the user is told to check it.
QueuedStatusAction refused_with_text_kept(std::exception_ptr error, std::function<void()> reopen) {
    // The exception pointer keeps the error alive across the change of thread. The message is
    // empty because the function throws instead of returning a success text.
    return QueuedStatusAction{"", [error]() -> std::string { std::rethrow_exception(error); },
                              std::move(reopen)};
}

}  // namespace

void MainFrame::send_composed_post_in_background(QueuedPost post, const std::string& success,
                                                 const std::string& restore_area,
                                                 std::function<void()> reopen) {
    if (!post.media_path.empty()) {
        SetStatusText("Uploading media.");
        services_.speaker->speak("Uploading media");
    }
    // Client and account key are fixed now, so switching accounts while the post is on its way
    // changes neither who sends it nor where the result is filed.
    std::shared_ptr<NetworkClient> client = client_;
    const std::string key = active_account_key_;
    const bool scheduled = !post.scheduled_at.empty();
    // The extra refresh applies to a quote that went to Mastodon at once; a scheduled one has not
    // appeared yet.
    const bool quote_refresh =
        !scheduled && !post.quoted_status_id.empty() && dynamic_cast<MastodonClient*>(client.get());
    const std::string message = scheduled ? "Post scheduled" : success;
    std::weak_ptr<bool> alive = alive_;
    // The worker's result takes one of three forms: the server's answer, a refusal that brings the
    // composer back, or a post moved to the outbox. The last function runs with the server's
    // answer after a real send.
    run_status_action(
        [this, alive, client, post, key, message, reopen, queue = outbox_]() -> StatusActionResult {
            try {
                return send_composed_post_sync(client.get(), post);
            } catch (const std::exception& error) {
                // send_failure_queues separates passing failures from refusals. A refusal without
                // a reopen callback is thrown on to the runner, as there is no composer to return
                // to.
                if (!send_failure_queues(error)) {
                    if (!reopen) throw;
                    return refused_with_text_kept(std::current_exception(), reopen);
                }
                return retry_later(this, alive, queue, std::current_exception(), post, key, message,
                                   reopen);
            }
        },
        message, false,
        [this, key, scheduled, quote_refresh, restore_area](const Json& sent) {
            // The sender's key goes along because another account may be active by the time the
            // answer arrives.
            if (!scheduled) on_post_sent(sent, key);
            if (quote_refresh) schedule_quote_post_send_refresh(key, restore_area);
        });
}

// ---- direct messages ----

void MainFrame::on_direct_message(std::optional<std::pair<std::string, std::string>> resume) {
    if (!client_) return show_error(NO_ACCOUNT_POST_TEXT);
    const std::string area = current_area_;
    const std::string identity = selected_timeline_item_identity();
    // The place is noted in the settings here without saving; they are written after a successful
    // send.
    if (!identity.empty()) timeline_positions(block())[area] = identity;
    std::string recipient;
    // The first person found in the selection is offered as recipient, but a resumed message puts
    // its own recipient back.
    const auto choices = people_of_selection(true, false);
    if (!choices.empty()) recipient = choices.front();
    if (resume) recipient = resume->first;
    std::string name, message;
    {
        DirectMessageDialog dialog(
            this, recipient, known_post_limits(*client_).first, use_ctrl_enter_to_send(),
            [this](const std::string& query, auto done) {
                search_accounts_later(query, std::move(done));
            },
            flag_value(settings(), "separate_reply_recipients"),
            flag_value(settings(), "composition_word_wrap"), services_.scheduler);
        // The limits can come after the dialog has closed, so it is reached through a weak
        // reference. The poll limits are ignored, as a direct message has no poll.
        wxWeakRef<DirectMessageDialog> open_dialog(&dialog);
        when_post_limits_come(client_, [open_dialog](long long limit, const Json&) {
            if (open_dialog) open_dialog->set_character_limit(limit);
        });
        if (resume) dialog.message_control()->SetValue(wxString::FromUTF8(resume->second));
        if (dialog.ShowModal() != wxID_OK) return;
        name = dialog.get_username();
        message = dialog.get_message();
    }
    // A blank name or message ends the command without sending.
    if (name.empty() || message.empty()) return;
    QueuedPost post;
    // The name "user" and the message "hello" become "@user hello", sent as a post with direct
    // visibility.
    post.text = "@" + name + " " + message;
    post.visibility = "direct";
    post.write_key = new_write_key();
    std::shared_ptr<NetworkClient> client = client_;
    const std::string key = active_account_key_;
    const std::string success = "Direct message sent";
    std::weak_ptr<bool> alive = alive_;
    // Name and message are kept apart, not as the joined text, so that each returns to its own
    // control. The posted step reopens the dialog after the runner's callback has finished, if the
    // frame still lives.
    auto reopen = [this, alive, kept = std::make_pair(name, message)] {
        services_.scheduler->post([this, alive, kept] {
            if (alive.lock() && !closed_) on_direct_message(kept);
        });
    };
    // The outcomes are those of a composed post, except that a reopen callback exists in every
    // case, so a refusal is not thrown on bare.
    run_status_action(
        [this, alive, client, post, key, success, reopen, queue = outbox_]() -> StatusActionResult {
            try {
                return send_composed_post_sync(client.get(), post);
            } catch (const std::exception& error) {
                if (!send_failure_queues(error))
                    return refused_with_text_kept(std::current_exception(), reopen);
                return retry_later(this, alive, queue, std::current_exception(), post, key, success,
                                   reopen);
            }
        },
        success, false,
        [this, key, area, identity](const Json& sent) {
            on_post_sent(sent, key);
            // Without a selected item at the start there is no place to store or restore.
            if (identity.empty()) return;
            timeline_positions(block())[area] = identity;
            (void)report_data_save(settings_->save());
            // The selection is put back if the user is still in the area where the message was
            // begun; elsewhere it would disturb what is being read.
            if (area == current_area_) restore_post_selection_by_identity(area, identity);
        });
}

}  // namespace quilmo::social
