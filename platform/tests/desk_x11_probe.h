#pragma once
// Reading a window's EWMH state straight from the server, for the tests' checks.
#include <cstdint>
#include <string>
#include <vector>

namespace quilmo::platform::testing {

/// The atom names in the window's _NET_WM_STATE; empty when none or no window.
std::vector<std::string> window_states(std::uint64_t window);

}  // namespace quilmo::platform::testing
