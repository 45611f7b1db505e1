/*
 * Turns the command line into StartupOptions, or into a text and an exit code, and handles the
 * hand-off file by which a second start passes its wishes to the running copy. The parser prints
 * nothing and ends nothing itself: the caller acts on exit_code, out and err. A hand-off is
 * stamped with the local time when written, and handoff_is_fresh reads that stamp back through
 * local_time_seconds, so writer and reader must agree on the text's layout.
 */
#include "cuts/startup_options.h"

#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "cuts/cut_item.h"
#include "cuts/cuts_files.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace quilmo::cuts {

namespace {

enum class Switch { New, Files, Web, Target, Name, NameFile, Kind, Category, FromClipboard, Help };

// One spelling of a switch. Several spellings may share an id, as the three for Switch::Files do;
// takes_value decides whether the parser looks for a value or refuses one.
struct SwitchSpec {
    const char* name;
    Switch id;
    bool takes_value;
};

// Abbreviations are matched against this whole table, so a new name can make a shortened form
// ambiguous that worked before. The order here is the order of names in that error message.
const SwitchSpec SWITCHES[] = {
    {"--help", Switch::Help, false},
    {"--new", Switch::New, false},
    {"--files", Switch::Files, false},
    {"--folders", Switch::Files, false},
    {"--files-and-folders", Switch::Files, false},
    {"--web", Switch::Web, false},
    {"--target", Switch::Target, true},
    {"--name", Switch::Name, true},
    {"--name-file", Switch::NameFile, true},
    {"--kind", Switch::Kind, true},
    {"--category", Switch::Category, true},
    {"--from-clipboard", Switch::FromClipboard, false},
};

const char* USAGE =
    "usage: QuilmoCuts [-h] [--new] [--files] [--web] [--target TARGET] [--name NAME]\n"
    "                  [--name-file NAME_FILE] [--kind {file,folder,web}]\n"
    "                  [--category CATEGORY] [--from-clipboard]\n"
    "                  [target ...]\n";

const char* HELP_BODY =
    "\n"
    "positional arguments:\n"
    "  target                Optional file, folder, or web address.\n"
    "\n"
    "options:\n"
    "  -h, --help            show this help message and exit\n"
    "  --new                 Create a new QuilmoCut.\n"
    "  --files, --folders, --files-and-folders\n"
    "                        Show files and folders.\n"
    "  --web                 Show web pages.\n"
    "  --target TARGET       Target file, folder, or web address.\n"
    "  --name NAME           Suggested QuilmoCut name.\n"
    "  --name-file NAME_FILE\n"
    "                        Read the suggested QuilmoCut name from a text file.\n"
    "  --kind {file,folder,web}\n"
    "  --category CATEGORY\n"
    "  --from-clipboard      Use clipboard text as the target.\n";

// Builds a fresh result, so options read before the error do not reach the caller.
ParsedArguments failure(const std::string& message) {
    ParsedArguments result;
    result.exit_code = 2;
    result.err = std::string(USAGE) + "QuilmoCuts: error: " + message + "\n";
    return result;
}

// A lone "-" counts as a plain word. A value that begins with a dash has to be given with '=', as
// in --name=-x, since after a blank it would be taken for a switch.
bool looks_like_switch(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

std::string usage_text() { return USAGE; }

// Goes through the arguments once, collecting raw values, and settles what depends on several of
// them after the loop. A switch given twice keeps its last value.
ParsedArguments parse_arguments(const std::vector<std::string>& arguments) {
    ParsedArguments result;
    StartupOptions& o = result.options;
    std::vector<std::string> words;
    // Words that come after the one permitted run. In "a b --web c" the run is a and b, the switch
    // ends it, and c lands here and is refused after the loop.
    std::vector<std::string> stray;
    bool words_ended = false;
    bool only_words = false;
    bool files = false, web = false;
    std::string target, name, name_file, kind, category;

    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (only_words || !looks_like_switch(arg)) {
            if (words_ended)
                stray.push_back(arg);
            else
                words.push_back(arg);
            continue;
        }
        // Later arguments are words even with a leading dash. It does not end the run, so "a --
        // -b" gives the words a and -b.
        if (arg == "--") {
            only_words = true;
            continue;
        }
        // Switches ahead of the first word leave the run open: "--web a b" is accepted.
        if (!words.empty()) words_ended = true;
        // Help returns at once: what follows is not looked at, and stray words met before it are
        // not reported.
        if (arg == "-h") {
            result.exit_code = 0;
            result.out = std::string(USAGE) + HELP_BODY;
            return result;
        }
        if (arg.rfind("--", 0) != 0) return failure("unrecognized arguments: " + arg);
        // Only the first '=' divides, so --name=a=b gives the value "a=b". Without one, find
        // returns npos and substr takes the whole argument.
        const size_t equals = arg.find('=');
        const std::string given = arg.substr(0, equals);
        std::optional<std::string> inline_value;
        if (equals != std::string::npos) inline_value = arg.substr(equals + 1);

        const SwitchSpec* chosen = nullptr;
        std::vector<std::string> candidates;
        // An exact name wins over longer ones that begin with it: "--name" is taken although
        // --name-file also fits, while "--na" fits both and is refused. A single fit such as
        // "--cat" is taken as --category.
        for (const SwitchSpec& spec : SWITCHES) {
            if (given == spec.name) {
                chosen = &spec;
                candidates.clear();
                break;
            }
            if (std::string(spec.name).rfind(given, 0) == 0) {
                candidates.push_back(spec.name);
                chosen = &spec;
            }
        }
        if (candidates.size() > 1)
            return failure("ambiguous option: " + given + " could match " +
                           base::join(candidates, ", "));
        if (!chosen) return failure("unrecognized arguments: " + arg);

        std::string value;
        if (chosen->takes_value) {
            // An inline value counts even when empty: "--name=" passes an empty name and does not
            // take the next argument.
            if (inline_value) {
                value = *inline_value;
            } else if (i + 1 < arguments.size() && !looks_like_switch(arguments[i + 1])) {
                // Moves the loop on as well, so that the value is not read again as a word.
                value = arguments[++i];
            } else {
                return failure(std::string("argument ") + chosen->name + ": expected one argument");
            }
        } else if (inline_value) {
            return failure(std::string("argument ") + chosen->name +
                           ": ignored explicit argument '" + *inline_value + "'");
        }

        switch (chosen->id) {
            case Switch::Help:
                result.exit_code = 0;
                result.out = std::string(USAGE) + HELP_BODY;
                return result;
            case Switch::New:
                o.new_item = true;
                break;
            case Switch::Files:
                files = true;
                break;
            case Switch::Web:
                web = true;
                break;
            case Switch::Target:
                target = value;
                break;
            case Switch::Name:
                name = value;
                break;
            case Switch::NameFile:
                name_file = value;
                break;
            case Switch::Kind:
                if (value != KIND_FILE && value != KIND_FOLDER && value != KIND_WEB)
                    return failure("argument --kind: invalid choice: '" + value +
                                   "' (choose from 'file', 'folder', 'web')");
                kind = value;
                break;
            case Switch::Category:
                category = value;
                break;
            case Switch::FromClipboard:
                result.from_clipboard = true;
                break;
        }
    }
    // Tested only now, so help and errors in the switches come before it.
    if (!stray.empty()) return failure("unrecognized arguments: " + base::join(stray, " "));

    if (files) {
        o.mode = "files";
        o.mode_from_command = true;
    }
    // Comes after the files test, so --web wins when both are given, whatever their order on the
    // line.
    if (web) {
        o.mode = "web";
        o.mode_from_command = true;
    }
    o.target = base::trim(target);
    // Words count only when --target is missing or blank. Joining them with blanks restores a path
    // typed without quotes: "My" and "Files" become "My Files".
    if (o.target.empty() && !words.empty()) o.target = base::trim(base::join(words, " "));
    o.name = clean_startup_name(name);
    o.name_file = base::trim(name_file);
    o.kind = kind;
    o.category = base::trim(category);
    return result;
}

ordered_json handoff_json(const StartupOptions& options, const std::string& created) {
    ordered_json o = ordered_json::object();
    o["target"] = options.target;
    // A kind given on the command line stands. Otherwise an empty target counts as a folder, and
    // only a target with text is passed to infer_kind.
    o["kind"] = !options.kind.empty()    ? options.kind
                : options.target.empty() ? std::string(KIND_FOLDER)
                                         : infer_kind(options.target);
    o["mode"] = options.mode;
    o["mode_from_command"] = options.mode_from_command;
    o["created"] = created;
    return o;
}

bool write_single_instance_handoff(const fs::path& file, const StartupOptions& options) {
    std::error_code ec;
    // The error code is not looked at: a folder that cannot be made shows up as a failed write
    // below.
    fs::create_directories(file.parent_path(), ec);
    // Through the write road, owner only: the running copy reads the old hand-off or
    // the new one, and what a kill leaves is swept at the next start.
    try {
        base::atomic_write_private_file(
            file, base::to_python_json(handoff_json(options, now_text()), {2, true, true, false}));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<long long> local_time_seconds(const std::string& text) {
    std::tm t{};
    // The layout has 10 characters of date, a blank and 8 of time, 19 in all. The widths in the
    // format are only upper limits and sscanf ignores what follows, so the length test is what
    // refuses a text with a tail.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec) != 6)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so the year 2000 becomes 100 and December
    // becomes 11.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // A negative value lets mktime work out whether summer time applies; the 0 from the
    // initialiser would claim that it does not.
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    if (seconds == -1) return std::nullopt;
    return static_cast<long long>(seconds);
}

bool handoff_is_fresh(const ordered_json& handoff, long long now_seconds) {
    if (!handoff.is_object()) return false;
    const std::optional<long long> created =
        local_time_seconds(base::json_string(handoff, "created"));
    // A stamp that cannot be read is never fresh. Up to 5 seconds ahead is let through: one
    // created at second 100 is fresh from 95 to 130.
    return created && now_seconds - *created <= HANDOFF_MAX_AGE_SECONDS &&
           *created - now_seconds <= 5;
}

}  // namespace quilmo::cuts
