// Backup, restore and relocation of the suite's data: one safe tree copy that never
// overwrites a differing file without first setting the old one aside under a
// dated name, the running-program test, and the four actions around them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "utilities/quilmo_data_manager/app_pointers.h"

namespace quilmo::datamanager {

/// What comes between a set-aside file's name and its date and time.
inline constexpr const char* SET_ASIDE_INFIX = ".before-quilmo-data-manager-";

/// What a backup holds, written in its root as it ends (and marked unfinished as it
/// starts): a restore copies only the files it names.
inline constexpr const char* BACKUP_RECORD_FILE = "QuilmoBackup.json";

/// The executable names of the table's programs, as the questions spell them.
const std::vector<std::string>& quilmo_process_names();

using Clock = std::function<std::chrono::system_clock::time_point()>;
/// The system clock.
Clock system_clock();

enum class CopyResult { Copied, Unchanged };

/// Renames the file or folder at `path` to its set-aside name beside it and returns
/// the new path; throws when it cannot.
std::filesystem::path backup_existing_destination(const std::filesystem::path& path,
                                                  const Clock& clock = system_clock());

/// Copies one file: an equal destination is left alone; a differing one is set aside
/// once the copy, written beside it under a temporary name, is on the disk.
CopyResult copy_file_safely(const std::filesystem::path& source,
                            const std::filesystem::path& destination,
                            const Clock& clock = system_clock());

/// Copies a folder tree with copy_file_safely's rule at every depth; nothing in the
/// destination is deleted. The same folder copies nothing; a missing source fails.
void copy_tree_safely(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const Clock& clock = system_clock());

/// Yes: use the data already at `destination` and copy nothing for this program.
using UseExisting =
    std::function<bool(const AppPointer&, const std::filesystem::path& destination)>;
inline bool never_use_existing_app_data(const AppPointer&, const std::filesystem::path&) {
    return false;
}

/// The ten program folders, in table order; a program missing at the source gets an
/// empty folder at the destination.
void copy_modern_app_data(const std::filesystem::path& source_root,
                          const std::filesystem::path& destination_root,
                          const UseExisting& use_existing, const Clock& clock = system_clock());
/// The program folders, then the shared folders that exist at the source.
void copy_selected_quilmo_data(const std::filesystem::path& source_root,
                               const std::filesystem::path& destination_root,
                               const UseExisting& use_existing,
                               const Clock& clock = system_clock());
/// The table's folders present under the root, in table order.
std::vector<std::filesystem::path> modern_app_data_sources(
    const std::filesystem::path& source_root);

/// The table's programs running in this session, sorted and named once each; a
/// process of the built program without ".exe" counts as the program.
std::vector<std::string> running_quilmo_processes();

/// A program whose pointer names a folder outside both roots of a move.
struct ElsewhereProgram {
    std::string name;
    std::filesystem::path folder;
};
/// The programs whose current pointer names neither their folder under `root_a` nor
/// under `root_b`: a move would leave the data there behind.
std::vector<ElsewhereProgram> programs_pointing_elsewhere(const std::filesystem::path& root_a,
                                                          const std::filesystem::path& root_b);

/// What the actions ask of their window.
class ActionHost {
  public:
    virtual ~ActionHost() = default;
    /// The data root from the location field (remembering it); throws with the
    /// text the failure box shows.
    virtual std::filesystem::path selected_quilmo_data_root() = 0;
    virtual void information(const std::string& text) = 0;
    virtual void error(const std::string& text) = 0;
    /// A Yes/No question, with a warning sign when it is about a risk; true for Yes.
    virtual bool ask(const std::string& text, bool yes_is_default, bool warning = false) = 0;
    virtual void say(const std::string& text) = 0;
};

/// The running-programs question: true to go on (also when none runs).
bool confirm_no_running_apps(ActionHost& host);
/// The existing-data question for one program.
bool ask_use_existing_app_data(ActionHost& host, const AppPointer& pointer,
                               const std::filesystem::path& destination);

/// The failure path's text of an exception: its own words, the path for a file error.
std::string failure_text(const std::exception& error);

/// Removes the staged copies a copy that was killed left in the folders the program
/// writes into (the standard root, the remembered backup location and the live JAWS
/// folders), so that no later backup or restore carries them along. At every start.
void sweep_killed_copies();

void backup_quilmo_settings(ActionHost& host, const Clock& clock = system_clock());
void restore_quilmo_settings(ActionHost& host, const Clock& clock = system_clock());
void use_location_for_modern_apps(ActionHost& host, const Clock& clock = system_clock());
void restore_modern_apps(ActionHost& host, const Clock& clock = system_clock());

}  // namespace quilmo::datamanager
