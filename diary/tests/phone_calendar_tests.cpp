// The subscription link's check against a python3 web server on the published
// folder: the calendar file, an HTML page, and a redirect to a file: address,
// which is refused; and the sharing link turned to one that gives the file.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <quilmo/platform/processes.h>

#include "diary/phone_calendar.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo::diary;
using quilmo::shell::testing::TempDir;
using quilmo::shell::testing::write_bytes;

namespace {

const char* SERVER = R"PY(
import http.server, os, sys
os.chdir(sys.argv[1])
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/moved":
            self.send_response(302)
            self.send_header("Location", "file:///etc/passwd")
            self.end_headers()
            return
        super().do_GET()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class PythonServer {
  public:
    explicit PythonServer(const std::string& folder) {
        write_bytes(dir_ / "server.py", SERVER);
        quilmo::platform::SpawnOptions options;
        options.stdout_mode = quilmo::platform::StdioMode::Pipe;
        child_ = std::make_unique<quilmo::platform::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", (dir_ / "server.py").string(), folder},
            options);
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until)
            if (auto got = child_->read_some(quilmo::platform::ChildStream::Stdout,
                                             std::chrono::milliseconds(100)))
                line += *got;
        port_ = std::atoi(line.c_str());
    }
    // The child ends with this object (by its own process number).
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    TempDir dir_;
    std::unique_ptr<quilmo::platform::ChildProcess> child_;
    int port_ = 0;
};

}  // namespace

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
    const auto moved = check_subscription_link(server.url("/moved"));
    EXPECT_FALSE(moved.calendar);
    EXPECT_EQ(moved.text.rfind("Link check failed: ", 0), 0u) << moved.text;
    EXPECT_EQ(check_subscription_link("file:///etc/passwd").text.rfind("Link check failed: ", 0),
              0u);
    const auto missing = check_subscription_link(server.url("/nothing.ics"));
    EXPECT_EQ(missing.text.rfind("Link check failed: ", 0), 0u);

    EXPECT_EQ(normalize_subscription_url(" \"https://www.DropBox.com/s/x/cal.ics?dl=0\" "),
              "https://www.DropBox.com/s/x/cal.ics?dl=1");
    EXPECT_EQ(normalize_subscription_url("https://example.org/cal.ics?dl=0"),
              "https://example.org/cal.ics?dl=0");
    const auto dropbox = check_subscription_link("https://www.dropbox.com.invalid/s/x?dl=0");
    EXPECT_NE(dropbox.text.find("Link check failed"), std::string::npos);
}
