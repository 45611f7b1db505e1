// File writing and backups. Every failure throws std::runtime_error with a
// message naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace quilmo::base {

// What the roads below throw when the system refuses: the message ("Could not write
// "<path>": <the system's reason>") names the file; `code` lets a program say why
// in its own words.
class FileError : public std::runtime_error {
  public:
    FileError(std::string action, std::filesystem::path path, std::error_code code);
    const std::string& action() const { return action_; }  // "Could not write"
    const std::filesystem::path& path() const { return path_; }
    const std::error_code& code() const { return code_; }

  private:
    std::string action_;
    std::filesystem::path path_;
    std::error_code code_;
};

// The one write road. Writes through a locked temporary file in the same folder,
// fsync and rename, so readers see the old or the new content, never a part; the
// temporary goes on every failure. An existing file's permission bits and owner are
// kept; a new file gets 0666 less the umask.
//
// For a program's own data file: a symbolic link in its place is never followed but
// replaced by the file (the file it named is left as it was, and lends it no mode).
void atomic_write_file(const std::filesystem::path& path, std::string_view bytes);
// The same for a file that holds a secret: it is left readable by its owner only.
void atomic_write_private_file(const std::filesystem::path& path, std::string_view bytes);
// For a document the user opened: saved to the file a symbolic link at `path` names
// (through any chain of links), which keeps its mode and owner; the link stays.
void atomic_write_document(const std::filesystem::path& path, std::string_view bytes);
// The file a document write of `path` lands on. Throws on a loop of links.
std::filesystem::path document_write_target(const std::filesystem::path& path);

// Removes what killed writes of this road left in `folder` and the folders below
// it: regular files of its own temporary names (".<name>.tmp-XXXXXX", staged
// ".<name>.copy-XXXXXX") that no live writer holds. Links are not followed and
// anything else is left. Returns how many went; never throws.
std::size_t sweep_write_leftovers(const std::filesystem::path& folder);
// The same for the folder's own files only, not the folders below it: a root that
// holds other programs' folders, which their own starts sweep.
std::size_t sweep_write_leftovers_here(const std::filesystem::path& folder);
// The temporaries a killed write of `file` itself left beside it (or beside the file
// a link there names): only that file's names of the road, none another file's.
std::size_t sweep_write_leftovers_of(const std::filesystem::path& file);
// The same through a temporary file of the caller's naming (made afresh, never
// an existing one).
void atomic_write_file_through(const std::filesystem::path& path, std::string_view bytes,
                               const std::filesystem::path& temp);

std::string read_file_bytes(const std::filesystem::path& path);
// The same, refusing (std::runtime_error, a sentence naming the file) a file that
// holds more than `max_bytes`, however it grows while it is read.
std::string read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes);

// The most a program's own data file may hold: larger is taken for damage, not data.
// Its writers keep to the same bound (shell::DataFileBound, which a program raises
// for a file of its own that can reasonably grow larger).
inline constexpr std::size_t DATA_FILE_MAX_BYTES = std::size_t(48) << 20;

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

// Whether two files hold the same bytes: files of different sizes differ without
// being read. Throws when either cannot be read.
bool same_file_contents(const std::filesystem::path& a, const std::filesystem::path& b);

// A copy of a file written under a temporary name beside its destination, its data on
// its way to the disk. It reaches its destination only through place_staged_copy, so
// a copy that fails (a full disk) never leaves a part of a file under the real name.
class StagedCopy {
  public:
    // Copies `from` (contents, modification time, permission bits) to a new hidden
    // temporary file beside `to` and starts writing it out. Throws naming the file;
    // no temporary stays behind then.
    StagedCopy(const std::filesystem::path& from, const std::filesystem::path& to);
    ~StagedCopy();  // removes a temporary not yet placed
    StagedCopy(StagedCopy&& other) noexcept;
    StagedCopy& operator=(StagedCopy&&) = delete;
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    const std::filesystem::path& destination() const { return to_; }
    std::uintmax_t size() const { return size_; }
    // Waits until the copy is on the disk. Throws (removing it) when it cannot be.
    // The temporary stays open (and so held against a sweep) until it is placed.
    void flush();
    // Renames the flushed copy to its destination, replacing what is there.
    void place();

  private:
    std::filesystem::path from_, to_, temp_;
    int fd_ = -1;
    bool flushed_ = false;
    std::uintmax_t size_ = 0;
};

}  // namespace quilmo::base
