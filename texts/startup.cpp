/*
 * Turns the command line into one start word or a finished process result, and keeps the logon
 * entry that starts the program hidden. One table drives the usage line, the help text and the
 * parsing, so a switch added there shows up in all three. parse_arguments prints nothing itself:
 * the caller has to look at exit_code and write out the two texts. The start-up functions leave
 * the file work to shell.
 */
#include "texts/startup.h"

#include <utility>

#include "shell/startup_entry.h"

namespace quilmo::texts {

namespace fs = std::filesystem;

namespace {

struct Switch {
    const char* name;
    const char* word;
    const char* help;
};

// In the order that decides the word.
const Switch SWITCHES[] = {
    {"--list", STARTUP_MODE_LIST, "Show the simple QuilmoTexts paste list."},
    {"--view", STARTUP_MODE_VIEW, "Show the QuilmoTexts review list."},
    {"--edit-text", STARTUP_MODE_EDIT_TEXT,
     "Edit the last QuilmoText selected from the review list."},
    {"--new-from-clipboard", STARTUP_MODE_NEW_FROM_CLIPBOARD,
     "Create a basic QuilmoText from clipboard text."},
    {"--startup-hidden", STARTUP_MODE_HIDDEN,
     "Start hidden in the system tray when that option is enabled."},
    {"--manager", STARTUP_MODE_MANAGER, "Show the full QuilmoTexts manager."},
};

std::string usage_line() {
    std::string line = "usage: QuilmoTexts [-h]";
    for (const Switch& s : SWITCHES) line += std::string(" [") + s.name + "]";
    return line + "\n";
}

std::string help_text() {
    std::string text =
        usage_line() + "\noptions:\n  -h, --help            show this help message and exit\n";
    for (const Switch& s : SWITCHES) {
        std::string name = std::string("  ") + s.name;
        // Help starts in column 24: --view is padded from 8 characters, while a name of 22 or more
        // characters would push its help to the next line.
        if (name.size() < 24)
            name.resize(24, ' ');
        else
            name += "\n" + std::string(24, ' ');
        text += name + s.help + "\n";
    }
    return text;
}

}  // namespace

std::uint16_t instance_server_port(const fs::path&) { return INSTANCE_SERVER_PORT; }

ParsedArguments parse_arguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    std::vector<const Switch*> given;
    auto refuse = [&](const std::string& why) {
        parsed.exit_code = 2;
        parsed.standard_error = usage_line() + "QuilmoTexts: error: " + why + "\n";
        return parsed;
    };
    // From left to right, the first help switch or error decides: -h --bad ends with 0, --bad -h
    // with 2.
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            parsed.exit_code = 0;
            parsed.standard_output = help_text();
            return parsed;
        }
        std::vector<const Switch*> matches;
        // A bare -- is left out here, as it would match every switch.
        if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            for (const Switch& s : SWITCHES) {
                const std::string name = s.name;
                // A full name wins at once, even if a longer switch begins with it.
                if (name == argument) {
                    matches = {&s};
                    break;
                }
                if (name.rfind(argument, 0) == 0) matches.push_back(&s);
            }
            // So --h gives the help, as long as no switch in the table begins that way.
            if (std::string("--help").rfind(argument, 0) == 0 && matches.empty()) {
                parsed.exit_code = 0;
                parsed.standard_output = help_text();
                return parsed;
            }
        }
        if (matches.size() > 1) {
            std::string names;
            for (const Switch* s : matches)
                names += std::string(names.empty() ? "" : ", ") + s->name;
            return refuse("ambiguous option: " + argument + " could match " + names);
        }
        if (matches.empty()) return refuse("unrecognized arguments: " + argument);
        given.push_back(matches.front());
    }
    // Table order, not typed order, picks the word: --view --list gives "list". The manager word
    // is the default already, so --manager --view gives "view".
    for (const Switch& s : SWITCHES) {
        if (std::string(s.word) == STARTUP_MODE_MANAGER) break;
        for (const Switch* g : given)
            if (g == &s) {
                parsed.word = s.word;
                return parsed;
            }
    }
    return parsed;
}

fs::path startup_shortcut_path() { return shell::startup_entry_path(STARTUP_ENTRY_NAME); }

fs::path legacy_startup_launcher_path() {
    return shell::startup_folder() / LEGACY_STARTUP_LAUNCHER;
}

// The switch must stay spelled as in SWITCHES: at logon it comes back through parse_arguments,
// which refuses an unknown one with exit code 2.
fs::path create_startup_launcher(const fs::path& program_path) {
    return shell::write_startup_entry(STARTUP_ENTRY_NAME, program_path, {"--startup-hidden"},
                                      {LEGACY_STARTUP_LAUNCHER});
}

void remove_startup_launcher() {
    shell::remove_startup_entry(STARTUP_ENTRY_NAME, {LEGACY_STARTUP_LAUNCHER});
}

}  // namespace quilmo::texts
