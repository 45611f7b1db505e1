/*
 * Writes and reads freedesktop .desktop launchers. Text passes through two layers: arguments are
 * quoted into one command line, which is then escaped as a key-file value, and reading undoes them
 * in reverse. write_shell_link() builds a file from a ShellLink; read_desktop_entry() collects the
 * raw keys, picks the best name for the locale and only then splits the command, since that may
 * need the name and icon. read_shell_link() narrows the result to applications with a usable
 * command.
 */
#include <quilmo/platform/shell_links.h>

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/files.h"

namespace fs = std::filesystem;

namespace quilmo::platform {
namespace {

// Ignores case byte by byte; the casts to unsigned char are needed because tolower() is undefined
// for negative values.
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
            case '\0':
                break;  // no key file holds one; readers in C would end the value there
            default:
                out += c;
        }
    }
    // Readers drop blanks after the equals sign, so a leading space would be lost. Only the first
    // needs escaping: two spaces and "a" become "\s a", and the second space is then no longer
    // leading.
    if (!out.empty() && out.front() == ' ') out = "\\s" + out.substr(1);
    return out;
}

std::string unescape_value(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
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
            // Unknown escapes keep their backslash, so a command with a quoting escape that was
            // not doubled still reaches parse_desktop_exec() intact.
            default:
                out += '\\';
                out += next;
        }
    }
    return out;
}

