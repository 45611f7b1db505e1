/*
 * Works on a tree of JSON nodes, in which categories hold children and a note_ref points by
 * note_id to a note elsewhere. The finders walk the tree in order, parents before children, and
 * hand out pointers into it that are good only until the lists they point into change.
 * notes_state_from turns loaded data into a NotesState and notes_record turns it back.
 * merge_external_data and restore_undo_entry both bring in nodes through merge_missing_nodes,
 * which goes by id. Search and export build on the same finders and resolve references to the
 * notes they stand for.
 */
#include "notes/notes_tree.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "base/json.h"
#include "base/text.h"
#include "notes/notes_text.h"

namespace quilmo::notes {

namespace {

bool is_kind(const Json& node, std::string_view type) {
    return node.is_object() && base::json_string(node, "type") == type;
}

Json* children_of(Json& node) {
    if (!node.is_object()) return nullptr;
    auto it = node.find("children");
    if (it == node.end() || !it->is_array()) return nullptr;
    return &*it;
}

const Json* children_of(const Json& node) {
    if (!node.is_object()) return nullptr;
    auto it = node.find("children");
    if (it == node.end() || !it->is_array()) return nullptr;
    return &*it;
}

// Visits a node before its children, in list order, and descends only into categories. The visitor
// must not add or remove nodes in the lists being walked, since the loops hold references into
// them.
template <typename Visit>
void walk(Json& nodes, Visit&& visit) {
    if (!nodes.is_array()) return;
    for (Json& node : nodes) {
        visit(node);
        if (is_kind(node, "category"))
            if (Json* children = children_of(node)) walk(*children, visit);
    }
}

// items stays the whole tree at each level, as a reference may point anywhere in it, while nodes
// is the list at hand. Titles are joined by a backslash: a note June in Plans in Work is labelled
// Work\Plans\June.
template <typename Visit>
void walk_paths(Json& items, Json& nodes, const std::string& path, Visit&& visit) {
    if (!nodes.is_array()) return;
    for (Json& node : nodes) {
        const std::string label =
            path.empty() ? node_title(items, node) : path + "\\" + node_title(items, node);
        visit(node, label);
        if (is_kind(node, "category"))
            if (Json* children = children_of(node)) walk_paths(items, *children, label, visit);
    }
}

std::string text_value(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

// Python's int() of a JSON value: a number (cut towards zero) or a text of digits.
std::optional<long long> whole_number(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return static_cast<long long>(std::trunc(d));
    }
    if (value.is_string()) {
        const std::string s = base::python_strip(value.get<std::string>());
        size_t i = 0;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i == s.size()) return std::nullopt;
        // The characters are checked before std::stoll, which would accept "12ab" as 12.
        // Underscores pass here and are dropped below, so "1_000" gives 1000. A sign alone has
        // already failed, and a number too large for long long throws and ends as no value.
        for (size_t j = i; j < s.size(); ++j)
            if (!std::isdigit(static_cast<unsigned char>(s[j])) && s[j] != '_') return std::nullopt;
        try {
            std::string digits;
            for (char c : s)
                if (c != '_') digits.push_back(c);
            return std::stoll(digits);
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Cuts the tree down to the nodes whose ids are in outside. Such a node is copied whole, with what
// is below it. A category not in the set is kept as a shell around the kept nodes within, and
// dropped if there are none. The shells let merge_missing_nodes find the right parent by id. With
// only x in outside, category a holding x and y becomes a holding x.
Json keep_outside_nodes(const Json& nodes, const std::set<std::string>& outside) {
    Json kept = Json::array();
    if (!nodes.is_array()) return kept;
    for (const Json& node : nodes) {
        if (outside.count(node_id(node))) {
            kept.push_back(node);
        } else if (is_kind(node, "category")) {
            if (const Json* children = children_of(node)) {
                Json inner = keep_outside_nodes(*children, outside);
                if (!inner.empty()) {
                    Json copy = node;
                    copy["children"] = std::move(inner);
                    kept.push_back(std::move(copy));
                }
            }
        }
    }
    return kept;
}

}  // namespace

std::string node_type(const Json& node) { return base::json_string(node, "type"); }
std::string node_id(const Json& node) {
    if (!node.is_object()) return "";
    auto it = node.find("id");
    return it != node.end() && it->is_string() ? it->get<std::string>() : "";
}

// Depth-first search that returns the first match in tree order, together with the list that holds
// it and its index there, so that a caller can erase or move it. The recursion passes parent down;
// for a match in the first list it is what the caller gave. The pointers no longer hold once that
// list is changed.
std::optional<FindResult> find_node(Json& nodes, const std::string& id, Json* parent) {
    // An empty id matches nothing. node_id returns "" for a node without an id, so the search
    // would otherwise stop at the first of these.
    if (id.empty() || !nodes.is_array()) return std::nullopt;
    for (size_t i = 0; i < nodes.size(); ++i) {
        Json& node = nodes[i];
        if (node_id(node) == id) return FindResult{&node, parent, &nodes, i};
        if (is_kind(node, "category"))
            if (Json* children = children_of(node))
                if (auto found = find_node(*children, id, &node)) return found;
    }
    return std::nullopt;
}

// Gives the note itself, or for a reference the note it names. A reference is followed one step:
// if its target is gone or is not a note, the result is null, as it is for a category.
Json* resolve_note(Json& items, Json& node) {
    if (is_kind(node, "note")) return &node;
    if (is_kind(node, "note_ref")) {
        auto found = find_node(items, base::json_string(node, "note_id"));
        if (found && is_kind(*found->node, "note")) return found->node;
    }
    return nullptr;
}

std::string note_title(const Json& note) {
    const std::string title = base::json_string(note, "title");
    return title.empty() ? "Untitled Note" : title;
}

std::string note_text(const Json& note) {
    if (!note.is_object()) return "";
    const auto it = note.find("text");
    return it == note.end() ? std::string() : text_value(*it);
}

// A reference that resolves shows its note's title, so it follows a renamed note; one that does
// not shows its own title.
std::string node_title(Json& items, Json& node) {
    if (Json* note = resolve_note(items, node)) return note_title(*note);
    const std::string title = base::json_string(node, "title");
    return title.empty() ? "Untitled" : title;
}

std::set<std::string> node_ids(const Json& nodes) {
    std::set<std::string> ids;
    walk(const_cast<Json&>(nodes), [&](Json& node) {
        if (const std::string id = node_id(node); !id.empty()) ids.insert(id);
    });
    return ids;
}

std::vector<std::string> category_ids(const Json& nodes) {
    std::vector<std::string> ids;
    walk(const_cast<Json&>(nodes), [&](Json& node) {
        if (is_kind(node, "category")) ids.push_back(node_id(node));
    });
    return ids;
}

std::set<std::string> descendant_ids(const Json& node) {
    if (!is_kind(node, "category")) return {};
    const Json* children = children_of(node);
    return children ? node_ids(*children) : std::set<std::string>{};
}

void remove_references_to_note(Json& nodes, const std::string& note_id) {
    if (!nodes.is_array()) return;
    // Runs backwards so that an erase does not shift the nodes still to be looked at. The note
    // itself is left alone; only references to it go, at whatever depth.
    for (size_t i = nodes.size(); i-- > 0;) {
        Json& node = nodes[i];
        if (is_kind(node, "note_ref") && base::json_string(node, "note_id") == note_id)
            nodes.erase(i);
        else if (Json* children = children_of(node))
            remove_references_to_note(*children, note_id);
    }
}

// index is the place of the deleted node in the list as it was before the deletion, hence its own
// id is left out. The nodes before it come first, nearest first, then those after, then the
// parent: for [a, b, c, d] and index 2 the order is b, a, d, parent. first_existing_node_id can
// then pick from such a list.
std::vector<std::string> post_delete_selection_candidates(const Json* parent, const Json& siblings,
                                                          size_t index) {
    std::vector<std::string> ids;
    auto add = [&](const std::string& id) {
        if (!id.empty()) ids.push_back(id);
    };
    for (size_t i = std::min(index, siblings.size()); i-- > 0;) add(node_id(siblings[i]));
    for (size_t i = index + 1; i < siblings.size(); ++i) add(node_id(siblings[i]));
    if (parent) add(node_id(*parent));
    return ids;
}

std::optional<std::string> first_existing_node_id(Json& items,
                                                  const std::vector<std::string>& ids) {
    for (const std::string& id : ids)
        if (find_node(items, id)) return id;
    return std::nullopt;
}

// Keeps the titles of the open categories as a stack: a title goes on before the children are
// searched and comes off if they hold no match, so on success the path is what is left. An empty
// path means the top level, no value means not found. A reference to the note counts as the note,
// so whichever comes first in the tree gives the path.
std::optional<std::vector<std::string>> category_path_for_node(Json& items, const std::string& id) {
    std::vector<std::string> path;
    std::function<bool(Json&)> search = [&](Json& nodes) {
        for (Json& node : nodes) {
            if (node_id(node) == id ||
                (is_kind(node, "note_ref") && base::json_string(node, "note_id") == id))
                return true;
            if (is_kind(node, "category"))
                if (Json* children = children_of(node)) {
                    path.push_back(node_title(items, node));
                    if (search(*children)) return true;
                    path.pop_back();
                }
        }
        return false;
    };
    if (items.is_array() && search(items)) return path;
    return std::nullopt;
}

std::vector<NodePath> all_nodes(Json& items) {
    std::vector<NodePath> out;
    walk_paths(items, items, "", [&](Json& node, const std::string& label) {
        out.push_back({&node, label});
    });
    return out;
}

std::vector<NodePath> all_unique_notes(Json& items) {
    std::vector<NodePath> out;
    std::unordered_set<const Json*> seen;
    walk_paths(items, items, "", [&](Json& node, const std::string& label) {
        Json* note = is_kind(node, "note") ? &node : resolve_note(items, node);
        // Uniqueness goes by the note's address, not its id. The label belongs to the first place
        // where the note is met, which may be a reference: if one stands in Work before the note
        // itself in Home, the label begins with Work.
        if (note && seen.insert(note).second) out.push_back({note, label});
    });
    return out;
}

std::vector<std::pair<std::string, std::string>> note_choices(Json& items,
                                                              const std::string& exclude_id) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const NodePath& entry : all_unique_notes(items))
        if (node_id(*entry.node) != exclude_id) out.emplace_back(entry.label, node_id(*entry.node));
    return out;
}

std::vector<std::pair<std::string, std::optional<std::string>>> category_choices(
    Json& items, const std::string& moving_id, bool with_top_level) {
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    if (with_top_level) out.emplace_back("Top level", std::nullopt);
    std::set<std::string> excluded;
    // A category moved into itself or one of its descendants would be cut off from the tree, so
    // these are not offered. For a note the set holds just its own id.
    if (!moving_id.empty())
        if (auto found = find_node(items, moving_id)) {
            excluded = descendant_ids(*found->node);
            excluded.insert(moving_id);
        }
    for (const NodePath& entry : all_nodes(items))
        if (is_kind(*entry.node, "category") && !excluded.count(node_id(*entry.node)))
            out.emplace_back(entry.label, node_id(*entry.node));
    return out;
}

// Links are taken in both directions: first those the note lists, in its own order, then the notes
// that list it, in tree order. add drops repeats and the note's own id. The listed ids are not
// checked against the tree, so a caller may get one that find_node cannot find, as
// export_node_text allows for.
std::vector<std::string> related_note_ids_for(Json& items, const Json* note) {
    std::vector<std::string> ids;
    if (!note) return ids;
    const std::string own = node_id(*note);
    auto add = [&](const std::string& id) {
        if (id.empty() || id == own || std::find(ids.begin(), ids.end(), id) != ids.end()) return;
        ids.push_back(id);
    };
    // contains comes before the brackets because reading a missing key of a const Json is
    // undefined.
    if (note->contains("note_links") && (*note)["note_links"].is_array())
        for (const Json& link : (*note)["note_links"])
            if (link.is_string()) add(link.get<std::string>());
    // Every note met in the tree's order, as all_unique_notes gives them, without the
    // paths it builds: this runs at each note shown, over all of them.
    walk(items, [&](Json& node) {
        const Json* other = resolve_note(items, node);
        if (other && other->contains("note_links") && (*other)["note_links"].is_array())
            for (const Json& link : (*other)["note_links"])
                if (link.is_string() && link.get<std::string>() == own) add(node_id(*other));
    });
    return ids;
}

bool add_related_note_pair(Json& items, Json& first_note, const std::string& second_id) {
    const std::string first_id = node_id(first_note);
    if (first_id.empty() || second_id.empty() || first_id == second_id) return false;
    auto found = find_node(items, second_id);
    if (!found || !is_kind(*found->node, "note")) return false;
    auto link = [](Json& note, const std::string& id) {
        if (!note.contains("note_links") || !note["note_links"].is_array())
            note["note_links"] = Json::array();
        for (const Json& existing : note["note_links"])
            if (existing == id) return false;
        note["note_links"].push_back(id);
        return true;
    };
    // Both calls are made before the results are joined; in one || expression, a new link on the
    // first side would leave the second side without its own. A pair linked on one side only is
    // thus completed, and reported as a change.
    const bool a = link(first_note, second_id);
    const bool b = link(*found->node, first_id);
    return a || b;
}

bool remove_related_note_pair(Json& items, Json& first_note, const std::string& second_id) {
    const std::string first_id = node_id(first_note);
    if (first_id.empty() || second_id.empty()) return false;
    auto unlink = [](Json& note, const std::string& id) {
        if (!note.contains("note_links") || !note["note_links"].is_array()) return false;
        Json& links = note["note_links"];
        bool removed = false;
        for (size_t i = links.size(); i-- > 0;)
            if (links[i] == id) {
                links.erase(i);
                removed = true;
            }
        return removed;
    };
    bool removed = unlink(first_note, second_id);
    // The first note's link has gone even if the second note no longer exists. unlink stands
    // before || so that it runs even when removed is already true.
    if (auto found = find_node(items, second_id); found && is_kind(*found->node, "note"))
        removed = unlink(*found->node, first_id) || removed;
    return removed;
}

// Keeps a template only if it is an object with a name and at least one named field. Names are
// trimmed and must not be blank; field texts stay untrimmed, with other JSON types turned into
// text. Each entry of the result has an id, a name and fields, and merge_external_data counts on
// this when it reads the name directly.
Json clean_field_templates(const Json& templates) {
    Json out = Json::array();
    if (!templates.is_array()) return out;
    for (const Json& entry : templates) {
        if (!entry.is_object()) continue;
        const std::string name =
            base::python_strip(entry.contains("name") ? text_value(entry["name"]) : "");
        if (name.empty()) continue;
        Json fields = Json::array();
        if (entry.contains("fields") && entry["fields"].is_array())
            for (const Json& field : entry["fields"]) {
                if (!field.is_object()) continue;
                const std::string field_name =
                    base::python_strip(field.contains("name") ? text_value(field["name"]) : "");
                if (field_name.empty()) continue;
                fields.push_back(
                    {{"name", field_name},
                     {"text", field.contains("text") ? text_value(field["text"]) : ""}});
            }
        if (fields.empty()) continue;
        std::string id = entry.contains("id") ? text_value(entry["id"]) : "";
        if (id.empty()) id = new_id();
        out.push_back({{"id", id}, {"name", name}, {"fields", std::move(fields)}});
    }
    return out;
}

// Values that give no whole number are dropped and negative ones raised to 0: {"a": "12", "b": -3,
// "c": "x"} becomes {"a": 12, "b": 0}. The keys are not checked against the tree.
Json clean_cursor_positions(const Json& cursors) {
    Json out = Json::object();
    if (!cursors.is_object()) return out;
    for (auto it = cursors.begin(); it != cursors.end(); ++it)
        if (auto n = whole_number(it.value())) out[it.key()] = std::max(0LL, *n);
    return out;
}

// Keeps the order and the first of any repeats, and stops adding at five. Ids dropped as repeats
// or as no longer naming a note do not use up a place, so later ones move up.
std::vector<std::string> clean_recent_note_ids(Json& items, const Json& ids) {
    std::vector<std::string> out;
    if (!ids.is_array()) return out;
    for (const Json& id : ids) {
        if (!id.is_string() || out.size() >= 5) continue;
        const std::string text = id.get<std::string>();
        if (std::find(out.begin(), out.end(), text) != out.end()) continue;
        auto found = find_node(items, text);
        if (found && is_kind(*found->node, "note")) out.push_back(text);
    }
    return out;
}

// Throws if the top value is no object or items is no list, while other lists and the cursor
// positions fall back to defaults when they have the wrong shape. items must be filled first,
// since the default for the expanded categories and the check of the recent notes both read
// state.items.
NotesState notes_state_from(Json data) {
    if (!data.is_object()) throw std::runtime_error("The notes file does not hold a JSON object.");
    NotesState state;
    static const std::set<std::string> known = {"items",
                                                "expanded_categories",
                                                "last_selected_id",
                                                "cursor_positions",
                                                "recent_note_ids",
                                                MODE_KEY,
                                                CONFIRM_DELETION_KEY,
                                                RECORDING_FORMAT_KEY,
                                                EXPORT_FOLDER_KEY,
                                                LAST_IMPORT_FOLDER_KEY,
                                                FIELD_TEMPLATES_KEY};
    if (data.contains("items")) {
        if (!data["items"].is_array()) throw std::runtime_error("\"items\" is not a list.");
        state.items = std::move(data["items"]);
    }
    // Data without this list opens with its categories expanded; an empty list, by contrast,
    // leaves them all closed.
    if (data.contains("expanded_categories") && data["expanded_categories"].is_array()) {
        for (const Json& id : data["expanded_categories"]) state.expanded.insert(text_value(id));
    } else {
        for (const std::string& id : category_ids(state.items)) state.expanded.insert(id);
    }
    if (data.contains("last_selected_id")) {
        const std::string id = text_value(data["last_selected_id"]);
        if (!id.empty()) state.last_selected_id = id;
    }
    if (data.contains("cursor_positions"))
        state.cursor_positions = clean_cursor_positions(data["cursor_positions"]);
    if (data.contains(RECENT_NOTES_KEY))
        state.recent_note_ids = clean_recent_note_ids(state.items, data[RECENT_NOTES_KEY]);
    state.confirm_deletion = confirm_deletion_enabled(data);
    state.recording_format = audio_recording_format(data);
    state.export_folder = notes_export_folder(data);
    if (data.contains(LAST_IMPORT_FOLDER_KEY))
        state.last_import_folder = trim_folder_text(text_value(data[LAST_IMPORT_FOLDER_KEY]));
    if (data.contains(FIELD_TEMPLATES_KEY))
        state.field_templates = clean_field_templates(data[FIELD_TEMPLATES_KEY]);
    // Keys not known here are carried along and written back by notes_record, so a save does not
    // lose them. The items value moved out above is not copied, as its key is among the known
    // ones.
    for (auto it = data.begin(); it != data.end(); ++it)
        if (!known.count(it.key())) state.other_keys[it.key()] = it.value();
    return state;
}

Json notes_record(const NotesState& state) {
    Json record = Json::object();
    record["items"] = state.items;
    Json expanded = Json::array();
    for (const std::string& id : state.expanded) expanded.push_back(id);
    record["expanded_categories"] = std::move(expanded);
    record["last_selected_id"] =
        state.last_selected_id ? Json(*state.last_selected_id) : Json(nullptr);
    record["cursor_positions"] = state.cursor_positions;
    Json recent = Json::array();
    for (size_t i = 0; i < state.recent_note_ids.size() && i < 5; ++i)
        recent.push_back(state.recent_note_ids[i]);
    record[RECENT_NOTES_KEY] = std::move(recent);
    record[MODE_KEY] = MODE_ADVANCED;
    record[CONFIRM_DELETION_KEY] = state.confirm_deletion;
    record[RECORDING_FORMAT_KEY] = state.recording_format;
    record[EXPORT_FOLDER_KEY] = state.export_folder;
    record[LAST_IMPORT_FOLDER_KEY] = state.last_import_folder;
    record[FIELD_TEMPLATES_KEY] = state.field_templates;
    // Written last, so a key here would overwrite a member of the same name; notes_state_from puts
    // none of its known keys in other_keys.
    for (auto it = state.other_keys.begin(); it != state.other_keys.end(); ++it)
        record[it.key()] = it.value();
    return record;
}

// Adds to target the nodes of external whose ids are not in known, at the end of the list for
// their level. A node already known is not overwritten; if it is a category, the merge goes on
// into its children. On the first call known must hold the ids of the whole target tree, and it
// grows as nodes are added. If target has category a with x, and external has a with x and y, only
// y is added, after x.
bool merge_missing_nodes(Json& target, const Json& external, std::set<std::string>& known) {
    if (!target.is_array() || !external.is_array()) return false;
    bool changed = false;
    for (const Json& node : external) {
        const std::string id = node_id(node);
        if (id.empty()) continue;
        if (!known.count(id)) {
            target.push_back(node);
            // The new node comes in with what is below it, so those ids count as known too;
            // otherwise a repeat of one later in external would be added again. node_ids takes a
            // list, hence the array around the node.
            for (const std::string& inner : node_ids(Json::array({node}))) known.insert(inner);
            changed = true;
        } else if (is_kind(node, "category")) {
            const Json* external_children = children_of(node);
            if (!external_children) continue;
            for (Json& own : target)
                if (node_id(own) == id) {
                    if (!is_kind(own, "category")) break;
                    if (!children_of(own)) own["children"] = Json::array();
                    // The call stands before || so that it runs even after an earlier change.
                    changed =
                        merge_missing_nodes(own["children"], *external_children, known) || changed;
                    break;
                }
        }
    }
    return changed;
}

// Adds nodes and templates that state lacks; those it already has stay as they are. The open
// categories, selection and cursors of the file data are looked at only if something was new. The
// open ones then join those in state, while the selection and cursor positions replace its own.
bool merge_external_data(NotesState& state, const Json& file_data) {
    if (!file_data.is_object()) return false;
    std::set<std::string> known = node_ids(state.items);
    bool changed = false;
    if (file_data.contains("items"))
        changed = merge_missing_nodes(state.items, file_data["items"], known);
    if (file_data.contains(FIELD_TEMPLATES_KEY)) {
        for (const Json& t : clean_field_templates(file_data[FIELD_TEMPLATES_KEY])) {
            const std::string id = node_id(t), name = base::casefold(t["name"].get<std::string>());
            bool present = false;
            // The same id or the same name, ignoring case, counts as the same template. Templates
            // added by this loop are compared too, so two of one name in the file data give one.
            for (const Json& own : state.field_templates)
                present = present || node_id(own) == id ||
                          base::casefold(base::json_string(own, "name")) == name;
            if (!present) {
                state.field_templates.push_back(t);
                changed = true;
            }
        }
    }
    if (!changed) return false;
    if (file_data.contains("expanded_categories") && file_data["expanded_categories"].is_array())
        for (const Json& id : file_data["expanded_categories"])
            state.expanded.insert(text_value(id));
    if (file_data.contains("last_selected_id")) {
        const std::string id = text_value(file_data["last_selected_id"]);
        if (!id.empty()) state.last_selected_id = id;
    }
    if (file_data.contains("cursor_positions")) {
        const Json outside = clean_cursor_positions(file_data["cursor_positions"]);
        for (auto it = outside.begin(); it != outside.end(); ++it)
            state.cursor_positions[it.key()] = it.value();
    }
    return true;
}

bool expand_parents_for_node(NotesState& state, const std::string& id) {
    std::vector<std::string> above;
    std::function<bool(Json&)> search = [&](Json& nodes) {
        for (Json& node : nodes) {
            if (node_id(node) == id ||
                (is_kind(node, "note_ref") && base::json_string(node, "note_id") == id))
                return true;
            if (is_kind(node, "category"))
                if (Json* children = children_of(node)) {
                    // Same stack as in category_path_for_node, but of ids, since expanded is kept
                    // by id. The node itself is not opened even if it is a category, and nothing
                    // changes when it is not found.
                    above.push_back(node_id(node));
                    if (search(*children)) return true;
                    above.pop_back();
                }
        }
        return false;
    };
    if (!state.items.is_array() || !search(state.items)) return false;
    for (const std::string& category : above) state.expanded.insert(category);
    return true;
}

void remember_recent_note(NotesState& state, const std::string& id) {
    auto found = find_node(state.items, id);
    if (!found || !is_kind(*found->node, "note")) return;
    auto& recent = state.recent_note_ids;
    // Removing the id before putting it in front keeps it from standing there twice: [a, b, c]
    // with c becomes [c, a, b]. The list is then cut to five, so the oldest falls off.
    recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
    recent.insert(recent.begin(), id);
    if (recent.size() > 5) recent.resize(5);
}

std::vector<std::pair<std::string, std::string>> recent_note_choices(NotesState& state) {
    Json ids = Json::array();
    for (const std::string& id : state.recent_note_ids) ids.push_back(id);
    // Writes the cleaned list back to state, so asking for the choices also drops notes that have
    // been deleted.
    state.recent_note_ids = clean_recent_note_ids(state.items, ids);
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& id : state.recent_note_ids) {
        auto found = find_node(state.items, id);
        if (!found) continue;
        std::string label = note_title(*found->node);
        if (auto path = category_path_for_node(state.items, id); path && !path->empty())
            label = base::join(*path, "\\") + "\\" + label;
        out.emplace_back(label, id);
    }
    return out;
}

