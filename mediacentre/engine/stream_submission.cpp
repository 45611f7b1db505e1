/*
 * Sends a user's station as one web request with everything in the query string, and judges
 * success by the wording of the reply.
 */
#include "mediacentre/engine/stream_submission.h"

#include <stdexcept>

#include "base/text.h"
#include "mediacentre/engine/web_access.h"

namespace quilmo::media {

std::string submit_custom_stream(const std::string& name, const std::string& url,
                                 const std::string& category) {
    // The category "None" goes out as an empty value, not as a missing field.
    const std::string address =
        web_service_settings().maker_server + CUSTOM_STREAM_SUBMIT_PATH + "?" +
        form_encode(
            {{"name", name}, {"url", url}, {"category", category == "None" ? "" : category}});
    base::HttpRequest r;
    r.url = address;
    r.headers = {{"User-Agent", HTTP_USER_AGENT}};
    const std::string answer = base::sanitize_utf8(open_url(r, 20).body);
    // Only the lower-cased copy is searched; the caller gets the reply's own spelling.
    if (base::to_lower_ascii(answer).find("success") == std::string::npos)
        throw std::runtime_error("The server did not confirm that the stream was saved.");
    return answer;
}

}  // namespace quilmo::media
