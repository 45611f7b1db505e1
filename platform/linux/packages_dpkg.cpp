/*
 * Answers questions about installed Debian packages by running dpkg-query and parsing its output.
 * One query lists the package records; another lists the paths of every package, and the owner,
 * folder and application lookups each filter that list in a single pass. A query that fails, takes
 * too long or answers too much counts as no answer, so callers get empty results and no exception
 * from it.
 */
#include <quilmo/platform/packages.h>
#include <quilmo/platform/processes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::platform {
namespace {

// dpkg's files are its own to lay out; dpkg-query is how others may read them.
// The whole file list of a large machine is tens of megabytes: far past that,
// or past the time limit, the answer is taken as none.
constexpr size_t answer_limit = size_t(512) << 20;
// Covers one whole query, reading and waiting for the exit together, not each read.
constexpr auto answer_time = std::chrono::seconds(60);

// dpkg-query's standard output for `arguments`, or nullopt when it did not
// answer whole (not there, failed, too long, too slow).
std::optional<std::string> dpkg_query(std::initializer_list<std::string_view> arguments) {
    std::vector<std::string> argv{"dpkg-query"};
    if (std::string dir = base::env("QUILMO_DPKG_ADMIN_DIR"); !dir.empty())
        argv.push_back("--admindir=" + dir);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    SpawnOptions options;
    options.stdout_mode = StdioMode::Pipe;  // its warnings about odd records are not ours to show
    // These variables would point dpkg-query at another database or root; with them removed, only
    // QUILMO_DPKG_ADMIN_DIR can choose one.
    options.env_remove = {"DPKG_ADMINDIR", "DPKG_ROOT"};
    try {
        ChildProcess child(argv, options);
        const auto deadline = std::chrono::steady_clock::now() + answer_time;
        auto left = [&] {
            // Kept at 0 or above, so a passed deadline means do not wait.
            return std::max(std::chrono::milliseconds(0),
                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                deadline - std::chrono::steady_clock::now()));
        };
        std::string out;
        while (auto chunk = child.read_some(ChildStream::Stdout, left())) {
            // An empty chunk alone only means no data came in time; it ends the query once no time
            // is left. The size is tested before appending, so out never grows past answer_limit.
            if ((chunk->empty() && left().count() == 0) ||
                out.size() + chunk->size() > answer_limit) {
                child.terminate(std::chrono::milliseconds(500));
                return std::nullopt;
            }
            out += *chunk;
        }
        auto code = child.wait(left());
        if (!code) child.terminate(std::chrono::milliseconds(500));
        // code is an optional, and an empty one also compares unequal to 0, so this covers a child
        // that did not exit in time as well as one that failed.
        if (code != 0) return std::nullopt;
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Calls `line(list_name, path)` for each path of each package's file list, the
// list named as dpkg names it ("name:arch" for a package of several architectures).
template <class Line>
void for_each_listed(Line line) {
    auto text = dpkg_query({"--show", "--showformat=${binary:Package}\\n${db-fsys:Files}"});
    if (!text) return;
    // Both views point into text, so a callback must copy whatever it keeps after the walk.
    std::string_view all(*text), list;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view row = all.substr(start, end - start);
        start = end + 1;
        if (row.empty()) continue;
        // dpkg-query puts one space before each path, so a row without it starts a new package:
        // "bash" followed by " /bin/bash" calls line("bash", "/bin/bash").
        if (row.front() != ' ')
            list = row;
        else if (row.size() > 1 && !list.empty())
            line(list, row.substr(1));
    }
}

bool is_installed(std::string_view status) {
    // "install ok installed": the last word is the package's state.
    return status.size() >= 10 && status.substr(status.size() - 10) == " installed";
}

}  // namespace