void UndoStack::push(const std::string& description, const NotesState& state) {
    // The newest entry stands in front, at index 0, and the oldest drop off the end past LIMIT. An
    // entry holds the tree, the open categories, the selection and the cursors; field templates
    // and recent notes are not part of undo.
    entries_.insert(entries_.begin(), UndoEntry{description, state.items, state.expanded,
                                                state.last_selected_id, state.cursor_positions});
    if (entries_.size() > LIMIT) entries_.resize(LIMIT);
}

UndoEntry UndoStack::take(size_t index) {
    UndoEntry entry = entries_.at(index);
    // Entries newer than the chosen one go with it, as they hold states later than the one
    // returned to: taking 1 of [e0, e1, e2] leaves [e2]. at() throws on a bad index before
    // anything is erased.
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(index) + 1);
    return entry;
}

// Puts the saved tree back but keeps the nodes in outside_ids that the snapshot lacks. They are
// cut out of the current tree and merged into the restored one, so this must happen before
// state.items is replaced. Their cursor positions are carried over too, from a copy taken before
// the saved ones overwrite them. Nodes added since the snapshot that are neither in the set nor
// below such a node disappear.
void restore_undo_entry(NotesState& state, const UndoEntry& entry,
                        const std::set<std::string>& outside_ids) {
    Json restored = entry.items;
    std::set<std::string> known = node_ids(restored);
    std::set<std::string> keep;
    for (const std::string& id : outside_ids)
        if (!known.count(id)) keep.insert(id);
    if (!keep.empty()) merge_missing_nodes(restored, keep_outside_nodes(state.items, keep), known);
    state.items = std::move(restored);
    state.expanded = entry.expanded;
    state.last_selected_id = entry.last_selected_id;
    const Json current_cursors = state.cursor_positions;
    state.cursor_positions = entry.cursor_positions;
    for (const std::string& id : keep)
        if (current_cursors.contains(id)) state.cursor_positions[id] = current_cursors[id];
}

