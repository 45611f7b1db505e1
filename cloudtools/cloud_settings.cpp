/*
 * Reads and writes a tool's JSON settings, moves a service key between its plain and protected
 * member, and cleans a path the user typed or pasted. A settings object is loaded whole, changed
 * in memory by its owner and written back whole, so members this code does not know survive a
 * save. Callers pass the object through with_protected_service_key before save_json, which writes
 * what it is given, and read the key back with read_service_key. Nothing here keeps state between
 * calls.
 */
#include "cloudtools/cloud_settings.h"

#include <quilmo/platform/paths.h>
#include <quilmo/platform/secrets.h>

#include "base/json.h"
#include "base/text.h"
#include "base/url.h"
#include "shell/access_key.h"

#include <cctype>
#include <initializer_list>

namespace quilmo::cloudtools {

namespace fs = std::filesystem;

Json load_json(const fs::path& path, std::string* notice) {
    // A byte-order mark makes the file unusable, as it does for the tools' reader.
    const shell::DataFileRead read = shell::read_json_data_file(
        path, shell::JsonReadOptions(shell::JsonShape::Object, base::BomPolicy::Reject));
    if (notice) *notice = shell::set_aside_notice(read);
    return read.read() ? read.value : Json::object();
}

std::string settings_bytes(const Json& object) {
    base::JsonWriteOptions options;
    options.indent = 2;
    options.ensure_ascii = true;
    options.crlf = true;
    options.final_newline = false;
    return base::to_python_json(object, options);
}

shell::SaveResult save_json(const fs::path& path, const Json& object) {
    // The folder is made inside the callback too, so that its exceptions are handled by run_save
    // like those of the write.
    return shell::run_save(path, [&] {
        fs::create_directories(path.parent_path());
        const shell::SaveResult result =
            shell::write_private_data_file(path, settings_bytes(object));
        // A failed write is turned into an exception because that is how this callback tells
        // run_save of a failure; its own return value is void.
        if (!result) throw std::runtime_error(result.reason());
    });
}

std::string read_service_key(const Json& settings, const std::string& name) {
    if (!settings.is_object()) return "";
    // A protected form that cannot be read is not an error: the search falls through to the plain
    // member, and then to an empty string.
    if (const auto it = settings.find(name + "_protected"); it != settings.end() && it->is_string())
        if (auto key = platform::unprotect_secret(it->get<std::string>())) return *key;
    if (const auto it = settings.find(name); it != settings.end() && it->is_string())
        return it->get<std::string>();
    return "";
}

Json with_protected_service_key(Json settings, const std::string& name) {
    const auto it = settings.find(name);
    if (it == settings.end() || !it->is_string()) return settings;
    // Copied out before the object changes: ordered_json keeps its members in a vector, so adding
    // one can leave `it` dangling.
    const std::string plain = it->get<std::string>();
    // An empty plain value is only dropped; a protected form already stored under the name stays.
    if (plain.empty()) {
        settings.erase(name);
        return settings;
    }
    try {
        // Protecting comes before erasing, so an exception here leaves the plain key in place and
        // no key is lost.
        settings[name + "_protected"] = platform::protect_secret(plain);
        settings.erase(name);
    } catch (const std::exception&) {
        // Without protected storage the key stays as the user wrote it.
    }
    return settings;
}

std::string load_api_key(const fs::path& path) {
    return shell::read_openai_api_key(
        path.empty() ? platform::map_windows_path(ACCESS_INI_PATH) : path,
        shell::cloud_tool_access_key_rules());
}

namespace {

// Every mark of the set at either end, as Python's str.strip(chars) does.
std::string strip_all(std::string text, std::initializer_list<std::string_view> marks) {
    // Passes repeat until one removes nothing, so nested or mixed marks of the set all go. The
    // marks must not be empty, or the loop would never end.
    for (bool again = true; again;) {
        again = false;
        for (std::string_view mark : marks)
            if (text.compare(0, mark.size(), mark) == 0) {
                text.erase(0, mark.size());
                again = true;
            }
    }
    // The size test comes first because `text.size() - mark.size()` would wrap round on a text
    // shorter than the mark.
    for (bool again = true; again;) {
        again = false;
        for (std::string_view mark : marks)
            if (text.size() >= mark.size() &&
                text.compare(text.size() - mark.size(), mark.size(), mark) == 0) {
                text.erase(text.size() - mark.size());
                again = true;
            }
    }
    return text;
}

}  // namespace

std::string normalise_pasted_path(std::string_view given) {
    std::string text = base::python_strip(std::string(given));
    // Each kind of quote is stripped in turn from the outside in, so double quotes around single
    // ones both go: "'a.txt'" ends as a.txt.
    text = strip_all(text, {"\""});
    text = strip_all(text, {"'"});
    text = strip_all(text, {"\xE2\x80\x9C", "\xE2\x80\x9D"});
    text = strip_all(text, {"\xE2\x80\x98", "\xE2\x80\x99"});
    text = base::python_strip(text);
    if (base::to_lower_ascii(text.substr(0, 8)) == "file:///") {
        std::string path = text.substr(7);  // from the path's leading slash
        // Cut before decoding, so that a %23 or %3F belonging to the file's name is not taken for
        // the start of a fragment or query.
        if (const auto cut = path.find_first_of("?#"); cut != std::string::npos) path.erase(cut);
        path = base::percent_decode(path);
        if (path.size() >= 3 && path[0] == '/' &&
            std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
            path.erase(0, 1);
        text = path;
    }
    return base::python_strip(text);
}

}  // namespace quilmo::cloudtools
