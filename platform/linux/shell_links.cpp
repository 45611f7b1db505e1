#include <quilmo/platform/shell_links.h>

#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/files.h"

namespace fs = std::filesystem;

namespace quilmo::platform {
namespace {

bool iends_with(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

// Key-file string escaping: applied after the Exec quoting, undone before it.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    if (!out.empty() && out.front() == ' ') out = "\\s" + out.substr(1);
    return out;
}

std::string unescape_value(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        switch (next) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += next;
        }
    }
    return out;
}

// Characters that force an argument into double quotes (Desktop Entry, "Exec key").
bool needs_quotes(std::string_view arg) {
    if (arg.empty()) return true;
    for (char c : arg)
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`=%").find(c) != std::string_view::npos)
            return true;
    return false;
}

std::string quote_arg(std::string_view arg) {
    std::string out;
    for (char c : arg) {
        if (c == '%') {
            out += "%%";  // field codes are expanded even inside quotes
            continue;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return needs_quotes(arg) ? "\"" + out + "\"" : out;
}

std::string single_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

fs::path shell_link_path(const fs::path& folder, std::string_view name) {
    std::string stem(name);
    if (iends_with(stem, ".lnk") || iends_with(stem, ".url")) stem.resize(stem.size() - 4);
    return folder / (stem + ".desktop");
}

std::string desktop_exec_command(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& arg : argv) {
        if (!command.empty()) command += ' ';
        command += quote_arg(arg);
    }
    return command;
}

std::optional<std::vector<std::string>> parse_desktop_exec(std::string_view exec) {
    std::vector<std::string> argv;
    std::string current;
    bool in_word = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == ' ' || c == '\t') {
            if (in_word) argv.push_back(std::move(current));
            current.clear();
            in_word = false;
        } else if (c == '"') {
            in_word = true;
            for (++i;; ++i) {
                if (i >= exec.size()) return std::nullopt;  // unterminated quote
                if (exec[i] == '"') break;
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
                current += exec[i];
            }
        } else if (c == '%') {
            if (i + 1 < exec.size() && exec[i + 1] == '%') {
                current += '%';
                in_word = true;
            }
            ++i;  // a field code such as %f: dropped
        } else {
            current += c;
            in_word = true;
        }
    }
    if (in_word) argv.push_back(std::move(current));
    return argv;
}

void write_shell_link(const fs::path& path, const ShellLink& link) {
    std::vector<std::string> argv{link.target.string()};
    argv.insert(argv.end(), link.arguments.begin(), link.arguments.end());
    std::string name = link.name.empty() ? path.stem().string() : link.name;
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Version=1.0\n"
         << "Name=" << escape_value(single_line(name)) << "\n";
    if (!link.description.empty())
        text << "Comment=" << escape_value(single_line(link.description)) << "\n";
    text << "Exec=" << escape_value(desktop_exec_command(argv)) << "\n";
    if (!link.working_folder.empty())
        text << "Path=" << escape_value(link.working_folder.string()) << "\n";
    if (!link.icon.empty()) text << "Icon=" << escape_value(link.icon.string()) << "\n";
    text << "Terminal=false\n";
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    base::atomic_write_file(path, text.str());
    ::chmod(path.c_str(), 0755);
}

std::optional<ShellLink> read_shell_link(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    bool in_entry = false;
    bool is_application = false;
    std::optional<std::string> exec;
    ShellLink link;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry) continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t start = line.find_first_not_of(' ', equals + 1);
        std::string value = unescape_value(start == std::string::npos ? "" : line.substr(start));
        if (key == "Type")
            is_application = value == "Application";
        else if (key == "Name")
            link.name = value;
        else if (key == "Comment")
            link.description = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "Path")
            link.working_folder = value;
        else if (key == "Icon")
            link.icon = value;
    }
    if (!is_application || !exec) return std::nullopt;
    auto argv = parse_desktop_exec(*exec);
    if (!argv || argv->empty()) return std::nullopt;
    link.target = argv->front();
    link.arguments.assign(argv->begin() + 1, argv->end());
    return link;
}

}  // namespace quilmo::platform
