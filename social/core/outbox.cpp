/*
 * Stores posts waiting to be sent in one JSON array file and moves each job towards sent,
 * rescheduled or failed. No list is cached: an operation takes lock_, loads the whole file, and a
 * change is made in memory and written back before the lock goes. queue_post adds a job,
 * due_job_id names one that may run, and attempt copies it out, calls the send callback without
 * the lock, then ends in remove, reschedule or mark_failed. send_queued_post turns a stored job
 * into a request, uploading its media before posting.
 */
#include "social/core/outbox.h"

#include <algorithm>
#include <cstdlib>

#include "base/digest.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "social/core/date_wording.h"
#include "social/core/diagnostic_log.h"
#include "social/core/http_layer.h"
#include "social/core/mastodon_client.h"
#include "social/core/outbox_rules.h"
#include "social/core/storage.h"

namespace quilmo::social {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// A non-object, an absent key and a value that is not a string all read as "", so callers need no
// type checks of their own on a hand-edited file.
std::string job_text(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// An integer id becomes decimal text, so 42 and "42" name the same job. send_queued_post also
// reads the id of an uploaded media record this way.
std::string job_id_text(const Json& job) {
    const auto it = job.find("id");
    if (it == job.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return "";
}

// Seconds since 1970 from which the job is due; anything that is not a number is 0.
double job_due_seconds(const Json& job) {
    // A missing or null time reads as 0, which means due at once. Failed jobs hold null here, so
    // callers must test outbox_job_is_queued first.
    const auto it = job.find("next_attempt_at");
    if (it == job.end() || it->is_null()) return 0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        const std::string text = base::python_strip(it->get<std::string>());
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "1700000000" counts, while "1700000000x" stops at the x
        // and falls through to 0. Empty text needs its own test, because strtod then leaves end on
        // the terminator as if all had been read.
        if (!text.empty() && end && *end == '\0') return value;
    }
    return 0;
}

double epoch_seconds(std::chrono::system_clock::time_point now) {
    return std::chrono::duration<double>(now.time_since_epoch()).count();
}

// The file holds either an object or null for these records, so is_object is the only test needed
// when the job is sent.
Json record_or_null_value(const Json& value) { return value.is_object() ? value : Json(nullptr); }

// Points into the given vector, so it holds only while that vector is not resized. Callers edit
// through it and then save the same vector. With duplicate ids the first one is returned.
OutboxJob* find_outbox_job(std::vector<OutboxJob>& jobs, const std::string& id) {
    for (auto& job : jobs)
        if (job_id_text(job) == id) return &job;
    return nullptr;
}

}  // namespace

// A scheduled time of white space only counts as none.
bool outbox_job_is_scheduled(const OutboxJob& job) {
    const auto post = job.find("post");
    return post != job.end() && !base::python_strip(job_text(*post, "scheduled_at")).empty();
}

// queue_post writes no state, so an absent state has to count as queued.
bool outbox_job_is_queued(const OutboxJob& job) { return job_text(job, "state") != "failed"; }

// After this the clock is used without a null check, while diagnostics may stay null and is tested
// in log.
OutboxQueue::OutboxQueue(fs::path data_folder, Services services)
    : data_folder_(std::move(data_folder)), services_(std::move(services)) {
    if (!services_.clock) services_.clock = system_clock_source();
}

// Built from data_folder_ at each call, so reads and writes follow the new folder as soon as
// move_to has changed it.
fs::path OutboxQueue::path() const { return outbox_file(data_folder_); }
fs::path OutboxQueue::media_folder() const { return outbox_media_folder(data_folder_); }

std::string OutboxQueue::now_text() const { return mastodon_scheduled_at(services_.clock->now()); }

// Called after the block holding lock_ has ended, so writing the log does not keep other threads
// from the queue.
void OutboxQueue::log(std::string_view event,
                      std::vector<std::pair<std::string, std::string>> details) {
    if (!services_.diagnostics) return;
    LogDetails fields;
    for (auto& [key, value] : details) fields.emplace_back(key, std::move(value));
    services_.diagnostics->log(event, fields);
}

// The caller must hold lock_, and keep it until save_unlocked when it means to change the list.
// The mutex is not recursive, so this method cannot take it itself.
std::vector<OutboxJob> OutboxQueue::load_unlocked() {
    const shell::DataFileRead read =
        shell::read_json_data_file(path(), shell::JsonReadOptions(shell::JsonShape::Array));
    // A missing file is simply an empty queue; any other unreadable state leaves a notice for
    // take_set_aside_notice.
    if (!read.read()) {
        if (read.state != shell::DataFileRead::State::Missing)
            set_aside_notice_ = shell::set_aside_notice(read);
        // Throws here so that the caller never reaches its save: an empty list returned instead
        // would let it write a file without the stored jobs.
        if (!read.writable()) throw std::runtime_error(shell::set_aside_notice(read));
        return {};
    }
    std::vector<OutboxJob> jobs;
    for (const auto& element : read.value)
        if (element.is_object()) jobs.push_back(element);
    return jobs;
}

// Replaces the whole list, so a change made by another thread between load and save would be lost
// without the lock held across both. A failed write throws, and no caller goes on as if the change
// were stored.
void OutboxQueue::save_unlocked(const std::vector<OutboxJob>& jobs) {
    Json list = Json::array();
    for (const auto& job : jobs) list.push_back(job);
    const shell::SaveResult saved = save_json_file(path(), list);
    if (!saved) throw std::runtime_error(saved.reason());
}

std::string OutboxQueue::take_set_aside_notice() {
    std::lock_guard guard(lock_);
    return std::exchange(set_aside_notice_, std::string());
}

// The media is copied before the job is written, so a listed job does not name a copy still to be
// made. The copying runs without the lock, which covers only the load, append and save.
std::string OutboxQueue::queue_post(const std::exception& error, const QueuedPost& post,
                                    const std::string& account_key,
                                    const std::string& success_message) {
    if (account_key.empty())
        throw std::runtime_error("The post could not be queued because no account is active.");
    // The id also names the media copy, so two posts with the same attachment name keep separate
    // files: "photo.jpg" becomes the id plus ".jpg".
    const std::string id = base::uuid4_hex();
    std::string media;
    if (!post.media_path.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(post.media_path, ec))
            throw std::runtime_error(
                "Media file could not be found, so the post could not be queued.");
        fs::create_directories(media_folder());
        const std::string suffix =
            post.media_path.has_extension() ? post.media_path.extension().string() : ".media";
        const fs::path copy = media_folder() / (id + suffix);
        fs::copy_file(post.media_path, copy, fs::copy_options::overwrite_existing);
        fs::last_write_time(copy, fs::last_write_time(post.media_path));
        media = copy.string();
    }
    // One clock reading serves both stamps and the due time, so they describe the same moment.
    const auto now = services_.clock->now();
    // Attempt 0 stands for the send that failed before queueing. Retries are counted from 1 in
    // reschedule.
    const int delay = retry_delay_seconds_for_error(error, 0, now);
    const std::string stamp = mastodon_scheduled_at(now);
    // A write key that came with the post is kept, so retries carry the key the post already had;
    // a new one is made only when it is empty.
    OutboxJob job{{"id", id},
                  {"account_key", account_key},
                  {"created_at", stamp},
                  {"updated_at", stamp},
                  {"next_attempt_at", epoch_seconds(now) + delay},
                  {"attempt_count", 0},
                  {"last_error", friendly_error_message(error)},
                  {"success_message", success_message},
                  {"post",
                   {{"text", post.text},
                    {"reply_to_id", post.reply_to_id},
                    {"in_reply_to_status", record_or_null_value(post.in_reply_to_status)},
                    {"visibility", post.visibility},
                    {"quoted_status_id", post.quoted_status_id},
                    {"quoted_status", record_or_null_value(post.quoted_status)},
                    {"spoiler_text", post.spoiler_text},
                    {"media_path", media},
                    {"alt_text", post.alt_text},
                    {"scheduled_at", post.scheduled_at},
                    {"poll", record_or_null_value(post.poll)},
                    {"write_key", post.write_key.empty() ? new_write_key() : post.write_key}}}};
    {
        std::lock_guard guard(lock_);
        auto jobs = load_unlocked();
        jobs.push_back(job);
        save_unlocked(jobs);
    }
    log("post_queued_for_retry", {{"job_id", id},
                                  {"account", safe_cache_name(account_key)},
                                  {"retry_delay", std::to_string(delay)},
                                  {"error", friendly_error_message(error)}});
    return id;
}

