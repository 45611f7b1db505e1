// The programs' own command lines: whatever a launcher, a desktop entry or a user
// types is read by each program's parser. The input is the argument list, one
// argument after each NUL byte (no argument can hold one); the first is the
// program's name where a parser takes it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cuts/startup_options.h"
#include "diary/startup.h"
#include "filemanager/view.h"
#include "fuzz/targets/data_folder.h"
#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/single_instance.h"
#include "mediacentre/mainwindow/startup_request.h"
#include "social/core/handoffs.h"
#include "texts/startup.h"
#include "utilities/quilmo_data_manager/command_line.h"
#include "word/engine/startup.h"

namespace {

// Some switches read the program's data (--play-most-recent its settings): a root
// of the target's own, made before the first path is taken.
const quilmo::fuzz::DataFolder& folder() {
    static const quilmo::fuzz::DataFolder f;
    return f;
}

std::vector<std::string> split_arguments(std::string_view text) {
    std::vector<std::string> arguments;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\0', start);
        arguments.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quilmo;
    const quilmo::fuzz::DataFolder& data_folder = folder();
    const std::vector<std::string> argv =
        split_arguments({reinterpret_cast<const char*>(data), size});
    // The parsers that take the arguments without the program's name.
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());

    (void)cuts::parse_arguments(arguments);
    (void)texts::parse_arguments(arguments);
    (void)diary::read_switches(arguments);
    (void)filemanager::parse_command_line(arguments, "/nonexistent-start");
    (void)word::command_line_social_draft_path(arguments);
    (void)word::command_line_initial_path(arguments);
    (void)social::compose_file_argument(argv);
    (void)social::launch_file_arguments(argv);

    const media::StartupRequest request = media::read_startup_request(arguments);
    (void)media::plan_startup(request, true);
    (void)media::plan_startup(request, false);
    (void)media::single_instance_command_text(media::build_single_instance_command(arguments));

    std::vector<const char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(argument.c_str());
    (void)datamanager::read_update_switches(static_cast<int>(pointers.size()), pointers.data());
    data_folder.clear();
    return 0;
}
