// Windows command lines: splitting one into arguments the way the shell's
// CommandLineToArgvW does, and joining arguments the way the Microsoft C runtime
// reads them back (Python's list2cmdline). Stored command-line targets were
// written for these rules, so they are kept exactly, byte for byte in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilmo::base {

/// Splits a command line as CommandLineToArgvW does. The first argument is the
/// program: quoted up to the next quote, else up to white space, backslashes as
/// written. The others: white space (space, tab) separates; quotes group; 2n
/// backslashes before a quote give n backslashes and the quote groups; 2n+1 give n
/// backslashes and a literal quote; a doubled quote inside quotes is a literal
/// quote; other backslashes stay. An empty text gives no arguments.
std::vector<std::string> command_line_to_argv(std::string_view text);

/// Joins arguments into one line: separated by one space; an argument that is
/// empty or holds a space or tab is put in quotes; a quote becomes \" with the
/// backslashes directly before it doubled; backslashes before a closing quote are
/// doubled; other backslashes stay single.
std::string list2cmdline(const std::vector<std::string>& arguments);

}  // namespace quilmo::base
