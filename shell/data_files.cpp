/*
 * Reads JSON data files and saves data files, reporting trouble through returned values and the
 * diagnostics log. A read goes through presence, bytes, parsing, shape and the caller's check; a
 * step that refuses the file hands over to unusable, which renames the file aside or keeps a copy.
 * A save compares its byte count with the bound first, then runs an atomic writer inside run_save,
 * which turns exceptions into a SaveResult. After a read, callers must look at writable() before
 * saving to the same path, because Stuck means the only copy still lies there.
 */
#include "shell/data_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"
#include "shell/diagnostics.h"
#include "shell/error_words.h"

namespace quilmo::shell {

namespace fs = std::filesystem;

namespace {

// symlink_status looks at the link itself, so a link whose target is gone still counts as a taken
// name.
bool exists_no_follow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Returns "" when the shape fits, else a phrase that ends up in DataFileRead::reason: the text [1]
// read as Object gives "it does not hold an object".
std::string shape_problem(const nlohmann::ordered_json& value, JsonShape shape) {
    switch (shape) {
        case JsonShape::Object:
            return value.is_object() ? "" : "it does not hold an object";
        case JsonShape::Array:
            return value.is_array() ? "" : "it does not hold a list";
        case JsonShape::Any:
            break;
    }
    return "";
}

// Both ways of keeping the file return an empty path on failure, and the state is derived from
// that alone. With kept_copy_name set, SetAside therefore means that a copy exists while the
// original is still in place.
DataFileRead unusable(DataFileRead read, std::string reason, const JsonReadOptions& options) {
    read.reason = std::move(reason);
    read.kept_as = options.kept_copy_name.empty()
                       ? set_aside_unreadable(read.file, read.reason)
                       : keep_unreadable_copy(read.file, options.kept_copy_name, read.reason);
    read.state = read.kept_as.empty() ? DataFileRead::State::Stuck : DataFileRead::State::SetAside;
    return read;
}

}  // namespace

DataFileRead read_json_data_file(const fs::path& file, const JsonReadOptions& options) {
    DataFileRead read;
    read.file = file;
    std::error_code ec;
    // A dangling link counts as present here and goes on to the read instead of being reported as
    // Missing.
    const auto status = fs::symlink_status(file, ec);
    if (ec || !fs::exists(status)) return read;
    std::string bytes;
    try {
        bytes = base::read_file_bytes(file, options.max_bytes);
    } catch (const std::exception& error) {
        // Unreadable now (or too large to be the program's own) (a permission, an I/O error):
        // moving it aside keeps it whole while the program writes a fresh one.
        return unusable(std::move(read), error.what(), options);
    }
    try {
        read.value = base::parse_json(bytes, options.bom);
    } catch (const std::exception& error) {
        return unusable(std::move(read), error.what(), options);
    }
    std::string problem = shape_problem(read.value, options.shape);
    // The check runs only once the shape fits, so with Object or Array it can rely on the
    // top-level type. The text of an exception it throws becomes the problem.
    if (problem.empty() && options.check) {
        try {
            problem = options.check(read.value);
        } catch (const std::exception& error) {
            problem = error.what();
        }
    }
    if (!problem.empty()) {
        // The parsed content is dropped so that a caller cannot use a value that was refused.
        read.value = nullptr;
        return unusable(std::move(read), problem, options);
    }
    read.state = DataFileRead::State::Read;
    return read;
}

// Both 0 and 1 give the plain name. The counter goes before the last extension only, and a name
// without one simply ends in it: "backup" with 2 becomes "backup-2".
fs::path kept_copy_candidate(const fs::path& file, std::string_view name, unsigned n) {
    if (n < 2) return file.parent_path() / std::string(name);
    const fs::path named(name);
    return file.parent_path() /
           (named.stem().string() + "-" + std::to_string(n) + named.extension().string());
}

namespace {

// Writes the copy under a name no other file has: O_EXCL refuses to replace, so two
// readers at once each keep one.
fs::path write_fresh_copy(const fs::path& file, std::string_view name, const std::string& bytes,
                          const struct stat& source) {
    for (unsigned n = 1; n < 10000; ++n) {
        const fs::path copy = kept_copy_candidate(file, name, n);
        // Mode 0600 keeps the copy private to its owner while it is being filled; the source's own
        // mode is applied only after the last byte.
        const int fd =
            ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::runtime_error("Could not write \"" + copy.string() +
                                     "\": " + std::strerror(errno));
        }
        const char* p = bytes.data();
        size_t left = bytes.size();
        int err = 0;
        // write may take fewer bytes than asked: with 10 left and 4 taken, p moves on by 4 and 6
        // remain for the next round. An interrupted call is repeated with nothing moved.
        while (left > 0 && err == 0) {
            const ssize_t w = ::write(fd, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0)
                err = errno;
            else {
                p += w;
                left -= size_t(w);
            }
        }
        // Mode and times come after the content, since writing would change the modification time
        // again. Their failure is ignored because the bytes matter more, whereas a failed fsync
        // counts as a failed copy. The mask passes on the permission bits without set-user-ID,
        // set-group-ID or sticky.
        if (err == 0) (void)::fchmod(fd, source.st_mode & 0777);
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        if (err == 0) (void)::futimens(fd, times);
        if (err == 0 && ::fsync(fd) != 0) err = errno;
        ::close(fd);
        // A partial copy is removed, so it neither passes for a whole one nor uses up the name.
        if (err != 0) {
            ::unlink(copy.c_str());
            throw std::runtime_error("Could not write \"" + copy.string() +
                                     "\": " + std::strerror(err));
        }
        return copy;
    }
    throw std::runtime_error("Could not find a free name beside \"" + file.string() + "\"");
}

}  // namespace

