/*
 * Builds command records, decides which of them typed text picks, and runs a chosen one. Both the
 * typed text and the searched fields are case-folded before they are compared. matching_commands
 * puts each record through command_matches and returns positions in the caller's vector, so these
 * hold only while that vector keeps its order.
 */
#include "shell/command_table.h"

#include "base/text.h"

namespace quilmo::shell {

namespace {

// The range from '\t' to '\r' also takes in newline, vertical tab and form feed; unlike
// std::isspace, the test does not depend on the locale.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        // Blanks at the end leave start equal to i, so no empty word is added: " a  b " gives "a"
        // and "b".
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::string joined(const std::vector<std::string>& parts) { return base::join(parts, " "); }

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

CommandDefinition command(std::string name, std::string shortcut, std::function<void()> handler,
                          std::string_view aliases_text) {
    // The fields not set here keep their defaults; an empty enabled means the command can run.
    CommandDefinition c;
    c.name = std::move(name);
    c.shortcut = std::move(shortcut);
    c.handler = std::move(handler);
    c.aliases = words_of(aliases_text);
    return c;
}

std::string command_line_text(const CommandDefinition& command) {
    return command.shortcut.empty() ? command.name : command.name + ", " + command.shortcut;
}

bool command_matches(const CommandDefinition& command, std::string_view typed, MatchRule rule,
                     bool aliases_apart) {
    const std::string query = base::casefold(base::trim(typed));
    if (query.empty()) return true;
    // With the aliases "open" and "file", the query "open file" fits neither alias here, but would
    // pass the joined test below by running across both.
    if (rule == MatchRule::WholeText && aliases_apart) {
        if (contains(base::casefold(command.name), query) ||
            contains(base::casefold(command.shortcut), query))
            return true;
        for (const auto& alias : command.aliases)
            if (contains(base::casefold(alias), query)) return true;
        return false;
    }
    if (rule == MatchRule::WholeText) {
        return contains(base::casefold(command.name), query) ||
               contains(base::casefold(command.shortcut), query) ||
               contains(base::casefold(joined(command.aliases)), query);
    }
    // Words hold no blank, so none can match across the blank between two fields, but different
    // words may be found in different fields: "control save" passes for the name "Save" with the
    // shortcut "Control+S".
    std::vector<std::string> parts = {command.name, command.shortcut};
    parts.insert(parts.end(), command.aliases.begin(), command.aliases.end());
    const std::string search_text = base::casefold(joined(parts));
    for (const std::string& word : words_of(query))
        if (!contains(search_text, word)) return false;
    return true;
}

std::vector<size_t> matching_commands(const std::vector<CommandDefinition>& commands,
                                      std::string_view typed, MatchRule rule, bool blank_lists_all,
                                      bool aliases_apart) {
    std::vector<size_t> rows;
    // command_matches passes a blank text, so listing nothing has to be decided before the loop.
    if (base::trim_view(typed).empty() && !blank_lists_all) return rows;
    for (size_t i = 0; i < commands.size(); ++i)
        if (command_matches(commands[i], typed, rule, aliases_apart)) rows.push_back(i);
    return rows;
}

void run_command(const CommandDefinition& command,
                 const std::function<void(const std::string&)>& say) {
    // Calling an empty std::function throws, so enabled, say and handler are each tested first.
    if (command.enabled && !command.enabled()) {
        if (say && !command.disabled_text.empty()) say(command.disabled_text);
        return;
    }
    if (command.handler) command.handler();
}

}  // namespace quilmo::shell
