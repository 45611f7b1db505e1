#pragma once
// The system's installed packages as dpkg records them, read only, through
// dpkg-query (dpkg's files are its own to lay out): the packages and their fields,
// and their file lists for who owns what. The database is dpkg's own, or the
// folder $QUILMO_DPKG_ADMIN_DIR names (tests).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::platform {

struct InstalledPackage {
    std::string name;                     ///< Package
    std::string architecture;             ///< Architecture
    std::string version;                  ///< Version
    std::string maintainer;               ///< Maintainer
    std::string priority;                 ///< Priority ("required", "important", ...)
    bool essential = false;               ///< Essential: yes
    std::uint64_t installed_size_kb = 0;  ///< Installed-Size
    std::string summary;                  ///< the first line of Description
    std::int64_t files_written = 0;  ///< when dpkg last wrote its file list (Unix time; 0: none)
};

/// The packages whose status is "installed", by name as dpkg lists them. Empty
/// when the database cannot be read.
std::vector<InstalledPackage> installed_packages();

/// For each of `files` that an installed package lists, that package's name (for
/// a package of several architectures, "name:arch" as dpkg names its list). A path
/// is also looked up as it resolves (the merged /bin and /usr/bin, say).
std::map<std::filesystem::path, std::string> package_owners(
    const std::vector<std::filesystem::path>& files);

/// The files each installed package lists below `folder` with the extension
/// `extension` (".desktop"), by the package's list name.
std::map<std::string, std::vector<std::filesystem::path>> package_files_in(
    const std::filesystem::path& folder, std::string_view extension);

/// The application entries each package lists: `.desktop` files directly in a
/// folder named `applications` (/usr/share/applications), by the package's list
/// name, in path order; with `package`, that package's only.
std::map<std::string, std::vector<std::filesystem::path>> package_application_entries(
    std::string_view package = {});

/// The installed package of `name` (a list name "name:arch" too); empty name
/// when there is none.
InstalledPackage find_installed_package(const std::vector<InstalledPackage>& packages,
                                        std::string_view name);

}  // namespace quilmo::platform
