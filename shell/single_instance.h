// One running instance per user session, as the program's record says: the
// first start holds a named lock; a later start leaves its request in a command
// file in the data folder and wakes the running instance with a registered
// message. This is the lock and the running instance's receiving end.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "shell/variant.h"

namespace quilmo::platform {
class InstanceLock;
class MessageListener;
}  // namespace quilmo::platform

namespace quilmo::shell {

struct SingleInstanceLock {
    std::unique_ptr<platform::InstanceLock> handle;  // none: run as a first instance without one
    bool already_running = false;
};

/// Takes the record's named lock; already_running when another instance holds it.
/// A lock that cannot be made is logged, and the start runs as the first instance.
SingleInstanceLock create_single_instance_lock(const SingleInstanceVariant& v);

/// Reads and deletes the command file. Only a regular file owned by our own user
/// is taken; anything else (another user's file, a link) is removed unread.
std::optional<nlohmann::ordered_json> take_single_instance_command(
    const std::filesystem::path& file);

/// The command file as it is, left in place: `ours` for a regular file owned by
/// our own user; `value` its JSON (any kind), none when it cannot be read or parsed.
struct SingleInstanceCommandFileContent {
    bool exists = false;
    bool ours = false;
    std::optional<nlohmann::ordered_json> value;
};
SingleInstanceCommandFileContent read_single_instance_command_file(
    const std::filesystem::path& file);

/// The running instance's end: calls back (on its own thread) with each command
/// a second start sends. Messages from other users are refused by the listener.
class SingleInstanceReceiver {
  public:
    using Callback = std::function<void(const nlohmann::ordered_json& command)>;
    /// Where the command file is when a message comes (the data folder may move).
    using CommandFile = std::function<std::filesystem::path()>;
    /// Throws std::runtime_error when it cannot listen.
    SingleInstanceReceiver(const SingleInstanceVariant& v, CommandFile command_file,
                           Callback callback);
    /// Only wakes: `on_message` (on the listener's thread) reads the file itself.
    SingleInstanceReceiver(const SingleInstanceVariant& v, std::function<void()> on_message);
    ~SingleInstanceReceiver();
    SingleInstanceReceiver(const SingleInstanceReceiver&) = delete;
    SingleInstanceReceiver& operator=(const SingleInstanceReceiver&) = delete;

  private:
    std::unique_ptr<platform::MessageListener> listener_;
};

}  // namespace quilmo::shell
