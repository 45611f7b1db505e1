/*
 * Reads folders into rows, orders the rows, and makes the texts that describe them and the view
 * they stand in. folder_entries fills FileItem rows from the disk and sort_items orders them;
 * entry_stamps keeps what entries_changed later compares with the disk. The text functions ask the
 * ViewState whether search results, an archive, a portable device or a plain folder is shown, and
 * choose their words by that. Nothing is kept between calls: each result comes from the arguments
 * and, where needed, from a fresh look at the disk or archive.
 */
#include "filemanager/view.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/text.h"
#include "filemanager/constants.h"
#include "filemanager/formatting.h"
#include "filemanager/media_details.h"
#include "filemanager/path_rules.h"
#include "filemanager/zip_archive.h"

namespace quilmo::filemanager {

namespace fs = std::filesystem;

namespace {

// Ten seconds and 500000000 nanoseconds give 10.5. A double cannot hold every nanosecond of a
// present-day time, but rows and later checks both convert here, so equal timestamps still compare
// equal.
double seconds_of(const struct statx_timestamp& t) {
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The break goes in front of a part once there is text already, so the result neither starts nor
// ends with an added one.
std::string lines(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* p : parts) {
        if (!out.empty()) out += "\r\n";
        out += p;
    }
    return out;
}

// Lets a column without a value be read as "Created: Blank" and not as a bare label.
std::string or_blank(const std::string& text) { return text.empty() ? "Blank" : text; }

}  // namespace

// Throws with the system's message when the folder cannot be opened. The rows come in the order
// readdir gives, which is no useful order, so a caller that shows them has to sort them.
std::vector<FileItem> folder_entries(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) throw std::runtime_error(std::strerror(errno));
    // statx resolves each bare name against this descriptor, so no full path is needed per entry.
    // It belongs to dir and ends with closedir; it must not be closed on its own.
    const int fd = ::dirfd(dir);
    // Only the root holds the swap and hibernation files.
    const bool at_root = folder.lexically_normal() == folder.root_path() && !folder.empty();
    // The root stays "/" while "/home" becomes "/home/", so a name can be appended directly
    // without a doubled slash.
    std::string base = folder.string();
    if (base.empty() || base.back() != '/') base += '/';
    // Gathered small first: the rows are large, and made once in a vector of their size.
    struct Found {
        std::string name;
        bool is_dir;
        std::uint64_t size;
        double modified, created;
    };
    std::vector<Found> found;
    while (const dirent* e = ::readdir(dir)) {
        // This only points into the record readdir returned, which the next call may overwrite.
        // That is why a copy of the name goes into found.
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        // An entry deleted between readdir and this call fails here and is passed over, so one
        // lost file does not spoil the whole listing.
        struct statx sx {};
        if (::statx(fd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            continue;
        // AT_SYMLINK_NOFOLLOW makes statx describe the link itself and not its target. Without it
        // a link would pass for a file or folder and this test would never match.
        if (S_ISLNK(sx.stx_mode)) continue;
        if (at_root) {
            // The rule takes a struct stat, so one is filled from the statx result. Only the mode
            // is set; a rule that came to need another field would read zero.
            struct stat st {};
            st.st_mode = sx.stx_mode;
            if (is_protected_system_item(fs::path(base) / e->d_name, st)) continue;
        }
        // Not every file system records a creation time, and the mask says whether this one did.
        // 0.0 stands for unknown, and shown_created then has no time to format.
        found.push_back({std::string(name), S_ISDIR(sx.stx_mode), sx.stx_size,
                         seconds_of(sx.stx_mtime),
                         (sx.stx_mask & STATX_BTIME) ? seconds_of(sx.stx_btime) : 0.0});
    }
    ::closedir(dir);
    std::vector<FileItem> rows(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        FileItem& row = rows[i];
        row.path = base;
        row.path->append(found[i].name);
        row.is_dir = found[i].is_dir;
        // A folder's size stays unset, which keeps it apart from a file of 0 bytes.
        if (!row.is_dir) row.size = found[i].size;
        // The shown times are made when a row is drawn or read (shown_modified).
        row.modified_ts = found[i].modified;
        row.created_ts = found[i].created;
    }
    return rows;
}

// Takes down what entries_changed needs to recognise each row again. Placeholders and rows without
// a path have nothing on disk to compare and are left out.
std::vector<EntryStamp> entry_stamps(const std::vector<FileItem>& rows) {
    std::vector<EntryStamp> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        if (row.path && !row.is_placeholder)
            out.push_back({*row.path, row.is_dir, row.size.value_or(0), row.modified_ts});
    return out;
}

// Answers at the first difference. Only stamped entries are looked at, so a file newly added to
// the folder is not noticed through these stamps alone; an empty list gives false.
bool entries_changed(const std::vector<EntryStamp>& stamps) {
    for (const auto& e : stamps) {
        struct statx sx {};
        if (::statx(AT_FDCWD, e.path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0)
            return true;
        // Sizes are compared for files only. A folder's stamp holds 0 because its row has no size,
        // while the disk reports a size of its own, so comparing them would report a change
        // without one.
        if (S_ISDIR(sx.stx_mode) != e.is_dir || seconds_of(sx.stx_mtime) != e.modified ||
            (!e.is_dir && sx.stx_size != e.size))
            return true;
    }
    return false;
}

// Removes placeholders for good and sorts what is left in place. By name, folders stay ahead of
// files in both directions; by time, folders and files are mixed.
void sort_items(std::vector<FileItem>& items, SortField field, bool descending) {
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const FileItem& i) { return i.is_placeholder; }),
                items.end());
    // The rows are large: their order is found on small keys, then applied once.
    struct Key {
        NaturalSortKey name;
        double time;
        bool is_dir;
        // Position in items once the placeholders are gone. Nothing may be added to or removed
        // from items between making the keys and applying them.
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FileItem& item = items[i];
        // Any field but Created takes the modified time. When sorting by name the value is filled
        // in but not used.
        const double t = field == SortField::Created ? item.created_ts : item.modified_ts;
        keys.push_back({natural_sort_key(item.display_name()), t, item.is_dir, i});
    }
    auto by_name = [](const Key& a, const Key& b) { return a.name < b.name; };
    if (field == SortField::Name) {
        // The sorts below only move keys about within the vector, so folders_end keeps marking the
        // border between the two groups.
        auto folders_end =
            std::stable_partition(keys.begin(), keys.end(), [](const Key& k) { return k.is_dir; });
        std::stable_sort(keys.begin(), folders_end, by_name);
        std::stable_sort(folders_end, keys.end(), by_name);
        if (descending) {
            // Each group is reversed by itself. Folders A, B and files c, d become B, A, d, c;
            // reversing the whole list would put the files first.
            std::reverse(keys.begin(), folders_end);
            std::reverse(folders_end, keys.end());
        }
    } else {
        // Equal times fall back to the name. With a and b at time 5 and c at 9 the order is a, b,
        // c, and descending gives c, b, a, so tied names are turned round too.
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.time != b.time) return a.time < b.time;
            return a.name < b.name;
        });
        if (descending) std::reverse(keys.begin(), keys.end());
    }
    std::vector<FileItem> sorted;
    sorted.reserve(items.size());
    // Each index occurs once, so no row is moved from twice. Until the next assignment items holds
    // only emptied rows and must not be read.
    for (const auto& k : keys) sorted.push_back(std::move(items[k.index]));
    items = std::move(sorted);
}

