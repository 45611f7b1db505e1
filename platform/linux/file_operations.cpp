/*
 * Copies or moves files, links and folder trees into an existing folder, with progress and
 * cancellation. A run first checks and measures every source without writing, then handles the
 * sources in order. A move tries a rename first and falls back to copying and then removing the
 * source. New files, links and pipes are made apart and put in place under their final name once
 * complete, while folders are created directly and merged with existing ones. Failures throw,
 * cancellation is passed up as a return value, and entries already finished stay where they are.
 */
#include <quilmo/platform/file_operations.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace quilmo::platform {

namespace fs = std::filesystem;

namespace {

// The most copied in one step, 8 MiB. Cancellation is checked and progress reported between steps,
// so this also sets how often both happen.
constexpr std::size_t CHUNK = 8 << 20;

// Takes the error as an argument because cleanup before the call can change errno.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw FileOperationError(what + " \"" + path.string() + "\"",
                             std::error_code(error, std::generic_category()));
}

bool lstat_of(const fs::path& p, struct stat& st) { return ::lstat(p.c_str(), &st) == 0; }

// Whether `inner` is `outer` or lies below it, compared on the resolved folders.
bool is_within(const fs::path& inner, const fs::path& outer) {
    // Compared name by name, not as text: /a/b/c is within /a/b, but /a/bc is not.
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

// The folder a path lies in, resolved, with the path's own last name: a link is
// the link itself, never what it points at.
fs::path resolve_parent(const fs::path& p) {
    const fs::path absolute = fs::absolute(p).lexically_normal();
    fs::path name = absolute.filename();
    fs::path parent = absolute.parent_path();
    // Normalising keeps the trailing slash, so "/x/a/b/" has an empty filename and the parent
    // "/x/a/b". One more step gives the name "b" in "/x/a".
    if (name.empty()) {  // "a/b/" form
        name = parent.filename();
        parent = parent.parent_path();
    }
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(parent, ec);
    // If resolving fails, the unresolved parent is used, and a path that really is missing is
    // refused by the caller's lstat.
    return (ec ? parent : resolved) / name;
}

std::string temporary_name() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".qfm-part-";
    // 36 is the number of letters and digits, which leaves out the array's terminating zero.
    for (int i = 0; i < 12; ++i) name += ALPHABET[random() % 36];
    return name;
}

// One object serves one run: the counters start at zero and are not reset. It holds the request by
// reference, so the request must outlive it.
class Operation {
  public:
    explicit Operation(const FileOperationRequest& r) : request_(r) {}

