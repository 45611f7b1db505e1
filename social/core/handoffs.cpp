/*
 * Exchanges files, texts and requests with other programs and with a running copy of this one.
 * Launch arguments are sorted into files and a compose file, packed by activation_line into one
 * JSON line and sent over a loopback connection; read_activation_line unpacks such a line, or one
 * that returns a draft's text. Drafts go out as JSON files in the data folder's Temp folder, tied
 * to their return by a token. Compose files come in as plain text and may be deleted only when
 * name and folder show that they are handoffs.
 */
#include "social/core/handoffs.h"

#include <chrono>
#include <ctime>

#include <quilmo/platform/paths.h>
#include <quilmo/platform/processes.h>
#include <quilmo/platform/single_instance.h>
#include <nlohmann/json.hpp>

#include "base/cp1252.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/data_files.h"
#include "social/core/constants.h"

namespace quilmo::social {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::chrono::milliseconds SEND_TIMEOUT{1000};

std::string local_time(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The value of the option at argv[i], in either form; nullopt when argv[i] is not it.
// `consumed` tells whether the next argument was its value.
std::optional<std::string> compose_option_at(const std::vector<std::string>& argv, std::size_t i,
                                             bool& consumed) {
    consumed = false;
    const std::string equals = std::string(COMPOSE_FROM_FILE_SWITCH) + "=";
    // Nothing behind the "=" gives an empty value, which still counts as the option being present.
    if (starts_with(argv[i], equals)) return argv[i].substr(equals.size());
    if (argv[i] != COMPOSE_FROM_FILE_SWITCH) return std::nullopt;
    // As the last argument the switch has no value, yet it is reported as found.
    if (i + 1 >= argv.size()) return std::string();
    consumed = true;
    // Taken as it stands, even when it begins with "-".
    return argv[i + 1];
}

std::string lf_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        // Skips the second half of a pair, so "a\r\nb\rc" becomes "a\nb\nc" and not one line more.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

std::string trim_bom_characters(std::string text) {
    while (starts_with(text, BOM)) text.erase(0, BOM.size());
    // Repeated marks go from both ends; one in the middle of the text stays.
    while (text.size() >= BOM.size() &&
           text.compare(text.size() - BOM.size(), BOM.size(), BOM) == 0)
        text.erase(text.size() - BOM.size());
    return text;
}

std::string cleaned_path_text(std::string_view path_text) {
    // Trimmed outside the quotes here and inside them at the end. A text of nothing but quotes and
    // blanks gives "".
    std::string text = base::python_strip(path_text);
    const std::size_t start = text.find_first_not_of('"');
    if (start == std::string::npos) return "";
    text = text.substr(start, text.find_last_not_of('"') - start + 1);
    return base::python_strip(text);
}

std::optional<fs::path> first_existing(const std::vector<fs::path>& candidates) {
    // The order of the candidates is their rank. The error code keeps an unreadable place from
    // throwing, so the search goes on to the next.
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

void start_detached(const std::vector<std::string>& argv, const fs::path& folder) {
    platform::SpawnOptions options;
    options.working_folder = folder;
    options.new_process_group = true;
    platform::ChildProcess child(argv, options);
    child.detach();
}

}  // namespace

std::string compose_file_argument(const std::vector<std::string>& argv) {
    // Starts at 1 because argv[0] is the program itself. The first option found wins, even with an
    // empty value.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        bool consumed = false;
        if (auto value = compose_option_at(argv, i, consumed)) return *value;
    }
    return "";
}

std::vector<std::string> launch_file_arguments(const std::vector<std::string>& argv) {
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        bool consumed = false;
        if (compose_option_at(argv, i, consumed)) {
            // Steps over the option's value, which would otherwise be opened as a launch file as
            // well.
            if (consumed) ++i;
            continue;
        }
        // Other switches are dropped here, so a file whose name begins with "-" has to be given
        // with its folder, as in "./-a.txt".
        if (!starts_with(argv[i], "-")) paths.push_back(argv[i]);
    }
    return paths;
}

std::string activation_line(const std::vector<std::string>& paths,
                            const std::string& compose_file) {
    Json line{{"action", "activate"}, {"paths", paths}};
    // The key is left out altogether when there is no compose file.
    if (!compose_file.empty()) line["compose_file"] = compose_file;
    return base::to_python_json(line, {.indent = -1, .ensure_ascii = true}) + "\n";
}

