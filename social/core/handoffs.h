// What QuilmoSocial exchanges with a second start of itself, QuilmoWord and
// QuilmoMediaCentre: the command line, the lines sent to the activation port, the
// QuilmoWord draft file, the compose text files handed to it, and the starts of
// the other two programs. The formats are the suite's, met unchanged on the
// other side.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::social {

inline constexpr const char* COMPOSE_FROM_FILE_SWITCH = "--compose-from-file";
inline constexpr const char* SOCIAL_DRAFT_FILE_SWITCH = "--social-draft-file";
inline constexpr const char* QUILMO_WORD_RETURN_ACTION = "quilmoword_return";
inline constexpr const char* QUILMO_WORD_NOT_FOUND = "QuilmoWord was not found.";
inline constexpr const char* MEDIA_CENTRE_NOT_FOUND = "Quilmo Media Centre could not be found.";
inline constexpr const char* DEFAULT_MEDIA_TITLE = "QuilmoSocial media";
inline constexpr const char* DEFAULT_DRAFT_TITLE = "QuilmoSocial Draft";

/// A program that a hand-off needs is not installed.
struct NotFoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The compose file of a command line (argv[0] is the program): the first
/// `--compose-from-file <path>` or `--compose-from-file=<path>`; "" when none.
std::string compose_file_argument(const std::vector<std::string>& argv);
/// The arguments not starting with "-", in order, without the compose option's value.
std::vector<std::string> launch_file_arguments(const std::vector<std::string>& argv);

/// The activation line: {"action": "activate", "paths": [...], "compose_file": ...}
/// with non-ASCII escaped, compose_file only when given, and a line feed.
std::string activation_line(const std::vector<std::string>& paths, const std::string& compose_file);
/// The return line QuilmoWord sends: {"action": "quilmoword_return", "token", "text"}
/// in UTF-8 as it stands, and a line feed.
std::string quilmoword_return_line(const std::string& token, const std::string& text);

/// Sends the activation line to the running copy on 127.0.0.1:`port` within 1 s;
/// false when nothing of ours listens there or the line could not be sent. A
/// listener of another user is never told anything.
bool send_activation_request(const std::vector<std::string>& paths, const std::string& compose_file,
                             int port = 0);

/// What one received line asks for. Anything but a QuilmoWord return is an
/// activation; text that is not a JSON object is one without paths.
struct ActivationMessage {
    bool quilmoword_return = false;
    std::vector<std::string> paths;  ///< blank entries dropped
    std::string compose_file;
    std::string token;
    std::string text;
};
ActivationMessage read_activation_line(std::string_view bytes);

/// The acknowledgement of launch paths for the diagnostics: at most the first five
/// joined by "|".
std::string launch_paths_summary(const std::vector<std::string>& paths);

/// The draft's file name for the local time now and the token.
std::string quilmoword_draft_name(const std::string& token);
/// The draft's bytes: Python's json.dump(indent=2, ensure_ascii=False) with CR LF.
std::string quilmoword_draft_bytes(const std::string& token, const std::string& title,
                                   const std::string& text, const std::string& created);
/// Writes the draft into <data folder>/Temp; (token, path). Throws on failure.
std::pair<std::string, std::filesystem::path> write_quilmoword_draft_file(
    const std::filesystem::path& data_folder, const std::string& title, const std::string& text);

/// QuilmoWord's executable: the first existing of its candidates.
std::vector<std::filesystem::path> quilmo_word_exe_candidates();
std::optional<std::filesystem::path> quilmo_word_executable();
/// Starts QuilmoWord on the draft in its own folder; NotFoundError when missing.
void launch_quilmoword_draft_editor(const std::filesystem::path& draft_path);

std::optional<std::filesystem::path> find_media_centre_script();
/// Starts QuilmoMediaCentre playing `url` (http or https only, else
/// std::invalid_argument); NotFoundError when it is missing.
void launch_media_centre_url(const std::string& url, const std::string& title);

/// A compose text file's text: the path trimmed of blanks and double quotes, UTF-8
/// (a byte-order mark skipped) else Windows-1252, line ends as LF, byte-order-mark
/// characters at either end removed. Throws std::runtime_error when unreadable.
std::string read_compose_text_file(std::string_view path_text);
/// The compose file's text from its bytes (the decoding of read_compose_text_file).
std::string compose_text_from_bytes(std::string_view bytes);
/// Where the other programs put their compose files: the default data folder's Temp.
std::filesystem::path compose_handoff_folder();
/// Whether the path is a hand-off we may delete after composing: a regular file
/// (not a link) directly in compose_handoff_folder() named QuilmoMediaCentrePost-*
/// or QuilmoWordPost-*. The path comes from another process, so anything else stays.
bool is_deletable_compose_file(std::string_view path_text);
/// Deletes the compose file when is_deletable_compose_file; failures are ignored.
/// True when it was deleted.
bool delete_compose_file_after_composing(std::string_view path_text);

}  // namespace quilmo::social
