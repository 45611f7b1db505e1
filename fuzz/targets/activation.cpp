// What a second start hands the running copy: QuilmoWord's and QuilmoNotes'
// token lines, QuilmoSocial's activation line, the shell's command file (its
// JSON then planned by the media centre and weighed by QuilmoCuts). The first
// byte picks the protocol.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cuts/startup_options.h"
#include "fuzz/targets/data_folder.h"
#include "mediacentre/engine/instance_commands.h"
#include "notes/instance_ipc.h"
#include "shell/single_instance.h"
#include "social/core/handoffs.h"
#include "word/engine/startup.h"

namespace {

const quilmo::fuzz::DataFolder& folder() {
    static const quilmo::fuzz::DataFolder f;
    return f;
}

void read_one(unsigned choice, std::string_view bytes) {
    switch (choice) {
        case 0:
            (void)quilmo::word::parse_instance_request(bytes,
                                                       quilmo::word::DEFAULT_INSTANCE_IPC_TOKEN);
            break;
        case 1:
            (void)quilmo::notes::is_activation_request(bytes,
                                                       quilmo::notes::DEFAULT_INSTANCE_IPC_TOKEN);
            break;
        case 2:
            (void)quilmo::social::read_activation_line(bytes);
            break;
        default: {
            const auto file = folder().root() / "single_instance_command.json";
            quilmo::fuzz::DataFolder::plant(file, bytes);
            const auto content = quilmo::shell::read_single_instance_command_file(file);
            if (!content.value) break;
            (void)quilmo::media::plan_single_instance_command(*content.value);
            (void)quilmo::media::single_instance_timing_text(*content.value, 1000);
            (void)quilmo::cuts::handoff_is_fresh(*content.value, 1767225600);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const unsigned choice = quilmo::fuzz::pick(data, size, 4);
    try {
        read_one(choice, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    return 0;
}
