// The outbox: posts whose sending failed for a passing reason, kept in
// Outbox/queued_posts.json with a copy of their media and tried again later
// with growing delays until they are sent or fail for good. Every read and
// write of the file holds one lock; no lock is held across a network call.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "social/core/clock.h"
#include "social/core/network_client.h"
#include "social/core/services.h"

namespace quilmo::social {

class DiagnosticLogger;

inline constexpr const char* OUTBOX_QUEUED_MESSAGE =
    "Post queued and will be retried automatically.";
inline constexpr const char* OUTBOX_JOB_GONE_MESSAGE = "That queued post is no longer available.";
inline constexpr const char* OUTBOX_SENT_MESSAGE = "Queued post sent.";
inline constexpr const char* OUTBOX_SCHEDULED_MESSAGE = "Queued scheduled post accepted.";
inline constexpr const char* OUTBOX_FAILURE_MESSAGE =
    "Queued post could not be sent. It will remain in the outbox.";

/// The post a job sends; absent texts are empty, absent records null.
struct QueuedPost {
    std::string text;
    std::string reply_to_id;
    nlohmann::ordered_json in_reply_to_status;
    std::string visibility;
    std::string quoted_status_id;
    nlohmann::ordered_json quoted_status;
    std::string spoiler_text;
    std::filesystem::path media_path;
    std::string alt_text;
    std::string scheduled_at;
    nlohmann::ordered_json poll;
    /// Made once for the post (new_write_key) and kept with its job.
    std::string write_key;
};

/// A job whose post was accepted by the server for later publication.
bool outbox_job_is_scheduled(const OutboxJob& job);
/// Whether the job is waiting to be tried (not "failed").
bool outbox_job_is_queued(const OutboxJob& job);

class OutboxQueue {
  public:
    struct Services {
        std::shared_ptr<Clock> clock;  // the wall clock of due times and stamps
        // May be null; shared, since a retry's worker may outlive the window.
        std::shared_ptr<DiagnosticLogger> diagnostics;
    };

    OutboxQueue(std::filesystem::path data_folder, Services services);

    std::filesystem::path path() const;
    std::filesystem::path media_folder() const;

    /// Adds a job for a post that failed with `error`; returns its id. Throws when
    /// there is no account or the media file is gone; then nothing is written.
    std::string queue_post(const std::exception& error, const QueuedPost& post,
                           const std::string& account_key, const std::string& success_message);

    /// The first job in file order that is queued and due now; empty when none.
    std::string due_job_id();
    /// When the earliest queued job is due (in the past when one is due now);
    /// nothing when no job waits.
    std::optional<std::chrono::system_clock::time_point> next_due();
    std::vector<OutboxJob> jobs();
    std::optional<OutboxJob> job_by_id(const std::string& id);
    /// Replaces the job with the same id. A job no longer in the file (sent or
    /// deleted meanwhile) is refused: saving it again would send it twice.
    bool save_job(const OutboxJob& job);
    void reschedule(const std::string& id, const std::exception& error);
    void mark_failed(const std::string& id, const std::exception& error);
    void remove(const std::string& id, bool delete_media);
    /// Queued and due at once; false when the job is gone.
    bool request_retry_now(const std::string& id);

    enum class Outcome { Gone, Sent, Rescheduled, Failed };
    struct Attempt {
        Outcome outcome = Outcome::Gone;
        OutboxJob job;                // the copy that was tried
        nlohmann::ordered_json post;  // what the server made of it, when sent
        std::string error;            // the friendly text of a failure
    };
    /// One try of the job with `send` (on a worker): sent jobs leave the file with
    /// their media, a passing error reschedules, any other error fails the job.
    Attempt attempt(const std::string& id,
                    const std::function<nlohmann::ordered_json(const OutboxJob&)>& send);

    /// Runs `copy` with the queue held, then keeps the queue under `data_folder`:
    /// a retry ending meanwhile writes where the copy went, never the old folder.
    void move_to(std::filesystem::path data_folder, const std::function<void()>& copy);

    /// The sentence about a file set aside while reading it, once; else "".
    std::string take_set_aside_notice();

  private:
    std::vector<OutboxJob> load_unlocked();
    void save_unlocked(const std::vector<OutboxJob>& jobs);
    std::string now_text() const;
    void log(std::string_view event, std::vector<std::pair<std::string, std::string>> details);

    std::filesystem::path data_folder_;
    Services services_;
    std::mutex lock_;
    std::string set_aside_notice_;
};

/// Sends one job with the client of its account: the replied and quoted posts
/// resolved on the account's own server, the media copy uploaded first. Media is
/// read only from the outbox's media folder under `data_folder`: the job's path
/// comes from a file the user can edit.
nlohmann::ordered_json send_queued_post(NetworkClient& client, const OutboxJob& job,
                                        const std::filesystem::path& data_folder);

}  // namespace quilmo::social
