/*
 * Carries an update from the installed build number to a started installer. read_update_info finds
 * the local build and channel, manifest_url_for_update and fetch_json get the manifest, and
 * parse_update_package turns it into the UpdatePackage that the later steps share. manifest_error
 * has to be asked separately, since parsing ignores an "error" member. download_update_package
 * stores the file under a temporary name, and accept_downloaded_installer gives it its real name
 * only once the signature verifies; launch_installer does no check of its own, so it must be given
 * that accepted path.
 */
#include "utilities/quilmo_data_manager/updates.h"

#include <cmath>
#include <system_error>

#include <quilmo/platform/elevation.h>
#include <quilmo/platform/launching.h>
#include <quilmo/platform/paths.h>
#include <quilmo/platform/trust.h>

#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/service_addresses.h"
#include "utilities/quilmo_data_manager/app_pointers.h"
#include "utilities/quilmo_data_manager/jaws_settings.h"
#include "utilities/quilmo_data_manager/update_service.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace quilmo::datamanager {

namespace {

// Accepts an optional sign followed by digits only, after trimming. The digits are checked by hand
// because std::stoll would stop at the first other character and read "12a" as 12.
std::optional<long long> whole_number(std::string_view text) {
    const std::string t = base::trim(text);
    if (t.empty()) return std::nullopt;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return std::nullopt;
    try {
        // Throws when the digits don't fit a long long, which then counts as no number.
        return std::stoll(t);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Only null and "" are empty; 0 and false are values, so a build of false is rejected rather than
// taken as missing.
bool empty_value(const Json& v) {
    return v.is_null() || (v.is_string() && v.get<std::string>().empty());
}

std::string text_of(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    // Numbers, booleans and nested values become their JSON text, so a version written as 2.1
    // without quotes still reads as "2.1".
    return base::to_python_json(v, base::JsonWriteOptions{-1, false, false, false});
}

// A member as text; missing, null or empty gives "".
std::string member_text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it == object.end() || empty_value(*it) ? std::string() : text_of(*it);
}

// The last name of a path, trailing separators ignored.
std::string last_name(std::string text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    // Both separators count on every platform, so "..\..\evil\Setup.exe" is cut to "Setup.exe" on
    // Linux too.
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// The path of an address: what follows its scheme and host, without a query.
std::string url_path(const std::string& url) {
    std::string rest = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = rest.find("://");
    if (scheme == std::string::npos) return rest;
    const size_t path = rest.find('/', scheme + 3);
    return path == std::string::npos ? std::string() : rest.substr(path);
}

// Shared by the manifest and the installer download. The one timeout limits both connecting and a
// stalled read: 30 seconds for the manifest, 120 for the installer.
base::HttpRequest update_request(const std::string& url, long timeout_s) {
    base::HttpRequest request;
    request.url = url;
    request.user_agent = UPDATE_USER_AGENT;
    request.connect_timeout_s = timeout_s;
    request.timeout_s = 0;
    request.low_speed_time_s = timeout_s;  // a read that stalls this long ends it
    request.https_only = true;
    request.ca_file = shell::service_ca_file();
    return request;
}

// "Setup.exe" is stored as ".Setup.exe.download". It lies in the folder of the final file, so
// accepting it is a plain rename. The name must already be reduced to its last part, as
// parse_update_package does.
fs::path partial_download_path(const UpdatePackage& package) {
    return update_download_dir() / ("." + package.filename + ".download");
}

}  // namespace

std::optional<long long> read_int_file(const fs::path& path) {
    try {
        return whole_number(read_trimmed_text_file(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

UpdateInfo read_update_info(bool beta) {
    UpdateInfo info;
    info.beta = beta;
    try {
        const fs::path file = platform::map_windows_path(JAWS_VERSION_FILE);
        // The error_code form treats a path that can't be examined as absent instead of throwing.
        std::error_code ec;
        if (fs::exists(file, ec)) info.jaws_settings_directory = read_trimmed_text_file(file);
    } catch (const std::exception&) {
        info.jaws_settings_directory.clear();
    }
    if (!info.jaws_settings_directory.empty()) {
        // Backslashes are changed only for the lookup; info keeps the directory as the file gave
        // it.
        const fs::path folder =
            platform::map_windows_path(base::replace_all(info.jaws_settings_directory, "\\", "/"));
        info.local_build = read_int_file(folder / "LBuild.txt").value_or(0);
    }
    return info;
}

std::string manifest_url_for_update(const UpdateInfo& info) {
    return shell::service_url(shell::UPDATE_SERVER) +
           (info.beta ? BETA_MANIFEST_PATH : NORMAL_MANIFEST_PATH);
}

// Throws ManifestRequestError when the server can't be reached or answers with 400 or above, and a
// plain runtime_error when the body is unusable, so callers can tell the two apart.
Json fetch_json(const std::string& url) {
    base::HttpResponse response;
    try {
        response = base::http_request(update_request(url, 30));
    } catch (const base::HttpError& error) {
        throw ManifestRequestError(error.what());
    }
    if (response.status >= 400)
        throw ManifestRequestError("The update server answered with HTTP status " +
                                   std::to_string(response.status) + ".");
    Json data;
    try {
        data = base::parse_json(response.body, base::BomPolicy::Skip);
    } catch (const std::exception&) {
        throw std::runtime_error("The update manifest is not valid.");
    }
    // Later lookups go by member name, so an array would otherwise pass for a manifest with
    // nothing in it.
    if (!data.is_object()) throw std::runtime_error("The update manifest is not valid.");
    return data;
}

std::optional<std::string> manifest_error(const Json& data) {
    const auto it = data.find("error");
    if (it == data.end()) return std::nullopt;
    return text_of(*it);
}

UpdatePackage parse_update_package(const Json& data) {
    UpdatePackage package;
    const auto build = data.find("build");
    // A missing, null or "" build leaves the default, which offers_update treats as unknown; other
    // unusable values throw.
    if (build != data.end() && !empty_value(*build)) {
        if (build->is_number_integer()) {
            package.build = build->get<long long>();
        } else if (build->is_number_float()) {
            package.build = static_cast<long long>(std::trunc(build->get<double>()));
        } else if (build->is_string() && whole_number(build->get<std::string>())) {
            package.build = *whole_number(build->get<std::string>());
        } else {
            throw std::runtime_error("The update manifest's build is not a whole number: " +
                                     text_of(*build));
        }
    }
    package.version = member_text(data, "version");
    package.message = member_text(data, "message");
    if (package.message.empty()) package.message = member_text(data, "release_notes");
    const auto installer_it = data.find("installer");
    // An "installer" that isn't an object is replaced by an empty one, so the flat members are
    // used instead.
    const Json installer =
        installer_it != data.end() && installer_it->is_object() ? *installer_it : Json::object();
    // The choice is made for each field alone: a manifest may nest its url and still give
    // "installer_filename" at the top level.
    auto pick = [&](const char* inner, const char* outer) {
        std::string value = member_text(installer, inner);
        return value.empty() ? member_text(data, outer) : value;
    };
    package.url = pick("url", "installer_url");
    package.filename = pick("filename", "installer_filename");
    package.arguments = pick("arguments", "installer_arguments");
    package.signature = pick("signature", "installer_signature");
    if (package.url.empty())
        throw std::runtime_error("The update manifest does not contain an installer URL.");
    // The installer runs with administrator rights: it comes over https or not at all.
    if (!base::istarts_with(package.url, "https://"))
        throw std::runtime_error("The installer address is not an https address: " + package.url);
    if (package.filename.empty()) package.filename = last_name(url_path(package.url));
    package.filename = last_name(package.filename);
    // Nothing may name a place outside the download folder.
    if (package.filename.empty() || package.filename == "." || package.filename == "..")
        package.filename = DEFAULT_INSTALLER_NAME;
    return package;
}

// An unknown build on either side offers the update, since nothing shows that the installed one is
// current.
bool offers_update(const UpdateInfo& info, const UpdatePackage& package) {
    return package.build == 0 || info.local_build == 0 || package.build > info.local_build;
}

std::string update_announcement(const UpdatePackage& package) {
    std::string text = "An update";
    if (!package.version.empty()) text += " version " + package.version;
    if (package.build != 0) text += " build " + std::to_string(package.build);
    text += " is available.";
    if (!package.message.empty()) text += "\n\n" + package.message;
    return text;
}

fs::path update_download_dir() { return local_app_data() / "Merrow Works" / "Quilmo" / "Updates"; }

// Returns a file whose signature is still unchecked; pass it to accept_downloaded_installer with
// the same package.
fs::path download_update_package(const UpdatePackage& package) {
    fs::create_directories(update_download_dir());
    const fs::path partial = partial_download_path(package);
    base::HttpRequest request = update_request(package.url, 120);
    request.download_to = partial;
    const base::HttpResponse response = base::http_request(request);
    if (response.status < 200 || response.status >= 300)
        throw std::runtime_error("The update server answered with HTTP status " +
                                 std::to_string(response.status) + ".");
    return partial;
}

fs::path accept_downloaded_installer(const fs::path& downloaded, const UpdatePackage& package) {
    bool valid = false;
    const std::optional<std::string> signature =
        base::decode_base64_lenient(base::trim(package.signature), true);
    try {
        // The test of signature comes first because undecodable text leaves no value to
        // dereference.
        valid = signature &&
                platform::verify_publisher_signature(downloaded, *signature, update_signing_key());
    } catch (const std::exception&) {
        valid = false;
    }
    std::error_code ec;
    if (!valid) {
        // The error_code form keeps a failed removal from replacing the signature error.
        fs::remove(downloaded, ec);
        throw std::runtime_error(BAD_SIGNATURE_TEXT);
    }
    const fs::path installer = downloaded.parent_path() / package.filename;
    // Happens only after the check, so a file gets the installer's name once it has verified. An
    // installer left there by an earlier update is replaced.
    fs::rename(downloaded, installer);
    fs::permissions(installer,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    return installer;
}

namespace {

// launch_elevated's error numbers, told as what happened.
std::string installer_start_failure_text(int result) {
    // Only 2 and 5 have a text of their own; other failures share the general one.
    switch (result) {
        case 2:
            return "Could not start the installer. It, or pkexec, which asks for administrator "
                   "permission, was not found.";
        case 5:
            return "Could not start the installer. It may not be run.";
        default:
            return "Could not start the installer.";
    }
}

}  // namespace

void launch_installer(const fs::path& installer, const std::string& arguments) {
    const int result =
        platform::launch_elevated(installer,
                                  arguments.empty() ? std::vector<std::string>{}
                                                    : platform::split_windows_arguments(arguments),
                                  installer.parent_path());
    // Results up to 32 mean failure, the convention of ShellExecute on Windows.
    if (result <= 32) throw std::runtime_error(installer_start_failure_text(result));
}

}  // namespace quilmo::datamanager
