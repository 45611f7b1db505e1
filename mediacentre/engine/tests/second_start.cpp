// A second start of the media centre as main() runs it, in a process of its own:
//   media_second_start <data folder> [program arguments...]
// Exits 0 once the running instance was found and its command file written.
#include <string>
#include <vector>

#include <quilmo/platform/single_instance.h>

#include "mediacentre/engine/command_line.h"
#include "mediacentre/engine/data_paths.h"
#include "mediacentre/engine/single_instance.h"

int main(int argc, char** argv) {
    using namespace quilmo::media;
    if (argc < 2) return 2;
    set_startup_arguments(std::vector<std::string>(argv + 2, argv + argc));
    update_data_paths(argv[1]);
    const SingleInstanceMutex mine = create_single_instance_mutex();
    return mine.already_running &&
                   send_command_to_existing_instance(build_single_instance_command())
               ? 0
               : 1;
}
