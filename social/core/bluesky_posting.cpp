// Writing through the Bluesky client: posts with their link and mention
// facets, direct messages, records for likes, reposts, follows and blocks,
// bookmarks, mutes and the profile record.
#include <algorithm>
#include <chrono>

#include "base/text.h"
#include "social/core/bluesky_client.h"
#include "social/core/bluesky_fields.h"
#include "social/core/date_wording.h"

namespace quilmo::social {

using namespace bluesky_fields;

namespace {

// Local time with its UTC offset to whole seconds.
std::string created_at_now() { return mastodon_scheduled_at(std::chrono::system_clock::now()); }

// Re-encodes the first end code points, so the size of the result is the byte offset of that
// position: in "é@bob", index 1 gives 2 bytes. An end past the text gives the whole text.
std::string utf8_bytes_before(const std::u32string& text, size_t end) {
    std::string out;
    for (size_t i = 0; i < end && i < text.size(); ++i) base::append_utf8(out, text[i]);
    return out;
}

bool is_handle_start(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_handle_char(char32_t c) { return is_handle_start(c) || c == '.' || c == '-'; }

}  // namespace

// Scans code points but reports UTF-8 byte offsets, which is what facets count in. In "hé @bob"
// the mention starts at code point 3 but has byteStart 4 and byteEnd 8. Links are collected first
// so that mentions inside them can be left out, and each remaining mention costs an account
// lookup.
Json BlueskyClient::facets_for_text(const std::string& text) {
    std::u32string chars;
    for (size_t i = 0; i < text.size();) chars.push_back(base::next_code_point(text, i));
    auto bytes_at = [&](size_t index) { return long(utf8_bytes_before(chars, index).size()); };
    std::vector<std::pair<size_t, size_t>> claimed;
    Json facets = Json::array();
    auto starts_with = [&](size_t at, std::u32string_view prefix) {
        return chars.compare(at, prefix.size(), prefix) == 0;
    };
    for (size_t i = 0; i < chars.size();) {
        if (!(starts_with(i, U"http://") || starts_with(i, U"https://"))) {
            ++i;
            continue;
        }
        size_t end = i + (starts_with(i, U"https://") ? 8 : 7);
        const size_t body = end;
        while (end < chars.size() && !base::is_python_space(chars[end]) && chars[end] != '<' &&
               chars[end] != '>' && chars[end] != '"')
            ++end;
        // A scheme with nothing after it is not a link, so the scan goes on behind it.
        if (end == body) {
            i = end;
            continue;
        }
        // Only the target loses trailing punctuation: for an address followed by ")." the uri
        // stops before those two characters, while the facet's range and the claimed span run to
        // end.
        size_t uri_end = end;
        while (uri_end > i && std::u32string_view(U".,;:!?)").find(chars[uri_end - 1]) !=
                                  std::u32string_view::npos)
            --uri_end;
        // The spans are kept in code points, not bytes, to match the positions the mention scan
        // compares them with.
        claimed.emplace_back(i, end);
        facets.push_back(
            Json{{"index", {{"byteStart", bytes_at(i)}, {"byteEnd", bytes_at(end)}}},
                 {"features",
                  {{{"$type", "app.bsky.richtext.facet#link"},
                    {"uri", utf8_bytes_before(chars, uri_end).substr(size_t(bytes_at(i)))}}}}});
        i = end;
    }
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] != '@') continue;
        // An @ right after a handle character belongs to something like an e-mail address, so
        // "me@host" gives no mention.
        if (i > 0 && (is_handle_char(chars[i - 1]))) continue;
        if (i + 1 >= chars.size() || !is_handle_start(chars[i + 1])) continue;
        size_t end = i + 2;
        while (end < chars.size() && is_handle_char(chars[end])) ++end;
        // Both ranges are half-open, so a mention that begins exactly where a link ends does not
        // overlap it. An @name within a link's path does, and stays part of the link.
        const bool overlaps = std::any_of(claimed.begin(), claimed.end(), [&](const auto& span) {
            return i < span.second && end > span.first;
        });
        if (overlaps) continue;
        std::string handle;
        for (size_t k = i + 1; k < end; ++k) base::append_utf8(handle, chars[k]);
        try {
            const Json found = account_lookup(handle);
            const std::string did = text_of(found, "id");
            if (did.empty()) continue;
            facets.push_back(
                Json{{"index", {{"byteStart", bytes_at(i)}, {"byteEnd", bytes_at(end)}}},
                     {"features", {{{"$type", "app.bsky.richtext.facet#mention"}, {"did", did}}}}});
        } catch (...) {
            // An unknown handle stays plain text.
        }
    }
    // Links were appended before mentions, so the sort puts the two kinds back into the order of
    // the text.
    std::stable_sort(facets.begin(), facets.end(), [](const Json& a, const Json& b) {
        return a["index"]["byteStart"].get<long>() < b["index"]["byteStart"].get<long>();
    });
    return facets;
}