// The prefixes keep the kinds of row apart: "docs/b.txt" in /d/a.zip gives
// "zip:/d/a.zip:docs/b.txt", while a row on disk gives its bare path. Placeholders, and rows that
// have none of these, give an empty key.
std::string item_action_key(const FileItem& item, const ViewState& view) {
    if (item.is_placeholder) return "";
    if (item.is_portable()) return "portable:" + item.portable_key;
    if (item.zip_name && view.archive_path)
        return "zip:" + view.archive_path->string() + ":" + *item.zip_name;
    return item.path.value_or("");
}

// A device's own type text goes before the suffix, but a folder is "Folder" wherever it is. The
// first character of the suffix is dropped, so ".txt" shows as "txt".
std::string item_type_text(const FileItem& item) {
    if (item.is_placeholder) return "";
    if (item.is_dir) return "Folder";
    if (item.is_portable() && !item.portable_type_text.empty()) return item.portable_type_text;
    const std::string suffix = item.suffix();
    return suffix.empty() ? "File" : suffix.substr(1);
}

// A text already in the row wins. Otherwise the timestamp is formatted now, and 0, meaning
// unknown, leaves the result empty instead of showing a date at the epoch.
std::string shown_created(const FileItem& item) {
    return item.created.empty() && item.created_ts != 0 ? format_time(item.created_ts)
                                                        : item.created;
}

std::string shown_modified(const FileItem& item) {
    return item.modified.empty() && item.modified_ts != 0 ? format_time(item.modified_ts)
                                                          : item.modified;
}

// "/home/a/b.txt" gives "/home/a". File names on Linux may hold any bytes, so the text is made
// valid UTF-8 for display.
std::string item_location_text(const FileItem& item) {
    if (item.is_placeholder || !item.path) return "";
    return base::sanitize_utf8(fs::path(*item.path).parent_path().string());
}

