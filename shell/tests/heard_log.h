// What the user heard, for GUI tests: the desktop's stand-in screen reader logs
// the programs' speech and its own reading of the screen; a HeardLog reads that
// log from its mark on, waiting with deadlines while wx events run, so that this
// process's windows keep answering the reader.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "platform/tests/desk_support.h"

namespace quilmo::shell::testing {

/// One line of the stand-in screen reader's log.
struct Heard {
    std::string kind;   // "speak" (the program's speech), "read" (the screen reading), ...
    std::string event;  // a reading's event ("window", "focus", "item", "caret", ...)
    std::string text;
    long long t = 0;  // monotonic milliseconds
    long long pid = 0;
    bool interrupt = false;
};

class HeardLog {
  public:
    HeardLog() : path_(log_path()) { mark(); }

    /// The whole log, from its first line.
    static HeardLog from_start() {
        HeardLog log;
        log.offset_ = 0;
        return log;
    }

    /// Forgets everything logged so far.
    void mark() { offset_ = size(); }

    /// Every record since the mark, oldest first.
    std::vector<Heard> entries() const {
        std::ifstream in(path_, std::ios::binary);
        std::vector<Heard> out;
        if (!in) return out;
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        while (std::getline(in, line)) {
            const auto value = nlohmann::json::parse(line, nullptr, false);
            if (value.is_discarded() || !value.is_object()) continue;
            Heard e;
            e.t = value.value("t", 0LL);
            e.pid = value.value("pid", 0LL);
            e.kind = value.value("kind", "");
            e.event = value.value("event", "");
            e.text = value.value("text", "");
            e.interrupt = value.value("interrupt", false);
            out.push_back(std::move(e));
        }
        return out;
    }

    /// This process's records since the mark.
    std::vector<Heard> since_mark() const {
        std::vector<Heard> out;
        for (auto& e : entries())
            if (e.pid == ::getpid()) out.push_back(std::move(e));
        return out;
    }

    /// Whether a line of `kind` ("" for any) holding `part` was heard from this
    /// process since the mark.
    bool heard(const std::string& kind, const std::string& part) const {
        for (const Heard& h : since_mark())
            if ((kind.empty() || h.kind == kind) && h.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    /// What was heard from process `pid` (this one by default): speech and reading.
    std::vector<std::string> texts(long long pid = ::getpid()) const {
        std::vector<std::string> out;
        for (const auto& e : entries())
            if (e.pid == pid && (e.kind == "speak" || e.kind == "read") && !e.text.empty())
                out.push_back(e.text);
        return out;
    }

    /// The stand-in's readings of process `pid`'s windows.
    std::vector<std::string> read(long long pid = ::getpid()) const {
        std::vector<std::string> out;
        for (const auto& e : entries())
            if (e.pid == pid && e.kind == "read") out.push_back(e.text);
        return out;
    }

    /// Waits until something matching `match` was heard from `pid`.
    bool wait_heard(const std::function<bool(const std::string&)>& match,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10),
                    long long pid = ::getpid()) const {
        return platform::testing::wait_until(
            [&] {
                for (const auto& text : texts(pid))
                    if (match(text)) return true;
                return false;
            },
            timeout);
    }
    bool wait_heard(const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10),
                    long long pid = ::getpid()) const {
        return wait_heard([&](const std::string& t) { return t == text; }, timeout, pid);
    }

    /// Waits until the log has stayed the same for `quiet` (at most `timeout`):
    /// the reader has said what the last change made it say.
    void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(400),
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const auto end = std::chrono::steady_clock::now() + platform::testing::scaled(timeout);
        auto last_size = size();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            platform::testing::pump(std::chrono::milliseconds(50));
            const auto now_size = size();
            if (now_size != last_size) {
                last_size = now_size;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= quiet) {
                return;
            }
        }
    }

    /// The heard texts joined for a failure message.
    static std::string joined(const std::vector<std::string>& texts) {
        std::ostringstream out;
        for (const auto& t : texts) out << "[" << t << "] ";
        return out.str();
    }

  private:
    static std::string log_path() {
        const char* env = std::getenv("QUILMO_SCREEN_READER_LOG");
        if (env && *env) return env;
        return (platform::runtime_folder() / "quilmo-screen-reader.log").string();
    }
    std::streamoff size() const {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }
    std::string path_;
    std::streamoff offset_ = 0;
};

/// The last of what a test's speech recorder was asked to say; when it was asked
/// nothing, a test failure that tells what the stand-in last heard from this
/// process, and "" (never a read past the end).
inline std::string last_said(const std::vector<std::string>& said) {
    if (!said.empty()) return said.back();
    auto heard = HeardLog::from_start().texts();
    if (heard.size() > 12) heard.erase(heard.begin(), heard.end() - 12);
    ADD_FAILURE() << "nothing was said; the stand-in last heard: " << HeardLog::joined(heard);
    return "";
}

}  // namespace quilmo::shell::testing
