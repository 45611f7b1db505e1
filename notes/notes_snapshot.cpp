/*
 * Holds the notes as a tree of shared, constant nodes and writes that tree out as JSON text. A
 * full snapshot walks the window's items and reuses each equal node of the one before, while an
 * amended one keeps the old tree and lays the changed notes over it in a map by id. The writer
 * follows the tree, swaps in the amended notes and joins the cached text of each note at the right
 * depth. Reading ahead on a worker gives a first snapshot, whose nodes later ones can share.
 */
#include "notes/notes_snapshot.h"

#include "base/files.h"
#include "base/json.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace quilmo::notes {
namespace {

using Node = NotesSnapshot::Node;
using Nodes = NotesSnapshot::Nodes;
using Amended = std::unordered_map<std::string, std::shared_ptr<const Node>>;

constexpr const char* CHILDREN = "children";
constexpr const char* ITEMS = "items";

// An array under "children" is what makes a category; an object whose "children" is null or
// missing is handled as a note.
bool is_category(const Json& node) {
    if (!node.is_object()) return false;
    const auto it = node.find(CHILDREN);
    return it != node.end() && it->is_array();
}

// The pointer leads into the node itself, so it holds only while that node lives and keeps its id.
// Null stands for no id or one that is not a string.
const std::string* id_of(const Json& node) {
    if (!node.is_object()) return nullptr;
    const auto it = node.find("id");
    return it != node.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The notes of the snapshot before, by id (the index made only when a note is not
// where it was).
class Earlier {
  public:
    // Both pointers are borrowed, so the earlier snapshot must outlive this object.
    Earlier(const Nodes* items, const Amended* amended) : items_(items), amended_(amended) {}

    // An id alone is not enough: the whole value must be equal, so a changed note gets a node of
    // its own. The amended notes are tried first because the tree still holds their older values.
    std::shared_ptr<const Node> find(const Json& node) {
        const std::string* id = id_of(node);
        if (!id || !items_) return nullptr;
        if (amended_)
            if (const auto it = amended_->find(*id);
                it != amended_->end() && it->second->value == node)
                return it->second;
        if (!by_id_) {
            by_id_.emplace();
            add(*items_);
        }
        const auto it = by_id_->find(*id);
        return it != by_id_->end() && it->second->value == node ? it->second : nullptr;
    }

  private:
    void add(const Nodes& nodes) {
        for (const auto& node : nodes) {
            if (node->category) {
                add(node->children);
            } else if (const std::string* id = id_of(node->value)) {
                // For a repeated id the first node stays in the index; a later one with another
                // value is then simply copied when it is looked up.
                by_id_->emplace(*id, node);
            }
        }
    }
    const Nodes* items_;
    const Amended* amended_;
    // The keys are views of the id strings inside the nodes, which the shared pointers beside them
    // keep alive.
    std::optional<std::unordered_map<std::string_view, std::shared_ptr<const Node>>> by_id_;
};

// The key stays with null as its value, which marks where the writer puts the children and avoids
// copying them here.
Json category_keys(const Json& node) {
    Json keys = Json::object();
    for (auto it = node.begin(); it != node.end(); ++it)
        keys[it.key()] = it.key() == CHILDREN ? Json(nullptr) : it.value();
    return keys;
}

// Which nodes of `list` equal the note at their place in `before`. Comparing them all
// is the most of a snapshot, and waits on memory more than on a core: a long list is
// compared in parts side by side (the window waits, so nothing changes meanwhile).
std::vector<char> unchanged_in_place(const Json& list, const Nodes& before) {
    // One char for each node, because the helpers write side by side: vector<bool> packs its
    // elements into shared bytes, and those writes would race.
    std::vector<char> same(list.size(), 0);
    const size_t n = std::min(list.size(), before.size());
    auto compare = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const Node& there = *before[i];
            same[i] = !there.category && !is_category(list[i]) && there.value == list[i];
        }
    };
    constexpr size_t PART = 25000;
    // Rounded up, at most four. For 60000 nodes this gives 3 parts, cut at 20000 and 40000, with
    // the last left to this thread; up to 25000 nodes need no helper.
    const size_t parts = std::min<size_t>(4, (n + PART - 1) / PART);
    std::vector<std::thread> helpers;
    size_t from = 0;
    try {
        for (size_t p = 1; p < parts; ++p) {
            const size_t to = n * p / parts;
            helpers.emplace_back(compare, from, to);
            // Moved on only after the thread has started, so if starting one fails, this thread's
            // own share begins at the part nobody took.
            from = to;
        }
    } catch (const std::system_error&) {
        // fewer helpers: this thread compares the rest
    }
    compare(from, n);
    // The helpers hold references to the result and both lists, so they must be finished before
    // this returns.
    for (std::thread& helper : helpers) helper.join();
    return same;
}

Nodes make_nodes(const Json& list, const Nodes* before, Earlier& earlier) {
    Nodes nodes;
    nodes.reserve(list.size());
    const std::vector<char> same = before ? unchanged_in_place(list, *before) : std::vector<char>();
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& node = list[i];
        const Node* there = before && i < before->size() ? (*before)[i].get() : nullptr;
        if (is_category(node)) {
            auto made = std::make_shared<Node>();
            made->value = category_keys(node);
            made->category = true;
            // Children are compared place by place only when the same category stood here before.
            // Otherwise each one is looked up by id, so notes in a moved category are still
            // shared.
            const bool same = there && there->category && id_of(node) && id_of(there->value) &&
                              *id_of(node) == *id_of(there->value);
            made->children = make_nodes(node[CHILDREN], same ? &there->children : nullptr, earlier);
            nodes.push_back(std::move(made));
        } else if (there && same[i]) {
            nodes.push_back((*before)[i]);
        } else if (auto found = earlier.find(node)) {
            nodes.push_back(std::move(found));
        } else {
            auto made = std::make_shared<Node>();
            made->value = node;
            nodes.push_back(std::move(made));
        }
    }
    return nodes;
}

