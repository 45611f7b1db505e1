/*
 * Holds one process-wide record pointer and argument list behind a mutex, while the data folder
 * calls go straight to the diagnostics object. set_program_context comes first: until then
 * program_variant throws and program_arguments gives an empty list.
 */
#include "shell/program_context.h"

#include <mutex>
#include <stdexcept>

#include "shell/diagnostics.h"

namespace quilmo::shell {

namespace {

struct Context {
    std::mutex mutex;
    const ShellVariant* variant = nullptr;
    std::vector<std::string> arguments;
};

Context& context() {
    // Built on the first call, so code running during static initialisation can use it too.
    static Context c;
    return c;
}

}  // namespace

void set_program_context(const ShellVariant& variant, std::vector<std::string> arguments) {
    Context& c = context();
    std::lock_guard lock(c.mutex);
    c.variant = &variant;
    c.arguments = std::move(arguments);
}

bool has_program_context() {
    Context& c = context();
    std::lock_guard lock(c.mutex);
    return c.variant != nullptr;
}

const ShellVariant& program_variant() {
    Context& c = context();
    std::lock_guard lock(c.mutex);
    if (!c.variant) throw std::logic_error("the program context has not been set");
    return *c.variant;
}

std::vector<std::string> program_arguments() {
    Context& c = context();
    std::lock_guard lock(c.mutex);
    // The copy is made under the lock, so a later set_program_context cannot change the caller's
    // list.
    return c.arguments;
}

// The diagnostics already follow the data folder across moves: one place holds it.
std::filesystem::path program_data_folder() { return diagnostics().data_folder(); }

void set_program_data_folder(const std::filesystem::path& folder) {
    diagnostics().set_data_folder(folder);
}

}  // namespace quilmo::shell
