// Command lines, web addresses and character references as other programs hand
// them over.
#include <cstdint>
#include <string_view>

#include "base/html.h"
#include "base/ms_command_line.h"
#include "base/url.h"

// Gives the same whole input to three independent groups of readers, each in its own try, so a
// refusal by one still lets the next run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)quilmo::base::list2cmdline(quilmo::base::command_line_to_argv(text));
    } catch (const std::exception&) {
    }
    // When split_url throws, percent_decode is not tried on that input.
    try {
        (void)quilmo::base::split_url(text);
        (void)quilmo::base::percent_decode(text);
    } catch (const std::exception&) {
    }
    try {
        (void)quilmo::base::html_unescape(text);
    } catch (const std::exception&) {
    }
    return 0;
}