std::string OutboxQueue::due_job_id() {
    std::vector<OutboxJob> jobs;
    {
        std::lock_guard guard(lock_);
        jobs = load_unlocked();
    }
    // The scan works on a copy after the lock is released, so the job may be gone before it is
    // tried; attempt then reports Gone.
    const double now = epoch_seconds(services_.clock->now());
    for (const auto& job : jobs)
        if (outbox_job_is_queued(job) && job_due_seconds(job) <= now) return job_id_text(job);
    return "";
}

std::optional<std::chrono::system_clock::time_point> OutboxQueue::next_due() {
    std::vector<OutboxJob> jobs;
    {
        std::lock_guard guard(lock_);
        jobs = load_unlocked();
    }
    std::optional<double> earliest;
    // The first queued job supplies the starting value and later ones can only lower it:
    // 1700000300 then 1700000060 gives the second. Failed jobs must be skipped, since their null
    // time would read as 0 and win.
    for (const auto& job : jobs)
        if (outbox_job_is_queued(job))
            earliest = std::min(earliest.value_or(job_due_seconds(job)), job_due_seconds(job));
    if (!earliest) return std::nullopt;
    // The file may be edited by hand: any number is kept within what the clock holds.
    const double seconds = std::clamp(*earliest, 0.0, 4e9);
    // The clamp keeps this cast in range: with nanosecond ticks, 4e9 seconds is 4e18, below the
    // 64-bit limit of about 9.2e18.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

std::vector<OutboxJob> OutboxQueue::jobs() {
    std::lock_guard guard(lock_);
    return load_unlocked();
}

// Returns a copy; edits to it reach the file only through save_job.
std::optional<OutboxJob> OutboxQueue::job_by_id(const std::string& id) {
    std::lock_guard guard(lock_);
    auto jobs = load_unlocked();
    if (OutboxJob* job = find_outbox_job(jobs, id)) return *job;
    return std::nullopt;
}

bool OutboxQueue::save_job(const OutboxJob& job) {
    const std::string id = job_id_text(job);
    // Refused before the search, because a stored job without a usable id also reads as "" and
    // would match.
    if (id.empty()) return false;
    std::lock_guard guard(lock_);
    auto jobs = load_unlocked();
    OutboxJob* stored = find_outbox_job(jobs, id);
    if (!stored) return false;
    *stored = job;
    save_unlocked(jobs);
    return true;
}

// A job removed in the meantime is left alone, with no log entry. The delay is declared outside
// the locked block because the log line after it needs the value.
void OutboxQueue::reschedule(const std::string& id, const std::exception& error) {
    int delay = 0;
    {
        std::lock_guard guard(lock_);
        auto jobs = load_unlocked();
        OutboxJob* job = find_outbox_job(jobs, id);
        if (!job) return;
        const auto count = job->find("attempt_count");
        // A missing or non-integer count is taken as 0, so the first retry is stored as 1; a
        // stored 2 becomes 3. The new count is the one the delay is worked out from.
        const int attempts =
            (count != job->end() && count->is_number_integer() ? count->get<int>() : 0) + 1;
        const auto now = services_.clock->now();
        delay = retry_delay_seconds_for_error(error, attempts, now);
        (*job)["attempt_count"] = attempts;
        (*job)["last_error"] = friendly_error_message(error);
        (*job)["updated_at"] = mastodon_scheduled_at(now);
        (*job)["next_attempt_at"] = epoch_seconds(now) + delay;
        save_unlocked(jobs);
    }
    log("queued_post_retry_deferred", {{"job_id", id},
                                       {"delay", std::to_string(delay)},
                                       {"error", friendly_error_message(error)}});
}

// The job and its media copy stay, so request_retry_now can bring it back. The "failed" state is
// what hides it from due_job_id and next_due.
void OutboxQueue::mark_failed(const std::string& id, const std::exception& error) {
    {
        std::lock_guard guard(lock_);
        auto jobs = load_unlocked();
        OutboxJob* job = find_outbox_job(jobs, id);
        if (!job) return;
        (*job)["state"] = "failed";
        (*job)["last_error"] = friendly_error_message(error);
        (*job)["updated_at"] = now_text();
        (*job)["next_attempt_at"] = nullptr;
        save_unlocked(jobs);
    }
    log("queued_post_failed", {{"job_id", id}, {"error", friendly_error_message(error)}});
}

// The callback must not call queue methods that take lock_, or it would block on the mutex already
// held here. If it throws, data_folder_ is unchanged and the queue stays where it was.
void OutboxQueue::move_to(fs::path data_folder, const std::function<void()>& copy) {
    std::lock_guard guard(lock_);
    copy();
    data_folder_ = std::move(data_folder);
}

void OutboxQueue::remove(const std::string& id, bool delete_media) {
    std::vector<std::string> media;
    fs::path folder;
    {
        std::lock_guard guard(lock_);
        // Taken under the same lock as the list, so the media paths are later checked against the
        // folder they were read from, even if move_to runs in between.
        folder = data_folder_;
        auto jobs = load_unlocked();
        std::vector<OutboxJob> kept;
        for (auto& job : jobs) {
            // Every job with this id goes, duplicates included; an unknown id writes the same jobs
            // back.
            if (job_id_text(job) != id) {
                kept.push_back(std::move(job));
                continue;
            }
            const auto post = job.find("post");
            if (post != job.end()) media.push_back(job_text(*post, "media_path"));
        }
        // Saved before any media is deleted: if the write throws, the job is still listed and its
        // copy is still there.
        save_unlocked(kept);
    }
    if (!delete_media) return;
    // Only a copy in the outbox's own media folder goes: the path comes from a
    // file the user can edit.
    for (const auto& file : media) {
        if (file.empty()) continue;
        try {
            delete_outbox_media_copy(folder, file);
        } catch (const std::exception&) {
            // A copy that cannot be deleted stays; the job is gone all the same.
        }
    }
}

// Also revives a failed job. Time 0 lies before any current time, so the job is due at once.
// attempt_count is kept, so another failure counts on from the old number.
bool OutboxQueue::request_retry_now(const std::string& id) {
    std::lock_guard guard(lock_);
    auto jobs = load_unlocked();
    OutboxJob* job = find_outbox_job(jobs, id);
    if (!job) return false;
    (*job)["state"] = "queued";
    (*job)["next_attempt_at"] = 0;
    (*job)["updated_at"] = now_text();
    save_unlocked(jobs);
    return true;
}

// The result starts as Gone and stays so when the id is not found. The later steps take lock_
// themselves, so they must stay outside the locked block.
OutboxQueue::Attempt OutboxQueue::attempt(const std::string& id,
                                          const std::function<Json(const OutboxJob&)>& send) {
    Attempt result;
    {
        // A job from before write keys gets its key before its first try, kept in
        // the file so that every later try is the same request.
        std::lock_guard guard(lock_);
        auto jobs = load_unlocked();
        OutboxJob* job = find_outbox_job(jobs, id);
        if (!job) return result;
        auto post = job->find("post");
        if (post != job->end() && post->is_object() &&
            !is_write_key(job_text(*post, "write_key"))) {
            (*post)["write_key"] = new_write_key();
            save_unlocked(jobs);
        }
        // Copied after the key is set, so send sees the same key as the file, and later changes to
        // the file do not touch the job being sent.
        result.job = *job;
    }
    try {
        result.post = send(result.job);
        remove(id, true);
        result.outcome = Outcome::Sent;
    } catch (const std::exception& error) {
        result.error = friendly_error_message(error);
        // Only errors this test accepts keep the job queued; the rest wait in the file for a retry
        // on request.
        if (is_transient_send_error(error)) {
            reschedule(id, error);
            result.outcome = Outcome::Rescheduled;
        } else {
            mark_failed(id, error);
            result.outcome = Outcome::Failed;
        }
    }
    return result;
}

Json send_queued_post(NetworkClient& client, const OutboxJob& job, const fs::path& data_folder) {
    // A damaged job is refused before anything of it is sent.
    if (!job.contains("post") || !job["post"].is_object())
        throw std::runtime_error("This queued post is damaged, so it was not sent.");
    const Json& post = job["post"];
    PostRequest request;
    request.text = job_text(post, "text");
    request.reply_to_id = job_text(post, "reply_to_id");
    request.visibility = job_text(post, "visibility");
    request.quoted_status_id = job_text(post, "quoted_status_id");
    request.spoiler_text = job_text(post, "spoiler_text");
    request.scheduled_at = job_text(post, "scheduled_at");
    // On a const Json, operator[] requires the key to exist, so contains has to come first.
    if (post.contains("poll") && post["poll"].is_object()) request.poll = post["poll"];
    request.write_key = job_text(post, "write_key");
    // Other clients send the stored ids unchanged. Here a stored reply record replaces the reply
    // id by itself, while a quoted record is used only when a quoted id is present too.
    if (auto* mastodon = dynamic_cast<MastodonClient*>(&client)) {
        if (post.contains("in_reply_to_status") && post["in_reply_to_status"].is_object())
            request.reply_to_id = mastodon->resolve_status_id(post["in_reply_to_status"]);
        if (!request.quoted_status_id.empty() && post.contains("quoted_status") &&
            post["quoted_status"].is_object())
            request.quoted_status_id = mastodon->resolve_status_id(post["quoted_status"]);
    }
    if (const std::string media = job_text(post, "media_path"); !media.empty()) {
        // The folder rule first: a path elsewhere is refused whether or not it is
        // there, and only the outbox's own copy can be missing.
        if (!is_in_outbox_media_folder(data_folder, media))
            throw std::runtime_error(
                "The queued media file is not in the outbox's media folder, so it was not sent.");
        if (!is_outbox_media_copy(data_folder, media))
            throw std::runtime_error("The queued media file could not be found.");
        // The upload carries the same write key as the post, and the key stays the same over
        // retries of this job.
        const Json uploaded =
            client.upload_media(media, job_text(post, "alt_text"), request.write_key);
        const std::string media_id = uploaded.is_object() ? job_id_text(uploaded) : "";
        // Stops here, since going on would publish the post without its media.
        if (media_id.empty())
            throw std::runtime_error("The instance did not return a media identifier.");
        request.media_ids = {media_id};
    }
    return client.post_status(request);
}

}  // namespace quilmo::social
