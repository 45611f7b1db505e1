// A Mastodon or Bluesky server's answers as QuilmoSocial reads them: the body
// parsed as the HTTP layer does, then a Mastodon post or notification made into
// its row and texts (quotes, links, profile addresses), an instance's version,
// a Bluesky feed item, notification or conversation made into Mastodon's shape
// and read the same way. The first byte picks the answer.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "social/core/bluesky_client.h"
#include "social/core/mastodon_client.h"
#include "social/core/post_text.h"
#include "social/timeline/row_text.h"

namespace {

namespace social = quilmo::social;
using nlohmann::ordered_json;

void read_status(const ordered_json& status) {
    static const ordered_json settings = ordered_json::object();
    static ordered_json block = ordered_json::object();
    const social::RowContext context = social::row_context(settings, block);
    (void)social::status_columns(context, status, status);
    (void)social::display_post_text(status, true, true);
    (void)social::format_status_body(status, true);
    (void)social::extract_external_links(status);
    (void)social::mastodon_profile_urls_from_status(status);
    (void)social::quote_is_pending(status);
    if (const auto quoted = social::quoted_status_from(status))
        (void)social::display_post_text(*quoted);
}

void read_one(unsigned choice, const ordered_json& answer) {
    switch (choice) {
        case 0:
            read_status(answer);
            break;
        case 1: {
            static const ordered_json settings = ordered_json::object();
            static ordered_json block = ordered_json::object();
            const auto status = answer.is_object() && answer.contains("status")
                                    ? answer["status"]
                                    : ordered_json::object();
            (void)social::notification_columns(social::row_context(settings, block), status,
                                               answer);
            break;
        }
        case 2:
            (void)social::version_supports_quotes(answer);
            break;
        case 3:
            read_status(social::status_from_feed_item(answer));
            break;
        case 4:
            read_status(social::notification_from_item(answer));
            break;
        default:
            (void)social::message_row(answer);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned choice = data[0] % 6;
    try {
        const ordered_json answer = quilmo::base::parse_json(
            {reinterpret_cast<const char*>(data) + 1, size - 1}, quilmo::base::BomPolicy::Reject);
        read_one(choice, answer);
    } catch (const std::exception&) {
    }
    return 0;
}
