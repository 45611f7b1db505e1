/*
 * Turns what the device layer reports into the file manager's locations and rows, and passes copy,
 * delete, rename and new-folder requests down to it. A device root starts a chain: its pidl lists
 * rows, and a row with its parent makes the next location, which holds on to that parent. Requests
 * first check their item references, then run inside one wrapper that rewords failures.
 * Separately, a staging folder named by the time is made once old entries beside it have been
 * purged.
 */
#include "filemanager/portable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <quilmo/platform/portable_devices.h>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/formatting.h"
#include "filemanager/path_rules.h"
#include "shell/error_words.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {

// A device's failure with its reason in the suite's words: the device layer
// gives the system's code, and a folder walk libstdc++'s own text.
template <class Call>
auto told_plainly(Call&& call) {
    try {
        return call();
    } catch (const platform::PortableDeviceError& error) {
        std::string what = error.what();
        // Without a code there is no reason to add, so the error goes on unchanged. Otherwise the
        // final full stop gives way to the reason: "Copy failed." becomes "Copy failed: " with the
        // reason and a new full stop.
        if (!error.code) throw;
        if (!what.empty() && what.back() == '.') what.pop_back();
        throw platform::PortableDeviceError(what + ": " + shell::reason_words(error.code) + ".");
    } catch (const fs::filesystem_error& error) {
        throw std::runtime_error(shell::plain_error(error));
    }
}

// A path wins when both forms are set; with neither, or with an id list that holds nothing, this
// throws. So exactly one of path and id is filled in.
platform::PortableReference reference_of(const ShellItemReference& r) {
    if (!r.path && (!r.pidl || r.pidl->empty()))
        throw std::runtime_error("The Shell item reference is empty.");
    platform::PortableReference out;
    if (r.path)
        out.path = fs::path(*r.path);
    else
        out.id = *r.pidl;
    return out;
}

// reference_of is called for its check alone: once it has passed and no path is set, the id list
// must be there to dereference. The result refers into r and lasts no longer than r, so the
// callers copy it.
const platform::PortableId& device_item(const ShellItemReference& r) {
    reference_of(r);
    if (r.path) throw std::runtime_error("The item is not on a portable device.");
    return *r.pidl;
}

}  // namespace

std::string PortableLocation::display_path() const { return base::join(names, "\\"); }

std::string PortableLocation::key() const {
    return "portable-location:" + device_identity + ":" + display_path();
}

// Parents compare by value, so equality runs up the whole chain to the root. Two locations may
// share a key() and still differ here, by pidl or item key for instance.
bool PortableLocation::operator==(const PortableLocation& other) const {
    const bool parents_equal =
        (!parent && !other.parent) || (parent && other.parent && *parent == *other.parent);
    return device_name == other.device_name && device_identity == other.device_identity &&
           names == other.names && pidl == other.pidl && item_key == other.item_key &&
           parents_equal;
}

// The parent must not be null. The child shares ownership of it, so the whole chain back to the
// root lives as long as the child does.
PortableLocation child_location(const std::shared_ptr<const PortableLocation>& parent,
                                const FileItem& row) {
    PortableLocation child;
    child.device_name = parent->device_name;
    child.device_identity = parent->device_identity;
    child.names = parent->names;
    child.names.push_back(row.display_name());
    // A row without a device id gives an empty pidl, which portable_location_items treats as a
    // case of its own when listing fails.
    child.pidl = row.portable_pidl.value_or(ItemIdList{});
    child.parent = parent;
    child.item_key = row.portable_key;
    return child;
}

std::vector<PortableLocation> portable_device_locations() {
    std::vector<PortableLocation> roots;
    for (const auto& d : platform::portable_devices()) {
        // Names are compared and shown stripped; a device whose name is only white space gets no
        // root.
        const std::string name = base::python_strip(d.name);
        if (name.empty()) continue;
        PortableLocation root;
        root.device_name = name;
        root.device_identity = d.identity;
        root.names = {name};
        root.pidl = d.root;
        roots.push_back(std::move(root));
    }
    // Stable, so devices whose names have equal sort keys keep the order the platform gave them.
    std::stable_sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
        return natural_sort_key(a.device_name) < natural_sort_key(b.device_name);
    });
    return roots;
}

