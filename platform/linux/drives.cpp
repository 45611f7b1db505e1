/*
 * Turns the mount table into a sorted list of drives, finds the drive that holds a path, and asks
 * for a drive to be ejected. A listing takes a snapshot of the two source paths, parses the table
 * line by line, and classifies each mount that is kept by its file system type, its device name
 * and the sysfs entry of its disk. The source paths are the only state that lasts between calls,
 * and a mutex guards them. Ejecting takes one of two routes: a replacement table is edited in
 * place, while the system's own table leads to GIO's volume monitor.
 */
#include <quilmo/platform/drives.h>

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace quilmo::platform {

namespace fs = std::filesystem;

namespace {

std::mutex sources_mutex;
fs::path mountinfo_source = "/proc/self/mountinfo";
fs::path sys_block_source = "/sys/block";

// mountinfo escapes blanks and backslashes as octal (\040).
std::string unescape(const std::string& text) {
    // "My\040Disk" becomes "My Disk": the three digits are read as base 8, 040 being 32, a blank.
    // A backslash without three octal digits after it is copied as it stands.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(),
                                                  [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool is_network(const std::string& type) {
    static const std::set<std::string> NETWORK = {
        "nfs",   "nfs4",  "cifs",        "smb3", "smbfs", "9p",       "fuse.sshfs",
        "sshfs", "davfs", "fuse.davfs2", "afs",  "ceph",  "glusterfs"};
    return NETWORK.count(type) > 0;
}

// The whole disk a partition belongs to: sdb1 -> sdb, nvme0n1p2 -> nvme0n1, mmcblk0p1 -> mmcblk0.
std::string disk_of(const std::string& device_name, const fs::path& sys_block) {
    std::error_code ec;
    // A whole disk has its own folder in sys_block, so sda and nvme0n1 are returned here before
    // any shortening.
    if (fs::exists(sys_block / device_name, ec)) return device_name;
    // A partition is a subfolder of its disk, so the name loses one character at a time until that
    // folder is found: nvme0n1p2, nvme0n1p, then nvme0n1, which holds nvme0n1p2. If nothing
    // matches, the name comes back unchanged.
    for (std::string name = device_name; !name.empty(); name.pop_back()) {
        if (fs::exists(sys_block / name / device_name, ec)) return name;
    }
    return device_name;
}

bool is_removable(const std::string& device, const fs::path& sys_block) {
    // A source such as tmpfs or a network share names no device node, so there is no disk to look
    // up.
    if (device.rfind("/dev/", 0) != 0) return false;
    const std::string disk = disk_of(device.substr(5), sys_block);
    std::ifstream flag(sys_block / disk / "removable");
    int removable = 0;
    // A flag file that cannot be opened or read fails the extraction and falls through to the path
    // test, just like a 0.
    if (flag >> removable && removable == 1) return true;
    // USB sticks often report 0: their device path says where they hang.
    std::error_code ec;
    // Entries in /sys/block are links into the device tree, so the bus shows only in the resolved
    // path. If resolving fails, the drive counts as not removable.
    const fs::path real = fs::canonical(sys_block / disk, ec);
    return !ec && real.string().find("/usb") != std::string::npos;
}

DriveKind kind_of(const std::string& device, const std::string& type, const fs::path& sys_block) {
    // The order matters: the file system type decides before the disk is looked at, and an optical
    // drive, which may also report itself as removable, must be caught before that test.
    if (is_network(type)) return DriveKind::Network;
    if (type == "iso9660" || type == "udf" || device.rfind("/dev/sr", 0) == 0)
        return DriveKind::Optical;
    if (type == "tmpfs" || type == "ramfs") return DriveKind::Ram;
    if (is_removable(device, sys_block)) return DriveKind::Removable;
    return DriveKind::Local;
}

// The tables in use: a test's, else a stand-in's named by the environment (for
// whole programs under test), else the system's.
std::pair<fs::path, fs::path> sources() {
    // The paths are copied under the lock, so callers read the files without holding it.
    std::lock_guard lock(sources_mutex);
    fs::path mountinfo = mountinfo_source, sys_block = sys_block_source;
    // The environment counts only while the default path is in place, and an empty variable is
    // ignored. Each of the two paths is decided separately.
    if (mountinfo == "/proc/self/mountinfo")
        if (const char* fake = std::getenv("QUILMO_FAKE_MOUNTINFO"); fake && *fake)
            mountinfo = fake;
    if (sys_block == "/sys/block")
        if (const char* fake = std::getenv("QUILMO_FAKE_SYS_BLOCK"); fake && *fake)
            sys_block = fake;
    return {mountinfo, sys_block};
}

bool is_stand_in_table(const fs::path& mountinfo) { return mountinfo != "/proc/self/mountinfo"; }

// A stand-in table's drive "goes away" as the system would take it: its line is
// removed. Only a removable drive can be ejected.
bool eject_from_stand_in(const fs::path& mountinfo, const fs::path& root) {
    std::ifstream in(mountinfo);
    std::string kept, line;
    bool found = false;
    // Every line with this mount point is dropped, not just the first, since a leftover would keep
    // the drive in the list. Lines that do not parse are kept.
    for (; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, r, mount_point;
        if (fields >> id >> parent >> numbers >> r >> mount_point &&
            fs::path(unescape(mount_point)) == root) {
            found = true;
            continue;
        }
        kept += line + "\n";
    }
    // Thrown before the file is opened for writing, so an unknown root leaves the table as it was.
    if (!found) throw std::runtime_error("The drive could not be found");
    std::ofstream(mountinfo, std::ios::trunc) << kept;
    return true;
}

}  // namespace

void set_drive_sources_for_testing(const fs::path& mountinfo, const fs::path& sys_block) {
    std::lock_guard lock(sources_mutex);
    // An empty path restores the default, and with it the environment lookup in sources().
    mountinfo_source = mountinfo.empty() ? fs::path("/proc/self/mountinfo") : mountinfo;
    sys_block_source = sys_block.empty() ? fs::path("/sys/block") : sys_block;
}

std::vector<Drive> drives() {
    const auto [mountinfo, sys_block] = sources();
    std::vector<Drive> result;
    std::set<std::string> seen;
    std::ifstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mount_point, options;
        if (!(fields >> id >> parent >> numbers >> root >> mount_point >> options)) continue;
        std::string field;
        // The number of optional fields varies, so they are skipped up to the lone "-". In "41 28
        // 8:17 / /media/stick rw shared:5 - vfat /dev/sdb1 rw" this passes shared:5, and type and
        // source become vfat and /dev/sdb1.
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (!(fields >> type >> source)) continue;
        mount_point = unescape(mount_point);
        source = unescape(source);
        const bool block = source.rfind("/dev/", 0) == 0 && source.rfind("/dev/loop", 0) != 0;
        // Drops pseudo file systems and loop devices. The root stays whatever its source, so a
        // system on an overlay still has its "/".
        if (!block && !is_network(type) && mount_point != "/") continue;
        // Only lines that passed the filter are recorded, so a dropped pseudo file system does not
        // hide a later disk on the same mount point.
        if (!seen.insert(mount_point).second) continue;
        result.push_back({mount_point, kind_of(source, type, sys_block), source, type});
    }
    // Also covers a table that cannot be opened: the result then holds just "/".
    if (!seen.count("/")) result.push_back({"/", DriveKind::Local, "", ""});
    std::sort(result.begin(), result.end(),
              [](const Drive& a, const Drive& b) { return a.root.string() < b.root.string(); });
    return result;
}

std::optional<Drive> drive_of(const fs::path& path) {
    // Normalised as text only: links in the path are not followed, so a path through a link
    // belongs to the drive where the link lies.
    const fs::path p = fs::absolute(path).lexically_normal();
    std::optional<Drive> best;
    for (const Drive& d : drives()) {
        const auto rel = p.lexically_relative(d.root);
        // A path outside the root comes out as "../..." and is skipped, while the root itself
        // gives "." and counts as inside.
        if (rel.empty() || *rel.begin() == "..") continue;
        // The longest root wins: /media/stick/a lies under both "/" and "/media/stick", and the
        // second is the drive meant.
        if (!best || d.root.string().size() > best->root.string().size()) best = d;
    }
    return best;
}

bool eject_drive(const fs::path& root) {
    // True means the eject was carried out on the table or requested from GIO, false that this
    // drive cannot be ejected. A root that matches no mount throws.
    if (const auto [mountinfo, sys_block] = sources(); is_stand_in_table(mountinfo)) {
        const auto drive = drive_of(root);
        // drive_of() also answers for a folder deep inside a drive, so the root must match
        // exactly.
        if (!drive || drive->root != root) throw std::runtime_error("The drive could not be found");
        if (drive->kind != DriveKind::Removable) return false;
        return eject_from_stand_in(mountinfo, root);
    }
    GVolumeMonitor* monitor = g_volume_monitor_get();
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    GMount* found = nullptr;
    for (GList* m = mounts; m; m = m->next) {
        GMount* mount = G_MOUNT(m->data);
        GFile* file = g_mount_get_root(mount);
        char* path = g_file_get_path(file);
        // The extra reference keeps the mount alive when the list is released below. A mount
        // without a local path gives null and is passed over.
        if (path && fs::path(path) == root) found = G_MOUNT(g_object_ref(mount));
        g_free(path);
        g_object_unref(file);
    }
    g_list_free_full(mounts, g_object_unref);
    g_object_unref(monitor);
    if (!found) throw std::runtime_error("The drive could not be found");
    if (!g_mount_can_eject(found)) {
        g_object_unref(found);
        return false;
    }
    // Started, not awaited: the caller watches for the drive to go.
    g_mount_eject_with_operation(found, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, nullptr, nullptr);
    g_object_unref(found);
    return true;
}

}  // namespace quilmo::platform
