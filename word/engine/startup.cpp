/*
 * Reads the command line, asks the screen-reader guard whether the start may go on, and passes a
 * second start's request to the running copy. The sending side makes paths absolute, wraps them
 * with a token in one JSON line and retries for a short time. The receiving side parses that line
 * and accepts it only with the same token, so both ends must read the same instance setting.
 */
#include "word/engine/startup.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <quilmo/platform/single_instance.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"
#include "shell/jaws_guard.h"
#include "word/engine/data_folder.h"
#include "word/engine/variant.h"

namespace quilmo::word {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The first match wins, in either spelling. The bare switch as the last argument has no value and
// yields nothing, whereas the form with "=" and nothing after it yields an empty string.
std::optional<std::string> command_line_social_draft_path(
    const std::vector<std::string>& arguments) {
    const std::string prefix = std::string(SOCIAL_DRAFT_SWITCH) + "=";
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == SOCIAL_DRAFT_SWITCH && i + 1 < arguments.size()) return arguments[i + 1];
        if (argument.rfind(prefix, 0) == 0) return argument.substr(prefix.size());
    }
    return std::nullopt;
}

// Must recognise the same draft switches as command_line_social_draft_path, or a draft would also
// be opened as a document. With "--social-draft-file d.json --open-file a.docx" the first two
// arguments are dropped, and "a.docx" is returned.
std::optional<std::string> command_line_initial_path(const std::vector<std::string>& arguments) {
    const std::string prefix = std::string(SOCIAL_DRAFT_SWITCH) + "=";
    std::vector<std::string> rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == SOCIAL_DRAFT_SWITCH) {
            // Passes over the switch's value as well.
            ++i;
            continue;
        }
        if (arguments[i].rfind(prefix, 0) == 0) continue;
        rest.push_back(arguments[i]);
    }
    size_t first = 0;
    // Counts only as the first remaining argument; elsewhere it is treated like any other
    // argument.
    if (!rest.empty() && rest[0] == OPEN_FILE_SWITCH) first = 1;
    if (first < rest.size()) return rest[first];
    return std::nullopt;
}

// An empty string means the start is allowed, and screen_reader_guard_allows_startup relies on
// that, so a refusing verdict has to carry a reason.
std::string screen_reader_guard_failure_reason() {
    const shell::GuardVerdict verdict =
        shell::check_screen_reader_guard(quilmo_word_variant().guard);
    return verdict.allowed ? std::string() : verdict.reason;
}

bool screen_reader_guard_allows_startup() { return screen_reader_guard_failure_reason().empty(); }

// Read from the file on each call. A missing file, a value that is not an object or an empty token
// falls back to the built-in one.
std::string instance_ipc_token() {
    const auto setting = base::read_json_file(default_data_dir() / INSTANCE_SETTINGS_FILE);
    if (setting && setting->is_object()) {
        const std::string token = base::json_string(*setting, "token");
        if (!token.empty()) return token;
    }
    return DEFAULT_INSTANCE_IPC_TOKEN;
}

// With no path and no draft only the token is sent, which parse_instance_request reads as a plain
// activation.
std::string instance_message(std::string_view token, std::string_view path,
                             std::string_view social_draft_file) {
    Json message = Json::object();
    message["token"] = std::string(token);
    if (!path.empty()) message["path"] = std::string(path);
    if (!social_draft_file.empty()) message["social_draft_file"] = std::string(social_draft_file);
    // An indent of -1 keeps the JSON on one line, so the line feed added here is the only one and
    // marks the end of the message.
    return base::to_python_json(message, base::JsonWriteOptions{.indent = -1}) + "\n";
}

// Malformed input of any kind gives nothing instead of an exception. The token is compared before
// any other member is looked at.
std::optional<InstanceRequest> parse_instance_request(std::string_view message,
                                                      std::string_view token) {
    Json value;
    try {
        if (!base::is_valid_utf8(message)) return std::nullopt;
        value = base::parse_json(base::python_strip(message), base::BomPolicy::Reject);
    } catch (...) {
        return std::nullopt;
    }
    if (!value.is_object()) return std::nullopt;
    const auto token_it = value.find("token");
    if (token_it == value.end() || !token_it->is_string() || token_it->get<std::string>() != token)
        return std::nullopt;
    // A member of the wrong type reads as empty and so counts as absent.
    auto text_of = [&](const char* key) -> std::string {
        const auto it = value.find(key);
        return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // A draft takes precedence when a message carries both members.
    if (std::string draft = text_of("social_draft_file"); !draft.empty())
        return InstanceRequest{InstanceRequest::Kind::OpenSocialDraft, std::move(draft)};
    if (std::string path = text_of("path"); !path.empty())
        return InstanceRequest{InstanceRequest::Kind::OpenFile, std::move(path)};
    return InstanceRequest{};
}

// Empty stays empty, so that no path member is sent. If the working folder is C:\docs, "..\a.docx"
// becomes "C:\a.docx"; on an error the path is returned as given.
std::string absolute_request_path(std::string_view path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(std::string(path)), ec);
    return ec ? std::string(path) : absolute.lexically_normal().string();
}

// Retries because the running copy may not be listening yet. The two seconds are checked before
// each try, so the last one may run past them. When every try uses its full 400 ms, the 100 ms
// pause makes it about four tries.
bool send_activation_to_existing_instance(const std::optional<std::string>& path,
                                          const std::optional<std::string>& social_draft_file,
                                          std::uint16_t port) {
    using namespace std::chrono;
    const std::string message =
        instance_message(instance_ipc_token(), absolute_request_path(path.value_or("")),
                         absolute_request_path(social_draft_file.value_or("")));
    const auto start = steady_clock::now();
    while (steady_clock::now() - start < seconds(2)) {
        if (platform::send_loopback_request(port, message, milliseconds(400))) return true;
        std::this_thread::sleep_for(milliseconds(100));
    }
    return false;
}

bool send_file_to_existing_instance(const std::string& path, std::uint16_t port) {
    // Without this test an empty path would go out as a plain activation and could report success
    // with no file handed over.
    if (path.empty()) return false;
    return send_activation_to_existing_instance(path, std::nullopt, port);
}

}  // namespace quilmo::word