// A backslash joins the folder inside the archive to the archive's path: /d/a.zip and docs give
// "/d/a.zip\docs". The bytes are left as they are; window_title and status_text sanitize them
// afterwards.
std::string archive_location_text(const ViewState& view) {
    if (!view.archive_path) return "";
    std::string text = view.archive_path->string();
    if (!view.archive_folder.empty()) text += "\\" + view.archive_folder;
    return text;
}

// Takes no account of search results, so status_text deals with those before it calls this.
std::string current_location_text(const ViewState& view) {
    if (view.in_portable_device()) return view.portable_location->display_path();
    if (view.in_archive()) return archive_location_text(view);
    return view.current_path.string();
}

// Search results are asked about first and so win over any archive or device state. A plain folder
// shows only its last name unless the full path is wanted.
std::string window_title(const ViewState& view) {
    std::string title;
    if (view.in_search_results) {
        std::string label = search_filter_label(view.search_filter_key);
        // No label for the filter key is taken to mean an unrestricted search.
        if (label.empty()) label = "All";
        title = "Search results for " + view.search_query + ", " + label + ", in " +
                view.search_root.value_or(view.current_path).string();
    } else if (view.in_archive()) {
        title = archive_location_text(view);
    } else if (view.in_portable_device()) {
        // The root has no last name, and neither does a path that ends in a slash. The full path
        // is shown then, as the title would otherwise have no folder in it.
        title = view.portable_location->display_path();
    } else if (view.show_full_path_title || view.current_path.filename().empty()) {
        title = view.current_path.string();
    } else {
        title = view.current_path.filename().string();
    }
    if (!view.remove_app_name_from_title) title += std::string(" - ") + APP_NAME;
    return base::sanitize_utf8(title);  // a folder's name need not be UTF-8
}

// A folder with 12 rows and 3 tags gives "12 items. 3 tagged. " and then the location. The caller
// counts the rows, and real_rows should leave placeholders out.
std::string status_text(const ViewState& view, std::size_t real_rows, std::size_t tags) {
    const std::string counts = std::to_string(real_rows) +
                               (view.in_search_results ? " search results. " : " items. ") +
                               std::to_string(tags) + " tagged. ";
    if (!view.in_search_results) return counts + base::sanitize_utf8(current_location_text(view));
    std::string label = search_filter_label(view.search_filter_key);
    if (label.empty()) label = "All";
    return counts + "Search for " + view.search_query + ". Restrict search: " + label + ". In " +
           view.search_root.value_or(view.current_path).string();
}

// Unlike window_title this keeps the full path of a plain folder, and it returns raw bytes that
// where_am_i_list_text sanitizes.
std::string view_text(const ViewState& view) {
    if (view.in_search_results) return "Search results for " + view.search_query;
    if (view.in_archive()) return archive_location_text(view);
    if (view.in_portable_device()) return view.portable_location->display_path();
    return view.current_path.string();
}

// The position is spoken as it is given, so it has to count from 1: the second of five rows,
// tagged, ends in "b.txt tagged, 2 of 5."
std::string where_am_i_list_text(const ViewState& view, std::size_t real_rows,
                                 std::optional<std::size_t> position,
                                 const std::string& focused_name, bool focused_tagged) {
    const std::string head = "Files, " + base::sanitize_utf8(view_text(view)) + ", ";
    // An empty list is answered before the position is looked at, so a stale position cannot give
    // "1 of 0".
    if (real_rows == 0) return head + "0 items.";
    if (!position) return head + item_count_text(static_cast<long long>(real_rows)) + ".";
    return head + focused_name + (focused_tagged ? " tagged" : "") + ", " +
           std::to_string(*position) + " of " + std::to_string(real_rows) + ".";
}

// The order is a contract with column_text and column_reading, which choose by index. Column 3 is
// Location in search results and Created elsewhere, so a column moved here has to move there as
// well. Search results keep all their columns even in "name" mode.
std::vector<ColumnSpec> view_columns(const ViewState& view) {
    if (view.in_search_results)
        return {{"Name", 300}, {"Type", 100}, {"Size", 110}, {"Location", 360}, {"Modified", 170}};
    if (view.detail_mode == "name") return {{"Name", 420}};
    return {{"Name", 300}, {"Type", 100}, {"Size", 110}, {"Created", 170}, {"Modified", 170}};
}

