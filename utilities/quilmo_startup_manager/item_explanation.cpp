/*
 * Copies seven fields of an entry into a query and hands it to the shared request, on the calling
 * thread. Command and path are masked on the way in; the other five fields are sent as they stand.
 */
#include "utilities/quilmo_startup_manager/item_explanation.h"

namespace quilmo::startup_manager {

namespace {

constexpr const char* STARTUP_INSTRUCTION =
    "You explain the startup items of a Linux desktop (Debian, its autostart entries) for blind "
    "computer users in plain, concise language. "
    "Say what the item is likely for, whether it is commonly safe to disable, and when the user "
    "should leave it enabled. If you are uncertain, say that you cannot identify the item with "
    "confidence.";
constexpr const char* STARTUP_LEAD_IN =
    "Explain this Linux desktop startup item in no more than 120 words:";

}  // namespace

ExplanationQuery startup_item_query(const StartupItem& item) {
    ExplanationQuery query{STARTUP_INSTRUCTION, STARTUP_LEAD_IN, nlohmann::ordered_json::object()};
    query.details["name"] = item.name;
    query.details["status"] = item.status;
    query.details["source"] = item.source;
    query.details["kind"] = item.kind;
    // Masked here because nothing later does it: the request writes the details out unchanged. A
    // new field that can hold a path needs the same call.
    query.details["command"] = redact_private_paths(item.command);
    query.details["path"] = redact_private_paths(item.path);
    query.details["publisher"] = item.publisher;
    return query;
}

std::string explain_startup_item(const StartupItem& item) {
    return request_explanation(startup_item_query(item));
}

}  // namespace quilmo::startup_manager
