// Running a screen-reader script by name: the direct API call first, then the
// launcher `jfw.exe --run-script NAME`, started by argv so a name is never parsed
// as a command.
#pragma once

#include <stdexcept>
#include <string_view>

#include "shell/variant.h"

namespace quilmo::shell {

struct JawsScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Throws JawsScriptError with the user-readable reason when the script cannot be
/// started; a direct call that fails is logged and the launcher is tried.
void run_jaws_script(std::string_view script_name);

}  // namespace quilmo::shell
