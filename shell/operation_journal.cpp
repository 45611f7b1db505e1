/*
 * Keeps a JSON journal and a lock file for each running piece of work, and makes its outputs under
 * temporary names. The constructor takes the lock before it writes the journal; update rewrites
 * the journal and finish removes both files. The kernel drops a flock when its process dies, so
 * pending_operations tells left-over journals from live ones by trying their locks, and
 * remove_pending clears one whose work has been ended. For outputs, partial_output_path makes an
 * empty file, place_output renames it into place, and remove_partial_outputs sweeps up those never
 * placed.
 */
#include "shell/operation_journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"
#include "base/json.h"

namespace fs = std::filesystem;

namespace quilmo::shell {

namespace {

constexpr std::string_view JOURNAL_FOLDER = "Journal";
constexpr std::string_view PART_MARK = ".part-";
// A journal names a few paths: anything larger is not one of ours.
constexpr std::size_t JOURNAL_MAX_BYTES = std::size_t(4) << 20;

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(err) + ".");
}

// The pid is only informative here: pending_operations reads back kind and detail, and judges
// whether the work still runs by the lock.
std::string journal_text(const std::string& kind, const nlohmann::ordered_json& detail) {
    nlohmann::ordered_json doc;
    doc["kind"] = kind;
    doc["pid"] = static_cast<long long>(::getpid());
    doc["detail"] = detail;
    return base::to_python_json(doc, base::JsonWriteOptions{.indent = 2});
}

// The lock is a file of its own because update replaces the journal, and a flock on a replaced
// file would no longer guard the new one.
fs::path lock_path(const fs::path& journal) {
    fs::path lock = journal;
    lock.replace_extension(".lock");
    return lock;
}

// Opens and locks `path` without waiting; -1 when another process holds it.
int take_lock(const fs::path& path) {
    // O_CLOEXEC keeps the lock from passing to a program this process starts, which could
    // otherwise hold it after the work's own process has gone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The journal folder once nothing is left in it (rmdir takes an empty folder only).
void remove_if_empty(const fs::path& dir) noexcept { ::rmdir(dir.c_str()); }

bool is_kind_journal(const fs::path& file, std::string_view kind) {
    const std::string name = file.filename().string();
    // The dash must follow the kind directly, with more after it: for kind "copy", "copy-1.json"
    // matches but "copytree-1.json" does not.
    return file.extension() == ".json" && name.size() > kind.size() + 1 &&
           name.compare(0, kind.size(), kind) == 0 && name[kind.size()] == '-';
}

}  // namespace

OperationJournal::OperationJournal(const fs::path& folder, std::string kind,
                                   nlohmann::ordered_json detail)
    : kind_(std::move(kind)), detail_(std::move(detail)) {
    const fs::path dir = folder / std::string(JOURNAL_FOLDER);
    static std::atomic<unsigned> serial{0};
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Names sort by their start, so pending_operations can give the oldest first.
    char stamp[64];
    // Thirteen zero-padded digits make the order of the text the order of time. Kind "copy" at
    // 1700000000000 ms in process 42 gives "copy-1700000000000-42-0.json"; the serial parts
    // journals begun in the same millisecond.
    std::snprintf(stamp, sizeof stamp, "-%013lld-%d-%u.json", static_cast<long long>(now),
                  static_cast<int>(::getpid()), serial.fetch_add(1));
    file_ = dir / (kind_ + stamp);
    // The folder goes with its last journal: one that goes between its making and
    // the lock is made again.
    for (int attempt = 0; attempt < 3 && lock_fd_ < 0; ++attempt) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) fail("Could not record the work in", dir, ec.value());
        errno = 0;
        lock_fd_ = take_lock(lock_path(file_));
        // Only ENOENT, the folder gone again, is worth another try; any other failure would just
        // repeat.
        if (lock_fd_ < 0 && errno != ENOENT) break;
    }
    if (lock_fd_ < 0) fail("Could not record the work in", dir, errno ? errno : EAGAIN);
    // A constructor that throws gets no destructor call, so the lock must be removed and closed
    // here.
    try {
        base::atomic_write_file(file_, journal_text(kind_, detail_));
    } catch (...) {
        ::unlink(lock_path(file_).c_str());
        ::close(lock_fd_);
        lock_fd_ = -1;
        throw;
    }
}

