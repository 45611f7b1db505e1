// The launch menus read and write their files with the shell's JSON conventions.
#pragma once

#include "shell/json_text.h"

namespace quilmo::launch_menus {

using Json = shell::JsonText;
using shell::as_text;
using shell::read_object;
using shell::sorted_keys;
using shell::truth;
using shell::write_sorted_json;

}  // namespace quilmo::launch_menus
