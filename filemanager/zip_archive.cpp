#include "filemanager/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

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

struct Archive {
    explicit Archive(const fs::path& path) {
        int error = 0;
        zip_ = ::zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!zip_) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const std::string text = zip_error_strerror(&e);
            zip_error_fini(&e);
            const bool not_zip = error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS;
            throw ArchiveError(not_zip ? "This zip file could not be opened."
                                       : "This zip file could not be opened. " + text,
                               not_zip);
        }
    }
    ~Archive() {
        if (zip_) ::zip_discard(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    zip_int64_t count() const { return ::zip_get_num_entries(zip_, 0); }
    // The member's name with every backslash taken as a slash.
    std::string name(zip_int64_t i) const {
        const char* n = ::zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        return n ? base::replace_all(n, "\\", "/") : std::string();
    }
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

// Writes one member's bytes to a new file, never through a link.
void write_member(const Archive& archive, zip_int64_t index, const fs::path& target) {
    zip_file_t* in = ::zip_fopen_index(archive.zip_, static_cast<zip_uint64_t>(index), 0);
    if (!in)
        throw std::runtime_error("\"" + archive.name(index) +
                                 "\" could not be read from the archive.");
    const int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::zip_fclose(in);
        throw std::runtime_error("\"" + target.string() +
                                 "\" could not be written: " + std::strerror(error));
    }
    char buf[65536];
    zip_int64_t n;
    bool ok = true;
    while ((n = ::zip_fread(in, buf, sizeof buf)) > 0) {
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (n < 0) ok = false;
    ::zip_fclose(in);
    if (::close(out) != 0) ok = false;
    if (!ok) throw std::runtime_error("\"" + target.string() + "\" could not be written.");
}

// Makes each folder of `relative` below `root` that is not there, refusing to go
// through anything but a folder we can see.
void make_parents(const fs::path& root, const std::vector<std::string>& parts) {
    fs::path at = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        at /= parts[i];
        struct stat st {};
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

std::vector<FileItem> archive_entries(const fs::path& archive_path,
                                      const std::string& archive_folder) {
    const Archive archive(archive_path);
    const std::string inner = trim_slashes(archive_folder);
    const std::string prefix = inner.empty() ? "" : inner + "/";
    std::vector<FileItem> folders, files;
    std::map<std::string, std::size_t> folder_rows;
    for (zip_int64_t i = 0; i < archive.count(); ++i) {
        const std::string name = archive.name(i);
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

std::vector<fs::path> extract_zip_items_to_temp(const fs::path& archive_path,
                                                const std::vector<FileItem>& items,
                                                const fs::path& zip_clipboard) {
    const fs::path folder = new_zip_clipboard_folder(zip_clipboard);
    const Archive archive(archive_path);
    std::vector<fs::path> file_outputs, folder_outputs;
    struct Chosen {
        std::string member;              // the row's member name ("a/b/" for a folder)
        std::vector<std::string> entry;  // the row's own name, filtered
        bool is_dir;
    };
    std::vector<Chosen> chosen;
    for (const auto& item : items) {
        if (!item.zip_name || item.is_placeholder) continue;
        const auto entry = safe_zip_parts(item.display_name());
        if (entry.empty()) continue;
        chosen.push_back({base::replace_all(*item.zip_name, "\\", "/"), entry, item.is_dir});
        if (item.is_dir) {
            make_parents(folder, {entry.back(), ""});
            folder_outputs.push_back(join(folder, entry));
        } else {
            file_outputs.push_back(join(folder, entry));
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
            if (rest.empty()) continue;
            parts.insert(parts.end(), rest.begin(), rest.end());
        } else if (safe_zip_parts(name).empty()) {
            continue;
        }
        make_parents(folder, parts);
        write_member(archive, i, join(folder, parts));
    }
    file_outputs.insert(file_outputs.end(), folder_outputs.begin(), folder_outputs.end());
    return file_outputs;
}

}  // namespace quilmo::filemanager
