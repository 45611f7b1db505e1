/*
 * Walks a folder tree with an explicit stack of folder paths instead of recursion, and hands
 * matches to the caller in batches. Each folder is read once: entries are sorted out by type,
 * matches become rows, and subfolders go on the stack whether or not their own names match. The
 * cancel flag and generation are polled before each folder and each entry, and rows gathered
 * before a stop are still delivered.
 */
#include "filemanager/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "filemanager/constants.h"
#include "filemanager/path_rules.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {

double seconds_of(const struct timespec& t) {
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

SearchOutcome search_walk(const SearchRequest& r) {
    SearchOutcome outcome;
    // Either pointer may be null, and its test then never stops the walk. A changed generation
    // stops it just as the cancel flag does.
    auto stopped = [&] {
        return (r.cancel && r.cancel->load()) ||
               (r.generation && r.generation->load() != r.my_generation);
    };
    double last_report = r.monotonic ? r.monotonic() : 0;
    const NameMatcher matches(r.query, r.exact);
    std::vector<FileItem> batch;
    std::vector<std::string> stack = {r.root.string()};
    while (!stack.empty()) {
        if (stopped()) {
            outcome.cancelled = true;
            break;
        }
        // Checked between folders only, so no report comes while one large folder is being read.
        if (r.monotonic && r.on_still_running) {
            const double now = r.monotonic();
            if (now - last_report >= SEARCH_STILL_RUNNING_SECONDS) {
                r.on_still_running();
                last_report = now;
            }
        }
        std::string folder = std::move(stack.back());
        stack.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;  // a folder that cannot be read is passed over
        const int fd = ::dirfd(dir);
        // Taken before the slash is added, since "/" is the one path that already ends in one.
        const bool at_root = folder == "/";
        if (folder.back() != '/') folder += '/';
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == "..") continue;
            if (stopped()) {
                outcome.cancelled = true;
                break;
            }
            // The entry's type comes from the folder itself: links are neither
            // matched nor entered, and only matches are looked at further.
            unsigned char type = e->d_type;
            // Some file systems give no type here, so it is looked up; whatever is neither folder
            // nor link then counts as a file.
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_LNK) continue;
            const bool is_dir = type == DT_DIR;
            std::string path = folder;
            path.append(name);
            if (at_root) {
                // Only the type bits are filled in, which spares a real lookup for each entry of
                // the root.
                struct stat st {};
                st.st_mode = is_dir ? S_IFDIR : S_IFREG;
                if (is_protected_system_item(path, st)) continue;
            }
            if (matches(name) && search_filter_matches(path, is_dir, r.filter_key)) {
                // Looked at afresh, since the entry may have vanished or become a link after the
                // folder was read.
                struct stat st {};
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    !S_ISLNK(st.st_mode)) {
                    FileItem row;
                    row.path = path;
                    row.is_dir = S_ISDIR(st.st_mode);
                    if (!row.is_dir) row.size = static_cast<std::uint64_t>(st.st_size);
                    row.modified_ts = seconds_of(st.st_mtim);
                    batch.push_back(std::move(row));
                    ++outcome.total;
                    if (batch.size() >= SEARCH_BATCH_SIZE) {
                        r.on_batch(std::move(batch));
                        // A moved-from vector has no promised contents, so it is cleared before
                        // being filled again.
                        batch.clear();
                    }
                }
            }
            // The path is moved away here, so this must stay after its last use above.
            if (is_dir) stack.push_back(std::move(path));
        }
        ::closedir(dir);
        // The break above leaves only the inner loop; the folder is closed first, then the walk
        // ends.
        if (outcome.cancelled) break;
    }
    // Sent after a cancel too, so total equals the number of rows handed over.
    if (!batch.empty()) r.on_batch(std::move(batch));
    return outcome;
}

}  // namespace quilmo::filemanager
