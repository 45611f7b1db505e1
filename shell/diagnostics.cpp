/*
 * Writes time-stamped lines to log files in the data folder and decides which messages are worth
 * writing. An ordinary message passes if it is marked important, contains a telling word, or
 * detailed diagnostics are on; the share log skips that test. The object's settings sit behind one
 * mutex, while a separate process-wide mutex covers rotation and appending. Writers copy what they
 * need under the first and release it before taking the second. Logging failures are swallowed, so
 * callers carry on. The free functions at the end work on a single shared instance.
 */
#include "shell/diagnostics.h"

#include <cxxabi.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::shell {

namespace {

// One lock for every log write of the process, so a rotation never races an append.
// Never destroyed: workers let go may still write while the program exits.
std::mutex& log_write_mutex() {
    static auto* const m = new std::mutex;
    return *m;
}

// Shifts the numbered generations up by one, oldest first, so that no rename lands on a file still
// needed. With keep 3, .3 is removed, .2 becomes .3, .1 becomes .2 and the log itself becomes .1.
// With keep 0 or less the log is simply removed. Errors go into ec and are passed over. The caller
// must hold the log write mutex.
void rotate(const fs::path& file, int keep) {
    std::error_code ec;
    const auto generation = [&](int n) {
        return fs::path(file.string() + "." + std::to_string(n));
    };
    if (keep <= 0) {
        fs::remove(file, ec);
        return;
    }
    fs::remove(generation(keep), ec);
    for (int n = keep - 1; n >= 1; --n) {
        if (fs::exists(generation(n), ec)) fs::rename(generation(n), generation(n + 1), ec);
    }
    fs::rename(file, generation(1), ec);
}

std::string format_line(std::string_view message) {
    std::string line = "[" + local_time_stamp(std::chrono::system_clock::now()) + "] ";
    line += message;
    line += "\r\n";
    return line;
}

// Case and surrounding blanks don't matter, so " Yes " counts as on, while "0", an empty value or
// an unset variable counts as off. An empty name means there is no variable to ask.
bool truthy_env(const std::string& name) {
    if (name.empty()) return false;
    const char* value = std::getenv(name.c_str());
    if (!value) return false;
    const std::string v = base::to_lower_ascii(base::trim(value));
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

// No value covers a missing file as well as one whose time can't be read; the settings cache
// treats both alike.
std::optional<fs::file_time_type> modification_time(const fs::path& file) {
    std::error_code ec;
    auto t = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return t;
}

}  // namespace

std::string local_time_text(std::chrono::system_clock::time_point when, const char* format) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // The _r form fills the caller's own tm, so threads that stamp lines at the same time don't
    // share a buffer.
    localtime_r(&t, &tm);
    char buffer[64];
    // strftime returns 0 when the text doesn't fit in 64 bytes, which makes the result an empty
    // string.
    return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &tm));
}

std::string local_time_stamp(std::chrono::system_clock::time_point when) {
    return local_time_text(when, "%Y-%m-%d %H:%M:%S");
}

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string describe_error(const std::exception& error) {
    std::string kind = typeid(error).name();
    int status = 0;
    // Given no buffer, the demangler allocates the result with malloc, so it must be freed here.
    // When it returns null the raw type name is kept.
    if (char* demangled = abi::__cxa_demangle(kind.c_str(), nullptr, nullptr, &status)) {
        kind = demangled;
        std::free(demangled);
    }
    // Only the part after the last "::" stays: std::runtime_error with the text "disk full" reads
    // "runtime_error: disk full".
    if (auto colon = kind.rfind("::"); colon != std::string::npos) kind = kind.substr(colon + 2);
    return kind + ": " + error.what();
}