// Characters that force an argument into double quotes (Desktop Entry, "Exec key").
bool needs_quotes(std::string_view arg) {
    // Without quotes an empty argument would vanish between two blanks.
    if (arg.empty()) return true;
    for (char c : arg)
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`=%").find(c) != std::string_view::npos)
            return true;
    return false;
}

// Turns a$b into "a\$b" and 50% into "50%%", both with the quotes. The characters that get a
// backslash are all in the needs_quotes() list, so an escape is not written outside quotes, where
// the parser would take it literally.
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

// Name and Comment are meant for one line on screen, so breaks become blanks here before
// escape_value() could store them as escapes.
std::string single_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

// Swaps a Windows shortcut ending for the desktop one: "Notes.LNK" gives Notes.desktop. Other
// endings stay, so "a.txt" gives a.txt.desktop.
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

// Expects a value already unescaped by unescape_value(). For example, app "b c"d %U gives two
// arguments, app and b cd, as quoted and bare parts join into one word and %U adds nothing. An
// empty command gives an empty list; only an unclosed quote gives nullopt.
std::optional<std::vector<std::string>> parse_desktop_exec(std::string_view exec,
                                                           const DesktopExecFields& fields) {
    std::vector<std::string> argv;
    std::string current;
    // Tracks that a word has begun even if it holds no characters, which is how "" becomes an
    // empty argument.
    bool in_word = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == ' ' || c == '\t') {
            if (in_word) argv.push_back(std::move(current));
            // A moved-from string has no specified contents, so it is cleared before the next
            // word.
            current.clear();
            in_word = false;
        } else if (c == '"') {
            in_word = true;
            // Starts behind the opening quote and stops on the closing one, which the outer loop
            // then steps over.
            for (++i;; ++i) {
                if (i >= exec.size()) return std::nullopt;  // unterminated quote
                if (exec[i] == '"') break;
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the string. A doubled percent sign shrinks to one on the next line, but
                // other field codes inside quotes stay as text.
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
                current += exec[i];
            }
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] != ' ' && exec[i + 1] != '\t') {
            // A percent sign at the end or before a blank does not get here and is kept as an
            // ordinary character below.
            const char code = exec[++i];
            if (code == '%') {
                current += '%';
                in_word = true;
            } else if (code == 'i') {
                // Two arguments of their own, or none without an icon.
                if (!fields.icon.empty()) {
                    // Ends a word in progress first, so app%i with icon x gives app, --icon and x.
                    if (in_word) argv.push_back(std::move(current));
                    current.clear();
                    in_word = false;
                    argv.push_back("--icon");
                    argv.push_back(fields.icon);
                }
            } else if (code == 'c') {
                // An empty name still counts as a word, so the arguments after it keep their
                // positions.
                current += fields.name;
                in_word = true;
            } else if (code == 'k') {
                current += fields.entry_file;
                in_word = true;
            }
            // Any other code (the files and addresses, the deprecated ones) is
            // dropped: a launch from the menu passes none.
        } else {
            current += c;
            in_word = true;
        }
    }
    // The last word has no blank behind it to end it.
    if (in_word) argv.push_back(std::move(current));
    return argv;
}

void write_shell_link(const fs::path& path, const ShellLink& link) {
    std::vector<std::string> argv{link.target.string()};
    argv.insert(argv.end(), link.arguments.begin(), link.arguments.end());
    // Falls back to the file name without its extension, so Notes.desktop is shown as Notes.
    std::string name = link.name.empty() ? path.stem().string() : link.name;
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Version=1.0\n"
         << "Name=" << escape_value(single_line(name)) << "\n";
    if (!link.description.empty())
        text << "Comment=" << escape_value(single_line(link.description)) << "\n";
    // Quoting comes first and escaping second. One backslash in an argument becomes two by quoting
    // and four in the file.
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

namespace {

// The keys of a file's [Desktop Entry] group, values unescaped; nullopt when it
// cannot be read.
std::optional<std::vector<std::pair<std::string, std::string>>> desktop_entry_keys(
    const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> keys;
    std::string line;
    bool in_entry = false;
    while (std::getline(in, line)) {
        // Accepts files with Windows line ends, where the carriage return would otherwise become
        // part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other header switches collection off, so the Name and Exec of an action group do
            // not overwrite those of the entry.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry) continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t start = line.find_first_not_of(' ', equals + 1);
        // Pairs keep file order and repeats, which leaves it to the caller to decide which one
        // wins.
        keys.emplace_back(key,
                          unescape_value(start == std::string::npos ? "" : line.substr(start)));
    }
    return keys;
}

// Locale keys to try, most specific first: lang_COUNTRY@MODIFIER, lang_COUNTRY,
// lang@MODIFIER, lang (the Desktop Entry rules for localised values).
std::vector<std::string> locale_keys(std::string_view locale) {
    std::string text(locale);
    if (text.empty()) {
        // The first variable that is set and not empty decides, in the usual order of precedence.
        // They are read only when the caller names no locale.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                text = value;
                break;
            }
        }
    }
    std::string modifier;
    // Cut off before the encoding, because in de_DE.UTF-8@euro the cut at the dot would take the
    // modifier with it.
    if (size_t at = text.find('@'); at != std::string::npos) {
        modifier = text.substr(at + 1);
        text.resize(at);
    }
    if (size_t dot = text.find('.'); dot != std::string::npos) text.resize(dot);
    // No keys means no localised name can match, and the plain Name is used.
    if (text.empty() || text == "C" || text == "POSIX") return {};
    std::string lang = text, country;
    if (size_t underscore = text.find('_'); underscore != std::string::npos) {
        lang = text.substr(0, underscore);
        country = text.substr(underscore + 1);
    }
    std::vector<std::string> keys;
    // For de_DE.UTF-8@euro the list is de_DE@euro, de_DE, de@euro, de. The position in it serves
    // as the rank in read_desktop_entry().
    if (!country.empty() && !modifier.empty())
        keys.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty()) keys.push_back(lang + "_" + country);
    if (!modifier.empty()) keys.push_back(lang + "@" + modifier);
    keys.push_back(lang);
    return keys;
}

bool is_true(const std::string& value) { return value == "true"; }

}  // namespace

std::optional<ShellLink> read_shell_link(const fs::path& path) {
    auto entry = read_desktop_entry(path);
    // A command that could not be parsed leaves argv empty, so it is refused here like a missing
    // one. This check also makes front() and begin() + 1 valid below.
    if (!entry || entry->type != "Application" || entry->argv.empty()) return std::nullopt;
    ShellLink link;
    // Takes the unlocalised name, so the result matches what write_shell_link() stored whatever
    // the user's language.
    link.name = entry->plain_name;
    link.description = entry->comment;
    link.working_folder = entry->working_folder;
    link.icon = entry->icon;
    link.target = entry->argv.front();
    link.arguments.assign(entry->argv.begin() + 1, entry->argv.end());
    return link;
}

std::optional<DesktopEntry> read_desktop_entry(const fs::path& path, std::string_view locale) {
    auto keys = desktop_entry_keys(path);
    if (!keys) return std::nullopt;
    DesktopEntry entry;
    std::optional<std::string> exec;
    const auto wanted = locale_keys(locale);
    // Starts one past the last rank, meaning none found. With de_DE and de wanted, Name[de] sets
    // it to 1 and a later Name[de_DE] to 0; in the other order Name[de] finds no better rank to
    // test and is ignored.
    size_t best = wanted.size();  // rank of the localised name found so far
    for (const auto& [key, value] : *keys) {
        if (key == "Type") {
            entry.type = value;
        } else if (key == "Name") {
            entry.plain_name = value;
        } else if (key.rfind("Name[", 0) == 0 && key.back() == ']') {
            // Drops the five characters of "Name[" and the closing bracket: Name[de] has 8, which
            // leaves 2.
            const std::string tag = key.substr(5, key.size() - 6);
            for (size_t i = 0; i < best; ++i)
                if (wanted[i] == tag) {
                    best = i;
                    entry.name = value;
                    break;
                }
        } else if (key == "Comment") {
            entry.comment = value;
        } else if (key == "Exec") {
            // Kept until the loop ends, because Icon and Name may follow Exec in the file and the
            // command can refer to both.
            exec = value;
        } else if (key == "Path") {
            entry.working_folder = value;
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "Hidden") {
            entry.hidden = is_true(value);
        } else if (key == "NoDisplay") {
            entry.no_display = is_true(value);
        }
    }
    if (best == wanted.size()) entry.name = entry.plain_name;
    if (exec) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(path, ec);
        // The field for %k gets an absolute path where one can be made, else the path as given. A
        // parse failure leaves argv empty and the rest of the entry is still returned.
        auto argv = parse_desktop_exec(
            *exec, {entry.icon.string(), entry.name, ec ? path.string() : absolute.string()});
        if (argv) entry.argv = std::move(*argv);
    }
    return entry;
}

}  // namespace quilmo::platform