// Empties the list as it goes: the values are moved out, so the caller must not read the array
// afterwards.
Nodes take_nodes(Json& list) {
    Nodes nodes;
    nodes.reserve(list.size());
    for (Json& node : list) {
        auto made = std::make_shared<Node>();
        if (is_category(node)) {
            // The children are taken out before the node itself is moved, leaving null in their
            // place as in a category made by copying.
            made->children = take_nodes(node[CHILDREN]);
            made->category = true;
            node[CHILDREN] = nullptr;
        }
        made->value = std::move(node);
        nodes.push_back(std::move(made));
    }
    return nodes;
}

std::optional<std::chrono::file_clock::time_point> modified(const fs::path& file) {
    std::error_code ec;
    const auto when = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return when;
}

std::string plain_text(const Json& value) { return serialise_notes_data(value); }

// A text made at no indent, placed `depth` levels in: every line after its first moves
// in (strings hold their line ends escaped, so every line end is the layout's).
void append_at(std::string& out, std::string_view text, size_t depth) {
    // At depth 2, a text of the lines "{", two spaces and a key, and "}" keeps its first line,
    // while the others gain four spaces. The first line continues one already indented by the
    // caller.
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string_view::npos; from = end + 1) {
        out.append(text, from, end + 1 - from);
        out.append(depth * 2, ' ');
    }
    out.append(text, from);
}

// Builds one text and is then spent: finish moves the text out, and the ids seen belong to that
// single pass.
class TextWriter {
  public:
    explicit TextWriter(const Amended* amended)
        : amended_(amended && !amended->empty() ? amended : nullptr) {}

    // An object whose `list_key` holds `list` (null in `keys`), laid out as the whole
    // object would be.
    void object(const Json& keys, const char* list_key, const Nodes& list, size_t depth) {
        if (keys.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            out_ += first ? "\n" : ",\n";
            first = false;
            indent(depth + 1);
            out_ += plain_text(Json(it.key()));
            out_ += ": ";
            // The list is written only where its key stands, so a record without that key gets no
            // list. This is why a snapshot sets the key to null instead of removing it.
            if (it.key() == list_key)
                nodes(list, depth + 1);
            else
                append_at(out_, plain_text(it.value()), depth + 1);
        }
        out_ += '\n';
        indent(depth);
        out_ += '}';
    }

    std::string finish() {
        // Amended notes are counted as they are met, so a smaller count means that the id of at
        // least one is no longer in the tree.
        if (amended_ && seen_.size() != amended_->size())
            throw std::logic_error("A changed note is not in the notes written.");
        return std::move(out_);
    }

  private:
    void indent(size_t depth) { out_.append(depth * 2, ' '); }

    void nodes(const Nodes& list, size_t depth) {
        if (list.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& node : list) {
            out_ += first ? "\n" : ",\n";
            first = false;
            indent(depth + 1);
            if (node->category)
                object(node->value, CHILDREN, node->children, depth + 1);
            else
                note(amended(*node), depth + 1);
        }
        out_ += '\n';
        indent(depth);
        out_ += ']';
    }

    const Node& amended(const Node& node) {
        if (!amended_) return node;
        const std::string* id = id_of(node.value);
        if (!id) return node;
        const auto it = amended_->find(*id);
        if (it == amended_->end()) return node;
        // Each changed note once: a second is a tree not as the snapshot's.
        if (!seen_.insert(*id).second)
            throw std::logic_error("A changed note is twice in the notes written.");
        return *it->second;
    }

