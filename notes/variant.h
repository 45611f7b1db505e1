// QuilmoNotes' record of the shell.
#pragma once

#include "shell/variant.h"

namespace quilmo::notes {

inline constexpr const char* JAWS_REQUIRED_MESSAGE =
    "This application cannot be used unless a screen reader is running.";
inline constexpr const char* ALREADY_RUNNING_MESSAGE = "Quilmo Notes is already running.";
inline constexpr const char* JAWS_STOPPED_MESSAGE =
    "The screen reader is no longer running. Quilmo Notes will close.";
// In milliseconds, so 30 seconds. With the limit of two below, a single missed check does not
// reach the limit.
inline constexpr int JAWS_CHECK_INTERVAL_MS = 30000;
inline constexpr int JAWS_MISSED_CHECKS_BEFORE_CLOSE = 2;
// The raw string keeps the single backslash. In Windows object names the Local prefix limits the
// name to one logon session, so two signed-in users do not share it.
inline constexpr const char* MAIN_INSTANCE_MUTEX_NAME = R"(Local\QuilmoNotesMainInstance)";
inline constexpr const char* DATA_LOCATION_SETTINGS = "quilmo_notes_settings.json";
inline constexpr const char* DATA_DIR_ENV = "QUILMONOTES_DATA_DIR";

const shell::ShellVariant& quilmo_notes_variant();

}  // namespace quilmo::notes