    // With `check_only`, the refusals alone: nothing is written.
    bool run(bool check_only = false) {
        // Returns true when the work was cancelled, and false when it was completed, only checked,
        // or there was nothing to do.
        const auto& sources = request_.sources;
        if (!request_.target_names.empty() && request_.target_names.size() != sources.size())
            throw FileOperationError(
                "The number of target names must match the number of source paths.");
        if (sources.empty()) return false;
        struct stat dst {};
        // Resolved through links, as the sources' parents are below, so that the comparisons of
        // source and target see one spelling of each folder.
        const fs::path destination = fs::weakly_canonical(fs::absolute(request_.destination));
        if (::stat(destination.c_str(), &dst) != 0) fail("Cannot open", destination, errno);
        if (!S_ISDIR(dst.st_mode)) fail("Cannot copy into", destination, ENOTDIR);
        destination_device_ = dst.st_dev;

        // Everything is checked before the first byte is written.
        struct Job {
            fs::path source, target;
            std::size_t files;
            std::uint64_t bytes;
        };
        std::vector<Job> jobs;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const fs::path source = resolve_parent(sources[i]);
            struct stat st {};
            if (!lstat_of(source, st)) fail("Cannot read", source, errno);
            const std::string name = request_.target_names.empty() ? source.filename().string()
                                                                   : request_.target_names[i];
            // A slash would put the entry in some other folder, and "." or ".." would name a
            // folder that is already there.
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
                throw FileOperationError("\"" + name + "\" is not a usable name.");
            const fs::path target = destination / name;
            // Copying /x/a into /x under its own name ends here. With the target name "b" it goes
            // on as a duplicate.
            if (target == source)
                throw FileOperationError("\"" + source.string() + "\" is already there.");
            // /x/a into /x/a/sub would give /x/a/sub/a, and the copy would keep meeting its own
            // output. A link to a folder is not S_ISDIR here and may be copied anywhere.
            if (S_ISDIR(st.st_mode) && is_within(target, fs::weakly_canonical(source)))
                throw FileOperationError("The folder \"" + source.filename().string() +
                                         "\" cannot be copied or moved into itself.");
            // The difference in the totals is this source's share: 10 files before and 14 after
            // make 4, which a successful rename reports in one go.
            const std::size_t files_before = files_;
            const std::uint64_t bytes_before = bytes_;
            measure(source, target, st);
            jobs.push_back({source, target, files_ - files_before, bytes_ - bytes_before});
        }
        if (check_only) return false;
        progress_.files_total = files_;
        progress_.bytes_total = bytes_;
        report();
        for (const auto& job : jobs) {
            if (cancelled()) return true;
            if (moving() && try_rename(job.source, job.target, job.files, job.bytes)) continue;
            // Read again, since earlier jobs may have taken long enough for the entry to change.
            struct stat st {};
            if (!lstat_of(job.source, st)) fail("Cannot read", job.source, errno);
            if (!copy_entry(job.source, job.target, st)) return true;
        }
        return cancelled();
    }

  private:
    bool cancelled() const { return request_.cancel && request_.cancel->load(); }
    bool moving() const { return request_.kind == FileOperationKind::Move; }
    void report() {
        if (request_.progress) request_.progress(progress_);
    }

    // Counts what there is to do and refuses names this file system cannot hold.
    void measure(const fs::path& source, const fs::path& target, const struct stat& st) {
        const std::string name = target.filename().string();
        if (name.size() > NAME_MAX) fail("The name is too long for", target, ENAMETOOLONG);
        // PATH_MAX counts the terminating zero, so a path of exactly that many bytes is already
        // too long.
        if (target.string().size() >= PATH_MAX)
            fail("The path is too long for", target, ENAMETOOLONG);
        if (!S_ISDIR(st.st_mode)) {
            // A move within one file system renames such an item; a copy cannot make it.
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) &&
                (!moving() || st.st_dev != destination_device_))
                throw FileOperationError("\"" + source.string() + "\" is " + special_kind(st) +
                                         ", which cannot be copied.");
            // Folders are not counted, and links count as files without bytes. copy_entry() must
            // count the same way, or progress would not reach the totals.
            ++files_;
            if (S_ISREG(st.st_mode)) bytes_ += static_cast<std::uint64_t>(st.st_size);
            return;
        }
        DIR* dir = ::opendir(source.c_str());
        if (!dir) fail("Cannot open the folder", source, errno);
        // Closes the folder on a throw from deeper levels too. One descriptor stays open per level
        // during the recursion.
        struct Closer {
            DIR* d;
            ~Closer() { ::closedir(d); }
        } closer{dir};
        const int fd = ::dirfd(dir);
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view n(e->d_name);
            if (n == "." || n == "..") continue;
            // Relative to the open folder: no walk down the whole path for each entry.
            struct stat child {};
            if (::fstatat(fd, e->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0)
                fail("Cannot read", source / e->d_name, errno);
            measure(source / e->d_name, target / e->d_name, child);
        }
    }

    // A move within one file system is a rename: whole at once, or not at all. A
    // folder onto an existing one is merged by the copy instead.
    bool try_rename(const fs::path& source, const fs::path& target, std::size_t files,
                    std::uint64_t bytes) {
        struct stat existing {};
        if (lstat_of(target, existing) && S_ISDIR(existing.st_mode)) return false;
        if (::rename(source.c_str(), target.c_str()) == 0) {
            count_done(source, files, bytes);
            return true;
        }
        // EXDEV means another file system or mount. The other two mean a folder meets a
        // non-folder, and the copy route then refuses with a clearer message.
        if (errno == EXDEV || errno == EISDIR || errno == ENOTDIR) return false;
        fail("Cannot move", source, errno);
    }

    void count_done(const fs::path& source, std::size_t files, std::uint64_t bytes) {
        progress_.current = source;
        progress_.files_done += files;
        progress_.bytes_done += bytes;
        report();
    }

    // False when cancelled.
    bool copy_entry(const fs::path& source, const fs::path& target, const struct stat& st) {
        if (cancelled()) return false;
        progress_.current = source;
        if (S_ISDIR(st.st_mode)) return copy_folder(source, target, st);
        if (S_ISLNK(st.st_mode)) {
            copy_link(source, target);
        } else if (S_ISREG(st.st_mode)) {
            if (!copy_file(source, target, st)) return false;
        } else if (S_ISFIFO(st.st_mode)) {
            // measure() lets a pipe through only for a move on one device, so this serves a move
            // whose rename still failed, as with EXDEV between two mounts of one file system.
            place_new(target, [&](const fs::path& temp) {
                return ::mkfifo(temp.c_str(), st.st_mode & 07777) == 0 ? 0 : errno;
            });
        } else {
            throw FileOperationError("\"" + source.string() +
                                     "\" is a device or socket and cannot be copied.");
        }
        ++progress_.files_done;
        report();
        // The source goes only after its target is in place, so stopping at any point leaves the
        // entry in at least one of the two.
        if (moving() && ::unlink(source.c_str()) != 0) fail("Cannot remove", source, errno);
        return true;
    }

    bool copy_folder(const fs::path& source, const fs::path& target, const struct stat& st) {
        // A new folder has its own mode from the start (writable for us until it is
        // filled), so a copy that stops leaves no folder closed to everyone else.
        struct stat existing {};
        // An existing folder is merged into. A new one always gets owner access at first: mode
        // 0555 is created as 0755 and set back to 0555 once it is filled.
        if (lstat_of(target, existing)) {
            if (!S_ISDIR(existing.st_mode))
                throw FileOperationError("\"" + target.string() + "\" is a file, not a folder.");
        } else if (::mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
            fail("Cannot create the folder", target, errno);
        }
        // The listing is complete and the folder closed before any child is handled. Deep trees
        // therefore hold no descriptors open, and a move does not change a folder while it is
        // being read.
        std::vector<std::pair<std::string, struct stat>> children;
        {
            DIR* dir = ::opendir(source.c_str());
            if (!dir) fail("Cannot open the folder", source, errno);
            const int fd = ::dirfd(dir);
            while (const dirent* e = ::readdir(dir)) {
                const std::string_view n(e->d_name);
                if (n == "." || n == "..") continue;
                struct stat child {};
                if (::fstatat(fd, e->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) {
                    const int error = errno;
                    ::closedir(dir);
                    fail("Cannot read", source / e->d_name, error);
                }
                children.emplace_back(std::string(n), child);
            }
            ::closedir(dir);
        }
        for (const auto& [name, child] : children) {
            // In a merge, children other than folders can still be renamed one by one, each
            // counted as measure() did. Folders go through copy_entry(), which creates or merges
            // them.
            if (moving() && !S_ISDIR(child.st_mode) &&
                try_rename(source / name, target / name, 1,
                           S_ISREG(child.st_mode) ? static_cast<std::uint64_t>(child.st_size) : 0))
                continue;
            if (!copy_entry(source / name, target / name, child)) return false;
        }
        ::chmod(target.c_str(), st.st_mode & 07777);
        // Set after the children, because each entry added to the folder changes its modification
        // time.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
        // rmdir() takes only an empty folder, so something that appeared in the source meanwhile
        // causes an error and is not lost.
        if (moving() && ::rmdir(source.c_str()) != 0)
            fail("Cannot remove the folder", source, errno);
        return true;
    }

    void copy_link(const fs::path& source, const fs::path& target) {
        std::vector<char> buf(PATH_MAX + 1);
        const ssize_t n = ::readlink(source.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) fail("Cannot read the link", source, errno);
        // readlink() adds no terminating zero, so the length comes from n. The link's text is
        // copied unchanged, and a relative link stays relative.
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        place_new(target, [&](const fs::path& temp) {
            return ::symlink(link.c_str(), temp.c_str()) == 0 ? 0 : errno;
        });
    }

    // Makes the entry under a free temporary name beside the target, then renames it
    // over the target, so a failure leaves the old target as it was.
    template <class Make>
    void place_new(const fs::path& target, Make&& make) {
        // make() gets the temporary path and returns 0 or an errno value. The temporary name lies
        // in the target's folder, so the final rename stays on one file system.
        struct stat existing {};
        if (lstat_of(target, existing) && S_ISDIR(existing.st_mode))
            throw FileOperationError("\"" + target.string() + "\" is a folder, not a file.");
        for (int attempt = 0;; ++attempt) {
            const fs::path temp = target.parent_path() / temporary_name();
            if (const int error = make(temp)) {
                // A name already taken is tried again with a new one, six attempts in all. Any
                // other error ends it at once.
                if (error == EEXIST && attempt < 5) continue;
                fail("Cannot create", target, error);
            }
            if (::rename(temp.c_str(), target.c_str()) != 0) {
                const int error = errno;
                ::unlink(temp.c_str());
                fail("Cannot write", target, error);
            }
            return;
        }
    }

    // Gives the whole unnamed file the target's name when that is free, else a
    // temporary name (in `temp`) for the rename over the old target. False with
    // errno on failure.
    static bool name_unnamed(int fd, const fs::path& target, fs::path& temp) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // linkat() never replaces an existing entry, so EEXIST is the sign that an old target is
        // there and a rename is needed. On success temp stays empty, which tells copy_file() that
        // no rename is left to do.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) return false;
        for (int attempt = 0;; ++attempt) {
            temp = target.parent_path() / temporary_name();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno != EEXIST || attempt > 5) {
                temp.clear();
                return false;
            }
        }
    }

    // False when cancelled (the temporary file is gone then).
    bool copy_file(const fs::path& source, const fs::path& target, const struct stat& st) {
        // With O_NOFOLLOW, a file swapped for a link since its lstat makes the open fail instead
        // of copying what the link points at.
        const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) fail("Cannot read", source, errno);
        struct Fd {
            int fd;
            ~Fd() {
                if (fd >= 0) ::close(fd);
            }
        } in_fd{in};
        // A file without a name until it is whole: nothing half-written is ever seen,
        // even after a crash, and a new name costs no rename.
        fs::path temp;
        // The name is given through /proc, which a bare chroot may lack.
        static const bool can_name = ::access("/proc/self/fd", F_OK) == 0;
        // Not every file system supports O_TMPFILE. When the open fails, the loop below creates a
        // file with a temporary name instead. Until the final mode is set, only the owner can read
        // either kind.
        int out = can_name
                      ? ::open(target.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                      : -1;
        const bool unnamed = out >= 0;
        for (int attempt = 0; out < 0; ++attempt) {
            temp = target.parent_path() / temporary_name();
            out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (out < 0 && (errno != EEXIST || attempt > 5)) fail("Cannot write", target, errno);
        }
        Fd out_fd{out};
        // An unnamed file vanishes when its descriptor is closed, and a named one must be removed
        // as well. Setting the descriptor to -1 keeps the destructor from closing it twice.
        auto abandon = [&] {
            ::close(out_fd.fd);
            out_fd.fd = -1;
            if (!unnamed) ::unlink(temp.c_str());
        };
        std::vector<char> buf;
        for (;;) {
            if (cancelled()) {
                abandon();
                return false;
            }
            // With null offsets the kernel advances both file positions, so the read and write
            // fallback carries on exactly where this call stopped.
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, CHUNK, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                if (buf.empty()) buf.resize(CHUNK);
                n = ::read(in, buf.data(), buf.size());
                if (n > 0) {
                    // write() may take less than asked: of 8 MiB it might accept 5, and the next
                    // round sends the remaining 3.
                    for (ssize_t written = 0; written < n;) {
                        const ssize_t w = ::write(out, buf.data() + written,
                                                  static_cast<std::size_t>(n - written));
                        if (w < 0) {
                            const int error = errno;
                            abandon();
                            fail("Cannot write", target, error);
                        }
                        written += w;
                    }
                }
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                abandon();
                fail("Cannot copy", source, error);
            }
            if (n == 0) break;
            progress_.bytes_done += static_cast<std::uint64_t>(n);
            report();
        }
        ::fchmod(out, st.st_mode & 07777);
        // Times are set after the last write, which would change them again, and before the file
        // gets its final name.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (unnamed && !name_unnamed(out, target, temp)) {
            const int error = errno;
            abandon();
            fail("Cannot write", target, error);
        }
        if (unnamed && temp.empty()) {
            // Named at the target itself: there was nothing there to keep.
            if (::close(out_fd.fd) != 0) {
                const int error = errno;
                out_fd.fd = -1;
                ::unlink(target.c_str());
                fail("Cannot write", target, error);
            }
            out_fd.fd = -1;
            return true;
        }
        // Some file systems report write errors only at close, so the file is closed before the
        // rename, while the old target is still untouched.
        if (::close(out_fd.fd) != 0) {
            const int error = errno;
            out_fd.fd = -1;
            ::unlink(temp.c_str());
            fail("Cannot write", target, error);
        }
        out_fd.fd = -1;
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            const int error = errno;
            ::unlink(temp.c_str());
            if (error == EISDIR || error == ENOTEMPTY || error == EEXIST)
                throw FileOperationError("\"" + target.string() + "\" is a folder, not a file.");
            fail("Cannot write", target, error);
        }
        return true;
    }

    static std::string special_kind(const struct stat& st) {
        if (S_ISSOCK(st.st_mode)) return "a socket";
        if (S_ISFIFO(st.st_mode)) return "a named pipe";
        return "a device";
    }

    const FileOperationRequest& request_;
    dev_t destination_device_ = 0;
    FileOperationProgress progress_;
    // What measure() found for all sources together. The amounts already done are kept in
    // progress_.
    std::size_t files_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace

bool copy_or_move(const FileOperationRequest& request) { return Operation(request).run(); }

// Throws the same refusals as a real run would at its start. Passing is no promise, since the file
// system can change before the copy.
void check_copy_or_move(const FileOperationRequest& request) { Operation(request).run(true); }

}  // namespace quilmo::platform
