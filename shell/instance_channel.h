// The loopback channel by which a second start of a program hands its request
// to the copy already running: the port derived from the program's path, the
// sending side (announce, read the running copy's process number, send the
// command word) and the listening side that answers the announcement. Both talk
// only to a peer of our own user.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quilmo::platform {
class LoopbackDialogueListener;
}

namespace quilmo::shell {

/// `base` plus the first two bytes of the SHA-1 of the path's UTF-8 text, read
/// big-endian, modulo `span`.
std::uint16_t instance_port_for_path(const std::filesystem::path& program_path,
                                     std::uint16_t base = 43000, std::uint16_t span = 2000);

/// The message that announces a hand-off and asks for the running copy's process number.
inline constexpr const char* PREPARE_RESTORE = "prepare_restore";

struct HandOff {
    bool reached = false;
    /// The running copy's process number, when it sent one that runs our executable.
    std::optional<int> pid;
};

/// Sends `prepare_restore`, reads the reply (up to 32 bytes), then the command word,
/// each step within `timeout`. A listener of another user counts as none.
HandOff hand_off_to_running_copy(
    std::uint16_t port, std::string_view command_word,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

/// Text as the channel reads it: ASCII only, trimmed, lower-cased.
std::string instance_message_text(std::string_view bytes);

/// The running copy's end: answers `prepare_restore` with this process's number
/// and hands every other message, as instance_message_text reads it, to
/// `on_word` on the listener's thread (post from there).
class InstanceServer {
  public:
    using OnWord = std::function<void(const std::string& word)>;
    /// Throws std::runtime_error when the port cannot be had.
    InstanceServer(std::uint16_t port, OnWord on_word);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;
    std::uint16_t port() const;

  private:
    std::unique_ptr<platform::LoopbackDialogueListener> listener_;
};

}  // namespace quilmo::shell
