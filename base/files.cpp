#include "base/files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quilmo::base {

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int err) {
    throw FileError(what, path, std::error_code(err, std::generic_category()));
}

// The process umask without changing it (umask() itself is not thread-safe).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

bool exists_no_follow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    fs::path out = path;
    out += std::string(suffix);
    return out;
}

}  // namespace

FileError::FileError(std::string action, fs::path path, std::error_code code)
    : std::runtime_error(action + " \"" + path.string() + "\": " + std::strerror(code.value())),
      action_(std::move(action)),
      path_(std::move(path)),
      code_(code) {}

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::string_view COPY_MARK = ".copy-";
constexpr size_t MARK_RANDOM = 6;  // mkstemp's XXXXXX

// Makes ".<name><mark>XXXXXX" beside `target`, locked while it is open so that a
// sweep at another program's start never takes a live write's file. Returns -1
// with errno set.
int make_locked_temporary(const fs::path& target, std::string_view mark, std::string& temp) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    for (int attempt = 0; attempt < 10; ++attempt) {
        temp = (dir / ("." + target.filename().string() + std::string(mark) + "XXXXXX")).string();
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = err;
            return -1;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        // A sweep took it between its making and its lock: make another.
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

void sync_folder(const fs::path& file) {
    fs::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

enum class ModeRule { KeepExisting, OwnerOnly };

// Fills the open temporary file, makes it durable and renames it over `path`; the
// temporary is removed on any failure. `path` is the file itself, never a link to
// follow: what stands there (a regular file) lends its mode and owner.
// Failures name `named`, the path as the user knows it.
void finish_atomic_write(int fd, const std::string& tmp, const fs::path& path,
                         std::string_view bytes, ModeRule rule, const fs::path& named) {
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        fail("Could not write", named, err);
    };

    struct stat st {};
    if (rule == ModeRule::OwnerOnly) {
        if (::fchmod(fd, 0600) != 0) abandon(errno);
    } else if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (::fchmod(fd, st.st_mode & 07777) != 0) abandon(errno);
        // Root keeps the owner; others keep the group where they may. Neither failing
        // fails the save: the file is whole, only its owner differs.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            const int group_kept = ::fchown(fd, uid_t(-1), st.st_gid);
            static_cast<void>(group_kept);
        }
        // A change of owner drops set-id bits: put them back as they were.
        if ((st.st_mode & 06000) != 0) (void)::fchmod(fd, st.st_mode & 07777);
    } else if (::fchmod(fd, 0666 & ~current_umask()) != 0) {
        abandon(errno);
    }

    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno);
        }
        p += n;
        left -= size_t(n);
    }
    if (::fsync(fd) != 0) abandon(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) abandon(errno);
    // Closed only now: until the rename the lock keeps a sweep off the temporary.
    (void)::close(fd);
    sync_folder(path);
}

void write_through_temporary(const fs::path& path, std::string_view bytes, ModeRule rule) {
    std::string tmp;
    const int fd = make_locked_temporary(path, TEMP_MARK, tmp);
    if (fd < 0) fail("Could not write", path, errno);
    finish_atomic_write(fd, tmp, path, bytes, rule, path);
}

