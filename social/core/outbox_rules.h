// What the outbox dialogs and the retry queue share without windows: the
// outbox's file and media folder, reading the queued jobs, the one-line text of
// a job, and deleting a job's copy of its media.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// A queued post of Outbox/queued_posts.json.
using OutboxJob = nlohmann::ordered_json;

/// <data>/Outbox/queued_posts.json.
std::filesystem::path outbox_file(const std::filesystem::path& data_folder);
/// <data>/Outbox/Media, where each job keeps its own copy of its media file.
std::filesystem::path outbox_media_folder(const std::filesystem::path& data_folder);

/// The jobs in the outbox file, in file order. A missing file, or one that is
/// not a JSON list, reads as none (an unusable file is set aside first);
/// entries that are not objects are dropped. The caller holds the outbox lock.
std::vector<OutboxJob> read_outbox_jobs_unlocked(const std::filesystem::path& file);

/// The job's line in the Outbox: state, text, attempts, when it retries next
/// (measured from `now`) and its last error, joined by ". ".
std::string queued_post_preview(const OutboxJob& job, std::chrono::system_clock::time_point now);

/// Whether `media_path` names a file directly in the outbox's media folder,
/// there or not.
bool is_in_outbox_media_folder(const std::filesystem::path& data_folder,
                               const std::string& media_path);
/// Whether `media_path` is a regular file (not a link) lying directly in the
/// outbox's media folder: the only place a job's media is read from or deleted.
bool is_outbox_media_copy(const std::filesystem::path& data_folder, const std::string& media_path);

/// Deletes the job's media copy at `media_path` when it is a regular file lying
/// directly in the outbox's media folder; any other path (elsewhere, a link, a
/// folder, "..") is left alone, since the path comes from a file the user can
/// edit. True when a file was deleted; a failure to delete is thrown.
bool delete_outbox_media_copy(const std::filesystem::path& data_folder,
                              const std::string& media_path);

}  // namespace quilmo::social