// Without an rkey, the server picks the key and a failure goes straight to the caller. With one, a
// repeated write can be recognised: if the create is refused but a record is already stored under
// that key, its uri and cid are returned as if this call had made it. The stored record is not
// compared with the new one, so a key must belong to one write.
Json BlueskyClient::create_record(const std::string& collection, const Json& record,
                                  const std::string& rkey) {
    Json body{{"repo", own_did()}, {"collection", collection}, {"record", record}};
    if (rkey.empty())
        return request("com.atproto.repo.createRecord", "POST", Form::object(), &body)
            .value_or(Json::object());
    body["rkey"] = rkey;
    try {
        return request("com.atproto.repo.createRecord", "POST", Form::object(), &body)
            .value_or(Json::object());
    } catch (const HttpStatusError&) {
        std::optional<Json> kept;
        try {
            kept = request("com.atproto.repo.getRecord", "GET",
                           Form{{"repo", own_did()}, {"collection", collection}, {"rkey", rkey}});
        } catch (const std::exception&) {
        }
        // The lookup's own failure is swallowed above, and this rethrows the original
        // HttpStatusError, so the caller learns why the create failed.
        if (!kept || text_of(*kept, "uri").empty()) throw;
        return Json{{"uri", text_of(*kept, "uri")}, {"cid", text_of(*kept, "cid")}};
    }
}

// The last two pieces of the uri are the collection and the key: one ending in
// "/app.bsky.feed.like/3k" gives "app.bsky.feed.like" and "3k". The repository is our own did,
// whatever the uri names. An empty uri returns without a request, which unfavourite, unreblog,
// unfollow and unblock_user rely on when there is nothing to undo.
std::optional<Json> BlueskyClient::delete_record(const std::string& uri) {
    if (uri.empty() || uri.find('/') == std::string::npos) return std::nullopt;
    const auto pieces = base::split(uri, '/');
    if (pieces.size() < 2) return std::nullopt;
    const Json body{
        {"repo", own_did()}, {"collection", pieces[pieces.size() - 2]}, {"rkey", pieces.back()}};
    return request("com.atproto.repo.deleteRecord", "POST", Form::object(), &body);
}

// Unsupported options are refused before the first request, so a refused post leaves nothing
// behind. A direct visibility turns the text into a chat message instead of a record.
Json BlueskyClient::post_status(const PostRequest& post) {
    if (!post.visibility.empty() && post.visibility != "public") {
        if (post.visibility == "direct") return send_direct_message_text(post.text);
        throw refused("Bluesky posts are public. Choose Public for this account.");
    }
    if (!post.media_ids.empty())
        throw refused("Media upload is not available for Bluesky accounts yet.");
    if (!post.scheduled_at.empty())
        throw refused("Scheduling is not available for Bluesky accounts yet.");
    // A null poll and an empty object both count as no poll.
    if (!post.poll.is_null() && !(post.poll.is_object() && post.poll.empty()))
        throw refused("Polls are not available for Bluesky accounts.");
    Json record{
        {"$type", "app.bsky.feed.post"}, {"text", post.text}, {"createdAt", created_at_now()}};
    const Json facets = facets_for_text(post.text);
    if (!facets.empty()) record["facets"] = facets;
    // A reply names both its parent and the start of the thread. If B answers A, a reply to B
    // takes A from B's _reply_root as root and B as parent; a reply to A itself uses A for both.
    if (!post.reply_to_id.empty()) {
        const Json parent = get_post(post.reply_to_id);
        const Json self{{"uri", text_of(parent, "id")}, {"cid", text_of(parent, "cid")}};
        const Json root = parent.contains("_reply_root") ? parent["_reply_root"] : self;
        record["reply"] = Json{{"root", root}, {"parent", self}};
    }
    if (!post.quoted_status_id.empty()) {
        const Json quoted = get_post(post.quoted_status_id);
        record["embed"] =
            Json{{"$type", "app.bsky.embed.record"},
                 {"record", {{"uri", text_of(quoted, "id")}, {"cid", text_of(quoted, "cid")}}}};
    }
    // A write key that passes is_write_key becomes the record's key, so sending the same request
    // again finds the first post instead of making a second. Otherwise the empty key takes the
    // plain path in create_record.
    const Json answer = create_record("app.bsky.feed.post", record,
                                      is_write_key(post.write_key) ? post.write_key : "");
    // The returned status is built from the record just sent and the answer's uri and cid, without
    // reading the post back, so its counts are 0 and its viewer state is empty.
    const Json view{{"uri", text_of(answer, "uri")},
                    {"cid", text_of(answer, "cid")},
                    {"author", raw_profile()},
                    {"record", record}};
    return status_from_post(view);
}

