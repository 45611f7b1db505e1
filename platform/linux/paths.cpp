/*
 * Works out where things live on Linux from environment variables, the user's folder settings,
 * /proc and fixed fallbacks, and turns Windows-style paths into Linux ones. The lookups build on
 * one another: home_folder supplies the fallbacks, executable_path feeds apps_dir, and
 * map_windows_path draws on the data, program and sound folders. No result is kept between calls,
 * so each call works from the environment again. runtime_folder and user_cache_folder can also
 * create their folder and throw if it cannot be had; known_folder names a path without checking
 * that it exists.
 */
#include <quilmo/platform/paths.h>

#include "base/text.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quilmo::platform {
namespace {

// An empty HOME gives "/", so callers can append to the result without a check: ".cache" then
// becomes "/.cache".
fs::path home_folder() {
    std::string home = base::env("HOME");
    return home.empty() ? fs::path("/") : fs::path(home);
}

// Splits a Windows path on either separator, dropping empty parts.
std::vector<std::string> split_windows(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(std::move(current));
            // A moved-from string holds an unspecified value, so it is cleared before the next
            // part is collected.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// Appends the parts from index `from` on; with none left, base comes back unchanged. The parts
// come from split_windows and hold no slash, so none can be absolute and replace base.
fs::path join(fs::path base, const std::vector<std::string>& parts, size_t from) {
    for (size_t i = from; i < parts.size(); ++i) base /= parts[i];
    return base;
}

// user-dirs.dirs lines look like XDG_MUSIC_DIR="$HOME/Music".
fs::path xdg_user_dir(const char* key, const char* fallback) {
    std::string config = base::env("XDG_CONFIG_HOME");
    fs::path file =
        (config.empty() ? home_folder() / ".config" : fs::path(config)) / "user-dirs.dirs";
    // A missing or unreadable file makes the first getline fail, which leads to the fallback under
    // the home folder.
    std::ifstream in(file);
    std::string line;
    // The "=" belongs to the prefix, so a longer key that merely starts with this one does not
    // match.
    std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        // Trailing blanks and a carriage return go first, so that a closing quote is the last
        // character when the quotes are tested.
        std::string value = line.substr(start + prefix.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        std::string result;
        if (value.rfind("$HOME", 0) == 0) {
            // Five characters are the length of "$HOME": with a home of /home/me, "$HOME/Music"
            // becomes /home/me/Music.
            result = home_folder().string() + value.substr(5);
        } else if (!value.empty() && value.front() == '/') {
            result = value;
        } else {
            continue;  // relative paths are not allowed in user-dirs.dirs
        }
        std::string unescaped;
        for (size_t i = 0; i < result.size(); ++i) {
            if (result[i] == '\\' && i + 1 < result.size()) ++i;
            unescaped += result[i];
        }
        // The first usable line for the key wins; later ones are not read.
        return fs::path(unescaped);
    }
    return home_folder() / fallback;
}

// A relative value is ignored just as an empty one is, and the fallback under the home folder is
// used.
fs::path base_dir(const char* variable, const char* fallback) {
    std::string value = base::env(variable);
    if (!value.empty() && value.front() == '/') return value;
    return home_folder() / fallback;
}

}  // namespace

// A non-empty XDG_RUNTIME_DIR is returned as it stands. Otherwise each user gets a folder of their
// own, /tmp/quilmo-1000 for uid 1000, which is created on demand.
fs::path runtime_folder() {
    std::string xdg = base::env("XDG_RUNTIME_DIR");
    if (!xdg.empty()) return xdg;
    fs::path folder = "/tmp/quilmo-" + std::to_string(::getuid());
    // EEXIST is no failure, since an earlier run may have made the folder; the lstat check below
    // decides whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Could not create the runtime folder " + folder.string());
    struct stat info {};
    // lstat: a symlink planted by someone else must not redirect our sockets.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw std::runtime_error("The runtime folder " + folder.string() + " is not ours");
    // An existing folder may have wider permissions, such as 0755; only the nine permission bits
    // are compared.
    if ((info.st_mode & 0777) != 0700) ::chmod(folder.c_str(), 0700);
    return folder;
}

fs::path user_cache_folder() {
    const std::string xdg = base::env("XDG_CACHE_HOME");
    const fs::path base_folder = xdg.empty() ? home_folder() / ".cache" : fs::path(xdg);
    std::error_code ec;
    // mkdir below makes a single level, so the parents are made here. An error is ignored because
    // mkdir then fails too and throws.
    fs::create_directories(base_folder, ec);
    const fs::path folder = base_folder / "quilmo";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Could not create the cache folder " + folder.string());
    struct stat info {};
    // lstat: a folder planted by someone else, or a link to one, is not used.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw std::runtime_error("The cache folder " + folder.string() + " is not ours");
    if ((info.st_mode & 0777) != 0700) ::chmod(folder.c_str(), 0700);
    return folder;
}

// Also the folder that map_windows_path puts in place of a drive's QuilmoData folder.
fs::path data_root() {
    std::string root = base::env("QUILMO_DATA_ROOT");
    if (!root.empty()) return root;
    return home_folder() / "QuilmoData";
}

// /proc/self/exe links to the running program's file. A failed read gives an empty path, which
// apps_dir and program_install_folder allow for.
fs::path executable_path() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

fs::path apps_dir() {
    std::string dir = base::env("QUILMO_APPS_DIR");
    if (!dir.empty()) return dir;
    fs::path exe = executable_path();
    if (exe.empty()) return fs::current_path();
    // Each program is expected in a folder of its own, so two steps up lead to the folder of
    // program folders: /opt/apps/Reader/reader gives /opt/apps.
    return exe.parent_path().parent_path();
}

// With QUILMO_APPS_DIR set, the answer is fixed without a look at the disk. Otherwise the places
// are tried in turn, and when none holds the program the install path is returned although it does
// not exist.
fs::path program_install_folder(std::string_view name) {
    fs::path installed = apps_dir() / std::string(name);
    if (!base::env("QUILMO_APPS_DIR").empty()) return installed;
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return installed;
    // In the build tree every program sits in build/bin, and the tests' own
    // programs beside it in build/test-bin.
    fs::path own = executable_path().parent_path();
    if (!own.empty() && fs::exists(own / std::string(name), ec)) return own;
    if (own.filename() == "test-bin") {
        const fs::path bin = own.parent_path() / "bin";
        if (fs::exists(bin / std::string(name), ec)) return bin;
    }
    return installed;
}

// The drive letter is dropped, so C: and D: lead to the same place. The rules are tried in order
// and the first match wins: C:\QuilmoData\a\b becomes a/b under data_root(). A path without a
// drive, or one no rule matches, comes back as given, backslashes included.
fs::path map_windows_path(std::string_view windows_path) {
    bool drive = windows_path.size() >= 2 && windows_path[1] == ':' &&
                 ((windows_path[0] >= 'A' && windows_path[0] <= 'Z') ||
                  (windows_path[0] >= 'a' && windows_path[0] <= 'z'));
    if (!drive) return fs::path(std::string(windows_path));
    std::vector<std::string> parts = split_windows(windows_path.substr(2));
    if (!parts.empty() && base::iequals_ascii(parts[0], "QuilmoData"))
        return join(data_root(), parts, 1);
    // The screen reader's sound folder is the stand-in's; Windows' own sounds are
    // the desktop's test sounds.
    static const std::vector<std::string> jaws_sounds = {
        "ProgramData", "Freedom Scientific", "JAWS", "2026", "Settings", "enu", "SOUNDS"};
    // The length is tested first because std::equal reads as many parts as the table has entries.
    if (parts.size() >= jaws_sounds.size() &&
        std::equal(
            jaws_sounds.begin(), jaws_sounds.end(), parts.begin(),
            [](const std::string& a, const std::string& b) { return base::iequals_ascii(a, b); })) {
        const std::string overridden = base::env("QUILMO_JAWS_SOUNDS_DIR");
        const fs::path folder = overridden.empty() ? base_dir("XDG_DATA_HOME", ".local/share") /
                                                         "quilmo-screenreader" / "SOUNDS"
                                                   : fs::path(overridden);
        return join(folder, parts, jaws_sounds.size());
    }
    // C:\Windows\Media\ding.wav becomes /usr/share/sounds/alsa/ding.wav; what follows the matched
    // folders keeps its case.
    if (parts.size() >= 2 && base::iequals_ascii(parts[0], "Windows") &&
        base::iequals_ascii(parts[1], "Media"))
        return join("/usr/share/sounds/alsa", parts, 2);
    // This has to come before the shorter Program Files rule below, which would match these paths
    // as well.
    if (parts.size() >= 3 && base::iequals_ascii(parts[0], "Program Files") &&
        base::iequals_ascii(parts[1], "QuilmoData") &&
        base::iequals_ascii(parts[2], "QuilmoApps")) {
        if (parts.size() == 3) return apps_dir();
        // A fourth part exists here, as exactly three returned above. It names the program, and
        // the parts from index 4 on lie inside its folder.
        return join(program_install_folder(parts[3]), parts, 4);
    }
    // What the suite installs beside its programs (the JAWS restart files, say) lies
    // beside the folder of program folders.
    if (parts.size() >= 3 && base::iequals_ascii(parts[0], "Program Files") &&
        base::iequals_ascii(parts[1], "QuilmoData"))
        return join(apps_dir().parent_path(), parts, 2);
    return fs::path(std::string(windows_path));
}

fs::path known_folder(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::Desktop:
            return xdg_user_dir("XDG_DESKTOP_DIR", "Desktop");
        case KnownFolder::Documents:
            return xdg_user_dir("XDG_DOCUMENTS_DIR", "Documents");
        case KnownFolder::Music:
            return xdg_user_dir("XDG_MUSIC_DIR", "Music");
        case KnownFolder::Downloads:
            return xdg_user_dir("XDG_DOWNLOAD_DIR", "Downloads");
        case KnownFolder::Pictures:
            return xdg_user_dir("XDG_PICTURES_DIR", "Pictures");
        case KnownFolder::Videos:
            return xdg_user_dir("XDG_VIDEOS_DIR", "Videos");
        case KnownFolder::Startup:
            return base_dir("XDG_CONFIG_HOME", ".config") / "autostart";
        case KnownFolder::StartMenu:
            return base_dir("XDG_DATA_HOME", ".local/share") / "applications";
        case KnownFolder::AppData:
            return base_dir("XDG_CONFIG_HOME", ".config");
        case KnownFolder::LocalAppData:
            return base_dir("XDG_DATA_HOME", ".local/share");
        case KnownFolder::ProgramFiles:
            return apps_dir();
        case KnownFolder::Home:
            return home_folder();
        case KnownFolder::Temp: {
            std::string tmp = base::env("TMPDIR");
            return tmp.empty() ? fs::path("/tmp") : fs::path(tmp);
        }
        case KnownFolder::AllUsersStartup: {
            // The first absolute entry wins: "etc:/opt/xdg:/etc/xdg" gives /opt/xdg/autostart.
            for (const auto& dir : base::split(base::env("XDG_CONFIG_DIRS"), ':'))
                if (!dir.empty() && fs::path(dir).is_absolute()) return fs::path(dir) / "autostart";
            return "/etc/xdg/autostart";
        }
    }
    // Reached only by a value that no case names.
    return home_folder();
}