std::vector<FileItem> portable_location_items(const PortableLocation& location) {
    std::vector<platform::PortableEntry> entries;
    try {
        entries = told_plainly([&] { return platform::portable_entries(location.pidl); });
    } catch (const platform::PortableDeviceError& error) {
        // With no id to ask about, the device's own reason is replaced by a general message; with
        // one, the reworded text is kept. Either way the caller sees a std::runtime_error.
        if (location.pidl.empty())
            throw std::runtime_error("Portable-device (MTP) support is unavailable.");
        throw std::runtime_error(error.what());
    }
    std::vector<FileItem> rows;
    for (const auto& e : entries) {
        const std::string name = base::python_strip(e.name);
        // An entry needs both a name to show and an id to act on; one lacking either is left out.
        if (name.empty() || e.id.empty()) continue;
        FileItem row;
        row.is_dir = e.is_dir;
        if (!e.is_dir) row.size = e.size;
        row.created_ts = e.created;
        row.modified_ts = e.modified;
        // A time of 0 counts as unknown: the number is stored but no text is made from it.
        if (e.created != 0) row.created = format_time(e.created);
        if (e.modified != 0) row.modified = format_time(e.modified);
        row.portable_name = name;
        row.portable_type_text = e.type_text;
        row.portable_pidl = e.id;
        // Without a parsing name the key is built from the folder's:
        // "portable-location:X:Phone\Music" and "a.mp3" give
        // "portable-location:X:Phone\Music:a.mp3".
        row.portable_key = !e.parsing_name.empty() ? e.parsing_name : location.key() + ":" + name;
        rows.push_back(std::move(row));
    }
    return rows;
}

bool shell_namespace_file_operation(const std::vector<ShellItemReference>& sources,
                                    const ShellItemReference& destination,
                                    const std::string& operation, const std::atomic<bool>* cancel) {
    if (sources.empty()) return false;
    std::vector<platform::PortableReference> refs;
    // All references are checked before the transfer starts, so one empty reference throws with
    // nothing yet copied or moved.
    for (const auto& s : sources) refs.push_back(reference_of(s));
    const auto to = reference_of(destination);
    // Only "cut" moves; any other word copies.
    return told_plainly(
        [&] { return platform::portable_transfer(refs, to, operation == "cut", cancel); });
}

bool shell_namespace_delete_operation(const std::vector<ShellItemReference>& items) {
    if (items.empty()) return false;
    std::vector<platform::PortableId> ids;
    // Collected in full first: an item given by path throws here, before anything is deleted.
    for (const auto& i : items) ids.push_back(device_item(i));
    told_plainly([&] { platform::portable_delete(ids); });
    // False means not cancelled, as for a transfer; a deletion takes no cancel flag.
    return false;
}

bool shell_namespace_rename_operation(const ShellItemReference& item, const std::string& new_name) {
    const auto id = device_item(item);
    told_plainly([&] { platform::portable_rename(id, new_name); });
    return false;
}

bool shell_namespace_new_folder_operation(const ShellItemReference& destination,
                                          const std::string& folder_name) {
    const auto id = device_item(destination);
    told_plainly([&] { platform::portable_new_folder(id, folder_name); });
    return false;
}

fs::path new_portable_open_folder(const fs::path& staging_root,
                                  std::chrono::system_clock::time_point now) {
    fs::create_directories(staging_root);
    const auto limit = std::chrono::seconds(PORTABLE_OPEN_MAX_AGE_SECONDS);
    std::error_code ec;
    // If the folder cannot be opened the loop has no entries, and the new folder is still tried.
    for (const auto& entry : fs::directory_iterator(staging_root, ec)) {
        // lstat gives a link's own age, not that of its target, and an entry that cannot be looked
        // at stays.
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        if (now - modified <= limit) continue;
        // remove_all removes a link itself, never what it points at.
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
    // The part of the current second in microseconds, padded to six digits: 14:05:09.000123 local
    // time gives a name ending in "-140509-000123".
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
    const fs::path folder = staging_root / name;
    // mkdir fails when the name is already taken, so a folder that comes back is new and empty.
    // Mode 0700 keeps other users out of the opened files.
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw std::runtime_error("\"" + folder.string() +
                                 "\" could not be made: " + std::strerror(errno));
    return folder;
}

}  // namespace quilmo::filemanager
