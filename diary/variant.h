// QuilmoDiary's record of the shell: its guard, activation, help window, data
// location, speech and screen-reader watch.
#pragma once

#include "shell/variant.h"

namespace quilmo::diary {

inline constexpr const char* APP_TITLE = "QuilmoDiary";

const shell::ShellVariant& quilmo_diary_variant();
/// The read-only message window: the help window's frame with its own title,
/// OK in place of Close, no footer, and Enter closing it too.
shell::ContextHelpVariant read_only_message_variant(const std::string& title);

}  // namespace quilmo::diary
