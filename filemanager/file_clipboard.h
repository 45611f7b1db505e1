// Copy, cut and paste below the window: the cut marker shared by every window
// (clipboard_state.json), what a paste works on, the paste list with its
// same-folder copy names and replace answers, the paste itself, delete's rules,
// virtual files (a file-group descriptor and one content per file) and the
// attachments of an Outlook message.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "filemanager/file_item.h"

namespace quilmo::platform {
class AutomationObject;
}

namespace quilmo::filemanager {

// --- The cut marker -------------------------------------------------------------

/// Writes {"operation", "paths", "created"} (two-space indent) to the marker file.
void save_clipboard_state(const std::filesystem::path& marker,
                          const std::vector<std::filesystem::path>& paths,
                          const std::string& operation, double created);
/// Removes the marker; a missing file or any failure is ignored.
void clear_clipboard_state(const std::filesystem::path& marker);
/// "cut" when the marker names exactly these paths in this order, else "copy".
std::string get_clipboard_operation(const std::filesystem::path& marker,
                                    const std::vector<std::filesystem::path>& paths);

/// What the window remembers of the file clipboard.
struct FileClipboard {
    std::vector<std::filesystem::path> paths;
    bool cut = false;
    std::optional<std::uint64_t> sequence;
};

struct ClipboardFiles {
    std::vector<std::filesystem::path> paths;
    std::string operation = "copy";
};

/// What Paste works on, from the live file list and sequence number; updates what
/// the window remembers.
ClipboardFiles current_file_clipboard(FileClipboard& remembered,
                                      const std::vector<std::filesystem::path>& live_paths,
                                      std::optional<std::uint64_t> live_sequence,
                                      const std::filesystem::path& marker);

// --- Pasting --------------------------------------------------------------------

enum class ReplaceAnswer { Replace, Skip, Cancel };

struct PasteItem {
    std::filesystem::path source;
    std::filesystem::path target;
    bool replace = false;
};

struct PastePlan {
    std::vector<PasteItem> items;
    bool cancelled = false;
};

/// The paste list for `sources` into `folder`: a copy onto itself takes the
/// same-folder copy name, a cut onto itself is left out, an existing target is
/// asked about.
PastePlan plan_paste(const std::vector<std::filesystem::path>& sources,
                     const std::filesystem::path& folder, const std::string& operation,
                     const std::function<ReplaceAnswer(const std::filesystem::path& target)>& ask);

struct PasteOutcome {
    std::size_t count = 0;
    std::optional<std::filesystem::path> first_target;
    std::string error;
    bool aborted = false;
    /// After a cancel: where a replaced item is kept when it could not go back.
    std::string note;
};

/// Copies or moves the list on the calling (worker) thread. A replaced target is
/// never deleted first: a file is replaced whole by the new copy; anything else
/// waits aside until the new item is whole, and comes back, the partial new one
/// removed, on a failure or a cancel (the error then says so). A cut's sources go
/// only once their copy is whole, and a cut folder replacing a folder keeps what
/// only the old one held.
///
/// Each replace through an item set aside is journalled in `journal_folder` (the
/// program's data folder) before the old item is hidden.
PasteOutcome run_paste(
    const std::vector<PasteItem>& items, const std::string& operation,
    const std::filesystem::path& destination, const std::atomic<bool>* cancel,
    const std::function<void(double fraction, const std::string& current)>& progress,
    const std::filesystem::path& journal_folder);

/// The journal kind of a replace through an item set aside.
inline constexpr const char* REPLACE_JOURNAL_KIND = "folder-replace";
/// The journal kind of a copy's new items (pasted where nothing had their names).
inline constexpr const char* PASTE_JOURNAL_KIND = "paste-copy";

/// Whether a killed run left pastes for end_stopped_replaces (a quick look).
bool stopped_replaces_pending(const std::filesystem::path& journal_folder);
/// Ends the pastes a killed run left journalled in `journal_folder`: a copy's new
/// items go; a replace stopped before its new item was whole gets the old item back
/// (the partial copy goes), one stopped after is finished. Returns a sentence for
/// each, to be said.
std::vector<std::string> end_stopped_replaces(const std::filesystem::path& journal_folder);

// --- Deleting -------------------------------------------------------------------

/// "<n> deleted. <m> could not be deleted.", "<n> deleted.", "<m> could not be
/// deleted." or "Nothing deleted.", counts as item count texts.
std::string deletion_result_message(std::size_t deleted, std::size_t failed);

/// The row to focus once `keys` are gone: the first row after the first deleted
/// one that stays, else the nearest one before it; nothing when none stays.
std::optional<std::size_t> focus_after_delete(const std::vector<std::string>& row_keys,
                                              const std::vector<bool>& placeholders,
                                              const std::set<std::string>& deleted);

/// Removes a file, or a folder with everything in it, for good; a link is removed
/// itself, never what it points at. Throws with the system's reason.
void remove_existing_target(const std::filesystem::path& target);

// --- Virtual files ----------------------------------------------------------------

inline constexpr std::size_t VIRTUAL_FILE_DESCRIPTOR_SIZE = 592;
inline constexpr std::size_t VIRTUAL_FILE_NAME_OFFSET = 72;
inline constexpr std::size_t VIRTUAL_FILE_NAME_BYTES = 520;
inline constexpr std::size_t VIRTUAL_FILE_COPY_BUFFER_SIZE = 1048576;
inline constexpr std::size_t VIRTUAL_FILE_MAX_COUNT = 10000;
/// The clipboard forms that stand in for Windows' "FileGroupDescriptorW" and
/// "FileContents" (one per file, by its index).
inline constexpr const char* VIRTUAL_FILE_DESCRIPTOR_TARGET =
    "application/x-quilmo-filegroupdescriptorw";
std::string virtual_file_contents_target(long index);

struct VirtualClipboardFile {
    std::size_t index = 0;
    std::string name;
    std::optional<std::uint64_t> size;
};

std::string safe_virtual_file_name(const std::string& name, std::size_t index = 0);
std::vector<VirtualClipboardFile> virtual_files_from_descriptor_bytes(const std::string& raw);
/// "<folder>/<name>" unless reserved; else "<stem> (2)<ext>", ... the first that
/// neither exists nor is reserved.
std::filesystem::path unique_virtual_paste_target(const std::filesystem::path& folder,
                                                  const std::string& name,
                                                  const std::set<std::filesystem::path>& reserved);
/// Writes the contents through a temporary ".<name>.<32 hex>.quilmopaste" beside the
/// target, which then takes the target's place; on failure neither is left changed.
void write_virtual_file_content(
    const std::function<std::optional<std::string>(long index)>& contents,
    const VirtualClipboardFile& file, const std::filesystem::path& target, bool allow_unindexed);

// --- Outlook ------------------------------------------------------------------------

struct OutlookAttachment {
    std::string name;  // made safe
    std::shared_ptr<platform::AutomationObject> attachment;
};

/// The attachments of the message shown or selected in Outlook; empty when none.
std::vector<OutlookAttachment> outlook_attachments_from_active_message(
    platform::AutomationObject& application);

}  // namespace quilmo::filemanager
