/*
 * Stateless rules for the outbox: where its files lie under a data folder, how a job reads as one
 * line, and which media paths count as its own. The media checks build on each other: deletion
 * first asks whether the path is an outbox copy, which first asks whether it lies in the media
 * folder. The preview tolerates missing or mistyped fields, and no function here takes a lock.
 */
#include "social/core/outbox_rules.h"

#include <cfenv>
#include <cmath>
#include <system_error>

#include "base/text.h"
#include "social/core/post_html.h"
#include "social/core/storage.h"

namespace quilmo::social {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Python's round(): to the nearest whole number, halves to the even one.
long long round_half_even(double value) {
    // nearbyint follows the thread's current rounding mode, so the mode is set for this call and
    // put back afterwards. Ties go to even: 2.5 gives 2 and 3.5 gives 4.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(mode);
    return static_cast<long long>(rounded);
}

std::string plural(long long n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string capitalized(const std::string& word) {
    std::string lower = base::to_lower_unicode(word);
    if (lower.empty()) return lower;
    size_t i = 0;
    // Moves i past the first code point, so a letter of several bytes is not split. "FAILED"
    // becomes "Failed".
    base::next_code_point(lower, i);
    return base::to_upper_unicode(lower.substr(0, i)) + lower.substr(i);
}

// Python's str.split() then " ".join(): every run of white space one blank.
std::string collapsed(std::string_view text) {
    std::string out;
    size_t i = 0;
    bool blank = false;
    while (i < text.size()) {
        const size_t start = i;
        const char32_t cp = base::next_code_point(text, i);
        if (base::is_python_space(cp)) {
            // White space is only remembered here and written before the next visible character.
            // Leading and trailing runs therefore vanish: "  a   b " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.append(text.substr(start, i - start));
    }
    return out;
}

// Lengths are in code points, cuts in bytes. Up to 80 code points pass unchanged; from 81 on, the
// first 77 are kept and three dots added, so the result never exceeds 80.
std::string shortened(const std::string& text) {
    size_t i = 0;
    size_t count = 0;
    size_t cut = 0;
    while (i < text.size()) {
        base::next_code_point(text, i);
        ++count;
        if (count == 77) cut = i;
    }
    if (count <= 80) return text;
    return base::python_rstrip(std::string_view(text).substr(0, cut)) + "...";
}

// A fractional count is cut towards zero, 2.9 to 2; anything that is not a number is 0.
int attempts(const Json& job) {
    const auto it = job.find("attempt_count");
    if (it == job.end() || !it->is_number() || it->is_boolean()) return 0;
    return it->is_number_float() ? int(it->get<double>()) : int(it->get<long long>());
}

}  // namespace

fs::path outbox_file(const fs::path& data_folder) {
    return data_folder / "Outbox" / "queued_posts.json";
}

fs::path outbox_media_folder(const fs::path& data_folder) {
    return data_folder / "Outbox" / "Media";
}

std::vector<OutboxJob> read_outbox_jobs_unlocked(const fs::path& file) {
    const auto read = read_json(file, shell::JsonShape::Array);
    std::vector<OutboxJob> jobs;
    // An unreadable file gives the same empty list as an empty queue, and no notice.
    if (!read.read()) return jobs;
    for (const auto& entry : read.value)
        if (entry.is_object()) jobs.push_back(entry);
    return jobs;
}

// Joins its pieces into one line, such as "Queued. Hello. 1 attempt. Next retry in 2 minutes".
std::string queued_post_preview(const OutboxJob& job, std::chrono::system_clock::time_point now) {
    // Static, so the reference below has an object to bind to when the job has no usable post.
    static const Json none = Json::object();
    const Json& post = job.contains("post") && job["post"].is_object() ? job["post"] : none;
    std::string state = base::python_strip(text_member(job, "state"));
    if (state.empty()) state = "queued";
    std::vector<std::string> pieces{capitalized(state)};

    std::string text = collapsed(text_member(post, "text"));
    pieces.push_back(text.empty() ? "No text" : shortened(text));

    const int count = attempts(job);
    pieces.push_back(plural(count, "attempt"));

    const auto next = job.find("next_attempt_at");
    // A time of 0, as request_retry_now stores, adds no retry piece.
    if (base::to_lower_unicode(state) != "failed" && next != job.end() && next->is_number() &&
        !next->is_boolean() && next->get<double>() != 0) {
        const double now_seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
        // Whole seconds choose the wording: 59 gives "59 seconds", 60 gives "1 minute", and 150 is
        // 2.5 minutes, which rounds to "2 minutes".
        const long long left = round_half_even(next->get<double>() - now_seconds);
        if (left <= 0)
            pieces.push_back("Retry due now");
        else if (left < 60)
            pieces.push_back("Next retry in " + plural(left, "second"));
        else
            pieces.push_back("Next retry in " +
                             plural(std::max(1LL, round_half_even(double(left) / 60.0)), "minute"));
    }
    if (std::string error = base::python_strip(text_member(job, "last_error")); !error.empty())
        pieces.push_back(std::move(error));
    return base::join(pieces, ". ");
}

// Both folders are resolved before comparing, so links and ".." in the parent path cannot disguise
// another place, and subfolders do not match. The file itself need not exist, but its folder must.
bool is_in_outbox_media_folder(const fs::path& data_folder, const std::string& media_path) {
    if (base::python_strip(media_path).empty()) return false;
    const fs::path file(media_path);
    if (!file.is_absolute() || !file.has_filename()) return false;
    const std::string name = file.filename().string();
    if (name == "." || name == "..") return false;
    std::error_code error;
    const fs::path folder = fs::canonical(outbox_media_folder(data_folder), error);
    if (error) return false;
    const fs::path parent = fs::canonical(file.parent_path(), error);
    return !error && parent == folder;
}

// symlink_status does not follow a link, so a link inside the folder is refused even when it
// points to a regular file.
bool is_outbox_media_copy(const fs::path& data_folder, const std::string& media_path) {
    std::error_code error;
    return is_in_outbox_media_folder(data_folder, media_path) &&
           fs::is_regular_file(fs::symlink_status(fs::path(media_path), error));
}

// False means the path was refused. A file that vanishes after the check still gives true, since
// remove then reports no error; a real failure throws.
bool delete_outbox_media_copy(const fs::path& data_folder, const std::string& media_path) {
    if (!is_outbox_media_copy(data_folder, media_path)) return false;
    const fs::path file(media_path);
    std::error_code error;
    if (!fs::remove(file, error) && error)
        throw std::runtime_error("Could not delete " + file.string() + ": " + error.message());
    return !error;
}

}  // namespace quilmo::social