OperationJournal::~OperationJournal() {
    // Closing releases the lock but leaves both files, which is how unfinished work shows up in
    // pending_operations.
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

OperationJournal::OperationJournal(OperationJournal&& other) noexcept
    : file_(std::move(other.file_)),
      kind_(std::move(other.kind_)),
      detail_(std::move(other.detail_)),
      lock_fd_(std::exchange(other.lock_fd_, -1)) {}

void OperationJournal::update(nlohmann::ordered_json detail) {
    // Written before detail_ changes, so that after a failed write detail() still gives what was
    // last recorded.
    base::atomic_write_file(file_, journal_text(kind_, detail));
    detail_ = std::move(detail);
}

void OperationJournal::finish() noexcept {
    // Makes a second call harmless. The journal is unlinked before its lock: a kill between the
    // two leaves a bare lock, which pending_operations sweeps up, whereas the other order would
    // leave finished work looking unfinished.
    if (lock_fd_ < 0) return;
    ::unlink(file_.c_str());
    ::unlink(lock_path(file_).c_str());
    ::close(lock_fd_);
    lock_fd_ = -1;
    remove_if_empty(file_.parent_path());
}

std::vector<PendingOperation> pending_operations(const fs::path& folder, std::string_view kind) {
    std::vector<PendingOperation> out;
    const fs::path dir = folder / std::string(JOURNAL_FOLDER);
    std::error_code ec;
    std::vector<fs::path> files, locks;
    // A missing folder sets ec, so the loop is skipped and the result is empty.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (is_kind_journal(it->path(), kind)) files.push_back(it->path());
        fs::path journal = it->path();
        if (journal.extension() == ".lock" &&
            is_kind_journal(journal.replace_extension(".json"), kind))
            locks.push_back(it->path());
    }
    // A lock whose journal went before it did (a kill as the work ended) holds nothing.
    for (const auto& lock : locks) {
        fs::path journal = lock;
        if (fs::exists(journal.replace_extension(".json"), ec)) continue;
        // The constructor holds its lock before its journal exists, so a lock without a journal
        // may belong to work just starting; one that is held is left alone.
        const int fd = take_lock(lock);
        if (fd < 0) continue;
        ::unlink(lock.c_str());
        ::close(fd);
    }
    if (files.empty()) remove_if_empty(dir);
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // A journal whose lock is held belongs to work running now.
        const int fd = take_lock(lock_path(file));
        // take_lock creates a missing lock file, so a journal that has lost its lock still counts
        // as left over.
        if (fd < 0) continue;
        ::close(fd);
        PendingOperation op;
        // Set before the parsing, because remove_pending in the handler needs the path.
        op.file = file;
        try {
            const auto doc = base::parse_json(base::read_file_bytes(file, JOURNAL_MAX_BYTES));
            if (!doc.is_object() || !doc.contains("detail")) throw std::runtime_error("shape");
            op.kind = base::json_string(doc, "kind");
            op.detail = doc["detail"];
        } catch (const std::exception&) {
            remove_pending(op);
            continue;
        }
        out.push_back(std::move(op));
    }
    return out;
}

void remove_pending(const PendingOperation& op) noexcept {
    if (op.file.empty()) return;
    ::unlink(op.file.c_str());
    ::unlink(lock_path(op.file).c_str());
    remove_if_empty(op.file.parent_path());
}

fs::path partial_output_path(const fs::path& final_path) {
    fs::path dir = final_path.parent_path();
    if (dir.empty()) dir = ".";
    // The name stays in the final folder so that the later rename does not cross file systems.
    // mkstemp fills in the six X's in place: "a.zip" may become ".a.zip.part-Ab12Cd".
    std::string name =
        (dir / ("." + final_path.filename().string() + std::string(PART_MARK) + "XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) fail("Could not write in", dir, errno);
    ::close(fd);
    return name;
}

void place_output(const fs::path& partial, const fs::path& final_path) {
    const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) fail("Could not write", final_path, errno);
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content. errno is saved because close may change it.
    const int synced = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (synced != 0) fail("Could not write", final_path, err);
    if (::rename(partial.c_str(), final_path.c_str()) != 0)
        fail("Could not write", final_path, errno);
    fs::path dir = final_path.parent_path();
    if (dir.empty()) dir = ".";
    // Syncing the folder makes the rename itself last through a crash. A failure here is ignored,
    // as the output is already in place.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::size_t remove_partial_outputs(const fs::path& final_path) noexcept {
    std::size_t removed = 0;
    fs::path dir = final_path.parent_path();
    if (dir.empty()) dir = ".";
    const std::string prefix = "." + final_path.filename().string() + std::string(PART_MARK);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Matches exactly the names mkstemp makes: for "a.zip" the prefix ".a.zip.part-" has 12
        // characters, so only 18-character names qualify.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace quilmo::shell
