// What the compose commands pass to the compose loop, per command, and which
// failures of a send queue the post for a later try instead of showing it.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/outbox.h"

namespace quilmo::social {

class NetworkClient;

/// One compose loop's arguments.
struct ComposeRequest {
    std::string title;
    std::string label;
    std::string initial_text;
    bool show_visibility = true;
    std::string in_reply_to_id;
    nlohmann::ordered_json in_reply_to_status;
    std::string quoted_status_id;
    nlohmann::ordered_json quoted_status;
    std::string fixed_visibility;
    /// "" lets the dialog select Public.
    std::string initial_visibility;
    bool lock_visibility = false;
    std::string success_message = "Post sent";
    /// Nothing: no Recipients field; a text (also empty): the field with it.
    std::optional<std::string> reply_recipients;
};

inline constexpr const char* NO_ACCOUNT_POST_TEXT = "Add a Mastodon account before posting.";
inline constexpr const char* THREAD_PART_SENT_TEXT = "Thread part sent";
inline constexpr const char* THREAD_SENT_TEXT = "Thread sent";

ComposeRequest new_post_request();

/// Reply (author only) or Reply All to the row's post: `prefix` is the reply
/// prefix worked out for it; with `separate_recipients` it fills the Recipients
/// field and the text starts empty.
ComposeRequest reply_request(const nlohmann::ordered_json& row_post, bool everyone,
                             std::string_view prefix, bool separate_recipients);

/// Quote of the shown post by `author`; a server that cannot quote gets
/// "RE: <address> " as the text and no quote.
ComposeRequest quote_request(const nlohmann::ordered_json& shown_post, std::string_view author,
                             bool quote_posts_supported);

ComposeRequest mention_request(std::string_view user_name);

/// The replied post's visibility: its own, lower case, "public" when empty.
std::string replied_visibility(const nlohmann::ordered_json& post);

/// A send failing so is put into the outbox and tried again: HTTP 429 or 5xx,
/// no connection, a time-out or a broken connection.
bool send_failure_queues(const std::exception& error);

inline constexpr const char* MEDIA_NOT_FOUND_TEXT = "Media file could not be found.";

/// The media id of the uploaded file (none without a path); throws when the file
/// is gone or the server names no id. No client counts as an empty answer.
std::vector<std::string> upload_media_for_post_sync(NetworkClient* client,
                                                    const std::filesystem::path& media_path,
                                                    const std::string& alt_text,
                                                    const std::string& write_key = "");

/// Sends one composed post from the calling thread: with a Mastodon client the
/// replied and quoted posts by their ids on the own server, the media uploaded
/// first. Gives the server's post; throws on any failure.
nlohmann::ordered_json send_composed_post_sync(NetworkClient* client, const QueuedPost& post);

}  // namespace quilmo::social
