// File writing and backups. Every failure throws std::runtime_error with a
// message naming the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quilmo::base {

// Writes through a temporary file in the same folder, fsync and rename, so
// readers see the old or the new content, never a part. An existing file's
// permission bits are kept; a new file gets 0666 less the umask.
void atomic_write_file(const std::filesystem::path& path, std::string_view bytes);
// The same for a file that holds a secret: it is left readable by its owner only.
void atomic_write_private_file(const std::filesystem::path& path, std::string_view bytes);
// The same through a temporary file of the caller's naming (made afresh, never
// an existing one).
void atomic_write_file_through(const std::filesystem::path& path, std::string_view bytes,
                               const std::filesystem::path& temp);

std::string read_file_bytes(const std::filesystem::path& path);

// `<name>.bak<N>` beside the file, the first N from 1 that does not exist.
std::filesystem::path next_numbered_backup_path(const std::filesystem::path& path);
// `<name>.backup-<stamp>` beside the file; creates nothing.
std::filesystem::path dated_backup_path(const std::filesystem::path& path, std::string_view stamp);
// `path` when free, else `path-2`, `path-3`, ... (the first that does not exist).
std::filesystem::path first_free_path(const std::filesystem::path& path);

// Renames a damaged file aside before a fresh one is written in its place:
// `<name>.damaged-<unix seconds>` (with -2, -3, ... when taken). Returns the new path.
std::filesystem::path set_aside_damaged(const std::filesystem::path& path);

// Byte copy that keeps the source's modification time (replaces `to`).
void copy_file_keeping_times(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quilmo::base
