// The running program as the shell sees it: its record, its arguments and its
// active data folder, set once at start (run_program does it) and read by the
// shell units that act for the program as a whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/variant.h"

namespace quilmo::shell {

/// Makes `variant` the program's record for the rest of the process; the record
/// must outlive every use (programs keep theirs in a function-local static).
void set_program_context(const ShellVariant& variant, std::vector<std::string> arguments);

/// Whether set_program_context has run.
bool has_program_context();

/// The program's record; throws std::logic_error before set_program_context.
const ShellVariant& program_variant();

/// The program's arguments without the program name.
std::vector<std::string> program_arguments();

/// The active data folder, which the diagnostics logs follow.
std::filesystem::path program_data_folder();
void set_program_data_folder(const std::filesystem::path& folder);

}  // namespace quilmo::shell
