// The desktop's browser for web addresses, as the tests' desktops have it: the
// recorder handlers (scripts/test-handlers), whose log says what they were handed.
#pragma once

#include <string>
#include <vector>

#include "platform/tests/desk_support.h"

namespace quilmo::social::testing {

class RecorderBrowser {
  public:
    RecorderBrowser() : seen_(platform::testing::handler_calls().size()) {}
    RecorderBrowser(const RecorderBrowser&) = delete;
    RecorderBrowser& operator=(const RecorderBrowser&) = delete;
    /// The addresses handed to the desktop's opener or browser since this was made.
    std::vector<std::string> opened() const {
        static const char* const openers[] = {"xdg-open", "x-www-browser", "sensible-browser",
                                              "www-browser"};
        std::vector<std::string> addresses;
        const auto calls = platform::testing::handler_calls();
        for (size_t i = seen_; i < calls.size(); ++i) {
            const std::string& call = calls[i];
            const size_t tab = call.find('\t');
            if (tab == std::string::npos) continue;
            const std::string name = call.substr(0, tab);
            for (const char* opener : openers)
                if (name == opener) addresses.push_back(call.substr(tab + 1));
        }
        return addresses;
    }

  private:
    size_t seen_;
};

}  // namespace quilmo::social::testing
