// The notes file as the window held it at one moment, for a writer on another
// thread. Each note is a copy of its own, shared with the snapshot before while it
// is unchanged, so that making one costs a walk over the notes, not a copy of them
// all; its text is made once, by the writer. A window that knows which notes it
// changed since a snapshot amends it instead, without the walk.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "notes/notes_data.h"

namespace quilmo::notes {

class NotesSnapshot {
  public:
    struct Node;
    using Nodes = std::vector<std::shared_ptr<const Node>>;

    /// `record` is the file's object with its "items" left empty (their place kept);
    /// `items` the tree. Notes equal to one in `before` are shared with it.
    static std::shared_ptr<const NotesSnapshot> make(Json record, const Json& items,
                                                     const NotesSnapshot* before);
    /// The file's object taken apart without a copy.
    static std::shared_ptr<const NotesSnapshot> take(Json data);
    /// `base` with the notes of the ids of `notes` replaced by them and `record` for
    /// the rest: for a window whose tree is otherwise as it was in `base`.
    static std::shared_ptr<const NotesSnapshot> amend(const NotesSnapshot& base, Json record,
                                                      const std::vector<Json>& notes);

    /// The file's text, as serialise_notes_data gives it for the whole object. Throws
    /// std::logic_error when an amended note is not once in the tree (the window's tree
    /// was not as it was): a snapshot made whole then writes it.
    std::string text() const;

  private:
    Json record_;
    std::shared_ptr<const Nodes> items_;
    std::shared_ptr<const std::unordered_map<std::string, std::shared_ptr<const Node>>> amended_;
};

/// The data file read and taken apart on a worker, beside the window's own read of
/// it: the first snapshot's notes, for the window to share while its own are the same.
struct SnapshotRead {
    std::shared_ptr<const NotesSnapshot> snapshot;  // nothing when it could not be read
    std::optional<std::chrono::file_clock::time_point> written;  // the file's time
};
std::shared_future<SnapshotRead> read_snapshot_later(const fs::path& file);

struct NotesSnapshot::Node {
    // A note (or anything without children): the whole node. A category: its keys,
    // with its children kept apart below and null in their place.
    Json value;
    bool category = false;
    Nodes children;
    // The node's text at no indent, made by the first writer that needs it.
    mutable std::once_flag text_once;
    mutable std::string text;
};

}  // namespace quilmo::notes
