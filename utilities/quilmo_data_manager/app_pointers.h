// The ten programs whose data folder a pointer file can move, with every pointer
// file to write or delete for each, and the rules that turn a typed location into
// a data root. The manager writes and deletes pointers; it never reads one.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::datamanager {

inline constexpr const char* QUILMO_DATA_ROOT = R"(C:\QuilmoData)";
inline constexpr const char* QUILMO_DATA_FOLDER_NAME = "QuilmoData";
/// Folders below a data root that belong to no one program, in copying order.
inline constexpr std::array<const char*, 3> SHARED_FOLDERS_TO_COPY = {"JAWSFiles", "Text",
                                                                      "training"};

/// Where a pointer file lies: a Windows path of the standard root, or a path below
/// the user's local application data.
struct PointerFile {
    bool in_local_app_data = false;
    const char* path;  // Windows form, or relative to local_app_data()
};

struct AppPointer {
    const char* name;         // the program's label in questions
    const char* data_folder;  // its folder directly below a data root
    std::vector<PointerFile> pointer_file_places;
    const char* key;  // the one member of each pointer file

    /// The root joined with data_folder.
    std::filesystem::path target_data_dir(const std::filesystem::path& root) const;
    /// The standard root's folder of the program, on this machine.
    std::filesystem::path default_data_dir() const;
    /// Every pointer file on this machine, in order.
    std::vector<std::filesystem::path> pointer_files() const;
};

/// The table, in its fixed order: every loop over programs follows it.
const std::vector<AppPointer>& app_pointers();

/// The standard data root on this machine.
std::filesystem::path standard_root();

/// %LOCALAPPDATA%: LOCALAPPDATA when set, else the desktop's local data folder.
std::filesystem::path local_app_data();

/// Writes the one-member pointer naming `target_data_dir` into each of the row's
/// files, making their folders. Stops at the first failure (thrown); earlier files
/// of the row stay written.
void write_pointer(const AppPointer& pointer, const std::filesystem::path& target_data_dir);
/// The bytes of such a pointer file.
std::string pointer_bytes(const AppPointer& pointer, const std::filesystem::path& target_data_dir);

/// Deletes each of the row's pointer files; a missing one is skipped.
void clear_pointer(const AppPointer& pointer);

/// A typed location as a path: trimmed, one pair of matching outer quotes dropped,
/// a leading ~ and %NAME%, $NAME, ${NAME} expanded, the standard root's Windows form
/// mapped.
std::filesystem::path clean_path_text(std::string_view text);

/// The data root for a location: made absolute and normal; kept when its last folder
/// is QuilmoData in any case, else with QuilmoData appended.
std::filesystem::path resolve_quilmo_data_root(const std::filesystem::path& selected_path);

/// Whether two locations name the same folder.
bool same_path(const std::filesystem::path& left, const std::filesystem::path& right);

/// Makes the folder with its parents, then writes and deletes a small file in it.
/// Throws the failure: nothing may be copied into a folder that fails it.
void write_test(const std::filesystem::path& folder);

}  // namespace quilmo::datamanager