// Does not check which columns the view has: in "name" mode index 1 still gives the type. An index
// outside 0 to 4 gives an empty text.
std::string column_text(const ViewState& view, const FileItem& item, int column) {
    switch (column) {
        case 0:
            return item.display_name();
        case 1:
            return item_type_text(item);
        case 2:
            return format_size(item.size);
        case 3:
            return view.in_search_results ? item_location_text(item) : shown_created(item);
        case 4:
            return shown_modified(item);
        default:
            return "";
    }
}

// Gives the label and the value together, such as "Type: Folder". The check against the view's own
// columns also guards the lookup at the end, so in "name" mode everything but index 0 gives an
// empty text.
std::string column_reading(const ViewState& view, const FileItem& item, int column) {
    const auto columns = view_columns(view);
    if (column < 0 || column >= static_cast<int>(columns.size())) return "";
    std::string value;
    switch (column) {
        case 0:
            value = item.display_name();
            break;
        case 1:
            value = item_type_text(item);
            break;
        case 3:
            value =
                view.in_search_results ? item_location_text(item) : or_blank(shown_created(item));
            break;
        // Size and Modified come this way, and an empty value is read as "Blank".
        default:
            value = or_blank(column_text(view, item, column));
    }
    return columns[static_cast<std::size_t>(column)].label + ": " + value;
}

// Options count wherever they stand and in any ASCII case; everything else is taken as part of one
// path.
CommandLine parse_command_line(const std::vector<std::string>& arguments,
                               const fs::path& configured_start) {
    CommandLine result;
    std::vector<std::string> words;
    for (const auto& a : arguments) {
        const std::string lower = base::to_lower_ascii(a);
        if (lower == "--location" || lower == "--focus-location")
            result.focus_location = true;
        else
            words.push_back(a);
    }
    // Joining the words lets a path with blanks work unquoted: "My" and "Files" become "My Files".
    // A path that is no folder is dropped without a message and the usual start is used.
    if (!words.empty()) {
        const fs::path folder = absolute_drive_path(base::join(words, " "));
        // With an error code is_directory returns false for a path it cannot check, where the
        // plain form would throw and stop the start.
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            result.start_path = folder;
            return result;
        }
    }
    // Asking for the Location field without a usable path starts at the default place and not at
    // the configured one.
    result.start_path = result.focus_location ? fs::path(DEFAULT_START_PATH) : configured_start;
    return result;
}

std::string drive_box_help() {
    // A comma ends a spoken line. Neighbouring literals without a comma are joined by the compiler
    // into one line, so a lost comma runs two sentences together.
    return lines({"This is the Drive combo box.",
                  "Use Up Arrow and Down Arrow to choose a detected drive.",
                  "Press Enter to open the selected drive or portable device.",
                  "Portable devices such as the APH Mantis appear here even though they do not "
                  "have drive letters.",
                  "For a removable USB drive, press the Applications key or Shift+F10 and choose "
                  "Eject USB drive.",
                  "Press F5 to refresh the drive list if you have inserted a card or USB drive.",
                  "Tab to Location, then to Files."});
}

std::string location_field_help() {
    return lines({"This is the Location field.",
                  "Type or edit a folder path, then press Enter to open it.",
                  "Press Alt+D from the main window to return here and select the current path.",
                  "Press Escape to return focus to the file list."});
}

std::string status_line_help() {
    return lines({"This is the status area.",
                  "It shows short confirmations such as files copied, files deleted, search "
                  "complete, or errors.",
                  "Use Tab or Shift+Tab to return to the main controls."});
}

std::string window_help() {
    return lines(
        {"This is Quilmo File Manager.",
         "Use Tab and Shift+Tab to move between Drive, Location, and Files.",
         "Use the context menu with the Applications key or Shift+F10 for available commands.",
         "Press Control+Shift+I for a short Where Am I message."});
}

