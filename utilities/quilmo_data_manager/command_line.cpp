/*
 * Turns the program's arguments into update switches by comparing each one with a few fixed
 * spellings.
 */
#include "utilities/quilmo_data_manager/command_line.h"

#include "base/text.h"

namespace quilmo::datamanager {

UpdateSwitches read_update_switches(int argc, const char* const* argv) {
    UpdateSwitches switches;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        for (const char* normal : {"/checkupdates", "/check-updates", "--check-updates"})
            if (base::iequals_ascii(arg, normal)) switches.check_updates = true;
        // A beta spelling sets both flags and nothing clears a flag, so the order and repetition
        // of switches make no difference.
        for (const char* beta :
             {"/checkbetaupdates", "/check-beta-updates", "--check-beta-updates"})
            if (base::iequals_ascii(arg, beta)) switches.check_updates = switches.beta = true;
    }
    return switches;
}

}  // namespace quilmo::datamanager
