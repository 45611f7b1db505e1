/*
 * Reads ZIP files through libzip to list one folder's rows, total a folder's size and copy chosen
 * members out to disk. Archives are opened afresh for each operation, and members are matched by
 * names that have first been brought to one slash style. Copying has two stages: a plan picks the
 * members, their places and the byte total from the directory, then extraction makes a timestamped
 * folder, reopens the archive and writes the members by index. A failure or cancel during the
 * writing removes that folder. Separate helpers sweep old folders and measure free space.
 */
#include "filemanager/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>

#include "base/text.h"
#include "filemanager/formatting.h"
#include "filemanager/path_rules.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {

// Owns one libzip handle for its lifetime; copying is off because two owners would each discard
// the same handle.
struct Archive {
    explicit Archive(const fs::path& path) {
        int error = 0;
        zip_ = ::zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!zip_) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const std::string text = zip_error_strerror(&e);
            zip_error_fini(&e);
            // A file that is no ZIP, or whose structure contradicts itself, gets the plain message
            // and sets not_zip. Other causes, such as denied access, add libzip's own text.
            const bool not_zip = error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS;
            throw ArchiveError(not_zip ? "This zip file could not be opened."
                                       : "This zip file could not be opened. " + text,
                               not_zip);
        }
    }
    ~Archive() {
        // Discarding closes the handle without writing anything back, which is all that a
        // read-only archive needs.
        if (zip_) ::zip_discard(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    zip_int64_t count() const { return ::zip_get_num_entries(zip_, 0); }
    // The member's name with every backslash taken as a slash; a name from the root
    // is listed and copied as one from the archive's top, so it has a row too.
    std::string name(zip_int64_t i) const {
        const char* n = ::zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        std::string out = n ? base::replace_all(n, "\\", "/") : std::string();
        // "\docs\a.txt" ends up as "docs/a.txt". In a name made of slashes alone nothing else is
        // found, so npos erases the whole of it and leaves an empty name.
        out.erase(0, out.find_first_not_of('/'));
        return out;
    }
    // True does not make each field usable: callers must also test the field's bit in st.valid,
    // since libzip marks there what it knows.
    bool stat(zip_int64_t i, zip_stat_t& st) const {
        zip_stat_init(&st);
        return ::zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) == 0;
    }
    zip_t* zip_ = nullptr;
};

bool is_directory_member(const std::string& name) { return !name.empty() && name.back() == '/'; }

std::string trim_slashes(std::string s) {
    while (!s.empty() && s.front() == '/') s.erase(0, 1);
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// Writes one member's bytes to a new file, never through a link, and no more of
// them than the member declares. False when cancelled.
bool write_member(const Archive& archive, zip_int64_t index, std::uint64_t declared,
                  const fs::path& target, const std::atomic<bool>* cancel,
                  const std::function<void(std::uint64_t)>& written) {
    zip_file_t* in = ::zip_fopen_index(archive.zip_, static_cast<zip_uint64_t>(index), 0);
    if (!in)
        throw std::runtime_error("\"" + archive.name(index) +
                                 "\" could not be read from the archive.");
    // The open fails when the last part of the path is a link. An existing plain file is
    // truncated, so a later member with the same target replaces an earlier one.
    const int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::zip_fclose(in);
        throw std::runtime_error("\"" + target.string() +
                                 "\" could not be written: " + std::strerror(error));
    }
    // One byte past the declared size is enough to tell a member that holds more.
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, declared + 1)));
    zip_int64_t n = 0;
    std::uint64_t total = 0;
    int error = 0;
    bool too_long = false, stopped = false;
    // The cancel flag is looked at before each read, so a stop takes effect between blocks of at
    // most 1 MiB. Otherwise the loop ends with n at 0 for the end of the member or below 0 for a
    // read error.
    while (!(stopped = cancel && cancel->load()) &&
           (n = ::zip_fread(in, buf.data(), buf.size())) > 0) {
        total += static_cast<std::uint64_t>(n);
        // With 10 bytes declared the buffer holds 11. A read that fills it makes the total 11,
        // which is over 10, and the block is dropped before any of it is written.
        if (total > declared) {
            too_long = true;
            break;
        }
        // write may take fewer bytes than it was given, so the rest is offered again from where it
        // stopped.
        for (zip_int64_t done = 0; done < n && !error;) {
            const ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0)
                error = errno;
            else
                done += w;
        }
        if (error) break;
        if (written) written(static_cast<std::uint64_t>(n));
    }
    const bool unread = n < 0;
    ::zip_fclose(in);
    // Some file systems report a failed write only at close, so this result counts too, unless an
    // earlier error is already held.
    if (::close(out) != 0 && !error) error = errno;
    if (stopped) return false;
    if (too_long)
        throw std::runtime_error("\"" + archive.name(index) +
                                 "\" holds more than the archive says it does.");
    if (unread)
        throw std::runtime_error("\"" + archive.name(index) +
                                 "\" could not be read from the archive.");
    if (error)
        throw std::runtime_error("\"" + target.string() +
                                 "\" could not be written: " + std::strerror(error));
    return true;
}

