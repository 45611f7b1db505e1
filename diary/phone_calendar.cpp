/*
 * Prepares the text of a calendar link and tests what the link returns. Normalizing cleans the
 * text before changing it, while the check takes its address as given, so a caller wanting both
 * must normalize first.
 */
#include "diary/phone_calendar.h"

#include "base/http.h"
#include "base/text.h"
#include "diary/data_location.h"

namespace quilmo::diary {

std::string clean_url_text(std::string_view text) { return base::trim(clean_path_text(text)); }

std::string normalize_subscription_url(std::string_view text) {
    std::string url = clean_url_text(text);
    // The domain is matched in any letter case, but "dl=0" only as written. A link ending in
    // "?dl=0" then ends in "?dl=1", and the rest of its text is kept.
    if (base::to_lower_ascii(url).find(SHARING_SERVICE_DOMAIN) != std::string::npos)
        if (const size_t at = url.find("dl=0"); at != std::string::npos) url.replace(at, 4, "dl=1");
    return url;
}

LinkCheckResult check_subscription_link(const std::string& url) {
    if (!base::is_web_address_any_case(url))
        return {false, "Link check failed: only http and https links can be checked."};
    base::HttpRequest request;
    request.url = url;
    request.user_agent = "QuilmoDiary";
    request.connect_timeout_s = PHONE_CALENDAR_URL_TIMEOUT_SECONDS;
    request.timeout_s = PHONE_CALENDAR_URL_TIMEOUT_SECONDS;
    // The request asks for no more than 65,536 bytes, as the calendar marker is looked for near
    // the start.
    request.max_bytes = 65536;
    request.keep_first_bytes = true;
    base::HttpResponse response;
    try {
        response = base::http_request(request);
    } catch (const std::exception& error) {
        // A failed request becomes text for the user, so callers need no handler of their own for
        // it.
        return {false, std::string("Link check failed: ") + error.what()};
    }
    // Any status from 200 to 299 goes on to the content test; 404, for example, is reported with
    // its number.
    if (response.status < 200 || response.status >= 300)
        return {false, "Link check failed: the server answered with status " +
                           std::to_string(response.status) + "."};
    const std::string body = base::sanitize_utf8(response.body);
    LinkCheckResult result;
    result.calendar = base::to_lower_ascii(body).find("begin:vcalendar") != std::string::npos;
    result.text = result.calendar
                      ? "This looks like a calendar subscription link."
                      : "This link does not appear to return the calendar file directly. Your "
                        "calendar app may not be able to subscribe to it.";
    const std::string lower = base::to_lower_ascii(url);
    if (lower.find(SHARING_SERVICE_DOMAIN) != std::string::npos &&
        url.find("dl=0") != std::string::npos)
        result.text += "\n\nDropbox links that end with dl=0 often need to be changed to dl=1.";
    return result;
}

}  // namespace quilmo::diary
