// The phone calendar's link: its text cleaned, a file-sharing link turned to
// one that gives the file, and the check that it answers with a calendar.
#pragma once

#include <string>
#include <string_view>

namespace quilmo::diary {

inline constexpr long PHONE_CALENDAR_URL_TIMEOUT_SECONDS = 5;
inline constexpr const char* SHARING_SERVICE_DOMAIN = "dropbox.com";

std::string clean_url_text(std::string_view text);
/// A Dropbox sharing link's first "dl=0" becomes "dl=1".
std::string normalize_subscription_url(std::string_view text);

struct LinkCheckResult {
    bool calendar = false;  // the link answered with a calendar file
    std::string text;       // what the user reads
};

/// Fetches the link (http and https only, redirects included) within the time-out
/// and tells whether it gives a calendar. Blocking: run it off the UI thread.
LinkCheckResult check_subscription_link(const std::string& url);

}  // namespace quilmo::diary