// The text must start with the recipient: "@bob.test hello there" has its first blank at 9, so the
// handle is the 8 characters after the @ and the rest is the message. "@ hello" gives an empty
// handle and raises the usage error. These checks come before the first request.
Json BlueskyClient::send_direct_message_text(const std::string& text) {
    const char* const usage = "Enter a Bluesky username followed by the message.";
    const std::string trimmed = base::trim(text);
    const auto blank = trimmed.find_first_of(" \t\r\n");
    if (trimmed.empty() || trimmed[0] != '@' || blank == std::string::npos) throw ValueError(usage);
    const std::string handle = base::trim(trimmed.substr(1, blank - 1));
    const std::string message = base::trim(trimmed.substr(blank + 1));
    if (handle.empty() || message.empty()) throw ValueError(usage);
    const Json recipient = account_lookup(handle);
    const std::string did = text_of(recipient, "id");
    if (did.empty()) throw ValueError("Could not find that Bluesky user.");
    const Json convo = chat_request("chat.bsky.convo.getConvoForMembers", "GET",
                                    Form{{"members", Json::array({did})}})
                           .value_or(Json());
    // A missing answer became null above and reads as an empty id here, so it ends in this error
    // instead of a message sent to no conversation.
    const std::string convo_id = text_of(member(convo, "convo"), "id");
    if (convo_id.empty()) throw ValueError("Could not open a Bluesky direct message conversation.");
    const Json body{{"convoId", convo_id}, {"message", {{"text", message}}}};
    return chat_request("chat.bsky.convo.sendMessage", "POST", Form::object(), &body)
        .value_or(Json::object());
}

Json BlueskyClient::delete_status(const std::string& id) {
    return delete_record(id).value_or(Json());
}

// A like is a record of our own that points at the post by uri and cid. The id holds just the uri,
// so the post is fetched first for its cid.
Json BlueskyClient::favourite(const std::string& id) {
    const Json post = get_post(id);
    return create_record(
        "app.bsky.feed.like",
        Json{{"$type", "app.bsky.feed.like"},
             {"subject", {{"uri", text_of(post, "id")}, {"cid", text_of(post, "cid")}}},
             {"createdAt", created_at_now()}});
}

Json BlueskyClient::reblog(const std::string& id) {
    const Json post = get_post(id);
    return create_record(
        "app.bsky.feed.repost",
        Json{{"$type", "app.bsky.feed.repost"},
             {"subject", {{"uri", text_of(post, "id")}, {"cid", text_of(post, "cid")}}},
             {"createdAt", created_at_now()}});
}

// What gets deleted is our like record, not the post: viewer.like holds that record's uri. If the
// post is not liked, the uri is empty, no delete is sent and the result is null.
Json BlueskyClient::unfavourite(const std::string& id) {
    return delete_record(text_of(member(get_post(id), "viewer"), "like")).value_or(Json());
}

// Works like unfavourite, with the uri of our repost record.
Json BlueskyClient::unreblog(const std::string& id) {
    return delete_record(text_of(member(get_post(id), "viewer"), "repost")).value_or(Json());
}

// Bookmarks have calls of their own instead of create_record. Creating one takes the uri and the
// cid, hence the fetch; unbookmark manages with the uri alone.
Json BlueskyClient::bookmark(const std::string& id) {
    const Json post = get_post(id);
    const Json body{{"uri", text_of(post, "id")}, {"cid", text_of(post, "cid")}};
    return request("app.bsky.bookmark.createBookmark", "POST", Form::object(), &body)
        .value_or(Json());
}