// Makes each folder of `relative` below `root` that is not there, refusing to go
// through anything but a folder we can see.
void make_parents(const fs::path& root, const std::vector<std::string>& parts) {
    fs::path at = root;
    // The last part is left to the caller: for {"a", "b", "c.txt"} only "a" and "a/b" are made.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        at /= parts[i];
        struct stat st {};
        // lstat does not follow links, so a link that points to a folder is refused just like a
        // plain file in the way.
        if (::lstat(at.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw std::runtime_error("\"" + at.string() + "\" is in the way of a folder.");
            continue;
        }
        if (::mkdir(at.c_str(), 0755) != 0)
            throw std::runtime_error("\"" + at.string() +
                                     "\" could not be made: " + std::strerror(errno));
    }
}

fs::path join(const fs::path& root, const std::vector<std::string>& parts) {
    fs::path p = root;
    for (const auto& part : parts) p /= part;
    return p;
}

}  // namespace

// Derives one level of a tree from the archive's flat member list. A subfolder gets its row even
// when it has no member of its own, because any deeper member implies it. In folder "a", the
// member "a/b/c.txt" leaves the rest "b/c.txt" and gives a folder row "b" with the member name
// "a/b/".
std::vector<FileItem> archive_entries(const fs::path& archive_path,
                                      const std::string& archive_folder) {
    const Archive archive(archive_path);
    const std::string inner = trim_slashes(archive_folder);
    const std::string prefix = inner.empty() ? "" : inner + "/";
    std::vector<FileItem> folders, files;
    std::map<std::string, std::size_t> folder_rows;
    for (zip_int64_t i = 0; i < archive.count(); ++i) {
        const std::string name = archive.name(i);
        // The folder's own member equals the prefix and would have no name left to show, so it is
        // passed over along with everything outside the folder.
        if (name.empty() || name == prefix || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        if (rest.empty()) continue;
        const auto slash = rest.find('/');
        const std::string first = rest.substr(0, slash);
        if (first.empty()) continue;
        if (slash != std::string::npos || is_directory_member(name)) {
            FileItem row;
            row.path = first;
            row.is_dir = true;
            row.zip_name = prefix + first + "/";
            // Several members under one folder give one row: the last one read.
            if (auto it = folder_rows.find(first); it != folder_rows.end())
                folders[it->second] = row;
            else {
                folder_rows[first] = folders.size();
                folders.push_back(row);
            }
            continue;
        }
        FileItem row;
        row.path = first;
        row.zip_name = name;
        zip_stat_t st;
        if (archive.stat(i, st)) {
            if (st.valid & ZIP_STAT_SIZE) row.size = st.size;
            if (st.valid & ZIP_STAT_MTIME) {
                row.modified_ts = static_cast<double>(st.mtime);
                row.modified = format_time(row.modified_ts);
            }
        }
        files.push_back(row);
    }
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

// Matches by the start of the name, so zip_name must keep its trailing slash: "a/b/" does not
// count "a/bc.txt". Members whose size the archive does not tell add nothing.
std::uint64_t archive_folder_size(const fs::path& archive_path, const std::string& zip_name) {
    try {
        const Archive archive(archive_path);
        std::uint64_t total = 0;
        for (zip_int64_t i = 0; i < archive.count(); ++i) {
            const std::string name = archive.name(i);
            if (is_directory_member(name) || name.compare(0, zip_name.size(), zip_name) != 0)
                continue;
            zip_stat_t st;
            if (archive.stat(i, st) && (st.valid & ZIP_STAT_SIZE)) total += st.size;
        }
        return total;
    } catch (const std::exception&) {
        return 0;
    }
}

fs::path new_zip_clipboard_folder(const fs::path& zip_clipboard) {
    fs::create_directories(zip_clipboard);
    // mkdir tests and claims the name in one step, so two callers cannot be given the same folder.
    // When the name is taken, the loop reads the clock again and tries the new microsecond.
    for (;;) {
        const auto now = std::chrono::system_clock::now();
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
            1000000;
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        ::localtime_r(&t, &tm);
        char name[64];
        std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%06lld", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      static_cast<long long>(micros));
        const fs::path folder = zip_clipboard / name;
        if (::mkdir(folder.c_str(), 0755) == 0) return folder;
        if (errno != EEXIST)
            throw std::runtime_error("\"" + folder.string() +
                                     "\" could not be made: " + std::strerror(errno));
    }
}

// Turns the rows into Chosen records, then walks the archive once and gives each file member to
// the first row that covers it. For a folder row "a/b/" the member "a/b/c/d.txt" leaves "c/d.txt",
// whose parts go after the row's own name, so the path above the row is dropped.
ZipExtraction plan_zip_extraction(const fs::path& archive_path,
                                  const std::vector<FileItem>& items) {
    const Archive archive(archive_path);
    ZipExtraction plan;
    plan.archive = archive_path;
    struct Chosen {
        std::string member;              // the row's member name ("a/b/" for a folder)
        std::vector<std::string> entry;  // the row's own name, filtered
        bool is_dir;
    };
    std::vector<Chosen> chosen;
    std::vector<std::vector<std::string>> folder_outputs;
    for (const auto& item : items) {
        // Placeholders and rows without a member name stand for nothing in the archive, so they
        // are not counted as left out.
        if (!item.zip_name || item.is_placeholder) continue;
        const auto entry = safe_zip_parts(item.display_name());
        if (entry.empty()) {
            ++plan.left_out;
            continue;
        }
        chosen.push_back({base::replace_all(*item.zip_name, "\\", "/"), entry, item.is_dir});
        if (item.is_dir) {
            plan.folders.push_back({entry.back()});
            // Kept apart until the end, so that file outputs come before folder outputs whatever
            // the order of the rows.
            folder_outputs.push_back(entry);
        } else {
            plan.outputs.push_back(entry);
        }
    }
    for (zip_int64_t i = 0; i < archive.count(); ++i) {
        const std::string name = archive.name(i);
        if (is_directory_member(name)) continue;
        const Chosen* owner = nullptr;
        for (const auto& c : chosen) {
            if (c.is_dir ? name.compare(0, c.member.size(), c.member) == 0 : name == c.member) {
                owner = &c;
                break;
            }
        }
        if (!owner) continue;
        std::vector<std::string> parts = owner->entry;
        if (owner->is_dir) {
            const auto rest = safe_zip_parts(name.substr(owner->member.size()));
            if (rest.empty()) {
                ++plan.left_out;
                continue;
            }
            parts.insert(parts.end(), rest.begin(), rest.end());
        } else if (safe_zip_parts(name).empty()) {
            ++plan.left_out;
            continue;
        }
        zip_stat_t st;
        // A size the archive does not tell is planned as 0, and write_member then refuses the
        // member if it yields even one byte.
        const std::uint64_t size = archive.stat(i, st) && (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        plan.members.push_back({i, std::move(parts), size});
        plan.total_bytes += size;
    }
    plan.outputs.insert(plan.outputs.end(), folder_outputs.begin(), folder_outputs.end());
    return plan;
}

// The plan refers to members by index and the archive is opened again here, so the file must not
// have changed since it was planned.
ZipExtracted extract_zip_plan(const ZipExtraction& plan, const fs::path& zip_clipboard,
                              const std::atomic<bool>* cancel,
                              const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    ZipExtracted result;
    result.folder = new_zip_clipboard_folder(zip_clipboard);
    const auto abandon = [&] {
        // With an error code a failed removal does not throw, so the error that led here is the
        // one the caller sees.
        std::error_code ec;
        fs::remove_all(result.folder, ec);
    };
    try {
        const Archive archive(plan.archive);
        // make_parents stops before the last part, so an empty one is added to have the folder
        // itself made. This is what creates a chosen folder that has no files.
        for (const auto& f : plan.folders) make_parents(result.folder, {f.back(), ""});
        std::uint64_t done = 0;
        const auto written = [&](std::uint64_t n) {
            // Runs on across members, so progress covers the whole plan and not one file at a
            // time.
            done += n;
            if (progress) progress(done, plan.total_bytes);
        };
        for (const auto& m : plan.members) {
            make_parents(result.folder, m.parts);
            if (!write_member(archive, m.index, m.size, join(result.folder, m.parts), cancel,
                              written)) {
                abandon();
                result.cancelled = true;
                return result;
            }
        }
    } catch (...) {
        abandon();
        throw;
    }
    for (const auto& o : plan.outputs) result.outputs.push_back(join(result.folder, o));
    return result;
}

std::vector<fs::path> extract_zip_items_to_temp(const fs::path& archive_path,
                                                const std::vector<FileItem>& items,
                                                const fs::path& zip_clipboard) {
    return extract_zip_plan(plan_zip_extraction(archive_path, items), zip_clipboard).outputs;
}

// Age comes from the folder's own modification time. The keep paths are compared as text, so they
// must be spelled with the same beginning as zip_clipboard.
void sweep_zip_clipboard(const fs::path& zip_clipboard, const std::vector<fs::path>& keep,
                         double older_than_seconds) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& e : fs::directory_iterator(zip_clipboard, ec)) {
        std::error_code e_ec;
        if (!e.is_directory(e_ec) || e.is_symlink(e_ec)) continue;
        const auto modified = e.last_write_time(e_ec);
        if (e_ec || std::chrono::duration<double>(now - modified).count() < older_than_seconds)
            continue;
        // The added slash limits the match to paths below this folder, leaving out a sibling whose
        // name merely starts the same.
        const std::string folder = e.path().string() + "/";
        bool kept = false;
        for (const auto& k : keep) kept = kept || k.string().rfind(folder, 0) == 0;
        if (!kept) fs::remove_all(e.path(), e_ec);
    }
}

std::optional<std::uint64_t> free_space_for(const fs::path& folder) {
    // The nearest folder that exists tells the file system.
    fs::path at = folder;
    struct statvfs st {};
    // Any failure climbs one level: for "/data/new/sub" with only "/data" present, the third try
    // answers. The climb gives up at the root, which is its own parent, or when a relative path
    // runs out.
    while (::statvfs(at.c_str(), &st) != 0) {
        if (!at.has_parent_path() || at.parent_path() == at) return std::nullopt;
        at = at.parent_path();
    }
    // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace quilmo::filemanager
