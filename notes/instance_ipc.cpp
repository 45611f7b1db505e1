/*
 * Lets a newly started copy ask the one already running to come forward, by sending a one-line
 * JSON message with a shared token over a loopback port.
 */
#include "notes/instance_ipc.h"

#include <thread>

#include <quilmo/platform/single_instance.h>

#include "base/json.h"
#include "base/text.h"
#include "notes/notes_location.h"

namespace quilmo::notes {

// A missing file, a value that is not an object and an empty token all lead to the default, so
// sender and receiver agree without any settings.
std::string instance_ipc_token() {
    const auto setting = base::read_json_file(default_data_dir() / INSTANCE_SETTINGS_FILE);
    if (setting && setting->is_object()) {
        const std::string token = base::json_string(*setting, "token");
        if (!token.empty()) return token;
    }
    return DEFAULT_INSTANCE_IPC_TOKEN;
}

std::string activation_message(std::string_view token) {
    Json message = Json::object();
    message["token"] = std::string(token);
    return base::to_python_json(message, base::JsonWriteOptions{.indent = -1}) + "\n";
}

bool is_activation_request(std::string_view request, std::string_view token) {
    // The whole request is one document: text after its line feed spoils it.
    try {
        const Json value = base::parse_json(base::python_strip(request), base::BomPolicy::Reject);
        return value.is_object() && base::json_string(value, "token") == token &&
               value["token"].is_string();
    } catch (...) {
        return false;
    }
}

bool send_activation_to_existing_instance(std::uint16_t port) {
    using namespace std::chrono;
    const std::string message = activation_message(instance_ipc_token());
    const auto start = steady_clock::now();
    // Time is checked only before an attempt, so one begun at 1.9 seconds still finishes and the
    // call can last slightly over two.
    while (steady_clock::now() - start < seconds(2)) {
        if (platform::send_loopback_request(port, message, milliseconds(400))) return true;
        std::this_thread::sleep_for(milliseconds(100));
    }
    return false;
}

}  // namespace quilmo::notes
