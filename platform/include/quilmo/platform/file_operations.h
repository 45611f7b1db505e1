#pragma once
// Copying and moving files and folders for a file manager, on the caller's (worker)
// thread, with progress and a cancel. Nothing is ever half-written: each file is
// written under a temporary name beside its target and renamed in when whole, and
// a move removes a source only once its copy is whole. Links are copied as links.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quilmo::platform {

enum class FileOperationKind { Copy, Move };

struct FileOperationProgress {
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::size_t files_done = 0;
    std::size_t files_total = 0;
    std::filesystem::path current;  // the source being copied
};

struct FileOperationRequest {
    std::vector<std::filesystem::path> sources;
    std::filesystem::path destination;  // an existing folder
    FileOperationKind kind = FileOperationKind::Copy;
    /// The name of each source's target, at the same position; empty: their own names.
    std::vector<std::string> target_names;
    /// Called on the calling thread as the work goes on (may be empty).
    std::function<void(const FileOperationProgress&)> progress;
    /// Set from another thread to stop at the next file or chunk.
    const std::atomic<bool>* cancel = nullptr;
};

/// A failure, with the system's reason and the file it concerned.
struct FileOperationError : std::runtime_error {
    using std::runtime_error::runtime_error;
    /// A system call's failure: what could not be done to which file ("Cannot write
    /// \"/a/b\""), and the system's reason, for a caller to say in its own words.
    FileOperationError(const std::string& failed, std::error_code why)
        : std::runtime_error(failed + ": " + why.message()), action(failed), code(why) {}
    std::string action;
    std::error_code code;
};

/// Copies or moves the sources into the destination; true when the cancel flag
/// stopped it ("aborted"), false when everything was done. A file already at a
/// target is replaced (the caller has asked the user); a folder already there is
/// merged into. Refused before anything is written: a folder into or below itself,
/// a source onto itself, names too long for the file system, a target-name list of
/// another length, a socket, named pipe or device that would have to be copied.
/// Throws FileOperationError; what was finished stays.
bool copy_or_move(const FileOperationRequest& request);

/// The refusals of copy_or_move alone, for work that runs it in several parts:
/// throws as it would, and writes nothing.
void check_copy_or_move(const FileOperationRequest& request);

}  // namespace quilmo::platform