std::optional<size_t> match_typed_category(const std::vector<std::string>& labels,
                                           const std::string& typed) {
    const std::string text = base::to_lower_unicode(base::python_strip(typed));
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string label = base::to_lower_unicode(labels[i]);
        // First pass: the typed text is a whole label or its tail after a backslash. "plans" fits
        // "Work\Plans" but not "Work\Old Plans", where a blank stands before the tail. The first
        // fitting label wins.
        if (label == text || (label.size() > text.size() && !text.empty() &&
                              label.compare(label.size() - text.size(), text.size(), text) == 0 &&
                              label[label.size() - text.size() - 1] == '\\'))
            return i;
    }
    // Second pass: the text anywhere in a label, so "pla" finds "Work\Plans". Empty text is kept
    // out, as it is found in every string.
    if (!text.empty())
        for (size_t i = 0; i < labels.size(); ++i)
            if (base::to_lower_unicode(labels[i]).find(text) != std::string::npos) return i;
    return std::nullopt;
}

std::vector<fs::path> legacy_data_candidates(const fs::path& program_folder,
                                             const fs::path& data_file) {
    std::vector<fs::path> out;
    for (const fs::path& folder : {program_folder / "Data", program_folder})
        for (const char* name : {"quilmo_notes_data.json", "quilmo_notes.json"}) {
            const fs::path candidate = folder / name;
            std::error_code ec;
            // Compares canonical forms, so the current data file is left out even if it is reached
            // through a link. weakly_canonical accepts paths that do not exist; whether a
            // candidate exists is not tested here.
            if (fs::weakly_canonical(candidate, ec) != fs::weakly_canonical(data_file, ec))
                out.push_back(candidate);
        }
    return out;
}

}  // namespace quilmo::notes