std::vector<fs::path> drive_list() {
    static const std::set<std::string> pseudo = {"proc",       "sysfs",
                                                 "devtmpfs",   "devpts",
                                                 "tmpfs",      "cgroup",
                                                 "cgroup2",    "securityfs",
                                                 "pstore",     "bpf",
                                                 "debugfs",    "tracefs",
                                                 "configfs",   "fusectl",
                                                 "mqueue",     "hugetlbfs",
                                                 "autofs",     "binfmt_misc",
                                                 "rpc_pipefs", "nsfs",
                                                 "overlay",    "squashfs",
                                                 "efivarfs",   "ramfs",
                                                 "selinuxfs",  "fuse.gvfsd-fuse",
                                                 "fuse.portal"};
    std::vector<fs::path> drives;
    std::ifstream in("/proc/mounts");
    std::string device, mount_point, type, rest;
    std::set<std::string> seen;
    // getline takes the rest of the line, so the next read starts at a new mount. Splitting on
    // blanks works because blanks inside a field are escaped.
    while (in >> device >> mount_point >> type && std::getline(in, rest)) {
        if (pseudo.count(type)) continue;
        // Network shares are recognised by type, since their device field reads like server:/share
        // and not /dev/something.
        bool network = type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3";
        if (!network && device.rfind("/dev/", 0) != 0 && type.rfind("fuse", 0) != 0) continue;
        // /proc/mounts escapes blanks as octal (\040).
        std::string decoded;
        for (size_t i = 0; i < mount_point.size(); ++i) {
            // Three characters must follow the backslash. For \040 the value runs 0, 4, 4 * 8 + 0
            // = 32, a space; if one of them is no octal digit, the backslash is kept as it is.
            if (mount_point[i] == '\\' && i + 3 < mount_point.size()) {
                int value = 0;
                bool ok = true;
                for (size_t k = 1; k <= 3; ++k) {
                    char d = mount_point[i + k];
                    if (d < '0' || d > '7') ok = false;
                    value = value * 8 + (d - '0');
                }
                if (ok) {
                    decoded += char(value);
                    i += 3;
                    continue;
                }
            }
            decoded += mount_point[i];
        }
        // A folder mounted more than once is listed once, at its first place.
        if (seen.insert(decoded).second) drives.emplace_back(decoded);
    }
    return drives;
}

std::string user_locale_name() {
    std::string value;
    // The first non-empty variable decides, so LC_ALL outranks LC_MESSAGES, and that outranks
    // LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = base::env(name);
        if (!value.empty()) break;
    }
    // language[_territory][.codeset][@modifier]
    size_t cut = value.find_first_of(".@");
    if (cut != std::string::npos) value.resize(cut);
    // The C locale names no region; an empty name lets callers apply their own default.
    if (value.empty() || value == "C" || value == "POSIX") return "";
    for (char& c : value)
        if (c == '_') c = '-';
    return value;
}

// Makes spellings of one place comparable: absolute, links resolved, dots folded, trailing slashes
// removed except for the root. weakly_canonical also accepts a path whose last parts do not exist
// yet, and a step that fails leaves the result of the one before.
std::string path_key(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) resolved = absolute;
    std::string key = resolved.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

// Compares places, not contents or inodes: two hard links to one file count as different.
bool same_path(const fs::path& a, const fs::path& b) { return path_key(a) == path_key(b); }

}  // namespace quilmo::platform
