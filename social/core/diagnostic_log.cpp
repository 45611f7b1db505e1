/*
 * Keeps diagnostic texts in the Diagnostics folder without letting logging failures disturb the
 * program. DiagnosticLogger passes finished lines through the queue in Shared to a detached
 * thread, which opens the file for each line; close puts a stop marker behind them, after which
 * new lines are dropped. FaultLog owns a descriptor that must stay open while fault reporting uses
 * it. The compose log has no queue and appends at once when its switch is on.
 */
#include "social/core/diagnostic_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include <quilmo/platform/fault_report.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "social/core/date_wording.h"
#include "social/core/storage.h"

namespace fs = std::filesystem;

namespace quilmo::social {

namespace {

// The first `count` characters (code points) of UTF-8 text.
std::string first_chars(const std::string& text, size_t count, size_t* total = nullptr) {
    size_t i = 0;
    size_t n = 0;
    size_t cut = std::string::npos;
    while (i < text.size()) {
        // Notes the byte offset before stepping over the character, so the cut never splits one.
        // The loop runs on to the end because the total is wanted too.
        if (n == count) cut = i;
        base::next_code_point(text, i);
        ++n;
    }
    if (total) *total = n;
    // No cut was found when the text has `count` characters or fewer.
    return cut == std::string::npos ? text : text.substr(0, cut);
}

std::string json_string_keeping_unicode(const std::string& text) {
    return base::to_python_json(nlohmann::ordered_json(text), base::JsonWriteOptions{-1, false});
}

std::string now_iso_millis() { return local_iso_millis(std::chrono::system_clock::now()); }

bool append_line(const fs::path& file, const std::string& line) {
    // Binary keeps the "\r\n" as written, and append mode adds to what earlier runs left.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << line << "\r\n";
    // Flushed here so that a failed write shows in the result.
    return bool(out.flush());
}

// Empty means that the environment decides. As a local static it exists from its first use,
// whatever the order of start-up.
std::optional<bool>& compose_override() {
    static std::optional<bool> value;
    return value;
}

}  // namespace

LogValue::LogValue(double number)
    : text(base::to_python_json(nlohmann::ordered_json(number), base::JsonWriteOptions{-1})) {}

std::string clean_log_value(const LogValue& value) {
    std::string text = value.text;
    // Keeps one log entry on one line.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    text = base::python_strip(text);
    size_t length = 0;
    first_chars(text, 0, &length);
    if (length > DIAGNOSTIC_DETAIL_MAX_CHARS) {
        // 601 characters become 597 and three dots, 600 in all, or fewer when the cut leaves
        // blanks at the end.
        text = base::python_rstrip(first_chars(text, DIAGNOSTIC_DETAIL_MAX_CHARS - 3)) + "...";
    }
    return json_string_keeping_unicode(base::sanitize_utf8(text));
}

struct DiagnosticLogger::Shared {
    // Guards all the fields below once the writer runs.
    std::mutex mutex;
    // Serves for a new line, a written line and the end alike, so each waiter tests its own
    // condition and notifications go to all.
    std::condition_variable changed;
    std::deque<std::optional<std::string>> queue;  // nullopt: the stop marker
    std::filesystem::path file;
    // True from the moment a line leaves the queue until it has been appended; move_to waits on
    // it.
    bool writing = false;
    bool stopping = false;
    bool finished = false;
};

DiagnosticLogger::DiagnosticLogger(const fs::path& data_folder)
    : DiagnosticLogger(data_folder, Options{}) {}

DiagnosticLogger::DiagnosticLogger(const fs::path& data_folder, Options options)
    : path_(data_folder / "Diagnostics" / "LagLog.txt"),
      options_(options),
      shared_(std::make_shared<Shared>()) {
    // A disabled logger creates no folder and no thread, and its other methods return early to
    // match.
    if (!options_.enabled) return;
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    // Has to come before the writer starts, which could otherwise be appending while the file is
    // renamed.
    rotate_if_needed(path_);
    shared_->file = path_;
    // The writer owns its share of the state, so a close that stops waiting
    // leaves it nothing freed to touch; it never keeps the process alive.
    std::thread([shared = shared_] {
        // A log that is a pipe whose reader left must cost a line, not the process.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        // Blocked in this thread alone; the write then fails with an error instead of raising a
        // signal that ends the process.
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        for (;;) {
            std::optional<std::string> line;
            fs::path file;
            {
                std::unique_lock lock(shared->mutex);
                shared->changed.wait(lock, [&] { return !shared->queue.empty(); });
                line = std::move(shared->queue.front());
                shared->queue.pop_front();
                // Taken under the same lock as the line, because move_to may replace the path at
                // any time.
                file = shared->file;
                shared->writing = bool(line);
            }
            // The marker stands behind the lines queued before it, so those have been written by
            // now.
            if (!line) break;
            // Runs without the lock, so callers of log do not wait for the disk. A line that
            // cannot be written is lost and the loop goes on.
            append_line(file, *line);
            std::lock_guard lock(shared->mutex);
            shared->writing = false;
            shared->changed.notify_all();
        }
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->changed.notify_all();
    }).detach();
}

DiagnosticLogger::~DiagnosticLogger() { close(); }

void DiagnosticLogger::log(std::string_view event, const LogDetails& details) {
    if (!options_.enabled) return;
    // Built on the calling thread, so the time is that of the event and not of the later write.
    std::string line = now_iso_millis() + " " + std::string(event);
    for (const auto& [name, value] : details) line += " " + name + "=" + clean_log_value(value);
    std::lock_guard lock(shared_->mutex);
    // A line behind the stop marker would never be taken from the queue.
    if (shared_->stopping) return;
    shared_->queue.push_back(std::move(line));
    shared_->changed.notify_all();
}

void DiagnosticLogger::move_to(const fs::path& data_folder) {
    path_ = data_folder / "Diagnostics" / "LagLog.txt";
    if (!options_.enabled) return;
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    // A line being written now still goes to the old file: wait for it.
    std::unique_lock lock(shared_->mutex);
    // Gives up after the close wait, so a stuck write cannot hold the move for ever. The lock is
    // held again afterwards, so the writer takes no line before the path has changed.
    shared_->changed.wait_for(lock, options_.close_wait,
                              [&] { return shared_->finished || !shared_->writing; });
    shared_->file = path_;
}

void DiagnosticLogger::close() {
    if (!options_.enabled) return;
    std::unique_lock lock(shared_->mutex);
    // Only the first close queues the marker, so the destructor may follow an explicit close.
    if (!shared_->stopping) {
        shared_->stopping = true;
        shared_->queue.push_back(std::nullopt);
        shared_->changed.notify_all();
    }
    shared_->changed.wait_for(lock, options_.close_wait, [&] { return shared_->finished; });
}

void DiagnosticLogger::rotate_if_needed(const fs::path& log_path) {
    std::error_code ec;
    if (!fs::is_regular_file(log_path, ec)) return;
    const auto size = fs::file_size(log_path, ec);
    // A log of exactly the limit stays in place.
    if (ec || size <= DIAGNOSTIC_LOG_MAX_BYTES) return;
    const fs::path previous = log_path.parent_path() / "LagLog.previous.txt";
    // Only one earlier log is kept.
    fs::remove(previous, ec);
    fs::rename(log_path, previous, ec);
}

FaultLog::~FaultLog() {
    // Reporting stops first; a fault in between would otherwise go to a closed descriptor or one
    // already reused.
    platform::disable_fault_report();
    ::close(fd_);
}

std::unique_ptr<FaultLog> enable_fault_logging(const fs::path& data_folder) {
    std::error_code ec;
    const fs::path folder = data_folder / "Diagnostics";
    fs::create_directories(folder, ec);
    if (ec) return nullptr;
    // Append mode keeps the records of earlier runs, O_CLOEXEC keeps the descriptor out of
    // programs started later, and 0600 leaves the file to its owner.
    const int fd =
        ::open((folder / "FaultLog.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    const std::string start =
        "\r\n" + local_time_format(std::chrono::system_clock::now(), "%Y-%m-%dT%H:%M:%S") +
        " fault logging enabled\r\n";
    // The start line also proves that the file takes writes; a short write counts as failure.
    // Reporting is turned on last, so on failure there is only the descriptor to close.
    if (::write(fd, start.data(), start.size()) != ssize_t(start.size()) || ::fsync(fd) != 0 ||
        !platform::enable_fault_report(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FaultLog>(fd);
}

bool compose_switch_value_is_on(std::string_view value) {
    const std::string v = base::to_lower_ascii(base::python_strip(value));
    return v == "1" || v == "on" || v == "yes" || v == "true";
}

bool compose_diagnostics_enabled() {
    // Looked at on each call, while the environment below is read just once.
    if (compose_override()) return *compose_override();
    static const bool from_environment = [] {
        const char* value = std::getenv(COMPOSE_DIAGNOSTICS_VARIABLE);
        return value && compose_switch_value_is_on(value);
    }();
    return from_environment;
}

void set_compose_diagnostics_for_testing(std::optional<bool> enabled) {
    compose_override() = enabled;
}

void compose_diagnostic_log(std::string_view event_name, const LogDetails& details) {
    if (!compose_diagnostics_enabled()) return;
    try {
        const fs::path folder = ensure_data_folder() / "Diagnostics";
        // The throwing form is used on purpose: the catch below ends the attempt.
        fs::create_directories(folder);
        std::string line = now_iso_millis() + " | " + std::string(event_name);
        for (const auto& [name, value] : details) line += " | " + name + "=" + value.text;
        append_line(folder / "ComposeEditLag.txt", line);
    } catch (...) {
    }
}

}  // namespace quilmo::social
