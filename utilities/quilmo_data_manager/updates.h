// The suite's update check: the installed build, the maker's manifest, the
// installer's download and its signature, and the elevated start.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace quilmo::datamanager {

inline constexpr const char* UPDATE_USER_AGENT = "Quilmo Data Manager/1.0";
inline constexpr const char* NORMAL_MANIFEST_PATH = "/QuilmoAppUpdates11/updates.json";
inline constexpr const char* BETA_MANIFEST_PATH = "/QuilmoAppUpdatesBeta11/updates.json";
inline constexpr const char* DEFAULT_INSTALLER_NAME = "QuilmoUpdate.exe";
inline constexpr const char* BAD_SIGNATURE_TEXT =
    "The downloaded installer's digital signature is not valid, so it was deleted and not "
    "started.";

struct UpdateInfo {
    long long local_build = 0;  // 0: not known
    bool beta = false;
    std::string jaws_settings_directory;
};

struct UpdatePackage {
    long long build = 0;  // 0: the manifest gives none
    std::string version;
    std::string url;
    std::string filename;
    std::string arguments;
    std::string message;
    std::string signature;  // Base64 of the installer's Ed25519 signature
};

/// The manifest could not be fetched: no connection, a time-out or an HTTP error.
struct ManifestRequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The whole number in a text file; nothing when missing, unreadable or not one.
std::optional<long long> read_int_file(const std::filesystem::path& path);

/// What is known locally. Never throws.
UpdateInfo read_update_info(bool beta);

std::string manifest_url_for_update(const UpdateInfo& info);

/// The manifest object; ManifestRequestError when it cannot be fetched, another
/// error when it is not a JSON object.
nlohmann::ordered_json fetch_json(const std::string& url);

/// The manifest's `error` member as text, when it has one.
std::optional<std::string> manifest_error(const nlohmann::ordered_json& data);

/// The offered package; throws with the reason when the manifest cannot be used
/// (no installer address, or one that is not https).
UpdatePackage parse_update_package(const nlohmann::ordered_json& data);

/// Whether the package goes ahead: always, unless both builds are known and the
/// offered one is not newer.
bool offers_update(const UpdateInfo& info, const UpdatePackage& package);

/// "An update version 2.1 build 121 is available." with the message after a blank line.
std::string update_announcement(const UpdatePackage& package);

/// %LOCALAPPDATA%\Merrow Works\Quilmo\Updates.
std::filesystem::path update_download_dir();

/// Downloads the installer under a temporary name in the download folder; the
/// file only gets its name once its signature holds. Returns the downloaded file.
std::filesystem::path download_update_package(const UpdatePackage& package);

/// Checks the downloaded file's signature with the maker's key, then gives it its
/// name and makes it runnable; returns the installer. A file that does not verify is
/// deleted and the failure thrown.
std::filesystem::path accept_downloaded_installer(const std::filesystem::path& downloaded,
                                                  const UpdatePackage& package);

/// Starts the installer with administrator rights in its folder; throws when it
/// could not be started.
void launch_installer(const std::filesystem::path& installer, const std::string& arguments);

}  // namespace quilmo::datamanager
