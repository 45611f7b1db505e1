// The command table behind a program's Command Centre: one record per command,
// the line the palette shows for it, and the two ways typed text picks commands.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::shell {

/// One command of the palette. Several commands may share a name.
struct CommandDefinition {
    std::string id;        // the program's key for the row; never shown or searched
    std::string name;      // shown first in the list and searched
    std::string shortcut;  // the key as the user reads it ("Control+Shift+I"); may be empty
    std::function<void()> handler;     // runs once the palette has gone
    std::vector<std::string> aliases;  // searched, never shown
    /// Whether the command can act now; empty means always. When it says no, the
    /// palette's caller speaks `disabled_text` instead of running the handler.
    std::function<bool()> enabled;
    std::string disabled_text;
};

/// A command built the way the tables are written: aliases as one text split at
/// white space.
CommandDefinition command(std::string name, std::string shortcut, std::function<void()> handler,
                          std::string_view aliases_text);

/// How typed text picks commands.
enum class MatchRule {
    /// Split at white space; every word must occur somewhere in the name, the
    /// shortcut and the aliases joined by single blanks, in any order.
    AllWords,
    /// The whole trimmed text must occur as one unbroken piece in the name, or in
    /// the shortcut, or in the aliases joined by single blanks.
    WholeText,
};

/// "<name>, <shortcut>", or the name alone when the shortcut is empty.
std::string command_line_text(const CommandDefinition& command);

/// Whether the command passes the typed text; both sides are case-folded, and a
/// text of nothing but white space passes every command.
bool command_matches(const CommandDefinition& command, std::string_view typed, MatchRule rule,
                     bool aliases_apart = false);

/// The positions in `commands` of those that pass, in table order. A blank text
/// lists every command when `blank_lists_all`, none otherwise.
/// `aliases_apart`: with WholeText, each alias on its own rather than all joined.
std::vector<size_t> matching_commands(const std::vector<CommandDefinition>& commands,
                                      std::string_view typed, MatchRule rule, bool blank_lists_all,
                                      bool aliases_apart = false);

/// Runs the command's handler, or speaks its disabled text through `say` when it
/// cannot act now.
void run_command(const CommandDefinition& command,
                 const std::function<void(const std::string&)>& say);

}  // namespace quilmo::shell