Json BlueskyClient::unbookmark(const std::string& id) {
    const Json body{{"uri", id}};
    return request("app.bsky.bookmark.deleteBookmark", "POST", Form::object(), &body)
        .value_or(Json());
}

// The account id goes in unchanged as the subject, so it must be a did, not a handle. The optional
// flag is ignored.
Json BlueskyClient::follow(const std::string& account_id, std::optional<bool>) {
    return create_record("app.bsky.graph.follow", Json{{"$type", "app.bsky.graph.follow"},
                                                       {"subject", account_id},
                                                       {"createdAt", created_at_now()}});
}

Json BlueskyClient::block_user(const std::string& account_id) {
    return create_record("app.bsky.graph.block", Json{{"$type", "app.bsky.graph.block"},
                                                      {"subject", account_id},
                                                      {"createdAt", created_at_now()}});
}

// The follow record to delete is named by viewer.following in the raw profile. When we do not
// follow the account, it is empty and delete_record does nothing.
Json BlueskyClient::unfollow(const std::string& account_id) {
    const Json profile =
        request("app.bsky.actor.getProfile", "GET", Form{{"actor", account_id}}).value_or(Json());
    return delete_record(text_of(member(profile, "viewer"), "following")).value_or(Json());
}

Json BlueskyClient::unblock_user(const std::string& account_id) {
    const Json profile =
        request("app.bsky.actor.getProfile", "GET", Form{{"actor", account_id}}).value_or(Json());
    return delete_record(text_of(member(profile, "viewer"), "blocking")).value_or(Json());
}

// A mute is set by naming the actor, so unmute_user needs no record uri and no profile request
// first.
Json BlueskyClient::mute_user(const std::string& account_id) {
    const Json body{{"actor", account_id}};
    return request("app.bsky.graph.muteActor", "POST", Form::object(), &body).value_or(Json());
}

Json BlueskyClient::unmute_user(const std::string& account_id) {
    const Json body{{"actor", account_id}};
    return request("app.bsky.graph.unmuteActor", "POST", Form::object(), &body).value_or(Json());
}

// Returned by value on purpose: member gives a reference into the local answer, which is gone once
// this returns.
Json BlueskyClient::raw_profile_record() {
    const Json answer =
        request(
            "com.atproto.repo.getRecord", "GET",
            Form{{"repo", own_repo()}, {"collection", "app.bsky.actor.profile"}, {"rkey", "self"}})
            .value_or(Json());
    return member(answer, "value");
}

// putRecord replaces the whole record, so the current one is read first and changed, which keeps
// its other fields. The display name and description are overwritten even when the update lacks
// them, so callers must pass both.
Json BlueskyClient::update_credentials(const Json& update) {
    Json record = Json::object();
    try {
        record = raw_profile_record();
    } catch (const HttpStatusError& error) {
        // These two codes are taken to mean that there is no profile record yet, and the update
        // starts from an empty one. Other errors must stop here, or the write would wipe the
        // fields that could not be read.
        if (error.code != 400 && error.code != 404) throw;
    }
    record["$type"] = "app.bsky.actor.profile";
    record["displayName"] = text_of(update, "display_name");
    record["description"] = text_of(update, "note");
    const std::string avatar = base::trim(text_of(update, "avatar_path"));
    // Without a path, or when the upload's answer has no blob, the picture already in the record
    // stays.
    if (!avatar.empty())
        if (const auto uploaded = blob_request(avatar); uploaded && uploaded->contains("blob"))
            record["avatar"] = (*uploaded)["blob"];
    std::string banner = base::trim(text_of(update, "banner_path"));
    if (banner.empty()) banner = base::trim(text_of(update, "header_path"));
    if (!banner.empty())
        if (const auto uploaded = blob_request(banner); uploaded && uploaded->contains("blob"))
            record["banner"] = (*uploaded)["blob"];
    const Json body{{"repo", own_repo()},
                    {"collection", "app.bsky.actor.profile"},
                    {"rkey", "self"},
                    {"record", record}};
    request("com.atproto.repo.putRecord", "POST", Form::object(), &body);
    return verify_credentials();
}

}  // namespace quilmo::social
