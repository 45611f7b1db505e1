// The notes tree as the windows hold it, without any window: finding nodes, their
// titles and paths, related notes, the state taken from and written to the data
// file, outside notes merged in, and the undo snapshots.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "notes/notes_data.h"

namespace quilmo::notes {

/// Where a node stands: the node, its category (null at the top level), the list
/// that holds it and its index there.
struct FindResult {
    Json* node = nullptr;
    Json* parent = nullptr;
    Json* siblings = nullptr;
    std::size_t index = 0;
};

std::string node_type(const Json& node);
std::string node_id(const Json& node);

/// Depth first, each node before its children.
std::optional<FindResult> find_node(Json& nodes, const std::string& id, Json* parent = nullptr);
/// A note gives itself, a reference the note it names; anything else nothing.
Json* resolve_note(Json& items, Json& node);
/// The resolved note's title ("Untitled Note"), else the node's ("Untitled").
std::string node_title(Json& items, Json& node);
/// A note's title, "Untitled Note" when it has none.
std::string note_title(const Json& note);
/// A note's text; a value that is not text (a number, say) in its JSON form, so
/// that it shows and is saved back as it stood.
std::string note_text(const Json& note);
std::set<std::string> node_ids(const Json& nodes);
std::vector<std::string> category_ids(const Json& nodes);
std::set<std::string> descendant_ids(const Json& node);
void remove_references_to_note(Json& nodes, const std::string& note_id);
/// The ids of the earlier siblings nearest first, the later ones, then the parent.
std::vector<std::string> post_delete_selection_candidates(const Json* parent, const Json& siblings,
                                                          std::size_t index);
std::optional<std::string> first_existing_node_id(Json& items, const std::vector<std::string>& ids);
/// Categories above the node (or a reference to it), outermost first; nothing when
/// the node is not found.
std::optional<std::vector<std::string>> category_path_for_node(Json& items, const std::string& id);

struct NodePath {
    Json* node;
    std::string label;  // titles from the top down, joined by backslashes
};
std::vector<NodePath> all_nodes(Json& items);
/// Each note once, labelled by its first appearance.
std::vector<NodePath> all_unique_notes(Json& items);
std::vector<std::pair<std::string, std::string>> note_choices(Json& items,
                                                              const std::string& exclude_id = "");
/// "Top level" then every category by path, leaving out `moving` and what is inside it.
std::vector<std::pair<std::string, std::optional<std::string>>> category_choices(
    Json& items, const std::string& moving_id = "", bool with_top_level = true);

std::vector<std::string> related_note_ids_for(Json& items, const Json* note);
bool add_related_note_pair(Json& items, Json& first_note, const std::string& second_id);
bool remove_related_note_pair(Json& items, Json& first_note, const std::string& second_id);

Json clean_field_templates(const Json& templates);
Json clean_cursor_positions(const Json& cursors);
std::vector<std::string> clean_recent_note_ids(Json& items, const Json& ids);

/// What the advanced window keeps of the data file.
struct NotesState {
    Json items = Json::array();
    std::set<std::string> expanded;
    std::optional<std::string> last_selected_id;
    Json cursor_positions = Json::object();
    std::vector<std::string> recent_note_ids;
    bool confirm_deletion = true;
    std::string recording_format = RECORDING_FORMAT_WAV;
    std::string export_folder;
    std::string last_import_folder;
    Json field_templates = Json::array();
    /// Top-level keys the window does not know, written back after its own.
    Json other_keys = Json::object();
};

/// Takes a parsed data file in; throws std::runtime_error for a value of the wrong kind.
NotesState notes_state_from(Json data);
/// The record the window writes: its eleven keys in order, then the others.
Json notes_record(const NotesState& state);

/// Adds the file's nodes and templates the state does not have; true when any came.
bool merge_external_data(NotesState& state, const Json& file_data);
bool merge_missing_nodes(Json& target, const Json& external, std::set<std::string>& known);

/// Expands the categories above the node (or a reference to it); false when absent.
bool expand_parents_for_node(NotesState& state, const std::string& id);
/// The note moves to the front of the recent notes (at most 5).
void remember_recent_note(NotesState& state, const std::string& id);
/// (label, id) of the recent notes that still exist, after cleaning the list.
std::vector<std::pair<std::string, std::string>> recent_note_choices(NotesState& state);

struct UndoEntry {
    std::string description;
    Json items;
    std::set<std::string> expanded;
    std::optional<std::string> last_selected_id;
    Json cursor_positions;
};

/// Newest first, at most 20.
class UndoStack {
  public:
    static constexpr std::size_t LIMIT = 20;
    void push(const std::string& description, const NotesState& state);
    bool empty() const { return entries_.empty(); }
    const std::vector<UndoEntry>& entries() const { return entries_; }
    /// Takes out the entry at `index` and every newer one; the entry.
    UndoEntry take(std::size_t index = 0);

  private:
    std::vector<UndoEntry> entries_;
};

/// Restores an entry's snapshot; notes that came in from outside after it was taken
/// (ids the snapshot does not have and `outside_ids` names) are kept at the end of
/// their places.
void restore_undo_entry(NotesState& state, const UndoEntry& entry,
                        const std::set<std::string>& outside_ids);

/// The typed category: an entry whose label is the text or ends with "\<text>",
/// else the first containing it (lower case); nothing when none.
std::optional<std::size_t> match_typed_category(const std::vector<std::string>& labels,
                                                const std::string& typed);

/// A Search All result: the note, the match's offset in its text (-1: not in the
/// text) and the list's line.
struct SearchResult {
    std::string id;
    long position = -1;
    std::string label;
};

/// The parts Search All looks in: note_text, note_title, category_name,
/// attachment_name, link_name, field_text.
using SearchOptions = std::map<std::string, bool>;

/// One result per note, for the first part that holds the text (case-folded).
std::vector<SearchResult> search_all_notes(Json& items, const std::string& text,
                                           const SearchOptions& options);

/// The title, an empty line, the text and the fields, CR LF between lines and after.
std::string note_and_fields_clipboard_text(const Json& note);

/// The text export of a node at `level` (number signs, at most six): a note's text,
/// attachments, links, related notes and fields; a category's children one deeper.
std::string export_node_text(Json& items, Json& node, int level = 1);

/// The 80 characters from `position`, line breaks as blanks.
std::string snippet_at(const std::string& text, std::size_t position);

/// Older data files, in the order they are tried.
std::vector<fs::path> legacy_data_candidates(const fs::path& program_folder,
                                             const fs::path& data_file);

}  // namespace quilmo::notes