namespace quilmo::notes {

std::string snippet_at(const std::string& text, size_t position) {
    std::string snippet = code_point_slice(text, position, position + 80);
    // Goes byte by byte without harm to longer characters, since the bytes of a multi-byte UTF-8
    // sequence are all 0x80 or above. A CR LF pair becomes two blanks.
    for (char& c : snippet)
        if (c == '\r' || c == '\n') c = ' ';
    return snippet;
}

namespace {

// A text member without a copy; empty for anything else.
std::string_view text_of(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string()
               ? std::string_view(it->get_ref<const std::string&>())
               : std::string_view();
}

}  // namespace

// Gives at most one result for a note, the first hit in a fixed order: text, title, category,
// attachment, link, field. A text hit carries the code point where its first match starts; the
// others carry -1, as they have no place in the text. An option missing from the map counts as on.
std::vector<SearchResult> search_all_notes(Json& items, const std::string& text,
                                           const SearchOptions& options) {
    std::vector<SearchResult> results;
    auto option = [&](const char* key) {
        auto it = options.find(key);
        return it == options.end() || it->second;
    };
    // Read once before the loop over the notes. The order must be the same as that of names in on,
    // which finds its flag by index.
    const bool kinds[6] = {option("note_text"),       option("note_title"), option("category_name"),
                           option("attachment_name"), option("link_name"),  option("field_text")};
    auto on = [&](const char* key) {
        static const char* const names[6] = {"note_text",       "note_title", "category_name",
                                             "attachment_name", "link_name",  "field_text"};
        for (int i = 0; i < 6; ++i)
            if (names[i][0] == key[0] && std::string_view(names[i]) == key) return kinds[i];
        return true;
    };
    const FoldedNeedle needle(text);
    auto holds = [&](std::string_view haystack) { return needle.found_in(haystack); };
    for (const NodePath& entry : all_unique_notes(items)) {
        const Json& note = *entry.node;
        const std::string& path = entry.label;
        auto id = [&] { return node_id(note); };
        if (on("note_text")) {
            const std::string body_text = note_text(note);
            const std::string_view body_view = body_text;
            // The quick test comes first; the mapped search, which gives the position, runs only
            // for notes that pass it.
            const auto matches =
                holds(body_view) ? find_all_folded(body_view, text) : std::vector<TextMatch>();
            const std::string body(matches.empty() ? std::string_view() : body_view);
            if (!matches.empty()) {
                results.push_back(
                    {id(), static_cast<long>(matches.front().start),
                     path + ". Note text. " + snippet_at(body, matches.front().start)});
                continue;
            }
        }
        if (on("note_title") && holds(text_of(note, "title"))) {
            results.push_back({id(), -1, path + ". Matched note title"});
            continue;
        }
        if (on("category_name")) {
            // Every part of the path but the note's own title.
            std::optional<std::string_view> part;
            const std::string_view rest(path);
            // Takes each part that ends in a backslash and stops at the first hit. For
            // Work\Plans\June the parts are Work and Plans; June has no backslash after it, so the
            // loop ends there.
            for (size_t from = 0, cut; !part && (cut = rest.find('\\', from)) != rest.npos;
                 from = cut + 1)
                if (holds(rest.substr(from, cut - from))) part = rest.substr(from, cut - from);
            if (part) {
                results.push_back({id(), -1, path + ". Matched category " + std::string(*part)});
                continue;
            }
        }
        auto list = [&](const char* key) -> const Json& {
            // Returned by reference, so the empty list must outlive the call, hence static.
            static const Json empty = Json::array();
            return note.contains(key) && note[key].is_array() ? note[key] : empty;
        };
        std::optional<std::string> label;
        if (on("attachment_name"))
            for (const Json& a : list("attachments")) {
                const std::string_view name = text_of(a, "name");
                // Only the last part of the path is searched, so the name of a folder in it gives
                // no hit. It also serves as the label for an attachment without a name.
                const std::string file =
                    fs::path(std::string(text_of(a, "path"))).filename().string();
                if (holds(name) || holds(file)) {
                    label =
                        path + ". Matched attachment " + (name.empty() ? file : std::string(name));
                    break;
                }
            }
        if (!label && on("link_name"))
            for (const Json& l : list("links")) {
                const std::string_view title = text_of(l, "title"), url = text_of(l, "url");
                if (holds(title) || holds(url)) {
                    label = path + ". Matched link " + std::string(title.empty() ? url : title);
                    break;
                }
            }
        if (!label && on("field_text"))
            for (const Json& f : list("fields")) {
                const std::string_view name = text_of(f, "name");
                if (holds(name) || holds(text_of(f, "text"))) {
                    label = path + ". Matched field " +
                            (name.empty() ? std::string("unnamed field") : std::string(name));
                    break;
                }
            }
        if (label) results.push_back({id(), -1, *label});
    }
    return results;
}

namespace {

// Puts an empty list into the node when there is none, so the callers can loop without checks; an
// export can thereby add empty members to the notes.
Json& children_list(Json& node, const char* key) {
    if (!node.contains(key) || !node[key].is_array()) node[key] = Json::array();
    return node[key];
}

}  // namespace

// Writes a heading, a blank line, then the parts of the note or the children one level deeper. A
// reference is written out with the full text of its note. Headings stop at six marks, the deepest
// Markdown has, though the tree may go deeper. A note's lines end with an empty one, so the join
// in the parent leaves a blank line before the next heading: title A with text x gives "#
// A\n\nx\n".
std::string export_node_text(Json& items, Json& node, int level) {
    std::vector<std::string> lines;
    lines.push_back(std::string(static_cast<size_t>(std::min(level, 6)), '#') + " " +
                    node_title(items, node));
    lines.push_back("");
    if (Json* note = resolve_note(items, node)) {
        lines.push_back(note_text(*note));
        lines.push_back("");
        const Json& attachments = children_list(*note, "attachments");
        if (!attachments.empty()) {
            lines.push_back("Attachments:");
            for (const Json& a : attachments)
                lines.push_back("- " + base::json_string(a, "name") + ": " +
                                base::json_string(a, "path"));
            lines.push_back("");
        }
        const Json& links = children_list(*note, "links");
        if (!links.empty()) {
            lines.push_back("Links:");
            for (const Json& l : links)
                lines.push_back("- " +
                                (l.contains("title") ? base::json_string(l, "title")
                                                     : base::json_string(l, "url")) +
                                ": " + base::json_string(l, "url"));
            lines.push_back("");
        }
        const std::vector<std::string> related = related_note_ids_for(items, note);
        if (!related.empty()) {
            lines.push_back("Related notes:");
            for (const std::string& id : related) {
                auto found = find_node(items, id);
                lines.push_back("- " + (found && node_type(*found->node) == "note"
                                            ? note_title(*found->node)
                                            : std::string("Missing note")));
            }
            lines.push_back("");
        }
        for (const Json& f : children_list(*note, "fields")) {
            lines.push_back(base::json_string(f, "name") + ":");
            lines.push_back(base::json_string(f, "text"));
            lines.push_back("");
        }
    } else if (node_type(node) == "category") {
        for (Json& child : children_list(node, "children"))
            lines.push_back(export_node_text(items, child, level + 1));
    }
    return base::join(lines, "\n");
}

std::string note_and_fields_clipboard_text(const Json& note) {
    std::vector<std::string> lines = {note_title(note), ""};
    const std::string text = note_text(note);
    if (!text.empty()) lines.push_back(rstrip(text));
    std::vector<std::pair<std::string, std::string>> fields;
    if (note.contains("fields") && note["fields"].is_array())
        for (const Json& f : note["fields"]) {
            const std::string name = base::python_strip(base::json_string(f, "name"));
            const std::string value = base::json_string(f, "text");
            // A field with neither name nor text is left out; one with text but no name is called
            // Field.
            if (!name.empty() || !value.empty())
                fields.emplace_back(name.empty() ? "Field" : name, value);
        }
    if (!fields.empty()) {
        // With this line the first field stands two blank lines below what comes before it, be it
        // the note text or the title alone; later fields follow after one.
        if (!text.empty()) lines.push_back("");
        for (const auto& [name, value] : fields) {
            lines.push_back("");
            lines.push_back(name + ":");
            if (!value.empty()) lines.push_back(rstrip(value));
        }
    }
    std::string joined = base::join(lines, "\r\n");
    // Trailing white space goes first, so that the result ends in exactly one CR LF whatever the
    // last part was.
    return rstrip(joined) + "\r\n";
}

}  // namespace quilmo::notes
