// Bluesky's views as the shared records: profiles as accounts, posts, feed
// items and notifications as posts, conversations as message rows, and the
// public web's addresses.
#include "base/text.h"
#include "base/url.h"
#include "social/core/bluesky_client.h"
#include "social/core/bluesky_fields.h"

namespace quilmo::social {

using namespace bluesky_fields;

namespace {

// A missing or null count becomes an empty string, so an unknown count stays distinct from a real
// 0.
Json count_or_empty(const Json& profile, const char* key) {
    if (profile.is_object()) {
        const auto it = profile.find(key);
        if (it != profile.end() && !it->is_null()) return *it;
    }
    return "";
}

// Unlike count_or_empty, this gives 0 for a missing or non-numeric count, so a view assembled
// without counts, as in notification_from_item, reports zeros.
Json count_or_zero(const Json& view, const char* key) {
    if (view.is_object()) {
        const auto it = view.find(key);
        if (it != view.end() && it->is_number()) return *it;
    }
    return 0;
}

std::string percent_path(const std::string& tag) { return base::percent_encode(tag, "/"); }

}  // namespace

// The did stands in when the handle is empty. Trailing slashes go first, so a configured address
// that ends in one does not give a double slash.
std::string bluesky_profile_link(const std::string& handle, const std::string& did) {
    return without_trailing_slashes(bluesky_settings().public_web) + "/profile/" +
           (handle.empty() ? did : handle);
}

std::string bluesky_hashtag_link(const std::string& tag) {
    return without_trailing_slashes(bluesky_settings().public_web) + "/hashtag/" +
           percent_path(tag);
}

std::string bluesky_post_text(const Json& object) {
    return text_of(member(object, "value"), "text");
}

// The did becomes the id, which follow and block_user later need as their subject. The viewer
// state is not carried over, so unfollow and unblock_user ask for the raw profile instead.
Json profile_to_account(const Json& profile) {
    const std::string did = text_of(profile, "did");
    const std::string handle = text_of(profile, "handle");
    const std::string display = text_of(profile, "displayName");
    return Json{{"id", did},
                {"acct", handle},
                {"username", handle},
                {"display_name", display.empty() ? handle : display},
                {"followers_count", count_or_empty(profile, "followersCount")},
                {"following_count", count_or_empty(profile, "followsCount")},
                {"statuses_count", count_or_empty(profile, "postsCount")},
                {"url", bluesky_profile_link(handle, did)},
                {"note", text_of(profile, "description")},
                {"last_status_at", ""}};
}

// Reads the images directly under embed; without them the array stays empty. The full size is
// preferred, then the thumbnail, and with neither the url is null rather than an empty string.
Json attachments_from_post(const Json& post_view) {
    Json attachments = Json::array();
    for (const auto& image : objects_in(member(post_view, "embed"), "images")) {
        std::string url = text_of(image, "fullsize");
        if (url.empty()) url = text_of(image, "thumb");
        attachments.push_back(Json{{"type", "image"},
                                   {"url", url.empty() ? Json() : Json(url)},
                                   {"description", text_of(image, "alt")}});
    }
    return attachments;
}

// Feed items, notifications, quotes and freshly written posts also pass through here. Missing
// members read as empty, so a partial view still gives the basic keys, while the reply, quote and
// facet keys appear only when the view supplies them.
Json status_from_post(const Json& view) {
    const Json& author = member(view, "author");
    const Json& record = member(view, "record");
    const std::string uri = text_of(view, "uri");
    const std::string handle = text_of(author, "handle");
    std::string text = text_of(record, "text");
    if (text.empty()) text = bluesky_post_text(view);
    std::string created = text_of(record, "createdAt");
    if (created.empty()) created = text_of(view, "indexedAt");
    // The web address takes the last piece of the uri: one ending in "app.bsky.feed.post/3k" gives
    // "/post/3k". Without a slash, npos + 1 wraps to 0 and the whole uri is used.
    Json status{
        {"id", uri},
        {"uri", uri},
        {"url", uri.empty() ? ""
                            : without_trailing_slashes(bluesky_settings().public_web) +
                                  "/profile/" + handle + "/post/" + uri.substr(uri.rfind('/') + 1)},
        {"cid", text_of(view, "cid")},
        {"content", text},
        {"created_at", created},
        {"account", profile_to_account(author)},
        {"mentions", Json::array()},
        {"media_attachments", attachments_from_post(view)},
        {"visibility", "public"},
        {"application", {{"name", "Bluesky"}}},
        {"viewer", member(view, "viewer")},
        {"favourites_count", count_or_zero(view, "likeCount")},
        {"reblogs_count", count_or_zero(view, "repostCount")},
        {"replies_count", count_or_zero(view, "replyCount")}};
    // The text is plain; its links and mentions are the record's facets.
    if (const auto facets = record.find("facets"); facets != record.end() && facets->is_array() &&
                                                   !facets->empty() &&
                                                   text == text_of(record, "text")) {
        // Facet offsets count bytes of the record's own text, so they are kept only while the
        // content is that text; against text taken from value they would point at the wrong
        // places.
        status["_facets"] = *facets;
        for (const auto& facet : *facets)
            for (const auto& feature : objects_in(facet, "features")) {
                if (text_of(feature, "$type") != "app.bsky.richtext.facet#mention") continue;
                const std::string did = text_of(feature, "did");
                if (did.empty()) continue;
                const Json& index = member(facet, "index");
                const auto start = index.find("byteStart");
                const auto end = index.find("byteEnd");
                std::string name;
                // The range is checked before the cut because substr throws when its start lies
                // past the end. For "hi @bob" with offsets 3 and 7 the slice is "@bob" and the
                // name becomes "bob".
                if (start != index.end() && end != index.end() && start->is_number_unsigned() &&
                    end->is_number_unsigned() && start->get<size_t>() < end->get<size_t>() &&
                    end->get<size_t>() <= text.size())
                    name = text.substr(start->get<size_t>(),
                                       end->get<size_t>() - start->get<size_t>());
                if (name.starts_with("@")) name.erase(0, 1);
                // An offset inside a multi-byte character would leave broken UTF-8 in the name, so
                // the did replaces it, as it does when there was no usable range.
                if (name.empty() || !base::is_valid_utf8(name)) name = did;
                status["mentions"].push_back(Json{
                    {"id", did},
                    {"username", name},
                    {"acct", name},
                    {"url",
                     without_trailing_slashes(bluesky_settings().public_web) + "/profile/" + did}});
            }
    }
    const Json& reply = member(record, "reply");
    if (!reply.empty() && reply.contains("parent")) {
        status["in_reply_to_id"] = text_of(member(reply, "parent"), "uri");
        status["_reply_parent"] = reply["parent"];
    }
    // post_status reads this root back, so that a reply to a reply stays in the same thread.
    if (!text_of(member(reply, "root"), "uri").empty()) status["_reply_root"] = reply["root"];
    const Json& embedded = member(member(view, "embed"), "record");
    // An embedded record without a value has no content to quote. The quoted view is rebuilt with
    // value as its record and without an embed, so the recursion ends after one level.
    if (!embedded.empty() && member(embedded, "value").size() > 0) {
        Json quoted_view{{"uri", text_of(embedded, "uri")},
                         {"cid", text_of(embedded, "cid")},
                         {"author", member(embedded, "author")},
                         {"indexedAt", text_of(embedded, "indexedAt")},
                         {"record", member(embedded, "value")}};
        status["quoted_status"] = status_from_post(quoted_view);
    }
    return status;
}

Json status_from_feed_item(const Json& item) {
    Json status = status_from_post(member(item, "post"));
    const Json& reason = member(item, "reason");
    const std::string type = text_of(reason, "$type");
    const std::string repost = "reasonRepost";
    // Compares the end of the type, whatever namespace precedes it; the size test keeps the
    // subtraction from wrapping on a shorter type.
    if (type.size() >= repost.size() &&
        type.compare(type.size() - repost.size(), repost.size(), repost) == 0) {
        // The copy under reblog keeps the author's account, and then the outer account becomes the
        // reposter's. The outer id stays the post's uri.
        status["reblog"] = status;
        status["account"] = profile_to_account(member(reason, "by"));
    }
    return status;
}

// The item is not a post view, so its fields are arranged as one for status_from_post. The
// notification and its status end up with the same id, the item's uri.
Json notification_from_item(const Json& item) {
    Json view{{"uri", text_of(item, "uri")},
              {"cid", text_of(item, "cid")},
              {"author", member(item, "author")},
              {"record", member(item, "record")},
              {"indexedAt", text_of(item, "indexedAt")}};
    Json status = status_from_post(view);
    std::string type = text_of(item, "reason");
    if (type.empty()) type = "notification";
    std::string created = text_of(item, "indexedAt");
    if (created.empty()) created = status["created_at"];
    return Json{{"id", text_of(item, "uri")},
                {"type", type},
                {"created_at", created},
                {"account", profile_to_account(member(item, "author"))},
                {"status", status}};
}

// The last message stands for the conversation. Its sender is read as a bare did, so the name and
// handle come from the matching entry in members.
Json message_row(const Json& convo) {
    const Json& message = member(convo, "lastMessage");
    const std::string sender = text_of(member(message, "sender"), "did");
    Json account;
    for (const auto& m : objects_in(convo, "members"))
        if (text_of(m, "did") == sender) {
            account = profile_to_account(m);
            break;
        }
    // A sender who is not among the members still gets an account, named by the did, or "Unknown"
    // when that is empty too.
    if (account.is_null())
        account = Json{{"id", sender},
                       {"acct", sender},
                       {"username", sender},
                       {"display_name", sender.empty() ? "Unknown" : sender},
                       {"url", ""}};
    std::string created = text_of(message, "sentAt");
    if (created.empty()) created = text_of(convo, "lastUpdatedAt");
    const auto members = convo.find("members");
    const auto unread = convo.find("unreadCount");
    // Both ids go in, so a new last message gives the same conversation a new row id.
    return Json{{"id", "bsky-message:" + text_of(convo, "id") + ":" + text_of(message, "id")},
                {"created_at", created},
                {"content", text_of(message, "text")},
                {"account", account},
                {"visibility", "direct"},
                {"application", {{"name", "Bluesky"}}},
                {"_conversation_id", text_of(convo, "id")},
                {"_conversation_members",
                 members != convo.end() && members->is_array() ? *members : Json::array()},
                {"_unread_conversation",
                 unread != convo.end() && unread->is_number() && unread->get<double>() != 0}};
}

}  // namespace quilmo::social