std::string quilmoword_return_line(const std::string& token, const std::string& text) {
    const Json line{{"action", QUILMO_WORD_RETURN_ACTION}, {"token", token}, {"text", text}};
    // JSON escapes the line breaks inside the text, so the last "\n" is the only real one and the
    // reader can cut the message there.
    return base::to_python_json(line, {.indent = -1, .ensure_ascii = false}) + "\n";
}

bool send_activation_request(const std::vector<std::string>& paths, const std::string& compose_file,
                             int port) {
    platform::LoopbackConnection connection;
    std::string error;
    // A port of 0 or less stands for the usual one.
    if (!connection.connect(std::uint16_t(port > 0 ? port : ACTIVATION_PORT), SEND_TIMEOUT, error))
        return false;
    // Paths are the user's business: only a copy of ours may hear them.
    if (!connection.peer_is_ours()) return false;
    // True only when the whole line went out and the connection was finished properly.
    return connection.send(activation_line(paths, compose_file), SEND_TIMEOUT) &&
           connection.finish();
}

ActivationMessage read_activation_line(std::string_view bytes) {
    ActivationMessage message;
    // Without a line end the position is npos, and substr then takes all the bytes.
    const std::size_t end = bytes.find('\n');
    const std::string text = base::python_strip(base::sanitize_utf8(bytes.substr(0, end)));
    // With exceptions switched off, broken JSON comes back as a discarded value; the caller then
    // gets an empty message.
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return message;
    // Returns before the paths are read, so a message is either a draft return or an activation.
    // An object with any other action is read as an activation.
    if (base::json_string(parsed, "action") == QUILMO_WORD_RETURN_ACTION) {
        message.quilmoword_return = true;
        message.token = base::json_string(parsed, "token");
        message.text = base::json_string(parsed, "text");
        return message;
    }
    // Entries that are blank or not strings are passed over one by one; the rest are kept
    // untrimmed.
    if (const auto paths = parsed.find("paths"); paths != parsed.end() && paths->is_array())
        for (const Json& path : *paths)
            if (path.is_string() && !base::python_strip(path.get<std::string>()).empty())
                message.paths.push_back(path.get<std::string>());
    message.compose_file = base::json_string(parsed, "compose_file");
    return message;
}

std::string launch_paths_summary(const std::vector<std::string>& paths) {
    // At most five paths, with the minimum keeping the end within a shorter list: two paths give
    // both, seven give the first five.
    std::vector<std::string> first(
        paths.begin(), paths.begin() + std::ptrdiff_t(std::min<std::size_t>(5, paths.size())));
    return base::join(first, "|");
}

std::string quilmoword_draft_name(const std::string& token) {
    // The time resolves only to seconds; the first eight characters of the token tell apart drafts
    // made within the same one.
    return "QuilmoSocialDraft-" + local_time("%Y%m%d-%H%M%S") + "-" + token.substr(0, 8) + ".json";
}

std::string quilmoword_draft_bytes(const std::string& token, const std::string& title,
                                   const std::string& text, const std::string& created) {
    // The ordered JSON type writes the keys in this order. The creation time comes in as an
    // argument, so equal arguments give equal bytes.
    const Json draft{{"source", APP_NAME}, {"mode", "return_to_social"},
                     {"token", token},     {"title", title.empty() ? DEFAULT_DRAFT_TITLE : title},
                     {"text", text},       {"created", created}};
    return base::to_python_json(draft, {.indent = 2, .ensure_ascii = false, .crlf = true});
}

std::pair<std::string, fs::path> write_quilmoword_draft_file(const fs::path& data_folder,
                                                             const std::string& title,
                                                             const std::string& text) {
    // The same token goes into the file's name, its contents and the result, so that a returned
    // text can be matched to its draft.
    const std::string token = base::uuid4_hex();
    const fs::path folder = data_folder / "Temp";
    // Throws when the folder cannot be made, as does the failed save below; a returned path
    // therefore means that the draft was written.
    fs::create_directories(folder);
    const fs::path path = folder / quilmoword_draft_name(token);
    const shell::SaveResult saved = shell::write_data_file(
        path, quilmoword_draft_bytes(token, title, text, local_time("%Y-%m-%dT%H:%M:%S")));
    if (!saved) throw std::runtime_error(saved.reason());
    return {token, path};
}

