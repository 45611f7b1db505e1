/*
 * Gathers facts about the Linux machine: system files and folders, kernel, host, user and install
 * time. File and folder reads go through system_file_path, which puts the path below a root that a
 * test can replace. The other queries ask the system directly and ignore that root. Failures come
 * back as empty values or nullopt.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <quilmo/platform/system_info.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace quilmo::platform {

namespace {

std::mutex system_root_mutex;
// Guarded by system_root_mutex; empty means the real root.
std::filesystem::path system_root_override;

// "zone10" after "zone2": digit runs compare by value.
bool natural_less(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            auto da = a.substr(i, ie - i), db = b.substr(j, je - j);
            // Without leading zeros the longer run is the larger number, so nothing is converted
            // and a long run cannot overflow: "2" against "10" is decided by 1 < 2 digits. A run
            // of zeros becomes empty, so "0" equals "00".
            da.erase(0, std::min(da.find_first_not_of('0'), da.size()));
            db.erase(0, std::min(db.find_first_not_of('0'), db.size()));
            if (da.size() != db.size()) return da.size() < db.size();
            if (da != db) return da < db;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name is used up, or both are: "zone" comes before "zone2", while "a01" and "a1" count as
    // equal.
    return a.size() - i < b.size() - j;
}

}  // namespace

std::filesystem::path system_files_root() {
    std::lock_guard lock(system_root_mutex);
    return system_root_override.empty() ? std::filesystem::path("/") : system_root_override;
}

void set_system_files_root_for_testing(const std::filesystem::path& root) {
    std::lock_guard lock(system_root_mutex);
    system_root_override = root;
}

std::filesystem::path system_file_path(std::string_view absolute_path) {
    // Joining an absolute path would discard the root; with root "/tmp/r", "/proc/stat" must
    // become "/tmp/r/proc/stat".
    std::string_view relative = absolute_path;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    return system_files_root() / std::filesystem::path(std::string(relative));
}

std::optional<std::string> read_system_file(std::string_view absolute_path) {
    std::ifstream in(system_file_path(absolute_path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // Reads to the end without asking for the size, which files under /proc report as 0. An empty
    // file gives an empty string, not nullopt.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::vector<std::string> list_system_folder(std::string_view absolute_path) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the loop without throwing: a missing folder gives an empty list, and names
    // read before a later error are kept.
    for (std::filesystem::directory_iterator it(system_file_path(absolute_path), ec), end;
         !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(), natural_less);
    return names;
}

KernelIdentity kernel_identity() {
    struct utsname info {};
    if (::uname(&info) != 0) return {};
    return {info.sysname, info.release, info.version, info.machine};
}

std::string host_name() {
    // Zeroed and passed one byte short, so a cut-off name still ends in a null.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string user_name() {
    // An empty USER counts as unset; the user database is asked next, by real user id.
    if (const char* user = std::getenv("USER"); user && *user) return user;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return entry->pw_name;
    return {};
}

std::optional<std::int64_t> system_install_time() {
    // The birth time of the root directory serves as the install time, in seconds since the Unix
    // epoch. The kernel leaves STATX_BTIME out of the mask where the file system keeps no birth
    // time.
    struct statx info {};
    // Some file systems (overlays among them) report a birth time of 0: not kept.
    if (::statx(AT_FDCWD, "/", 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME) ||
        info.stx_btime.tv_sec <= 0)
        return std::nullopt;
    return static_cast<std::int64_t>(info.stx_btime.tv_sec);
}

}  // namespace quilmo::platform
