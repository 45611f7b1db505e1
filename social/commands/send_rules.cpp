/*
 * Builds the arguments with which the compose loop opens for a new post, a reply, a quote or a
 * mention, and sends the finished post. The request builders only fill a ComposeRequest and touch
 * no network. A reply looks through a boost to the post inside and takes over that post's
 * visibility. Sending works on a QueuedPost instead: its fields are copied into a PostRequest, ids
 * are resolved, media is uploaded, and the post goes out last. Failures there leave as exceptions,
 * which send_failure_queues can sort into those worth another try and the rest.
 */
#include "social/commands/send_rules.h"

#include "base/text.h"
#include "social/commands/follow_graph.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/core/network_client.h"
#include "social/core/post_text.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

// A boost row carries the boosted post as an object under "reblog"; with a null or missing
// "reblog" the row itself is the post. The result refers into the argument, so the row must
// outlive it.
const Json& send_shown_post(const Json& row_post) {
    if (!row_post.is_object()) return row_post;
    const auto boosted = row_post.find("reblog");
    return boosted != row_post.end() && boosted->is_object() ? *boosted : row_post;
}

}  // namespace

ComposeRequest new_post_request() {
    ComposeRequest request;
    request.title = "New Post";
    request.label = "Post text";
    return request;
}

std::string replied_visibility(const Json& post) {
    // Trimming and lower-casing come first so that " Direct " still matches the "direct" test in
    // reply_request. An unknown value passes through unchanged.
    const std::string visibility =
        base::to_lower_unicode(base::trim_view(record_field_text(post, "visibility")));
    return visibility.empty() ? "public" : visibility;
}

ComposeRequest reply_request(const Json& row_post, bool everyone, std::string_view prefix,
                             bool separate_recipients) {
    // Id, visibility and account below all come from this post, so a reply to a boost goes to the
    // boosted post and not to the booster's row.
    const Json& shown = send_shown_post(row_post);
    ComposeRequest request;
    request.label = "Reply text";
    request.success_message = "Reply sent";
    request.in_reply_to_status = shown;
    request.in_reply_to_id = record_field_text(shown, "id");
    request.initial_visibility = replied_visibility(shown);
    if (request.initial_visibility == "direct") {
        // value() throws on anything but an object, hence the check before it.
        const Json account =
            shown.is_object() ? shown.value("account", Json::object()) : Json::object();
        const std::string user = username_from_entry(record_field_text(account, "acct"));
        request.title = user.empty() ? "Direct Reply" : "Direct Reply to @" + user;
        request.lock_visibility = true;
    } else {
        request.title = everyone ? "Reply All" : "Reply";
    }
    // Setting reply_recipients, even to an empty text, asks for the Recipients field. The other
    // branch leaves it unset and keeps the prefix untrimmed, so a blank at its end still parts it
    // from what is typed.
    if (separate_recipients) {
        request.reply_recipients = std::string(base::trim_view(prefix));
    } else {
        request.initial_text = std::string(prefix);
    }
    return request;
}

ComposeRequest quote_request(const Json& shown_post, std::string_view author,
                             bool quote_posts_supported) {
    ComposeRequest request;
    request.title = "Quote " + std::string(author);
    request.label = "Quote text";
    request.success_message = "Quoted " + std::string(author);
    if (quote_posts_supported) {
        request.quoted_status = shown_post;
        request.quoted_status_id = record_field_text(shown_post, "id");
    } else {
        // Without quote support the post's address stands in for the quote: "url" first, then
        // "uri". With neither, the text stays empty. No quote id is set on this path.
        std::string address = record_field_text(shown_post, "url");
        if (address.empty()) address = record_field_text(shown_post, "uri");
        if (!address.empty()) request.initial_text = "RE: " + address + " ";
    }
    return request;
}

ComposeRequest mention_request(std::string_view user_name) {
    ComposeRequest request;
    request.title = "Mention";
    request.label = "Post text";
    request.initial_text = "@" + std::string(user_name) + " ";
    request.success_message = "Mention sent";
    return request;
}

bool send_failure_queues(const std::exception& error) { return is_transient_send_error(error); }

std::vector<std::string> upload_media_for_post_sync(NetworkClient* client,
                                                    const std::filesystem::path& media_path,
                                                    const std::string& alt_text,
                                                    const std::string& write_key) {
    if (media_path.empty()) return {};
    // The error_code form makes a path that cannot be examined count as not a regular file, so it
    // gives the same message instead of a filesystem exception.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(media_path, ec))
        throw std::runtime_error(MEDIA_NOT_FOUND_TEXT);
    const Json uploaded = client ? client->upload_media(media_path, alt_text, write_key) : Json();
    const std::string id = record_field_text(uploaded, "id");
    // Stopping here keeps the caller from sending the post without its file.
    if (id.empty()) throw std::runtime_error("The instance did not return a media identifier.");
    return {id};
}

Json send_composed_post_sync(NetworkClient* client, const QueuedPost& post) {
    if (!client) throw std::runtime_error(NO_ACCOUNT_POST_TEXT);
    PostRequest request;
    request.text = post.text;
    request.reply_to_id = post.reply_to_id;
    request.visibility = post.visibility;
    request.quoted_status_id = post.quoted_status_id;
    request.spoiler_text = post.spoiler_text;
    request.scheduled_at = post.scheduled_at;
    request.poll = post.poll;
    request.write_key = post.write_key;
    // Other clients send the stored ids as they are; only a Mastodon client looks them up again
    // from the stored posts.
    if (auto* mastodon = dynamic_cast<MastodonClient*>(client)) {
        if (post.in_reply_to_status.is_object())
            request.reply_to_id = mastodon->resolve_status_id(post.in_reply_to_status);
        // The quoted post alone does not make a quote: without a quote id it is ignored.
        if (!request.quoted_status_id.empty() && post.quoted_status.is_object())
            request.quoted_status_id = mastodon->resolve_status_id(post.quoted_status);
    }
    // The upload follows the id lookups, so a lookup that throws leaves no uploaded file behind,
    // and an upload that throws keeps post_status from running.
    request.media_ids =
        upload_media_for_post_sync(client, post.media_path, post.alt_text, post.write_key);
    return client->post_status(request);
}

}  // namespace quilmo::social