std::vector<InstalledPackage> installed_packages() {
    std::vector<InstalledPackage> packages;
    // One package a line, the summary last so nothing it holds can shift a field.
    auto text = dpkg_query(
        {"--show",
         "--showformat=${Package}\\t${Status}\\t${Architecture}\\t${Version}\\t${Maintainer}\\t"
         "${Priority}\\t${Essential}\\t${Installed-Size}\\t${db-fsys:Last-Modified}\\t"
         "${binary:Summary}\\n"});
    if (!text) return packages;
    constexpr size_t field_count = 10;
    for (const auto& line : base::split(*text, '\n')) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Splits off the first nine fields at tabs and leaves the rest of the line as the summary,
        // which may therefore hold tabs itself. A line with fewer than nine tabs is skipped.
        while (fields.size() + 1 < field_count) {
            size_t tab = line.find('\t', start);
            if (tab == std::string::npos) break;
            fields.push_back(base::trim(std::string_view(line).substr(start, tab - start)));
            start = tab + 1;
        }
        if (fields.size() + 1 != field_count) continue;
        fields.push_back(base::trim(std::string_view(line).substr(start)));
        if (fields[0].empty() || !is_installed(fields[1])) continue;
        // A size or time without digits becomes 0 through strtoull and strtoll.
        InstalledPackage package;
        package.name = fields[0];
        package.architecture = fields[2];
        package.version = fields[3];
        package.maintainer = fields[4];
        package.priority = fields[5];
        package.essential = fields[6] == "yes";
        package.installed_size_kb = std::strtoull(fields[7].c_str(), nullptr, 10);
        package.files_written = std::strtoll(fields[8].c_str(), nullptr, 10);
        package.summary = fields[9];
        packages.push_back(std::move(package));
    }
    return packages;
}

// Maps each file to the package list that contains it; files no package lists are absent from the
// result. The paths are gathered first so that one pass over the long listing serves them all.
std::map<fs::path, std::string> package_owners(const std::vector<fs::path>& files) {
    std::map<fs::path, std::string> owners;
    // Each wanted path as dpkg would list it, and what it resolves to.
    std::map<std::string, std::vector<fs::path>, std::less<>> wanted;
    for (const auto& file : files) {
        if (file.empty()) continue;
        wanted[file.lexically_normal().string()].push_back(file);
        std::error_code ec;
        // dpkg may list a file under another spelling than the caller's. Where /bin is a link to
        // /usr/bin, /bin/ls is looked for as /bin/ls and as /usr/bin/ls. A file that cannot be
        // resolved is still looked for as written.
        fs::path resolved = fs::canonical(file, ec);
        if (!ec) wanted[resolved.string()].push_back(file);
    }
    if (wanted.empty()) return owners;
    for_each_listed([&](std::string_view list, std::string_view path) {
        auto it = wanted.find(path);
        if (it == wanted.end()) return;
        // emplace keeps an existing entry, so the first list that matches a file is its owner.
        for (const auto& file : it->second) owners.emplace(file, std::string(list));
    });
    return owners;
}

std::map<std::string, std::vector<fs::path>> package_files_in(const fs::path& folder,
                                                              std::string_view extension) {
    std::map<std::string, std::vector<fs::path>> found;
    std::string prefix = folder.lexically_normal().string();
    // The closing slash keeps /usr/share/app from matching files in /usr/share/apps.
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for_each_listed([&](std::string_view list, std::string_view path) {
        // The path must be longer than prefix and extension together, so a file named just
        // ".desktop" does not count. The last test rejects a further slash, which leaves out files
        // in subfolders.
        if (path.size() <= prefix.size() + extension.size() ||
            path.substr(0, prefix.size()) != prefix ||
            path.substr(path.size() - extension.size()) != extension ||
            path.find('/', prefix.size()) != std::string_view::npos)
            return;
        found[std::string(list)].emplace_back(path);
    });
    return found;
}

// Finds desktop files directly inside any folder named applications, wherever it lies. An empty
// package takes all packages; otherwise the name is compared without its architecture, so "name"
// also matches the list "name:amd64".
std::map<std::string, std::vector<fs::path>> package_application_entries(std::string_view package) {
    std::map<std::string, std::vector<fs::path>> found;
    constexpr std::string_view folder = "/applications/", extension = ".desktop";
    for_each_listed([&](std::string_view list, std::string_view path) {
        if (!package.empty() && list.substr(0, list.find(':')) != package) return;
        if (path.size() <= folder.size() + extension.size() ||
            path.substr(path.size() - extension.size()) != extension)
            return;
        const size_t slash = path.rfind('/');
        // The folder text has 14 characters, so its closing slash is at index 13 or later. In
        // /usr/share/applications/a.desktop that slash is at 23, and the 14 characters from index
        // 10 are compared.
        if (slash < folder.size() - 1 ||
            path.substr(slash + 1 - folder.size(), folder.size()) != folder)
            return;
        found[std::string(list)].emplace_back(path);
    });
    // Sorting makes the order of entries within a package independent of the order dpkg lists them
    // in.
    for (auto& [list, paths] : found) std::sort(paths.begin(), paths.end());
    return found;
}

// Accepts "name" or "name:arch". Without an architecture the first record of that name is
// returned; when nothing matches, the result is a default package, which callers can tell by its
// empty name.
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
