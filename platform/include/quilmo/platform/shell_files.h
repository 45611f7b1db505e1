#pragma once
// File operations the Windows shell does for programs: rename without replacing,
// and deleting to the desktop's trash (so it can be undone).
#include <filesystem>

namespace quilmo::platform {

/// Renames `from` to `to` only when nothing is at `to` (atomically with
/// renameat2 RENAME_NOREPLACE). False when `to` exists; throws
/// std::runtime_error naming the file for any other failure.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

/// Moves a file or folder to the trash (freedesktop trash through GIO).
/// Throws std::runtime_error with the readable reason.
void move_to_trash(const std::filesystem::path& path);

/// Asks the desktop's file manager to show the item selected in its folder
/// (org.freedesktop.FileManager1 ShowItems on the session bus). Throws
/// std::runtime_error with the reason when no file manager answers.
void show_in_file_manager(const std::filesystem::path& path);

}  // namespace quilmo::platform
