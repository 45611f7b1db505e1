// QuilmoWord's side of QuilmoSocial's long-text editing: which draft files it may
// delete, and the line that returns an edited draft over QuilmoSocial's loopback
// port, told only to a listener of our own user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quilmo::word {

inline constexpr std::uint16_t QUILMO_SOCIAL_ACTIVATION_PORT = 49731;

/// QuilmoSocial's Temp folder, where its drafts and our hand-off files live.
std::filesystem::path quilmo_social_temp_folder();

/// Whether `path` is a draft we may delete: a regular file (not a link) directly
/// in QuilmoSocial's Temp named QuilmoSocialDraft-*.json. The path comes from
/// another process, so anything else stays.
bool is_deletable_social_draft(const std::filesystem::path& path);

/// {"action": "quilmoword_return", "token", "text"} in UTF-8 as it stands, and LF.
std::string social_return_line(const std::string& token, const std::string& text);

/// Sends the return line in one write to 127.0.0.1:`port` (1.5 s to connect and to
/// send), reading no reply. Throws std::runtime_error with the reason, also when the
/// listener runs as another user (it is told nothing).
void send_social_return(const std::string& token, const std::string& text,
                        std::uint16_t port = QUILMO_SOCIAL_ACTIVATION_PORT);

}  // namespace quilmo::word