fs::path keep_unreadable_copy(const fs::path& file, std::string_view name,
                              std::string_view reason) {
    // A failure to read, write or find a name ends in the catch below as a log entry and an empty
    // path, which unusable turns into Stuck.
    fs::path copy;
    try {
        struct stat source {};
        if (::stat(file.c_str(), &source) != 0) source.st_mode = 0600;
        copy = write_fresh_copy(file, name, base::read_file_bytes(file), source);
    } catch (const std::exception& error) {
        write_diagnostic("Data file " + file.string() + " could not be kept as " +
                             std::string(name) + ": " + error.what(),
                         true);
        return {};
    }
    write_diagnostic("Data file " + file.string() + " could not be used (" + std::string(reason) +
                         "); a copy was kept as " + copy.string(),
                     true);
    return copy;
}

// This only looks and reserves nothing: a name that is free here may be taken a moment later, so
// the caller has to claim it itself.
fs::path unreadable_path(const fs::path& file, std::chrono::system_clock::time_point now) {
    const fs::path first = file.parent_path() / (file.filename().string() + ".unreadable-" +
                                                 local_time_text(now, "%Y%m%d-%H%M%S"));
    if (!exists_no_follow(first)) return first;
    for (unsigned n = 2;; ++n) {
        fs::path candidate = first;
        candidate += "-" + std::to_string(n);
        if (!exists_no_follow(candidate)) return candidate;
    }
}

fs::path set_aside_unreadable(const fs::path& file, std::string_view reason,
                              std::chrono::system_clock::time_point now) {
    // Two starts at once could both pick the same free name; a hard link refuses
    // to replace, so the loser picks again instead of overwriting the other's copy.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The name is worked out anew on each attempt, so one lost to another process is seen as
        // taken and the counter moves on.
        const fs::path target = unreadable_path(file, now);
        if (::link(file.c_str(), target.c_str()) == 0) {
            // Link and unlink together act as a rename that cannot replace. Between the two calls
            // the content has both names, so an interruption there loses nothing.
            if (::unlink(file.c_str()) == 0) {
                write_diagnostic("Data file " + file.string() + " could not be used (" +
                                     std::string(reason) + "); kept as " + target.string(),
                                 true);
                return target;
            }
            // errno is saved first because the next unlink may change it. That unlink takes the
            // new name back, leaving the file under its old name only, and the empty result tells
            // the caller it was not moved.
            const int err = errno;
            ::unlink(target.c_str());
            write_diagnostic(
                "Data file " + file.string() + " could not be set aside: " + std::strerror(err),
                true);
            return {};
        }
        // Another process took the name between the look and the link; after 20 such rounds the
        // function gives up with an empty path.
        if (errno == EEXIST) continue;
        // File systems without hard links: a rename, after the free-name check.
        if (errno == EPERM || errno == EXDEV || errno == EMLINK || errno == ENOTSUP) {
            if (::rename(file.c_str(), target.c_str()) == 0) {
                write_diagnostic("Data file " + file.string() + " could not be used (" +
                                     std::string(reason) + "); kept as " + target.string(),
                                 true);
                return target;
            }
        }
        write_diagnostic(
            "Data file " + file.string() + " could not be set aside: " + std::strerror(errno),
            true);
        return {};
    }
    return {};
}

std::string set_aside_notice(const DataFileRead& read) {
    switch (read.state) {
        case DataFileRead::State::SetAside:
            return read.file.filename().string() + " could not be read. It was kept as " +
                   read.kept_as.filename().string() + ".";
        case DataFileRead::State::Stuck:
            return read.file.filename().string() + " could not be read and was left as it is.";
        // Missing and Read leave nothing to tell the user.
        default:
            return "";
    }
}

