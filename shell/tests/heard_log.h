// What the user heard, for GUI tests: the desktop's stand-in screen reader logs
// the programs' speech and its own reading of the screen; a HeardLog reads that
// log from its mark on, waiting with deadlines while wx events run, so that this
// process's windows keep answering the reader. On a desktop with Orca
// (scripts/start-orca) a HeardLog of Orca reads what Orca gave speech-dispatcher
// the same way: each message a "read", of no process in particular.
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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
    std::streamoff at = 0;  // where in the log it begins (Orca's: its SPEAK line)
    // Orca's, as a voice would say it (monotonic milliseconds): when it begins, and
    // when it is stopped before its end (cut; 0 when it is let end).
    bool cut = false;
    long long voiced_at = 0;
    long long stopped_at = 0;
};

/// Whose log a HeardLog reads.
enum class HeardFrom { StandIn, Orca };

/// Orca's speech log on this desktop; "" when the desktop has no Orca.
inline std::string orca_speech_log() {
    const char* env = std::getenv("QUILMO_ORCA_SPEECH_LOG");
    return env ? env : "";
}

class HeardLog {
  public:
    explicit HeardLog(HeardFrom from = HeardFrom::StandIn)
        : from_(from), path_(from == HeardFrom::Orca ? orca_speech_log() : log_path()) {
        mark();
    }

    /// The whole log, from its first line.
    static HeardLog from_start(HeardFrom from = HeardFrom::StandIn) {
        HeardLog log(from);
        log.offset_ = 0;
        return log;
    }

    /// Forgets everything logged so far.
    void mark() { offset_ = size(); }
    /// Where in the log the mark is.
    std::streamoff marked() const { return offset_; }

