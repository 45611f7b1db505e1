/*
 * Starts a screen-reader script by its trimmed name. A blank name or an unavailable API throws
 * before either road is tried, so the launcher is a second attempt after a failed direct call and
 * no substitute for a missing API.
 */
#include "shell/jaws_scripts.h"

#include <string>

#include <quilmo/platform/screen_reader.h>

#include "base/text.h"
#include "shell/diagnostics.h"

namespace quilmo::shell {

void run_jaws_script(std::string_view script_name) {
    const std::string name = base::trim(script_name);
    if (name.empty()) throw JawsScriptError("No JAWS script was specified.");
    if (!platform::jaws_api_available())
        throw JawsScriptError("JFWAPI was not found: " +
                              platform::screen_reader_socket_path().string());
    if (platform::jaws_run_script(name)) return;
    // Logged before the launcher runs, so a direct call that failed leaves a trace even when the
    // launcher then succeeds and nothing is thrown.
    write_diagnostic("Direct JFWAPI script call failed for " + name +
                     ". ScreenReaderError: the screen reader did not take the request");
    if (!platform::run_script_via_launcher(name)) {
        const auto launcher = platform::screen_reader_executable();
        throw JawsScriptError("Could not start " +
                              (launcher.empty() ? std::string("jfw.exe") : launcher.string()) +
                              " --run-script " + name);
    }
}

}  // namespace quilmo::shell