bool is_alnum_ascii(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ".<name>.tmp-XXXXXX" or ".<name>.copy-XXXXXX": the names this road makes.
bool is_road_temporary(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return false;
    for (std::string_view mark : {TEMP_MARK, COPY_MARK}) {
        if (name.size() < 2 + mark.size() + MARK_RANDOM) continue;
        const size_t at = name.size() - MARK_RANDOM - mark.size();
        if (name.compare(at, mark.size(), mark) != 0) continue;
        bool random = true;
        for (size_t i = name.size() - MARK_RANDOM; i < name.size(); ++i)
            random = random && is_alnum_ascii(name[i]);
        if (random) return true;
    }
    return false;
}

// Removes one leftover unless a live writer holds it.
bool sweep_one(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool removed = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the file that was opened: a rename may have put another in its place.
        struct stat now {};
        if (::lstat(file.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
            removed = ::unlink(file.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

void atomic_write_file(const fs::path& path, std::string_view bytes) {
    write_through_temporary(path, bytes, ModeRule::KeepExisting);
}

void atomic_write_private_file(const fs::path& path, std::string_view bytes) {
    write_through_temporary(path, bytes, ModeRule::OwnerOnly);
}

fs::path document_write_target(const fs::path& path) {
    fs::path at = path;
    // As the kernel bounds a chain of links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::error_code ec;
        const fs::path named = fs::read_symlink(at, ec);
        if (ec) fail("Could not write", path, ec.value());
        at = named.is_absolute() ? named : at.parent_path() / named;
    }
    fail("Could not write", path, ELOOP);
}

void atomic_write_document(const fs::path& path, std::string_view bytes) {
    const fs::path target = document_write_target(path);
    std::string tmp;
    const int fd = make_locked_temporary(target, TEMP_MARK, tmp);
    if (fd < 0) fail("Could not write", path, errno);
    finish_atomic_write(fd, tmp, target, bytes, ModeRule::KeepExisting, path);
}

void atomic_write_file_through(const fs::path& path, std::string_view bytes, const fs::path& temp) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("Could not write", path, errno);
    finish_atomic_write(fd, temp.string(), path, bytes, ModeRule::KeepExisting, path);
}

std::size_t sweep_write_leftovers(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    // Directory links are not followed: only the folder's own tree is swept.
    for (auto it = fs::recursive_directory_iterator(
             folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_road_temporary(name)) continue;
        std::error_code kind;
        if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
        if (sweep_one(it->path())) ++removed;
    }
    return removed;
}

std::size_t sweep_write_leftovers_here(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!is_road_temporary(it->path().filename().string())) continue;
        std::error_code kind;
        if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
        if (sweep_one(it->path())) ++removed;
    }
    return removed;
}

std::size_t sweep_write_leftovers_of(const fs::path& file) {
    std::size_t removed = 0;
    fs::path target = file;
    try {
        target = document_write_target(file);
    } catch (const std::exception&) {
        // A loop of links: only the name itself has leftovers of its own.
    }
    for (const fs::path& beside : {file, target}) {
        fs::path dir = beside.parent_path();
        if (dir.empty()) dir = ".";
        const std::string own = "." + beside.filename().string();
        std::error_code ec;
        for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!is_road_temporary(name) || name.compare(0, own.size(), own) != 0) continue;
            // Its own name, the mark and the random part alone: the leftovers of
            // ".a.txt.tmp-X" (a file of its own) are not a.txt's.
            const std::string_view rest = std::string_view(name).substr(own.size());
            bool mine = false;
            for (std::string_view mark : {TEMP_MARK, COPY_MARK})
                mine = mine || (rest.size() == mark.size() + MARK_RANDOM && rest.starts_with(mark));
            if (!mine) continue;
            std::error_code kind;
            if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
            if (sweep_one(it->path())) ++removed;
        }
        if (target == file) break;
    }
    return removed;
}

std::string read_file_bytes(const fs::path& path) {
    return read_file_bytes(path, std::string().max_size());
}

std::string read_file_bytes(const fs::path& path, std::size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("Could not read", path, errno);
    auto too_large = [&] {
        ::close(fd);
        throw std::runtime_error("\"" + path.string() + "\" is larger than " +
                                 std::to_string(max_bytes >> 20) + " MB, the most it may hold.");
    };
    std::string out;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        if (std::uintmax_t(info.st_size) > max_bytes) too_large();
        out.reserve(size_t(info.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            fail("Could not read", path, err);
        }
        if (size_t(n) > max_bytes - out.size()) too_large();
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

fs::path next_numbered_backup_path(const fs::path& path) {
    for (unsigned n = 1;; ++n) {
        fs::path candidate = with_suffix(path, ".bak" + std::to_string(n));
        if (!exists_no_follow(candidate)) return candidate;
    }
}

fs::path dated_backup_path(const fs::path& path, std::string_view stamp) {
    return with_suffix(path, ".backup-" + std::string(stamp));
}

fs::path first_free_path(const fs::path& path) {
    if (!exists_no_follow(path)) return path;
    for (unsigned n = 2;; ++n) {
        fs::path candidate = with_suffix(path, "-" + std::to_string(n));
        if (!exists_no_follow(candidate)) return candidate;
    }
}

fs::path set_aside_damaged(const fs::path& path) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    fs::path target = first_free_path(with_suffix(path, ".damaged-" + std::to_string(seconds)));
    if (::rename(path.c_str(), target.c_str()) != 0) fail("Could not set aside", path, errno);
    return target;
}

void copy_file_keeping_times(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        throw std::runtime_error("Could not copy \"" + from.string() + "\" to \"" + to.string() +
                                 "\": " + ec.message());
    }
    struct stat st {};
    if (::stat(from.c_str(), &st) == 0) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::utimensat(AT_FDCWD, to.c_str(), times, 0);
    }
}

}  // namespace quilmo::base

