// The update switches of the command line.
#pragma once

namespace quilmo::datamanager {

struct UpdateSwitches {
    bool check_updates = false;  // start hidden for one update check
    bool beta = false;           // against the beta manifest
};

/// Every argument after the program's name compared whole, ignoring case; others
/// are ignored. A beta switch wins over a normal one.
UpdateSwitches read_update_switches(int argc, const char* const* argv);

}  // namespace quilmo::datamanager