// Matches anywhere in the text and in any case, even inside a longer word, so "Finished with 0
// errors" also counts as important.
bool is_important_diagnostic(std::string_view message) {
    static const char* const WORDS[] = {"error",     "failed",    "failure", "could not",
                                        "exception", "traceback", "blocked", "unavailable",
                                        "missing",   "not found"};
    const std::string lower = base::to_lower_ascii(message);
    for (const char* word : WORDS) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string safe_file_diagnostic(const fs::path& path) {
    if (path.empty()) return "path=";
    const std::string p = path.string();
    // The throwing filesystem calls are used on purpose: a failure in any of them lands in the
    // catch below and becomes part of the text. For a folder or a missing path, size and modified
    // stay empty.
    try {
        const bool exists = fs::exists(path);
        const bool is_file = exists && fs::is_regular_file(path);
        std::string size;
        std::string modified;
        if (is_file) {
            size = std::to_string(fs::file_size(path));
            const auto t = fs::last_write_time(path);
            // The file clock has its own epoch and tick, so the time is converted to system time
            // and cast to the duration local_time_stamp takes.
            modified =
                local_time_stamp(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                    std::chrono::file_clock::to_sys(t)));
        }
        return "path=" + p + "; exists=" + (exists ? "yes" : "no") +
               "; is_file=" + (is_file ? "yes" : "no") + "; size=" + size +
               "; modified=" + modified;
    } catch (const std::exception& e) {
        return "path=" + p + "; file_check_error=" + describe_error(e);
    }
}

bool append_to_log(const fs::path& file, std::string_view text, const RotationPolicy& rotation) {
    try {
        std::lock_guard lock(log_write_mutex());
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        const auto size = fs::file_size(file, ec);
        // Rotation comes before the write, so the new text goes whole into a fresh file. With a
        // limit of 1000 bytes and 950 in the log, 50 more still fit but 60 cause a rotation. A
        // missing file sets ec, and an empty one is never rotated, even for a text over the limit.
        if (!ec && size > 0 && size + text.size() > rotation.max_bytes) rotate(file, rotation.keep);
        std::ofstream out(file, std::ios::binary | std::ios::app);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the stream, so a write that fails only at that point still shows in the
        // result.
        out.close();
        return static_cast<bool>(out);
    } catch (...) {
        return false;
    }
}

// The mutex guards every field here and isn't recursive: a method must release it before calling
// another that locks it.
struct Diagnostics::State {
    mutable std::mutex mutex;
    DiagnosticsVariant variant;
    fs::path folder;
    std::vector<std::string> arguments;
    // The settings file's time at the last read and what it said.
    std::optional<fs::file_time_type> cached_time;
    // Must be false whenever cached_time is empty, because a missing settings file matches an
    // empty time and gets this value as its answer.
    bool cached_enabled = false;
};

Diagnostics::Diagnostics() : Diagnostics(DiagnosticsVariant{}) {}

Diagnostics::Diagnostics(DiagnosticsVariant variant) : state_(std::make_unique<State>()) {
    state_->variant = std::move(variant);
}

// Defined here, where State is complete, because the unique_ptr needs the full type to delete it.
Diagnostics::~Diagnostics() = default;

void Diagnostics::configure(const DiagnosticsVariant& variant) {
    std::lock_guard lock(state_->mutex);
    state_->variant = variant;
    // Another variant may name another settings file or key, so the cached answer no longer holds.
    state_->cached_time.reset();
    state_->cached_enabled = false;
}

void Diagnostics::set_data_folder(const fs::path& folder) {
    std::lock_guard lock(state_->mutex);
    state_->folder = folder;
    state_->cached_time.reset();
    state_->cached_enabled = false;
}

fs::path Diagnostics::data_folder() const {
    std::lock_guard lock(state_->mutex);
    return state_->folder;
}

void Diagnostics::set_command_line(std::vector<std::string> arguments) {
    std::lock_guard lock(state_->mutex);
    state_->arguments = std::move(arguments);
}

fs::path Diagnostics::log_path() const {
    std::lock_guard lock(state_->mutex);
    if (state_->variant.log_file.empty() || state_->folder.empty()) return {};
    return state_->folder / state_->variant.log_file;
}

