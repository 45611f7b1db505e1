// One media centre per user session: the first start holds a named lock; a later
// start writes its command to single_instance_command.json in the data folder,
// wakes the running instance with a registered message and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "mediacentre/engine/command_line.h"

namespace quilmo::platform {
class InstanceLock;
class MessageListener;
}  // namespace quilmo::platform

namespace quilmo::media {

constexpr std::string_view SINGLE_INSTANCE_MUTEX_NAME = "Local\\QuilmoMediaCentreSingleInstance";
constexpr std::string_view SINGLE_INSTANCE_MESSAGE_NAME = "QuilmoMediaCentreSingleInstanceMessage";

struct SingleInstanceMutex {
    std::unique_ptr<platform::InstanceLock> handle;  // none: run as a first instance without one
    bool already_running = false;
};

/// Takes the named lock; already_running when another instance holds it.
SingleInstanceMutex create_single_instance_mutex();

/// The command for the running instance from this start's switches.
SingleInstanceCommand build_single_instance_command(const Arguments& args = startup_arguments());

/// The command file's bytes: UTF-8, two-space indent, CR LF, final line break.
std::string single_instance_command_text(const SingleInstanceCommand& command);

/// Writes the command file and broadcasts the message. Returns false (and tells
/// nobody) when the file could not be written. Never throws.
bool send_command_to_existing_instance(const SingleInstanceCommand& command);

/// Reads and deletes the command file. Only a regular file owned by our own user
/// is taken; anything else (another user's file, a link) is removed unread.
std::optional<nlohmann::ordered_json> take_single_instance_command(
    const std::filesystem::path& file);

/// The running instance's end: calls back (on its own thread) with each command
/// a second start sends. Messages from other users are refused by the listener.
class SingleInstanceReceiver {
  public:
    using Callback = std::function<void(const nlohmann::ordered_json& command)>;
    /// Throws std::runtime_error when it cannot listen.
    explicit SingleInstanceReceiver(Callback callback);
    ~SingleInstanceReceiver();
    SingleInstanceReceiver(const SingleInstanceReceiver&) = delete;
    SingleInstanceReceiver& operator=(const SingleInstanceReceiver&) = delete;

  private:
    std::unique_ptr<platform::MessageListener> listener_;
};

}  // namespace quilmo::media
