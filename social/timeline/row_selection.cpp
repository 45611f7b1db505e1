/*
 * Answers questions about a selected row by reading its JSON item and handing back copies, so a
 * caller can change the answer without touching the list. The post, address and account questions
 * first go through row_post, which takes off a notification wrapper and gives null when no post
 * record is left. The notification question looks at the wrapper itself.
 */
#include "social/timeline/row_selection.h"

#include "social/commands/reading.h"

namespace quilmo::social {

using Json = nlohmann::ordered_json;

namespace {

const Json* selection_record_at(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

const Json* row_post(const Json& row) {
    if (!row.is_object()) return nullptr;
    // A wrapper whose `status` is missing or null gives null here, not the wrapper, so it is never
    // taken for a post.
    if (row.contains("notification")) return selection_record_at(row, "status");
    return &row;
}

}  // namespace

std::optional<Json> row_status(const Json& row, bool include_boost_context) {
    const Json* post = row_post(row);
    if (!post) return std::nullopt;
    if (include_boost_context || !result_row_type(*post).empty()) return *post;
    return shown_status(*post);
}

std::optional<std::string> row_result_url(const Json& row) {
    const Json* post = row_post(row);
    // With no post the type stays empty and the next test returns, so the last line dereferences
    // only a real record.
    const std::string type = post ? result_row_type(*post) : "";
    if (type != "user" && type != "hashtag" && type != "link") return std::nullopt;
    return result_row_url(*post);
}

std::optional<Json> row_account_for_relationship(const Json& row) {
    const Json* post = row_post(row);
    if (!post) return std::nullopt;
    if (result_row_type(*post) == "user") {
        const Json* account = selection_record_at(*post, "account");
        return account ? std::optional<Json>(*account) : std::nullopt;
    }
    const Json& shown = shown_status(*post);
    const Json* account = selection_record_at(shown, "account");
    if (!account) return std::nullopt;
    // Copied before `_source_instance` is added, so the mark never lands in the list's own record.
    Json result = *account;
    if (const auto source = shown.find("_source_instance");
        source != shown.end() && source->is_string() && !source->get<std::string>().empty())
        result["_source_instance"] = *source;
    return result;
}

std::optional<Json> row_notification(const Json& row) {
    if (!row.is_object()) return std::nullopt;
    const auto it = row.find("notification");
    if (it == row.end() || it->is_null()) return std::nullopt;
    return *it;
}

}  // namespace quilmo::social
