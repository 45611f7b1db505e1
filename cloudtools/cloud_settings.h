// What the cloud tools share below their windows: the settings file each keeps (its
// bytes, the unknown keys it keeps, the service key it protects), the OpenAI key
// from the suite's key file, and the clean-up of a typed or pasted file path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/data_files.h"

namespace quilmo::cloudtools {

using Json = nlohmann::ordered_json;

inline constexpr const char* ACCESS_INI_PATH = R"(C:\QuilmoData\chat\Access.ini)";
inline constexpr int LONG_RUNNING_ANNOUNCE_SECONDS = 30;

/// The settings object of `path`; an empty object when it is missing or unusable
/// (a damaged file is first set aside as the data-file road does; `notice` then
/// gets the sentence to tell the user).
Json load_json(const std::filesystem::path& path, std::string* notice = nullptr);

/// The settings file's bytes: two-space indentation, ASCII only with \u escapes,
/// CR LF line ends, none after the closing brace; "{}" for an empty object.
std::string settings_bytes(const Json& object);

/// Writes the whole object over the file (folders made first), by a temporary file
/// and a rename, readable by its owner only. A failure is returned, never thrown.
shell::SaveResult save_json(const std::filesystem::path& path, const Json& object);

/// The key a settings object holds under `name`: its protected form
/// (`<name>_protected`) when that can be read, else the plain value of older files.
std::string read_service_key(const Json& settings, const std::string& name);
/// The object as it is to be written: a plain key under `name` moves to its
/// protected form; it stays plain only when it cannot be protected here.
Json with_protected_service_key(Json settings, const std::string& name);

/// The OpenAI key of the suite's key file (ACCESS_INI_PATH unless `path` is given);
/// throws shell::AccessKeyError with one of the cloud tools' four messages.
std::string load_api_key(const std::filesystem::path& path = {});

/// A typed or pasted path cleaned: outer white space and quotes, a file:/// address.
std::string normalise_pasted_path(std::string_view text);

}  // namespace quilmo::cloudtools
