// Quick, fixed report sources for the window's tests.
#pragma once

#include "utilities/machine_summary/report.h"

namespace quilmo::machine_summary::testing {

// No source starts a process or reads the machine, so a report is made at once and comes out the
// same everywhere except for its time. The function is inline because several test files include
// this header.
inline Collectors stub_collectors() {
    Collectors c;
    c.summary = [](const ReportTime& time) {
        return Fields{{"Computer name", "desk"}, {"Generated", generated_text(time)}};
    };
    c.identity = [] { return Fields{{"Product name", "Test system"}}; };
    c.drives = [] { return std::vector<Record>{{{"Drive", "/"}, {"Total", "1.0 GB"}}}; };
    c.temperature = [] { return std::string("<p>No sensors.</p>"); };
    c.battery = [](const std::filesystem::path&, const std::string&) {
        return std::string("<p>No battery.</p>");
    };
    c.installed_apps = [] { return std::vector<Record>{}; };
    // Just the first word is used, so lscpu gives "output of lscpu"; the list must not be empty.
    c.command = [](const std::vector<std::string>& argv, int) { return "output of " + argv[0]; };
    // These five sources have the same type, so one loop through their addresses can give them the
    // same answer.
    for (auto* text :
         {&c.startup_commands, &c.bios, &c.computer_system, &c.memory_chips, &c.hotfixes})
        *text = [] { return std::string("No output returned."); };
    c.dxdiag = [] { return std::string(); };
    return c;
}

}  // namespace quilmo::machine_summary::testing
