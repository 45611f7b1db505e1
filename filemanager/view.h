// What the file list shows and how it reads: the location model (folder, archive,
// device, search results), folder listings, sorting, the history entries, the
// texts of the title, status line, where-am-I, columns and the reading column,
// and the program's command line. No window here.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "filemanager/file_item.h"
#include "filemanager/portable.h"

namespace quilmo::filemanager {

enum class SortField { Name, Created, Modified };

/// The location shown and how the window shows it.
struct ViewState {
    std::filesystem::path current_path = "/";
    std::shared_ptr<const PortableLocation> portable_location;
    std::optional<std::filesystem::path> archive_path;
    std::string archive_folder;  // no "/" at either end
    bool in_search_results = false;
    std::string search_query;
    std::string search_filter_key = "all";
    std::optional<std::filesystem::path> search_root;
    std::string detail_mode = "details";
    bool show_full_path_title = true;
    bool remove_app_name_from_title = false;

    bool in_archive() const { return !in_search_results && archive_path.has_value(); }
    bool in_portable_device() const {
        return !in_search_results && !archive_path && portable_location != nullptr;
    }
};

/// The rows of a folder: links and protected items left out, and entries whose
/// attributes cannot be read. Throws std::runtime_error when it cannot be listed.
std::vector<FileItem> folder_entries(const std::filesystem::path& folder);

/// What a listed row showed of its entry, to tell later whether it changed.
struct EntryStamp {
    std::string path;
    bool is_dir = false;
    std::uint64_t size = 0;
    double modified = 0;
};
std::vector<EntryStamp> entry_stamps(const std::vector<FileItem>& rows);
/// Whether any entry now has another size or modification time, or is gone: a file
/// that grows or is touched leaves its folder's own time as it was.
bool entries_changed(const std::vector<EntryStamp>& stamps);

/// Placeholders removed; by name folders first (descending within each group),
/// by a date all rows together; equal keys in natural name order.
void sort_items(std::vector<FileItem>& items, SortField field, bool descending);

/// The key a row is tagged and acted on by ("" for a placeholder).
std::string item_action_key(const FileItem& item, const ViewState& view);

/// "" for a placeholder, "Folder", a device's type text, else the extension
/// without its dot, or "File".
std::string item_type_text(const FileItem& item);
/// The creation and modification times as shown: the row's text, else made from
/// its time (rows of a folder get their texts only when drawn).
std::string shown_created(const FileItem& item);
std::string shown_modified(const FileItem& item);
/// A result's containing folder ("" for a placeholder).
std::string item_location_text(const FileItem& item);

std::string current_location_text(const ViewState& view);
/// The archive's path, with "\<folder>" inside a folder of it.
std::string archive_location_text(const ViewState& view);
std::string window_title(const ViewState& view);
/// "<n> items. <t> tagged. <location>", or the search results' line.
std::string status_text(const ViewState& view, std::size_t real_rows, std::size_t tags);
/// What where-am-I calls the list's view.
std::string view_text(const ViewState& view);
/// Where-am-I on the file list; `position` is 1-based among the real rows.
std::string where_am_i_list_text(const ViewState& view, std::size_t real_rows,
                                 std::optional<std::size_t> position,
                                 const std::string& focused_name, bool focused_tagged);

struct ColumnSpec {
    std::string label;
    int width;
};
std::vector<ColumnSpec> view_columns(const ViewState& view);
/// The text of a row's cell in a column of the view.
std::string column_text(const ViewState& view, const FileItem& item, int column);
/// The reading column's words: "<label>: <value>", empty values read "Blank".
std::string column_reading(const ViewState& view, const FileItem& item, int column);

struct HistoryEntry {
    enum class Kind { Folder, Archive, Portable } kind = Kind::Folder;
    std::filesystem::path folder;                      // Folder
    std::filesystem::path archive;                     // Archive
    std::string archive_folder;                        // Archive
    std::shared_ptr<const PortableLocation> location;  // Portable
    std::optional<std::string> focus;                  // path, member name or row key
};

/// The program's command line: the start folder and whether the focus starts in
/// the location field.
struct CommandLine {
    std::filesystem::path start_path;
    bool focus_location = false;
};
CommandLine parse_command_line(const std::vector<std::string>& arguments,
                               const std::filesystem::path& configured_start);

/// The help texts of the window, by what has the focus.
std::string drive_box_help();
std::string location_field_help();
std::string status_line_help();
std::string window_help();
std::string file_list_help(const ViewState& view);

}  // namespace quilmo::filemanager

namespace quilmo::filemanager {

/// The Properties window's lines for a row: of a zip member ("Location in zip")
/// when `archive` is given, else of a file or folder read afresh (its size, media
/// lines, location, full path and the three times; the list's size when it
/// cannot be read).
std::vector<std::string> properties_lines(const FileItem& item,
                                          const std::optional<std::filesystem::path>& archive);

}  // namespace quilmo::filemanager
