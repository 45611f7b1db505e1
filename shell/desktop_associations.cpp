/*
 * Keeps a program listed among the added associations in the user's mimeapps.list by editing the
 * file as a list of lines. Adding reads the file, finds the line range of the group, changes or
 * inserts one line per type inside it and writes the whole text back. The lookup uses the same
 * reading and range helpers, so both agree on which lines count. Refreshing the desktop's MIME
 * cache is a separate call that leaves mimeapps.list alone.
 */
#include "shell/desktop_associations.h"

#include <algorithm>
#include <system_error>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>

#include "base/files.h"
#include "base/text.h"

namespace quilmo::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* ADDED = "Added Associations";

// A missing file gives no lines, so the first association starts a new file and a lookup finds
// nothing.
std::vector<std::string> read_lines(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    return base::split_lines(base::read_file_bytes(file));
}

bool is_group_header(const std::string& line, std::string* name = nullptr) {
    const std::string t = base::trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    if (name) *name = t.substr(1, t.size() - 2);
    return true;
}

// Blank parts are dropped, so the closing semicolon adds no empty id: "a.desktop; ;b.desktop;"
// gives a.desktop and b.desktop.
std::vector<std::string> split_ids(std::string_view value) {
    std::vector<std::string> ids;
    for (const std::string& part : base::split(value, ';'))
        if (std::string id = base::trim(part); !id.empty()) ids.push_back(id);
    return ids;
}

// The group's line range [begin, end) after its header; begin == end == size when absent.
std::pair<size_t, size_t> group_range(const std::vector<std::string>& lines,
                                      const std::string& group) {
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (!is_group_header(lines[i], &name) || name != group) continue;
        size_t end = i + 1;
        while (end < lines.size() && !is_group_header(lines[end])) ++end;
        return {i + 1, end};
    }
    return {lines.size(), lines.size()};
}

// A line without '=' gives an empty key, so blank lines and headers in that form match no real
// type.
std::string key_of(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : base::trim(line.substr(0, eq));
}

}  // namespace

fs::path user_applications_folder() {
    return platform::known_folder(platform::KnownFolder::StartMenu);
}

fs::path user_mimeapps_list() {
    return platform::known_folder(platform::KnownFolder::AppData) / "mimeapps.list";
}

void add_mime_associations(const std::string& desktop_id, const std::vector<std::string>& types) {
    const fs::path file = user_mimeapps_list();
    std::vector<std::string> lines = read_lines(file);
    auto [begin, end] = group_range(lines, ADDED);
    if (begin == lines.size() && end == lines.size()) {
        // A blank line keeps the new header apart from the text above it.
        if (!lines.empty() && !base::trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(ADDED) + "]");
        begin = end = lines.size();
    }
    for (const std::string& type : types) {
        bool found = false;
        for (size_t i = begin; i < end; ++i) {
            if (key_of(lines[i]) != type) continue;
            found = true;
            std::vector<std::string> ids = split_ids(lines[i].substr(lines[i].find('=') + 1));
            // The id is already listed, so the line keeps its exact text and order.
            if (std::find(ids.begin(), ids.end(), desktop_id) != ids.end()) break;
            ids.push_back(desktop_id);
            // The new id goes last, behind those already there: "text/plain=a.desktop;" becomes
            // "text/plain=a.desktop;b.desktop;".
            lines[i] = type + "=" + base::join(ids, ";") + ";";
            break;
        }
        if (!found) {
            lines.insert(lines.begin() + static_cast<long>(end), type + "=" + desktop_id + ";");
            // The range must grow with the insertion, so that the next type is searched for and
            // inserted within the group, and a type given twice finds its first entry.
            ++end;
        }
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    fs::create_directories(file.parent_path());
    base::atomic_write_file(file, text);
}

std::vector<std::string> added_mime_associations(const std::string& type) {
    const std::vector<std::string> lines = read_lines(user_mimeapps_list());
    const auto [begin, end] = group_range(lines, ADDED);
    for (size_t i = begin; i < end; ++i)
        if (key_of(lines[i]) == type) return split_ids(lines[i].substr(lines[i].find('=') + 1));
    return {};
}

void refresh_desktop_database() {
    std::error_code ec;
    // Without an existing cache the tool must not run, since it would create one.
    if (!fs::exists(user_applications_folder() / "mimeinfo.cache", ec)) return;
    try {
        platform::ChildProcess child(
            {"update-desktop-database", user_applications_folder().string()});
        child.wait(std::chrono::milliseconds(5000));
    } catch (...) {
    }
}

}  // namespace quilmo::shell
