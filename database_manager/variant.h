/*
 * Names the database manager's title, data folder and pointer file, and gives access to its one
 * shell variant.
 */
#pragma once

#include "shell/variant.h"

namespace quilmo::database {

inline constexpr const char* APP_TITLE = "Quilmo Database Manager";
inline constexpr const char* APP_FOLDER_NAME = "Database";
inline constexpr const char* POINTER_FILE_NAME = "data_location.json";

const shell::ShellVariant& database_manager_variant();

}  // namespace quilmo::database
