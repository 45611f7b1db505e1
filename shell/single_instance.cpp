/*
 * Tells a start whether it is the first, and lets the first one take requests from later ones.
 * create_single_instance_lock() answers the first question from a named lock. The receiver then
 * listens under the variant's message name. The text of a message is ignored: in the first
 * constructor it only triggers reading the command file, which is then deleted, and in the second
 * it only calls back.
 */
#include "shell/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <system_error>

#include <quilmo/platform/single_instance.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "shell/diagnostics.h"

namespace quilmo::shell {
namespace fs = std::filesystem;

SingleInstanceLock create_single_instance_lock(const SingleInstanceVariant& v) {
    SingleInstanceLock result;
    try {
        auto lock = std::make_unique<platform::InstanceLock>(v.lock_name);
        result.already_running = lock->already_running();
        // A lock that could not even be tried: run as a first instance without one.
        if (lock->held() || lock->already_running()) result.handle = std::move(lock);
    } catch (const std::exception& error) {
        write_diagnostic("Single instance lock could not be created: " + describe_error(error),
                         true);
    }
    return result;
}

SingleInstanceCommandFileContent read_single_instance_command_file(const fs::path& file) {
    SingleInstanceCommandFileContent content;
    struct stat info {};
    // lstat() looks at a link itself, so a link fails the S_ISREG test below even when it points
    // to this user's own file. Any failure here, not just a missing file, counts as no file.
    if (::lstat(file.c_str(), &info) != 0) return content;
    content.exists = true;
    content.ours = S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    if (content.ours) content.value = base::read_json_file(file);
    return content;
}

std::optional<nlohmann::ordered_json> take_single_instance_command(const fs::path& file) {
    SingleInstanceCommandFileContent content = read_single_instance_command_file(file);
    if (!content.exists) return std::nullopt;
    std::optional<nlohmann::ordered_json> command;
    if (content.ours) {
        command = std::move(content.value);
        // Valid JSON such as [1] or 5 is no command: it is dropped, and the file is still removed.
        if (command && !command->is_object()) command.reset();
    } else {
        write_diagnostic(
            "Refused single instance command file not owned by this user: " + file.string(), true);
    }
    // With the error code a failed removal does not throw, so the command read above is still
    // returned.
    std::error_code ec;
    fs::remove(file, ec);
    return command;
}

SingleInstanceReceiver::SingleInstanceReceiver(const SingleInstanceVariant& v,
                                               CommandFile command_file, Callback callback) {
    listener_ = std::make_unique<platform::MessageListener>(
        v.message_name, [command_file = std::move(command_file),
                         callback = std::move(callback)](const std::string&) {
            // The path is asked for anew at each message, and callback runs only when the file
            // held a JSON object.
            if (auto command = take_single_instance_command(command_file())) callback(*command);
        });
}

SingleInstanceReceiver::SingleInstanceReceiver(const SingleInstanceVariant& v,
                                               std::function<void()> on_message) {
    listener_ = std::make_unique<platform::MessageListener>(
        v.message_name, [on_message = std::move(on_message)](const std::string&) { on_message(); });
}

SingleInstanceReceiver::~SingleInstanceReceiver() = default;

}  // namespace quilmo::shell