SaveResult SaveResult::success(fs::path file) {
    SaveResult r;
    r.file_ = std::move(file);
    return r;
}

SaveResult SaveResult::failure(fs::path file, std::string reason) {
    SaveResult r;
    r.ok_ = false;
    r.file_ = std::move(file);
    // A failure never carries an empty reason: run_save passes none for an exception of unknown
    // type, and the general sentence fills in.
    r.reason_ = reason.empty() ? "The file could not be written." : std::move(reason);
    return r;
}

// Success is returned only after write has come back without throwing. The log gets
// describe_error's wording and the result gets plain_error's, so the two texts may differ for one
// failure.
SaveResult run_save(const fs::path& file, const std::function<void()>& write) {
    try {
        write();
        return SaveResult::success(file);
    } catch (const std::exception& error) {
        write_diagnostic("Save of " + file.string() + " failed: " + describe_error(error), true);
        return SaveResult::failure(file, plain_error(error));
    } catch (...) {
        write_diagnostic("Save of " + file.string() + " failed", true);
        return SaveResult::failure(file, {});
    }
}

namespace {

// Megabytes as the reader's refusal counts them (2^20 bytes), to one place.
std::string megabytes(std::uintmax_t bytes) {
    // Adding half of 2^20 before the shift rounds to the nearest tenth. For 1572864 bytes the sum
    // is 16252928, which shifts down to 15 and reads "1.5"; 50331648 bytes give 480 and read "48",
    // without a decimal.
    const std::uintmax_t tenths = (bytes * 10 + (std::uintmax_t(1) << 20) / 2) >> 20;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
}

// The refusal, logged, or nothing when the bytes fit.
std::optional<SaveResult> refused_over_bound(const fs::path& file, std::uintmax_t bytes,
                                             const DataFileBound& bound) {
    std::string reason = over_bound_reason(file, bytes, bound);
    if (reason.empty()) return std::nullopt;
    // The log takes the exact byte counts, while the reason for the user has rounded megabytes.
    write_diagnostic("Save of " + file.string() + " refused: " + std::to_string(bytes) +
                         " bytes, over its bound of " + std::to_string(bound.max_bytes),
                     true);
    return SaveResult::failure(file, std::move(reason));
}

}  // namespace

std::string over_bound_reason(const fs::path& file, std::uintmax_t bytes,
                              const DataFileBound& bound) {
    // A size equal to the bound still fits.
    if (bytes <= bound.max_bytes) return "";
    // The rounded figure never reads as the bound itself.
    std::string size = megabytes(bytes);
    // With a bound of 48 MB, one byte more also rounds to "48", and the text becomes "over 48 MB,
    // more than the 48 MB".
    if (size == megabytes(bound.max_bytes)) size = "over " + size;
    return "It would hold " + size + " MB, more than the " + megabytes(bound.max_bytes) + " MB " +
           file.filename().string() + " may hold, so the file was left as it was. " +
           (bound.advice.empty() ? "Remove some of what it holds, then save again." : bound.advice);
}

SaveResult write_data_file(const fs::path& file, std::string_view bytes,
                           const DataFileBound& bound) {
    // The refusal comes before the writer is started, so a save that is too large leaves the old
    // file untouched.
    if (auto refused = refused_over_bound(file, bytes.size(), bound)) return *refused;
    return run_save(file, [&] { base::atomic_write_file(file, bytes); });
}

SaveResult write_private_data_file(const fs::path& file, std::string_view bytes,
                                   const DataFileBound& bound) {
    // The bound is the same as for an ordinary file; only the writer differs.
    if (auto refused = refused_over_bound(file, bytes.size(), bound)) return *refused;
    return run_save(file, [&] { base::atomic_write_private_file(file, bytes); });
}

SaveResult write_json_data_file(const fs::path& file, const nlohmann::ordered_json& value,
                                const base::JsonWriteOptions& options, const DataFileBound& bound) {
    // The size is known only once the value has been turned into text, so this runs in two stages.
    // The first run_save catches a value that cannot be serialised, before the file is touched;
    // the second covers the write itself.
    std::string bytes;
    if (SaveResult made = run_save(file, [&] { bytes = base::to_python_json(value, options); });
        !made)
        return made;
    if (auto refused = refused_over_bound(file, bytes.size(), bound)) return *refused;
    return run_save(file, [&] { base::atomic_write_file(file, bytes); });
}

}  // namespace quilmo::shell
