// One media centre per user session: the first start holds a named lock; a later
// start writes its command to single_instance_command.json in the data folder,
// wakes the running instance with a registered message and ends. The lock and
// the running instance's end are the shell's (shell/single_instance.h).
#pragma once

#include <string>

#include "mediacentre/engine/command_line.h"
#include "shell/single_instance.h"

namespace quilmo::media {

using SingleInstanceMutex = shell::SingleInstanceLock;

/// Takes the named lock; already_running when another instance holds it.
SingleInstanceMutex create_single_instance_mutex();

/// The command for the running instance from this start's switches.
SingleInstanceCommand build_single_instance_command(const Arguments& args = startup_arguments());

/// The command file's bytes: UTF-8, two-space indent, CR LF, final line break.
std::string single_instance_command_text(const SingleInstanceCommand& command);

/// Writes the command file and broadcasts the message. Returns false (and tells
/// nobody) when the file could not be written. Never throws.
bool send_command_to_existing_instance(const SingleInstanceCommand& command);

}  // namespace quilmo::media