// Asks the cheapest sources first: the environment variable, then an exact match among the
// command-line arguments, then the settings file. The file is parsed again only when its
// modification time differs from the cached one. Any exception counts as off.
bool Diagnostics::detailed_diagnostics_enabled() {
    try {
        std::lock_guard lock(state_->mutex);
        const auto& v = state_->variant;
        if (truthy_env(v.env_var)) return true;
        for (const auto& arg : state_->arguments) {
            for (const auto& sw : v.switches) {
                if (arg == sw) return true;
            }
        }
        if (v.settings_file.empty() || state_->folder.empty()) return false;
        const fs::path settings = state_->folder / v.settings_file;
        // Taken before the file is read: if it is saved in between, the older time is cached and
        // the next check reads it again.
        const auto time = modification_time(settings);
        if (time == state_->cached_time) return state_->cached_enabled;
        bool enabled = false;
        if (time) {
            auto json = base::read_json_file(settings, base::BomPolicy::Reject);
            if (json && json->is_object()) {
                auto it = json->find(v.settings_key);
                // Only a JSON true turns it on; a missing key, the number 1 or the string "true"
                // leaves it off.
                enabled = it != json->end() && it->is_boolean() && it->get<bool>();
            }
        }
        state_->cached_time = time;
        state_->cached_enabled = enabled;
        return enabled;
    } catch (...) {
        return false;
    }
}

// For a change that leaves the file's modification time as it was, which the time comparison can't
// notice.
void Diagnostics::forget_settings_time() {
    std::lock_guard lock(state_->mutex);
    state_->cached_time.reset();
    // A missing file compares equal to "none": make sure the next check reads again.
    state_->cached_enabled = false;
}

void Diagnostics::write_diagnostic(std::string_view message, bool important) {
    try {
        const fs::path file = log_path();
        if (file.empty()) return;
        // The settings check comes last, so messages that pass anyway cost no file access.
        if (!important && !is_important_diagnostic(message) && !detailed_diagnostics_enabled())
            return;
        RotationPolicy rotation;
        {
            std::lock_guard lock(state_->mutex);
            rotation = state_->variant.rotation;
        }
        append_to_log(file, format_line(message), rotation);
    } catch (...) {
    }
}

void Diagnostics::write_timing(std::string_view message) {
    // Timings are dropped unless detailed diagnostics are on, even when the text holds a word that
    // would count as important.
    if (detailed_diagnostics_enabled()) write_diagnostic("Timing: " + std::string(message));
}

void Diagnostics::write_suggested_chapter_diagnostic(std::string_view message) {
    if (detailed_diagnostics_enabled())
        write_diagnostic("Suggested chapters: " + std::string(message));
}

void Diagnostics::write_podcast_diagnostic(std::string_view) {}

// Goes to its own log without any importance test. Path and rotation are copied under one lock, so
// they belong to the same configuration.
void Diagnostics::write_quilmo_social_share_diagnostic(std::string_view message) {
    try {
        fs::path file;
        RotationPolicy rotation;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->variant.share_log_file.empty() || state_->folder.empty()) return;
            file = state_->folder / state_->variant.share_log_file;
            rotation = state_->variant.rotation;
        }
        append_to_log(file, format_line(message), rotation);
    } catch (...) {
    }
}

Diagnostics& diagnostics() {
    // Never destroyed, like the lock above: a worker let go may write after exit began.
    static auto* const instance = new Diagnostics;
    return *instance;
}

// Until a data folder is set, log_path is empty and write_diagnostic drops its messages. Calling
// this again replaces all three settings and clears the cached answer.
void configure_diagnostics(const DiagnosticsVariant& variant, const fs::path& data_folder,
                           std::vector<std::string> arguments) {
    auto& d = diagnostics();
    d.configure(variant);
    d.set_data_folder(data_folder);
    d.set_command_line(std::move(arguments));
}

void write_diagnostic(std::string_view message, bool important) {
    diagnostics().write_diagnostic(message, important);
}

}  // namespace quilmo::shell