    /// Every record since the mark, oldest first.
    std::vector<Heard> entries() const {
        if (from_ == HeardFrom::Orca) return orca_entries();
        std::ifstream in(path_, std::ios::binary);
        std::vector<Heard> out;
        if (!in) return out;
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        for (std::streamoff at = offset_; std::getline(in, line);
             at += static_cast<std::streamoff>(line.size()) + 1) {
            const auto value = nlohmann::json::parse(line, nullptr, false);
            if (value.is_discarded() || !value.is_object()) continue;
            Heard e;
            e.at = at;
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
            if (ours(e, ::getpid())) out.push_back(std::move(e));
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
    /// What Orca's voice was stopped on before its end was not heard.
    std::vector<std::string> texts(long long pid = ::getpid()) const {
        std::vector<std::string> out;
        for (const auto& e : entries())
            if (ours(e, pid) && (e.kind == "speak" || e.kind == "read") && !e.text.empty() &&
                !e.cut)
                out.push_back(e.text);
        return out;
    }

    /// Waits until Orca has said a message's first words, `opening`, to their end,
    /// nothing stopping it before (a title is heard only whole).
    bool wait_heard_whole(const std::string& opening,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return platform::testing::wait_until(
            [&] {
                const long long now = steady_ms();
                for (const Heard& e : entries()) {
                    if (e.text.rfind(opening, 0) != 0) continue;
                    const long long said = e.voiced_at + voice_ms(opening);
                    if (said <= now && (!e.cut || said <= e.stopped_at)) return true;
                }
                return false;
            },
            timeout);
    }

    /// The stand-in's readings of process `pid`'s windows.
    std::vector<std::string> read(long long pid = ::getpid()) const {
        std::vector<std::string> out;
        for (const auto& e : entries())
            if (ours(e, pid) && e.kind == "read") out.push_back(e.text);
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
    // Orca does not say whose window it read: the desktop runs one test at a time.
    bool ours(const Heard& e, long long pid) const {
        return from_ == HeardFrom::Orca || e.pid == pid;
    }

    // speech-dispatcher's protocol log: "[<date> : <usec>] speechd: <client>:DATA:|<line>";
    // a message is the lines between SPEAK and ".", in speech markup; a CANCEL or
    // STOP before it cut off what was being said.
    //
    // The desktop's voice says each message at once, so what a listener misses is
    // found with a model of a real one: each client's messages are said one after
    // another at `chars_per_second`, and a CANCEL (all) or a STOP (the one being said)
    // before one's end cuts it, as does the server's 703 CANCELLED for it.
    static constexpr double chars_per_second = 15.0;
    std::vector<Heard> orca_entries() const {
        std::vector<Heard> out;
        std::ifstream in(path_, std::ios::binary);
        if (!in) return out;
        in.seekg(static_cast<std::streamoff>(offset_));
        const long long wall_to_steady = wall_now() - steady_ms();
        struct Voice {
            long long free_at = 0;           // wall ms: when what it was given is said
            std::vector<size_t> unfinished;  // indices in `out`, in the order said
            size_t last = SIZE_MAX;          // the message its next 225 reply numbers
        };
        std::map<std::string, Voice> voices;
        std::map<std::pair<std::string, std::string>, size_t> numbered;  // client, id
        std::map<std::string, std::string> body;  // by client, while a message comes
        std::map<std::string, std::streamoff> began;
        std::set<std::string> open, cancelled;
        std::string line, client;
        std::string stamp;
        std::streamoff at = offset_, next = offset_;
        // Stops `voice` at wall time `now`: every unfinished message (a STOP: only
        // the one being said, those after it said from `now` on).
        const auto stop = [&](Voice& voice, long long now, bool all) {
            std::vector<size_t> left;
            long long free_at = now;
            for (size_t i : voice.unfinished) {
                Heard& e = out[i];
                if (e.voiced_at + voice_ms(e.text) <= now) continue;
                if (all || e.voiced_at <= now) {
                    e.cut = true;
                    e.stopped_at = now;
                    continue;
                }
                e.voiced_at = free_at;
                free_at += voice_ms(e.text);
                left.push_back(i);
            }
            voice.unfinished = std::move(left);
            voice.free_at = free_at;
        };
        while (std::getline(in, line)) {
            at = next;
            next += static_cast<std::streamoff>(line.size()) + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();  // SSIP's line ends
            const size_t close = line.find("] speechd:");
            const size_t data = line.find(":DATA:|");
            std::string said;
            if (!line.empty() && line[0] == '[') {
                if (close != std::string::npos) stamp = line.substr(1, close - 1);
                const size_t reply = line.find(":REPLY:|");
                if (close != std::string::npos && reply != std::string::npos && reply > close) {
                    // "225-<id>" numbers the message just queued; "703-<id>" cancelled it.
                    const std::string who = base_trim(line.substr(close + 10, reply - close - 10));
                    const std::string answer = line.substr(reply + 8);
                    const std::string id = answer.substr(answer.find('-') + 1);
                    Voice& voice = voices[who];
                    if (answer.rfind("225-", 0) == 0 && voice.last != SIZE_MAX)
                        numbered[{who, id}] = voice.last;
                    if (answer.rfind("703-", 0) == 0)
                        if (const auto it = numbered.find({who, id}); it != numbered.end()) {
                            Heard& e = out[it->second];
                            if (!e.cut) e.stopped_at = wall_ms(stamp);
                            e.cut = true;
                        }
                }
                if (close == std::string::npos || data == std::string::npos || data < close) {
                    client.clear();  // the server's reply
                    continue;
                }
                client = base_trim(line.substr(close + 10, data - close - 10));
                said = line.substr(data + 7);
            } else if (!client.empty() && open.count(client) && !line.empty() && line[0] != '|') {
                said = line;  // a message's further lines come in the same record
            } else {
                continue;
            }
            const long long now = wall_ms(stamp);
            Voice& voice = voices[client];
            if (open.count(client)) {
                if (said != ".") {
                    body[client] += said + " ";
                    continue;
                }
                open.erase(client);
                Heard e;
                e.kind = "read";
                e.event = "orca";
                e.text = plain_text(body[client]);
                body.erase(client);
                e.interrupt = cancelled.erase(client) > 0;
                e.at = began[client];
                e.t = now - wall_to_steady;
                voice.last = SIZE_MAX;
                if (e.text.empty()) continue;
                e.voiced_at = std::max(now, voice.free_at);
                voice.free_at = e.voiced_at + voice_ms(e.text);
                voice.last = out.size();
                voice.unfinished.push_back(out.size());
                out.push_back(std::move(e));
            } else if (upper(said) == "SPEAK") {
                open.insert(client);
                began[client] = at;
            } else if (upper(said).rfind("CANCEL", 0) == 0 || upper(said).rfind("STOP", 0) == 0) {
                cancelled.insert(client);
                stop(voice, now, upper(said).rfind("CANCEL", 0) == 0);
            }
        }
        for (Heard& e : out) {
            e.voiced_at -= wall_to_steady;
            if (e.stopped_at) e.stopped_at -= wall_to_steady;
        }
        return out;
    }
    static long long voice_ms(const std::string& text) {
        return static_cast<long long>(1000.0 * static_cast<double>(text.size()) / chars_per_second);
    }
    static long long steady_ms() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static long long wall_now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    static std::string upper(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    static std::string base_trim(const std::string& s) {
        const size_t a = s.find_first_not_of(' ');
        const size_t b = s.find_last_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }
    // "Thu Dec 17 11:24:11 2026 : 579036" in local time, as milliseconds since the epoch.
    static long long wall_ms(const std::string& stamp) {
        std::tm tm{};
        std::istringstream in(stamp);
        long long micros = 0;
        char colon = 0;
        in >> std::get_time(&tm, "%a %b %d %H:%M:%S %Y") >> colon >> micros;
        tm.tm_isdst = -1;
        return static_cast<long long>(std::mktime(&tm)) * 1000 + micros / 1000;
    }
    // The markup's tags and entities out, its spaces as one.
    static std::string plain_text(const std::string& ssml) {
        std::string text;
        bool in_tag = false;
        for (size_t i = 0; i < ssml.size(); ++i) {
            const char c = ssml[i];
            if (in_tag) {
                if (c == '>') in_tag = false, text += ' ';
                continue;
            }
            if (c == '<') {
                in_tag = true;
                continue;
            }
            if (c == '&') {
                static const std::pair<const char*, char> entities[] = {{"&amp;", '&'},
                                                                        {"&lt;", '<'},
                                                                        {"&gt;", '>'},
                                                                        {"&quot;", '"'},
                                                                        {"&apos;", '\''}};
                bool done = false;
                for (const auto& [name, ch] : entities)
                    if (ssml.compare(i, std::strlen(name), name) == 0) {
                        text += ch;
                        i += std::strlen(name) - 1;
                        done = true;
                        break;
                    }
                if (done) continue;
            }
            text += c;
        }
        std::istringstream words(text);
        std::string word, joined;
        while (words >> word) joined += (joined.empty() ? "" : " ") + word;
        return joined;
    }

    static std::string log_path() {
        const char* env = std::getenv("QUILMO_SCREEN_READER_LOG");
        if (env && *env) return env;
        return (platform::runtime_folder() / "quilmo-screen-reader.log").string();
    }
    std::streamoff size() const {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }
    HeardFrom from_ = HeardFrom::StandIn;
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