// Each special view has its own keys to explain and returns early; the text at the end is for a
// plain folder.
std::string file_list_help(const ViewState& view) {
    if (view.in_search_results)
        return lines(
            {"This is the Search results list.",
             "Use Up Arrow and Down Arrow to move through results.",
             "Press Enter on a folder result to open that folder, or press Enter on a file result "
             "to open "
             "the file.",
             "Use the context menu and choose Show in folder to open the parent folder and focus "
             "the result.",
             "Press Alt+Left Arrow or Backspace to return to the folder where the search began.",
             "Press Escape to cancel a running search."});
    if (view.in_archive())
        return lines(
            {"This is the zip archive file list.",
             "Use Up Arrow and Down Arrow to move through files and folders inside the archive.",
             "Press Enter on a folder to open it inside the archive.",
             "Press Control+C to copy tagged items or the focused item out of the archive for "
             "pasting "
             "elsewhere.",
             "Press Alt+Left Arrow or Backspace to go back within the archive or return to the "
             "previous "
             "folder."});
    if (view.in_portable_device())
        return lines(
            {"This is the portable device file list.",
             "Use Up Arrow and Down Arrow to move through storage areas, folders and files.",
             "Press Enter on a storage area or folder to open it.",
             "Press Enter on a file to open a temporary local copy with its usual application. "
             "Changes are "
             "not saved back to the device automatically.",
             "Press Control+C to copy tagged items or the focused item, then select a normal drive "
             "or folder and "
             "press Control+V.",
             "To copy files onto this device, copy them from a normal folder, return here and "
             "press Control+V.",
             "After opening Media folder or another storage folder, press Delete to permanently "
             "delete tagged, "
             "selected or focused items. Portable-device deletion cannot be undone.",
             "Press F2 to rename the focused item, or choose New folder from the context menu to "
             "create a folder.",
             "Quilmo File Manager shows the copy progress and any errors.",
             "Press Alt+Up to move to the parent device folder, or Alt+Left Arrow to go back."});
    return lines({"This is the Files list.",
                  "Use Up Arrow and Down Arrow to move through files and folders.",
                  "Type the first letters of an item name to move to it.",
                  "Press Enter to open the focused folder or file.",
                  "Press Control+C to copy, Control+X to cut, and Control+V to paste.",
                  "Press Delete to move items to the Recycle Bin, or Shift+Delete to permanently "
                  "delete them.",
                  "Press F2 to rename the focused item.",
                  "Press Control+Shift+Space to tag or remove the tag from the focused item.",
                  "Press Control+A to select all items in the list.",
                  "Press Left Arrow and Right Arrow to hear the virtual columns.",
                  "Press Alt+Enter for Properties.",
                  "Press Applications key or Shift+F10 for the context menu."});
}

std::vector<std::string> properties_lines(const FileItem& item,
                                          const std::optional<fs::path>& archive) {
    // From here on this vector hides the lines() helper of the same name.
    std::vector<std::string> lines = {"Name: " + item.display_name(),
                                      "Type: " + item_type_text(item)};
    if (archive) {
        // A folder in an archive carries no size in its row, so its size is worked out from the
        // archive. The other archive lines come from the row alone.
        const std::uint64_t size = item.is_dir
                                       ? archive_folder_size(*archive, item.zip_name.value_or(""))
                                       : item.size.value_or(0);
        lines.push_back("Size: " + format_size(size));
        lines.push_back("Location in zip: " + item.zip_name.value_or(""));
        lines.push_back("Created: " + shown_created(item));
        lines.push_back("Modified: " + shown_modified(item));
        return lines;
    }
    const fs::path path(item.path.value_or(""));
    struct statx sx {};
    // Fails when the item has gone or the row has no path. The dialog text is still made then,
    // from the values the row already holds.
    const bool readable = ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                                  STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
    std::string size;
    if (!readable) {
        size = format_size(item.size);
    } else if (S_ISDIR(sx.stx_mode)) {
        // The size statx gives for a folder does not cover its contents, so they are measured.
        // What could not be measured is told after the total, as in "1 item could not be
        // measured", so that the sum is not taken for complete.
        const SizeResult r = folder_or_file_size(path);
        size = format_size(r.total);
        if (r.skipped)
            size += ". " + std::to_string(r.skipped) + (r.skipped == 1 ? " item" : " items") +
                    " could not be measured";
    } else {
        size = format_size(static_cast<std::uint64_t>(sx.stx_size));
    }
    lines.push_back("Size: " + size);
    // This goes by the row's flag and not by the fresh status, so it also runs for a file that
    // could not be read just now.
    if (!item.is_dir)
        for (const auto& [label, value] : media_properties_for_path(path))
            lines.push_back(label + ": " + value);
    lines.push_back("Location: " + path.parent_path().string());
    lines.push_back("Full path: " + path.string());
    // The row's times are the fallback and fresh ones replace them. Created changes only if the
    // file system reports a creation time; Accessed has no counterpart in the row and stays empty
    // if the item is unreadable.
    std::string created = shown_created(item), modified = shown_modified(item), accessed;
    if (readable) {
        if (sx.stx_mask & STATX_BTIME) created = format_time(seconds_of(sx.stx_btime));
        modified = format_time(seconds_of(sx.stx_mtime));
        accessed = format_time(seconds_of(sx.stx_atime));
    }
    lines.push_back("Created: " + created);
    lines.push_back("Modified: " + modified);
    lines.push_back("Accessed: " + accessed);
    return lines;
}

}  // namespace quilmo::filemanager
