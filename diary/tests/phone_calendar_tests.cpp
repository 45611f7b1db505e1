// The subscription link's check against a python3 web server on the published
// folder: the calendar file, an HTML page, and a redirect to a file: address,
// which is refused; and the sharing link turned to one that gives the file.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diary/phone_calendar.h"
#include "diary/tests/web_server.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::diary;
using quilmo::diary::testing::PythonServer;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

// Serves a folder over HTTP and checks how a subscription link is judged by what it returns. The
// result is a flag and a sentence for the user: a calendar, something else, or a failed check. The
// server has to outlive the requests, so it is a local of the test. Rewriting a sharing link is
// tested apart, on text alone.
TEST(DiaryPhoneCalendar, TheLinkCheckTellsACalendarFromAPageAndRefusesOtherSchemes) {
    TempDir published;
    write_bytes(published / "QuilmoDiary.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
    write_bytes(published / "page.html", "<html><body>Sign in to see this file</body></html>");
    PythonServer server(published.path().string());

    const auto calendar = check_subscription_link(server.url("/QuilmoDiary.ics"));
    EXPECT_TRUE(calendar.calendar);
    EXPECT_EQ(calendar.text, "This looks like a calendar subscription link.");
    const auto page = check_subscription_link(server.url("/page.html"));
    EXPECT_FALSE(page.calendar);
    EXPECT_EQ(page.text,
              "This link does not appear to return the calendar file directly. Your calendar app "
              "may not be able to subscribe to it.");
    // No file of this name was written; the server answers it with the redirect.
    const auto moved = check_subscription_link(server.url("/moved"));
    EXPECT_FALSE(moved.calendar);
    EXPECT_EQ(moved.text.rfind("Link check failed: ", 0), 0u) << moved.text;
    EXPECT_EQ(check_subscription_link("file:///etc/passwd").text.rfind("Link check failed: ", 0),
              0u);
    // A missing file counts as a failed check, not as a page that is no calendar.
    const auto missing = check_subscription_link(server.url("/nothing.ics"));
    EXPECT_EQ(missing.text.rfind("Link check failed: ", 0), 0u);

    // The spaces and quotes go and dl=0 becomes dl=1. The host is matched without regard to case
    // but keeps its spelling.
    EXPECT_EQ(normalize_subscription_url(" \"https://www.DropBox.com/s/x/cal.ics?dl=0\" "),
              "https://www.DropBox.com/s/x/cal.ics?dl=1");
    // On another host dl=0 may mean anything, so the link stays as it is.
    EXPECT_EQ(normalize_subscription_url("https://example.org/cal.ics?dl=0"),
              "https://example.org/cal.ics?dl=0");
    // The .invalid ending is reserved and never resolves, so this check fails without reaching a
    // real site.
    const auto dropbox = check_subscription_link("https://www.dropbox.com.invalid/s/x?dl=0");
    EXPECT_NE(dropbox.text.find("Link check failed"), std::string::npos);
}