    void note(const Node& node, size_t depth) {
        // Nodes are shared between snapshots, so two writers may reach one at the same time;
        // call_once lets one make the text while the other waits. Made without indent, it also
        // fits after the note moves to another depth.
        std::call_once(node.text_once, [&] { node.text = plain_text(node.value); });
        append_at(out_, node.text, depth);
    }

    const Amended* amended_;
    std::set<std::string> seen_;
    std::string out_;
};

}  // namespace

std::shared_ptr<const NotesSnapshot> NotesSnapshot::make(Json record, const Json& items,
                                                         const NotesSnapshot* before) {
    auto snapshot = std::make_shared<NotesSnapshot>();
    const Nodes* earlier_items = before ? before->items_.get() : nullptr;
    Earlier earlier(earlier_items, before ? before->amended_.get() : nullptr);
    // The new tree already holds the current values, so no amended map is set. Shared nodes are
    // kept by their own pointers, and the earlier snapshot may go after this call.
    snapshot->items_ = std::make_shared<const Nodes>(
        items.is_array() ? make_nodes(items, earlier_items, earlier) : Nodes());
    record[ITEMS] = nullptr;
    snapshot->record_ = std::move(record);
    return snapshot;
}

std::shared_ptr<const NotesSnapshot> NotesSnapshot::amend(const NotesSnapshot& base, Json record,
                                                          const std::vector<Json>& notes) {
    auto snapshot = std::make_shared<NotesSnapshot>();
    snapshot->items_ = base.items_;
    // The map is copied so that the base stays as it was; the copy shares its nodes. Amendments
    // add up: amending A and then B carries both, and a newer value for A replaces the older.
    auto amended =
        base.amended_ ? std::make_shared<Amended>(*base.amended_) : std::make_shared<Amended>();
    for (const Json& note : notes) {
        const std::string* id = id_of(note);
        // Only the shape is checked here. Whether the id is in the tree exactly once comes out
        // when the text is written.
        if (!id || is_category(note)) throw std::logic_error("Only a note with an id is amended.");
        auto made = std::make_shared<Node>();
        made->value = note;
        (*amended)[*id] = std::move(made);
    }
    snapshot->amended_ = std::move(amended);
    record[ITEMS] = nullptr;
    snapshot->record_ = std::move(record);
    return snapshot;
}

std::shared_ptr<const NotesSnapshot> NotesSnapshot::take(Json data) {
    auto snapshot = std::make_shared<NotesSnapshot>();
    Nodes items;
    if (data.is_object() && data.contains(ITEMS) && data[ITEMS].is_array()) {
        items = take_nodes(data[ITEMS]);
        data[ITEMS] = nullptr;
    }
    snapshot->items_ = std::make_shared<const Nodes>(std::move(items));
    snapshot->record_ = data.is_object() ? std::move(data) : Json::object();
    return snapshot;
}

std::shared_future<SnapshotRead> read_snapshot_later(const fs::path& file) {
    // A thread of its own, let go: whoever drops the answer unread never waits for it.
    std::promise<SnapshotRead> promise;
    // The future is taken before the promise moves into the thread.
    std::shared_future<SnapshotRead> answer = promise.get_future().share();
    try {
        std::thread([file, promise = std::move(promise)]() mutable {
            SnapshotRead read;
            try {
                // The time is taken before and after the read. If it differs, or could not be had
                // at first, the answer stays empty.
                const auto before = modified(file);
                Json data = base::parse_json(base::read_file_bytes(file, NOTES_FILE_MAX_BYTES),
                                             base::BomPolicy::Reject);
                // A file written meanwhile is no snapshot of any one moment.
                if (before && before == modified(file)) {
                    read.snapshot = NotesSnapshot::take(std::move(data));
                    read.written = before;
                }
            } catch (const std::exception&) {
                // the window copies its notes at its first write instead
            }
            // Reached after a failed read as well, so a waiting window gets an empty answer
            // instead of an error.
            promise.set_value(std::move(read));
        }).detach();
    } catch (const std::system_error&) {
        // The first promise may already have moved into the thread that did not start, so a new
        // one gives an empty answer at once.
        std::promise<SnapshotRead> none;
        none.set_value({});
        return none.get_future().share();
    }
    return answer;
}

std::string NotesSnapshot::text() const {
    // A fresh writer for each call, so the text can be asked for again; the notes' cached texts
    // are then reused.
    TextWriter writer(amended_.get());
    writer.object(record_, ITEMS, *items_, 0);
    return writer.finish();
}

}  // namespace quilmo::notes
