#include <quilmo/platform/packages.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <system_error>

#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::platform {
namespace {

// The whole file through one read loop: the list files are many and small, and
// the status file is read often enough for iostreams to show.
bool slurp(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) : 0;
    out.resize(size + 1);  // one byte more shows whether the file has grown
    size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2 + 4096);
        ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        have += size_t(n);
    }
    ::close(fd);
    out.resize(have);
    return true;
}

// The names of the .list files in info/, without the extension.
std::vector<std::string> list_names() {
    std::vector<std::string> names;
    const std::string info = (dpkg_admin_folder() / "info").string();
    DIR* dir = ::opendir(info.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() > 5 && name.substr(name.size() - 5) == ".list")
            names.emplace_back(name.substr(0, name.size() - 5));
    }
    ::closedir(dir);
    return names;
}

// Calls `line` with each path a list file holds.
template <class Line>
void for_each_listed(const std::string& list_name, std::string& buffer, Line line) {
    if (!slurp((dpkg_admin_folder() / "info" / (list_name + ".list")).string(), buffer)) return;
    size_t start = 0;
    while (start < buffer.size()) {
        size_t end = buffer.find('\n', start);
        if (end == std::string::npos) end = buffer.size();
        if (end > start) line(std::string_view(buffer).substr(start, end - start));
        start = end + 1;
    }
}

bool is_installed(std::string_view status) {
    // "install ok installed": the last word is the package's state.
    return status.size() >= 10 && status.substr(status.size() - 10) == " installed";
}

}  // namespace

fs::path dpkg_admin_folder() {
    std::string dir = base::env("QUILMO_DPKG_ADMIN_DIR");
    return dir.empty() ? fs::path("/var/lib/dpkg") : fs::path(dir);
}

std::vector<InstalledPackage> installed_packages() {
    std::vector<InstalledPackage> packages;
    std::string text;
    if (!slurp((dpkg_admin_folder() / "status").string(), text)) return packages;

    InstalledPackage current;
    std::string status;
    auto finish = [&] {
        if (!current.name.empty() && is_installed(status)) packages.push_back(std::move(current));
        current = InstalledPackage{};
        status.clear();
    };
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            finish();
            if (end == text.size()) break;
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') continue;  // continuation lines
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view field = line.substr(0, colon);
        static const std::string_view wanted[] = {"Package",   "Status",         "Architecture",
                                                  "Version",   "Maintainer",     "Priority",
                                                  "Essential", "Installed-Size", "Description"};
        if (std::find(std::begin(wanted), std::end(wanted), field) == std::end(wanted)) continue;
        std::string value = base::trim(line.substr(colon + 1));
        if (field == "Package")
            current.name = value;
        else if (field == "Status")
            status = value;
        else if (field == "Architecture")
            current.architecture = value;
        else if (field == "Version")
            current.version = value;
        else if (field == "Maintainer")
            current.maintainer = value;
        else if (field == "Priority")
            current.priority = value;
        else if (field == "Essential")
            current.essential = value == "yes";
        else if (field == "Installed-Size")
            current.installed_size_kb = std::strtoull(value.c_str(), nullptr, 10);
        else if (field == "Description")
            current.summary = value;
    }
    finish();
    return packages;
}

std::map<fs::path, std::string> package_owners(const std::vector<fs::path>& files) {
    std::map<fs::path, std::string> owners;
    // Each wanted path as dpkg would list it, and what it resolves to.
    std::map<std::string, std::vector<fs::path>, std::less<>> wanted;
    for (const auto& file : files) {
        if (file.empty()) continue;
        wanted[file.lexically_normal().string()].push_back(file);
        std::error_code ec;
        fs::path resolved = fs::canonical(file, ec);
        if (!ec) wanted[resolved.string()].push_back(file);
    }
    if (wanted.empty()) return owners;
    std::string buffer;
    for (const auto& list : list_names()) {
        for_each_listed(list, buffer, [&](std::string_view path) {
            auto it = wanted.find(path);
            if (it == wanted.end()) return;
            for (const auto& file : it->second) owners.emplace(file, list);
        });
        if (owners.size() == files.size()) break;
    }
    return owners;
}

std::map<std::string, std::vector<fs::path>> package_files_in(const fs::path& folder,
                                                              std::string_view extension) {
    std::map<std::string, std::vector<fs::path>> found;
    std::string prefix = folder.lexically_normal().string();
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    // Most lists name nothing there: look for the folder in the whole text first.
    std::string buffer;
    const std::string info = (dpkg_admin_folder() / "info").string() + "/";
    for (const auto& list : list_names()) {
        if (!slurp(info + list + ".list", buffer)) continue;
        const std::string_view text(buffer);
        auto next = [&](size_t from) -> size_t {
            if (from >= text.size()) return std::string_view::npos;
            const void* hit =
                ::memmem(text.data() + from, text.size() - from, prefix.data(), prefix.size());
            return hit ? size_t(static_cast<const char*>(hit) - text.data())
                       : std::string_view::npos;
        };
        for (size_t at = next(0); at != std::string_view::npos; at = next(at + 1)) {
            if (at > 0 && text[at - 1] != '\n') continue;
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view path = text.substr(at, end - at);
            if (path.size() <= prefix.size() + extension.size() ||
                path.substr(path.size() - extension.size()) != extension ||
                path.find('/', prefix.size()) != std::string_view::npos)
                continue;
            found[list].emplace_back(path);
        }
    }
    return found;
}

std::map<std::string, std::vector<fs::path>> package_application_entries(std::string_view package) {
    std::map<std::string, std::vector<fs::path>> found;
    constexpr std::string_view folder = "/applications/", extension = ".desktop";
    std::string buffer;
    for (const auto& list : list_names()) {
        if (!package.empty() && std::string_view(list).substr(0, list.find(':')) != package)
            continue;
        for_each_listed(list, buffer, [&](std::string_view path) {
            if (path.size() <= folder.size() + extension.size() ||
                path.substr(path.size() - extension.size()) != extension)
                return;
            const size_t slash = path.rfind('/');
            if (slash < folder.size() - 1 ||
                path.substr(slash + 1 - folder.size(), folder.size()) != folder)
                return;
            found[list].emplace_back(path);
        });
        std::sort(found[list].begin(), found[list].end());
    }
    std::erase_if(found, [](const auto& entry) { return entry.second.empty(); });
    return found;
}

InstalledPackage find_installed_package(const std::vector<InstalledPackage>& packages,
                                        std::string_view name) {
    std::string_view bare = name.substr(0, name.find(':'));
    std::string_view arch =
        name.find(':') == std::string_view::npos ? "" : name.substr(name.find(':') + 1);
    for (const auto& package : packages)
        if (package.name == bare && (arch.empty() || package.architecture == arch)) return package;
    return {};
}

}  // namespace quilmo::platform