std::vector<fs::path> quilmo_word_exe_candidates() {
    // The installed program; its Windows name ends in .exe, which programs here lack.
    return {platform::program_install_folder("QuilmoWord") / "QuilmoWord"};
}

std::optional<fs::path> quilmo_word_executable() {
    return first_existing(quilmo_word_exe_candidates());
}

void launch_quilmoword_draft_editor(const fs::path& draft_path) {
    // Looked up at each launch, so a program installed in the meantime is found.
    const auto exe = quilmo_word_executable();
    if (!exe) throw NotFoundError(QUILMO_WORD_NOT_FOUND);
    start_detached({exe->string(), SOCIAL_DRAFT_FILE_SWITCH, draft_path.string()},
                   exe->parent_path());
}

std::optional<fs::path> find_media_centre_script() {
    return first_existing(
        {platform::program_install_folder("QuilmoMediaCentre") / "QuilmoMediaCentre"});
}

void launch_media_centre_url(const std::string& url, const std::string& title) {
    // The address comes from someone else's post: only web addresses are played.
    const std::string scheme = base::casefold(url.substr(0, url.find(':')));
    if ((scheme != "http" && scheme != "https") || url.find("://") == std::string::npos)
        throw std::invalid_argument("Only web addresses can be played.");
    const auto exe = find_media_centre_script();
    if (!exe) throw NotFoundError(MEDIA_CENTRE_NOT_FOUND);
    // A title of blanks alone gets the default; any other is passed on untrimmed.
    const std::string name = base::python_strip(title).empty() ? DEFAULT_MEDIA_TITLE : title;
    start_detached(
        {exe->string(), "--play-url", url, "--station-name", name, "--station-category", APP_NAME},
        exe->parent_path());
}

std::string compose_text_from_bytes(std::string_view bytes) {
    std::string text;
    std::string_view body = bytes;
    // The mark is taken off only for the UTF-8 reading; both fallbacks go back to the full bytes.
    if (starts_with(body, BOM)) body.remove_prefix(BOM.size());
    // UTF-8 must be tried first, because its bytes would mostly decode as cp1252 too, into the
    // wrong letters. The other way round is rare: a byte 0xE9 before a blank is invalid UTF-8 and
    // is then read as "é".
    if (base::is_valid_utf8(body))
        text = std::string(body);
    else if (auto ansi = base::decode_cp1252(bytes))
        text = *ansi;
    else
        text = base::sanitize_utf8(bytes);
    return trim_bom_characters(lf_line_ends(text));
}

std::string read_compose_text_file(std::string_view path_text) {
    const fs::path path = cleaned_path_text(path_text);
    std::error_code ec;
    // Folders and other things that are not regular files are reported as not found too.
    if (path.empty() || !fs::is_regular_file(path, ec))
        throw std::runtime_error("The file " + path.string() + " was not found.");
    return compose_text_from_bytes(base::read_file_bytes(path));
}

fs::path compose_handoff_folder() { return default_data_dir() / "Temp"; }

bool is_deletable_compose_file(std::string_view path_text) {
    // Cleaned just as for reading, so both work on the same file.
    const fs::path path = cleaned_path_text(path_text);
    // A relative path would depend on the current folder.
    if (path.empty() || !path.is_absolute()) return false;
    std::error_code ec;
    // symlink_status does not follow a link, so a link is refused even when it points to a regular
    // file.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
    const std::string name = path.filename().string();
    if (!starts_with(name, "QuilmoMediaCentrePost-") && !starts_with(name, "QuilmoWordPost-"))
        return false;
    // Links and ".." are resolved on both sides before comparing, so two spellings of the same
    // folder match, while a folder below Temp does not.
    const fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
    if (ec) return false;
    const fs::path temp = fs::weakly_canonical(compose_handoff_folder(), ec);
    return !ec && folder == temp;
}

bool delete_compose_file_after_composing(std::string_view path_text) {
    // The check comes first, so a file the user chose from elsewhere is left alone and false is
    // returned.
    if (!is_deletable_compose_file(path_text)) return false;
    std::error_code ec;
    return fs::remove(cleaned_path_text(path_text), ec);
}

}  // namespace quilmo::social