namespace quilmo::base {

namespace {

struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads up to `size` bytes, fewer only at the end of the file.
ssize_t read_full(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

}  // namespace

bool same_file_contents(const fs::path& a, const fs::path& b) {
    OpenFile left{::open(a.c_str(), O_RDONLY | O_CLOEXEC)};
    if (left.fd < 0) fail("Could not read", a, errno);
    OpenFile right{::open(b.c_str(), O_RDONLY | O_CLOEXEC)};
    if (right.fd < 0) fail("Could not read", b, errno);
    struct stat x_info {
    }, y_info{};
    if (::fstat(left.fd, &x_info) != 0) fail("Could not read", a, errno);
    if (::fstat(right.fd, &y_info) != 0) fail("Could not read", b, errno);
    if (!S_ISREG(x_info.st_mode) || !S_ISREG(y_info.st_mode)) return false;
    if (x_info.st_size != y_info.st_size) return false;
    // Buffers of the thread's own, made once: a tree of small files compares without
    // an allocation per file.
    static constexpr size_t CHUNK = 1 << 17;
    thread_local std::unique_ptr<char[]> x(new char[CHUNK]), y(new char[CHUNK]);
    for (;;) {
        const ssize_t n = read_full(left.fd, x.get(), CHUNK);
        if (n < 0) fail("Could not read", a, errno);
        const ssize_t m = read_full(right.fd, y.get(), CHUNK);
        if (m < 0) fail("Could not read", b, errno);
        if (n != m) return false;  // one changed while it was read
        if (n == 0) return true;
        if (std::memcmp(x.get(), y.get(), size_t(n)) != 0) return false;
    }
}

StagedCopy::StagedCopy(const fs::path& from, const fs::path& to) : from_(from), to_(to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("Could not read", from, errno);
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        const int err = errno;
        ::close(in);
        fail("Could not read", from, err);
    }
    std::string tmp;
    fd_ = make_locked_temporary(to, COPY_MARK, tmp);
    if (fd_ < 0) {
        const int err = errno;
        ::close(in);
        fail("Could not write", to, err);
    }
    temp_ = tmp;
    auto abandon = [&](int err, const fs::path& named) {
        ::close(in);
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        temp_.clear();
        fail(named == from ? "Could not read" : "Could not write", named, err);
    };
    size_ = std::uintmax_t(info.st_size);
    off_t left = info.st_size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, fd_, nullptr, size_t(left), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            const ssize_t m = ::sendfile(fd_, in, nullptr, size_t(left));
            if (m < 0) abandon(errno, to);
            if (m == 0) break;
            left -= m;
            continue;
        }
        if (n < 0) abandon(errno, to);
        if (n == 0) break;  // the file shrank while it was copied
        left -= n;
    }
    ::close(in);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(fd_, info.st_mode & 07777) != 0 || ::futimens(fd_, times) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        temp_.clear();
        fail("Could not write", to, err);
    }
    // The disk starts on it now, so that flush() finds most of it written.
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : from_(std::move(other.from_)),
      to_(std::move(other.to_)),
      temp_(std::move(other.temp_)),
      fd_(other.fd_),
      flushed_(other.flushed_),
      size_(other.size_) {
    other.fd_ = -1;
    other.temp_.clear();
}

StagedCopy::~StagedCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void StagedCopy::flush() {
    if (fd_ < 0 || flushed_) return;
    // The data goes out to the disk and any write error shows here, before the copy
    // can be put in place; the file system's journal puts the rename after it.
    if (::sync_file_range(fd_, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        temp_.clear();
        fail("Could not write", to_, err);
    }
    flushed_ = true;
}

void StagedCopy::place() {
    flush();
    if (::rename(temp_.c_str(), to_.c_str()) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        temp_.clear();
        fail("Could not write", to_, err);
    }
    temp_.clear();
    // Closed only now: until the rename its lock keeps a sweep off the copy.
    ::close(fd_);
    fd_ = -1;
}

}  // namespace quilmo::base
