// A python3 web server on a folder, on a loopback port of its own choosing;
// "/moved" redirects to a file: address.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <quilmo/platform/processes.h>

#include "shell/tests/shell_test_env.h"

namespace quilmo::diary::testing {

// Binding to port 0 lets the system pick a free port, which the script prints as its first line.
// The flush matters: output to a pipe is buffered, and the waiting constructor would not see the
// number.
inline const char* const WEB_SERVER = R"PY(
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
    // Blocks until the server has printed its port, or for about five seconds at most. The socket
    // is already listening when the line is printed, so requests can follow at once.
    explicit PythonServer(const std::string& folder) {
        shell::testing::write_bytes(dir_ / "server.py", WEB_SERVER);
        platform::SpawnOptions options;
        options.stdout_mode = platform::StdioMode::Pipe;
        child_ = std::make_unique<platform::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", (dir_ / "server.py").string(), folder},
            options);
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // A read may bring only part of the line, so pieces are gathered until the line end shows
        // that the number is whole.
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until)
            if (auto got = child_->read_some(platform::ChildStream::Stdout,
                                             std::chrono::milliseconds(100)))
                line += *got;
        port_ = std::atoi(line.c_str());
    }
    // The child ends with this object (by its own process number).
    std::string url(const std::string& path) const {
        // The path follows the port directly, so it must begin with a slash.
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    shell::testing::TempDir dir_;
    // Declared after the folder so that it is destroyed first, before the script's folder goes.
    std::unique_ptr<platform::ChildProcess> child_;
    int port_ = 0;
};

}  // namespace quilmo::diary::testing
