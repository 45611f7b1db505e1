/*
 * Lets a second start of a program find the running copy on a loopback port and pass it a command
 * word. Both sides can work out the same port from the program path. The sender announces itself,
 * reads a process number and then sends its word; the server answers the announcement and passes
 * other words to its callback. Both clean incoming text with the same function.
 */
#include "shell/instance_channel.h"

#include <unistd.h>

#include <openssl/sha.h>

#include <quilmo/platform/processes.h>
#include <quilmo/platform/single_instance.h>

#include "base/text.h"

namespace quilmo::shell {

namespace fs = std::filesystem;

std::uint16_t instance_port_for_path(const fs::path& program_path, std::uint16_t base,
                                     std::uint16_t span) {
    const std::string text = program_path.string();
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // With the default base and span, digest bytes 0x12 and 0x34 give 4660, which modulo 2000 is
    // 660, so the port is 43660. The span must not be zero, and base plus span must stay within 16
    // bits or the cast wraps.
    const unsigned value = (unsigned(digest[0]) << 8) | digest[1];
    return std::uint16_t(base + value % span);
}

std::string instance_message_text(std::string_view bytes) {
    std::string ascii;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 128) ascii += c;
    return base::to_lower_ascii(base::trim(ascii));
}

HandOff hand_off_to_running_copy(std::uint16_t port, std::string_view command_word,
                                 std::chrono::milliseconds timeout) {
    HandOff result;
    platform::LoopbackConnection connection;
    std::string error;
    // The peer's owner is checked before anything is sent to it.
    if (!connection.connect(port, timeout, error) || !connection.peer_is_ours()) return result;
    if (!connection.send(PREPARE_RESTORE, timeout)) return result;
    const auto reply = connection.receive(32, timeout);
    if (!reply) return result;
    const std::string digits = instance_message_text(*reply);
    std::string word;
    for (char c : command_word)
        if (static_cast<unsigned char>(c) < 128) word += c;
    if (!connection.send(word, timeout)) return result;
    // Set only once the word has been sent. The process number is a separate matter: a copy can be
    // reached and still leave pid empty.
    result.reached = true;
    // A number is believed only when it names a copy of our own executable.
    if (!digits.empty() && digits.size() < 10 &&
        digits.find_first_not_of("0123456789") == std::string::npos) {
        const int pid = std::stoi(digits);
        const std::string theirs = platform::process_image_path(pid);
        const std::string ours = platform::process_image_path(::getpid());
        // An empty path means the process could not be identified, and it must not match even if
        // our own path is empty too.
        if (!theirs.empty() && theirs == ours) result.pid = pid;
    }
    return result;
}

InstanceServer::InstanceServer(std::uint16_t port, OnWord on_word)
    : listener_(std::make_unique<platform::LoopbackDialogueListener>(
          port,
          [on_word = std::move(on_word)](const std::string& message) -> std::optional<std::string> {
              const std::string word = instance_message_text(message);
              // The comparison works on cleaned, lower-cased text, so the constant must itself be
              // lower case. The announcement is answered here and does not reach on_word.
              if (word == PREPARE_RESTORE) return std::to_string(::getpid());
              on_word(word);
              return std::nullopt;
          })) {}

// Defined here because the header only forward-declares the listener, and unique_ptr needs the
// complete type to delete it.
InstanceServer::~InstanceServer() = default;

std::uint16_t InstanceServer::port() const { return listener_->port(); }

}  // namespace quilmo::shell
