/*
 * Keeps the user's databases as one JSON document in memory and writes the whole of it to a single
 * file. Loading drops records of unusable shape, normalizes fields, repairs shared field ids and
 * remembers the file's stamp and bytes. Saving compares the file with these and, if another window
 * has written it, merges both documents with the remembered text as common base. Mutating methods
 * change the document, save, and undo the change if the save fails, which works because a failed
 * save leaves the document alone. A successful merge replaces the document, so pointers into it
 * must not outlive a save.
 */
#include "database_manager/database_store.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <sys/stat.h>

#include <uuid/uuid.h>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "database_manager/field_values.h"

namespace quilmo::database {

namespace fs = std::filesystem;

// Matches the whole name after stripping and case folding: " Notes " counts, but "Outcome or
// Notes" does not. The entries of the set must therefore stay in folded form.
bool is_long_text_field_name(std::string_view name) {
    static const std::set<std::string> names = {"memo",     "note",     "plot",       "notes",
                                                "review",   "comment",  "details",    "summary",
                                                "comments", "synopsis", "description"};
    return names.count(base::casefold(base::python_strip(name))) > 0;
}

std::string new_id() {
    uuid_t raw;
    uuid_generate_random(raw);
    // The text form of a UUID has 36 characters, and uuid_unparse_lower adds a terminating zero.
    char text[37];
    uuid_unparse_lower(raw, text);
    return text;
}

// Brings a field into the form the rest of the code relies on: an id, a known type, a list of
// choices and the other keys present. It accepts a bare string or an object; load() removes fields
// of other shapes beforehand. Keys it does not know are left in place, and load() compares the
// result with the input to decide whether the file needs rewriting.
Json normalize_field(Json field) {
    // A bare string is taken as the name of a plain edit field, and the record is built from
    // scratch around it with a new id.
    if (field.is_string()) {
        Json record = Json::object();
        record["id"] = new_id();
        record["name"] = field.get<std::string>();
        record["type"] = "edit";
        record["choices"] = Json::array();
        record["required"] = false;
        record["help"] = "";
        record["show_in_results"] = false;
        return record;
    }
    // Entries store their values under the field id, so an existing id has to survive; only a
    // missing, empty or null one is replaced.
    if (!field.contains("id") || field["id"] == Json("") || field["id"].is_null())
        field["id"] = new_id();
    const std::pair<const char*, Json> defaults[] = {
        {"name", ""},        {"type", "edit"}, {"choices", Json::array()},
        {"required", false}, {"help", ""},     {"show_in_results", false}};
    for (const auto& [key, value] : defaults)
        if (!field.contains(key)) field[key] = value;
    if (!field["type"].is_string() || !is_field_type(field["type"].get<std::string>()))
        field["type"] = "edit";
    // An edit field with a long-text name becomes multiline, so "Notes" of type "edit" turns into
    // "multiline". Setting preserve_edit to true is the way to keep such a field on a single line.
    // This runs after the type check, so a field whose unknown type was just reset to "edit" is
    // covered too.
    if (field["type"] == "edit" && field["name"].is_string() &&
        is_long_text_field_name(field["name"].get<std::string>()) &&
        !(field.contains("preserve_edit") && field["preserve_edit"] == true))
        field["type"] = "multiline";
    if (!field["choices"].is_array()) field["choices"] = Json::array();
    return field;
}

// Always writes preserve_edit, which normalize_field reads: true keeps an edit field from being
// turned into multiline because of its name.
Json starter_field(const std::string& id, const std::string& name, const std::string& type,
                   const std::vector<std::string>& choices, bool required, const std::string& help,
                   bool show_in_results, bool preserve_edit) {
    Json f = Json::object();
    f["id"] = id;
    f["name"] = name;
    f["type"] = type;
    f["choices"] = choices;
    f["required"] = required;
    f["help"] = help;
    f["show_in_results"] = show_in_results;
    f["preserve_edit"] = preserve_edit;
    return f;
}

// The ids are fixed texts rather than new_id() values, because add_missing_sample_databases
// recognizes a sample by its id. Changing one would make an existing sample look missing. The
// default id set below must also name one of the samples.
Json starter_database_data() {
    struct F {
        const char* id;
        const char* name;
        const char* type;
        std::vector<std::string> choices;
        bool results;
    };
    struct D {
        const char* id;
        const char* name;
        std::vector<F> fields;
    };
    const std::vector<D> samples = {
        {"starter-contacts",
         "Sample Contacts",
         {{"starter-contacts-first-name", "First Name", "edit", {}, true},
          {"starter-contacts-last-name", "Last Name", "edit", {}, true},
          {"starter-contacts-phone", "Phone", "edit", {}, true},
          {"starter-contacts-email", "Email", "edit", {}, true},
          {"starter-contacts-address", "Address", "multiline", {}, false},
          {"starter-contacts-town-city", "Town or City", "edit", {}, false},
          {"starter-contacts-state-county", "State or County", "edit", {}, false},
          {"starter-contacts-postal-code", "Zip or Postal Code", "edit", {}, false},
          {"starter-contacts-country", "Country", "edit", {}, false},
          {"starter-contacts-birthday", "Birthday", "date", {}, false},
          {"starter-contacts-notes", "Notes", "multiline", {}, false}}},
        {"starter-reading-list",
         "Sample Reading List",
         {{"starter-reading-author", "Author", "edit", {}, true},
          {"starter-reading-title", "Title", "edit", {}, true},
          {"starter-reading-series", "Series", "edit", {}, false},
          {"starter-reading-series-number", "Series Number", "decimal", {}, false},
          {"starter-reading-status",
           "Status",
           "combo",
           {"To Read", "Reading", "Finished", "Abandoned", "Reference"},
           true},
          {"starter-reading-format",
           "Format",
           "radio",
           {"Audio", "Braille", "Ebook", "Hardback", "Paperback", "Other"},
           false},
          {"starter-reading-genre", "Genre", "edit", {}, false},
          {"starter-reading-publication-year", "Publication Year", "integer", {}, false},
          {"starter-reading-print-pages", "Print Pages", "integer", {}, false},
          {"starter-reading-rating", "Rating", "decimal", {}, false},
          {"starter-reading-synopsis", "Synopsis", "multiline", {}, false},
          {"starter-reading-notes", "Notes", "multiline", {}, false}}},
        {"starter-appointments",
         "Sample Appointments",
         {{"starter-appointments-date", "Appointment Date", "date", {}, true},
          {"starter-appointments-time", "Time", "edit", {}, true},
          {"starter-appointments-person", "Person or Department", "edit", {}, true},
          {"starter-appointments-location", "Location", "edit", {}, false},
          {"starter-appointments-purpose", "Purpose", "edit", {}, false},
          {"starter-appointments-questions", "Questions to Ask", "multiline", {}, false},
          {"starter-appointments-outcome", "Outcome or Notes", "multiline", {}, false},
          {"starter-appointments-follow-up-needed", "Follow Up Needed", "checkbox", {}, false},
          {"starter-appointments-follow-up-date", "Follow Up Date", "date", {}, false}}},
        {"starter-articles-research",
         "Sample Articles and Research",
         {{"starter-articles-title", "Title", "edit", {}, true},
          {"starter-articles-author-source", "Author or Source", "edit", {}, true},
          {"starter-articles-topic", "Topic", "edit", {}, true},
          {"starter-articles-publication-date", "Publication Date", "date", {}, false},
          {"starter-articles-website", "Website Link", "link", {}, false},
          {"starter-articles-summary", "Summary", "multiline", {}, false},
          {"starter-articles-key-points", "Key Points", "multiline", {}, false},
          {"starter-articles-follow-up", "Follow Up Needed", "checkbox", {}, false},
          {"starter-articles-notes", "Notes", "multiline", {}, false}}},
        {"starter-personal-notes",
         "Sample Personal Notes",
         {{"starter-notes-title", "Title", "edit", {}, true},
          {"starter-notes-category",
           "Category",
           "combo",
           {"General", "Home", "Work", "Idea", "Reminder", "Reference"},
           true},
          {"starter-notes-date", "Date", "date", {}, true},
          {"starter-notes-note", "Note", "multiline", {}, false},
          {"starter-notes-tags", "Tags", "edit", {}, false},
          {"starter-notes-action-needed", "Action Needed", "checkbox", {}, false}}},
    };
    Json doc = Json::object();
    doc["version"] = 1;
    doc["default_database_id"] = "starter-contacts";
    doc["databases"] = Json::array();
    for (const auto& d : samples) {
        Json db = Json::object();
        db["id"] = d.id;
        db["name"] = d.name;
        db["fields"] = Json::array();
        for (const auto& f : d.fields)
            db["fields"].push_back(
                starter_field(f.id, f.name, f.type, f.choices, false, "", f.results, false));
        db["entries"] = Json::array();
        doc["databases"].push_back(std::move(db));
    }
    return doc;
}

// Tries the stripped name itself, then the name with 2, 3 and so on until one is free. Only the
// candidate is case-folded before the comparison, so `existing` must already hold folded names.
// With "contacts" and "contacts 2" in it, wanting "Contacts" gives "Contacts 3".
std::string unique_database_name(const std::vector<std::string>& existing,
                                 std::string_view wanted) {
    std::string base = base::python_strip(wanted);
    // A blank name still needs something to count from.
    if (base.empty()) base = "Database";
    auto taken = [&](const std::string& name) {
        return std::find(existing.begin(), existing.end(), base::casefold(name)) != existing.end();
    };
    if (!taken(base)) return base;
    for (int n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

// Rates how well a stored value suits a field, for repair_duplicate_field_ids. Empty text scores
// 0. A value that fits a restricted type scores 5 and one that does not scores 0, while other
// types take any text for 1. A restricted type thus beats free text when the values fit it, and
// loses when none do.
int field_value_match_score(const Json& field, const Json& value) {
    const std::string text = base::python_strip(value_display_text(field, value));
    if (text.empty()) return 0;
    const std::string type = field_type(field);
    if (type == "combo" || type == "radio") {
        if (auto it = field.find("choices"); it != field.end() && it->is_array())
            for (const auto& c : *it)
                if (c.is_string() && c.get<std::string>() == text) return 5;
        return 0;
    }
    if (type == "date") return parse_date_text(text) ? 5 : 0;
    if (type == "integer") return parse_number_text(text, true) ? 5 : 0;
    if (type == "decimal") return parse_number_text(text, false) ? 5 : 0;
    if (type == "checkbox") {
        const std::string lower = base::to_lower_unicode(text);
        // The raw value is tested as well as its text, so a stored JSON boolean counts whatever
        // words it is displayed with.
        return value.is_boolean() || lower == "no" || lower == "yes" || lower == "true" ||
                       lower == "false"
                   ? 5
                   : 0;
    }
    return 1;
}

// Makes sure no two fields of a database share an id, since entry values are looked up by it. Of
// the fields sharing one, the field that best suits the stored values keeps the id and so the
// data; the others get new ids and have no values under them yet. Returns whether anything was
// changed.
bool repair_duplicate_field_ids(Json& database) {
    Json& fields = database["fields"];
    bool changed = false;
    // A vector rather than a map keeps the groups in field order; each holds an id and the
    // positions of the fields using it.
    std::vector<std::pair<std::string, std::vector<size_t>>> groups;
    for (size_t i = 0; i < fields.size(); ++i) {
        Json& f = fields[i];
        if (!f.contains("id") || f["id"].is_null() || f["id"] == Json("")) {
            f["id"] = new_id();
            changed = true;
        }
        // An id that is not text is grouped by its JSON form, so grouping does not throw on it.
        const std::string id = f["id"].is_string() ? f["id"].get<std::string>() : f["id"].dump();
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& x) { return x.first == id; });
        if (g == groups.end())
            groups.push_back({id, {i}});
        else
            g->second.push_back(i);
    }
    // Stands in for entries that have no value under the id. The pointers collected below refer to
    // this or into the entries, and stay valid because the loop only changes fields.
    const Json none;
    for (const auto& [id, positions] : groups) {
        if (positions.size() < 2) continue;
        const Json id_value = fields[positions[0]]["id"];
        std::vector<const Json*> values;
        if (auto e = database.find("entries"); e != database.end() && e->is_array())
            for (const auto& entry : *e) {
                const Json* v = &none;
                if (auto vs = entry.find("values");
                    vs != entry.end() && vs->is_object() && id_value.is_string())
                    if (auto it = vs->find(id_value.get<std::string>()); it != vs->end()) v = &*it;
                values.push_back(v);
            }
        // Starts with the first field at score 0, and only a strictly higher score replaces it.
        // With no entries, or on a tie, the earliest field therefore keeps the id. If a date field
        // scores 5, 5 and 0 over three entries and an edit field 1, 1 and 1, the date field wins
        // by 10 to 3.
        size_t keep = positions[0];
        int best = 0;
        for (size_t p : positions) {
            int score = 0;
            for (const Json* v : values) score += field_value_match_score(fields[p], *v);
            if (score > best) {
                best = score;
                keep = p;
            }
        }
        for (size_t p : positions)
            if (p != keep) {
                fields[p]["id"] = new_id();
                changed = true;
            }
    }
    return changed;
}

// Produces the exact text that goes into the file. save() also remembers this text and later
// compares it byte for byte with the file, so nothing may alter it between here and the write.
std::string database_file_text(const Json& document) {
    base::JsonWriteOptions o;
    o.indent = 2;
    o.ensure_ascii = true;
    o.crlf = true;
    o.final_newline = false;
    return base::to_python_json(document, o);
}

shell::SaveResult ensure_data_file(const fs::path& folder) {
    const fs::path file = folder / DATA_FILE_NAME;
    return shell::run_save(file, [&] {
        fs::create_directories(folder);
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is missing still counts as
        // present and is not replaced by the sample data.
        if (!fs::exists(fs::symlink_status(file, ec)))
            base::atomic_write_file(file, database_file_text(starter_database_data()));
    });
}

namespace {

// The top level the program relies on; a file without it is not used at all.
std::string top_level_problem(const Json& doc) {
    // Only a wrong type is a problem here. A missing key passes, because load() fills it in
    // afterwards.
    if (auto it = doc.find("databases"); it != doc.end() && !it->is_array())
        return "\"databases\" is not a list";
    if (auto it = doc.find("default_database_id"); it != doc.end() && !it->is_string())
        return "\"default_database_id\" is not text";
    return "";
}

// How a dropped database is named: its name, or its place when the name is no text.
std::string database_label(const Json& db, size_t position) {
    if (db.is_object())
        if (auto it = db.find("name"); it != db.end() && it->is_string())
            return "The database " + it->get<std::string>();
    return "Database " + std::to_string(position);
}

// Returns the reason a database cannot be used, worded to follow "was left out: ", or an empty
// string if it can. Missing keys are accepted; only values of the wrong type count. This is what
// lets later code call iterators and text functions on these members without checking again.
std::string database_problem(const Json& db) {
    if (!db.is_object()) return "it is not a record";
    if (auto it = db.find("id"); it != db.end() && !it->is_string()) return "its id is not text";
    if (auto it = db.find("name"); it != db.end() && !it->is_string())
        return "its name is not text";
    if (auto it = db.find("fields"); it != db.end() && !it->is_array())
        return "its fields are not a list";
    if (auto it = db.find("entries"); it != db.end() && !it->is_array())
        return "its entries are not a list";
    return "";
}

// Accepts just what normalize_field can handle: a bare string, or an object whose id is text, null
// or missing. A number as id makes the field unusable.
bool unusable_field(const Json& f) {
    if (f.is_string()) return false;
    if (!f.is_object()) return true;
    auto id = f.find("id");
    return id != f.end() && !id->is_string() && !id->is_null();
}

// Stricter than for fields: an id that is null is refused as well, because nothing later gives
// entries a replacement id. A missing id or missing values are accepted.
bool unusable_entry(const Json& e) {
    if (!e.is_object()) return true;
    if (auto v = e.find("values"); v != e.end() && !v->is_object()) return true;
    auto id = e.find("id");
    return id != e.end() && !id->is_string();
}

// Leaves out what the program cannot work with, one database, field or entry at a
// time, so one bad record does not cost the user every other database.
std::vector<std::string> drop_unusable_parts(Json& doc) {
    std::vector<std::string> dropped;
    if (!doc.contains("databases")) return dropped;
    Json kept = Json::array();
    // Counts from 1 and includes databases that are dropped, so "Database 3" names the third one
    // in the user's file.
    size_t position = 0;
    for (auto& db : doc["databases"]) {
        ++position;
        if (const std::string problem = database_problem(db); !problem.empty()) {
            dropped.push_back(database_label(db, position) + " was left out: " + problem + ".");
            continue;
        }
        // Taken before the database is moved into `kept`.
        const std::string label = database_label(db, position);
        for (const char* key : {"fields", "entries"}) {
            auto list = db.find(key);
            if (list == db.end()) continue;
            Json usable = Json::array();
            size_t left_out = 0;
            for (auto& item : *list) {
                // The first letter of the key tells the two lists apart, "fields" from "entries".
                if (key[0] == 'f' ? unusable_field(item) : unusable_entry(item))
                    ++left_out;
                else
                    usable.push_back(std::move(item));
            }
            *list = std::move(usable);
            if (left_out == 0) continue;
            const bool one = left_out == 1;
            const std::string what =
                key[0] == 'f' ? (one ? "field" : "fields") : (one ? "entry" : "entries");
            // The label's first letter is lowered because it now stands inside a sentence, as in
            // "2 fields of the database Contacts were left out: they are not of a usable form." A
            // database without a name gives "1 entry of database 3 was left out: it is not of a
            // usable form."
            dropped.push_back(std::to_string(left_out) + " " + what + " of " +
                              base::to_lower_ascii(label.substr(0, 1)) + label.substr(1) +
                              (one ? " was" : " were") + " left out: " +
                              (one ? "it is" : "they are") + " not of a usable form.");
        }
        kept.push_back(std::move(db));
    }
    doc["databases"] = std::move(kept);
    return dropped;
}

// Cheap fingerprint of a file: inode, size and modification time in nanoseconds, where 5 s and 7
// ns become 5000000007. The inode helps because a file replaced by renaming another over it
// normally has a new one, even with equal size and time. If stat fails the default stamp is
// returned, and callers test for inode >= 0 before they rely on the file.
FileStamp stamp_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_ino), static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Records of `list` by id (those without one are not merged).
std::map<std::string, const Json*> by_id(const Json& list) {
    // The map points into `list`, which must outlive it and stay unchanged. Of records with the
    // same id, emplace keeps the first.
    std::map<std::string, const Json*> out;
    if (list.is_array())
        for (const auto& r : list)
            if (r.is_object() && r.contains("id")) out.emplace(base::json_string(r, "id"), &r);
    return out;
}

const Json* found(const std::map<std::string, const Json*>& map, const std::string& id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

// Three-way merge of record lists by id: `base` as both sides read it, `ours` and
// `theirs` as each changed it. Records kept in our order, theirs new at the end.
// `both` merges a record both sides kept (a database); without it an entry both
// changed is kept in both forms, theirs under a new id.
Json merge_records(const Json& base, const Json& ours, const Json& theirs, int& kept_twice,
                   const std::function<Json(const Json&, const Json&, const Json&)>& both = {}) {
    // The maps are for lookup only; the order of the result comes from walking `ours` and then
    // `theirs`.
    const auto base_ids = by_id(base), their_ids = by_id(theirs), our_ids = by_id(ours);
    Json out = Json::array();
    for (const auto& mine : ours) {
        // Without an id there is no counterpart to look for, so our record is kept as it is.
        if (!mine.is_object() || !mine.contains("id")) {
            out.push_back(mine);
            continue;
        }
        const std::string id = base::json_string(mine, "id");
        const Json* before = found(base_ids, id);
        const Json* other = found(their_ids, id);
        if (!other) {
            // Gone from theirs: deleted there unless it is new here; kept if changed here.
            if (!before || mine != *before) out.push_back(mine);
        } else if (before && mine == *before) {
            out.push_back(*other);
        } else if (!before || *other == *before || *other == mine) {
            // Reached when the record is not in the base, or theirs did not change it, or both
            // sides ended up the same. Ours is right in these cases. A database known to the base
            // still goes through `both`, which comes to the same values by its own rules.
            out.push_back(before && both ? both(*before, mine, *other) : mine);
        } else if (both) {
            out.push_back(both(*before, mine, *other));
        } else {
            // Both sides changed the same entry differently. Ours keeps the id, and the copy of
            // theirs needs a new one because an id must name a single entry. Base "a", ours "b"
            // and theirs "c" give "b" followed by "c", and the count goes up by one.
            out.push_back(mine);
            Json copy = *other;
            copy["id"] = new_id();
            out.push_back(std::move(copy));
            ++kept_twice;
        }
    }
    // Adds what only the other side has. An id that the base knows but ours lacks was deleted
    // here, so it is not brought back.
    for (const auto& record : theirs)
        if (record.is_object() && record.contains("id")) {
            const std::string id = base::json_string(record, "id");
            if (!found(our_ids, id) && !found(base_ids, id)) out.push_back(record);  // new there
        }
    return out;
}

// A value both sides may have changed: ours where we changed it, else theirs.
Json pick(const Json& base, const Json& ours, const Json& theirs, const char* key) {
    // Null stands for a missing key, so a key absent from both base and ours compares as unchanged
    // and theirs is used. If theirs lacks the key, our value is returned, which may be null.
    const Json none;
    const Json& b = base.contains(key) ? base[key] : none;
    const Json& o = ours.contains(key) ? ours[key] : none;
    return o == b && theirs.contains(key) ? theirs[key] : o;
}

// Starts from our document, so top-level keys other than the two handled here stay as we have
// them. With an empty base, each database counts as new on both sides, and ours is kept where the
// ids agree.
Json merge_documents(const Json& base, const Json& ours, const Json& theirs, int& kept_twice) {
    static const Json no_list = Json::array();
    const auto list = [](const Json& doc) -> const Json& {
        return doc.is_object() && doc.contains("databases") ? doc["databases"] : no_list;
    };
    Json merged = ours;
    merged["default_database_id"] = pick(base, ours, theirs, "default_database_id");
    merged["databases"] = merge_records(
        list(base), list(ours), list(theirs), kept_twice,
        [&kept_twice](const Json& b, const Json& o, const Json& t) {
            Json db = o;
            // Each of these is taken whole from one side. If both windows edited the field list,
            // ours is used; the two lists are not combined field by field.
            for (const char* key : {"name", "fields", "sort"}) {
                Json value = pick(b, o, t, key);
                // Null means that neither side supplies the key, or that we removed it. Erasing it
                // avoids writing, say, a null sort into the file.
                if (value.is_null())
                    db.erase(key);
                else
                    db[key] = std::move(value);
            }
            // Called without `both`, so an entry changed on both sides is kept twice. The counter
            // is captured by reference and adds up over the databases.
            db["entries"] = merge_records(b.value("entries", no_list), o.value("entries", no_list),
                                          t.value("entries", no_list), kept_twice);
            return db;
        });
    return merged;
}

}  // namespace

// Joins the notice from the reader and the sentences about dropped parts, one per line, with no
// leading line break when the first is empty.
std::string LoadReport::notice() const {
    std::string text = shell::set_aside_notice(read);
    for (const auto& sentence : dropped) text += (text.empty() ? "" : "\n") + sentence;
    return text;
}

// path_ is built from folder_ because the parameter has already been moved from, so folder_ must
// be declared before path_ in the class. The empty document set up here is what remains if there
// is no file to read. load() may throw DatabaseFileError, and then no store exists.
DatabaseStore::DatabaseStore(fs::path folder)
    : folder_(std::move(folder)), path_(folder_ / DATA_FILE_NAME) {
    document_ = Json::object();
    document_["version"] = 1;
    document_["default_database_id"] = "";
    document_["databases"] = Json::array();
    load();
}

void DatabaseStore::load() {
    shell::JsonReadOptions options;
    options.shape = shell::JsonShape::Object;
    options.bom = base::BomPolicy::Reject;  // a byte-order mark makes the file unusable
    options.check = top_level_problem;
    load_report_ = LoadReport{shell::read_json_data_file(path_, options), {}};
    shell::DataFileRead& read = load_report_.read;
    // Going on here would let a later save overwrite a file that could neither be used nor kept,
    // so the load stops instead.
    if (read.state == shell::DataFileRead::State::Stuck)
        throw DatabaseFileError("The database file " + path_.string() +
                                " cannot be used and could not be set aside: " + read.reason + ".");
    if (read.read()) {
        // The document is moved out and the slot cleared, as load_report_ stays on as a member and
        // need not hold a second copy.
        Json parsed = std::move(read.value);
        read.value = nullptr;
        load_report_.dropped = drop_unusable_parts(parsed);
        if (!load_report_.dropped.empty()) {
            // The file as the user had it is kept whole before the repaired one replaces it.
            read.kept_as = shell::set_aside_unreadable(path_, load_report_.dropped.front());
            if (read.kept_as.empty())
                throw DatabaseFileError("The database file " + path_.string() +
                                        " cannot be used as it is and could not be set aside.");
            // Marks the read as set aside, so that notice() builds its text from a state matching
            // what was just done.
            read.state = shell::DataFileRead::State::SetAside;
        }
        document_ = std::move(parsed);
    }
    if (!document_.contains("version")) document_["version"] = 1;
    if (!document_.contains("default_database_id")) document_["default_database_id"] = "";
    if (!document_.contains("databases")) document_["databases"] = Json::array();
    // Dropped parts alone are reason enough to write the file again, even if the loop below finds
    // nothing more to repair.
    bool changed = !load_report_.dropped.empty();
    for (auto& db : document_["databases"]) {
        Json fields = Json::array();
        if (auto it = db.find("fields"); it != db.end())
            for (const auto& f : *it) {
                Json normal = normalize_field(f);
                changed = changed || normal != f;
                fields.push_back(std::move(normal));
            }
        db["fields"] = std::move(fields);
        if (!db.contains("entries")) db["entries"] = Json::array();
        // The call stands to the left of || so that it runs even when `changed` is already true.
        // Sort settings come after it, because they name a field id and must be checked against
        // the final ids.
        changed = repair_duplicate_field_ids(db) || changed;
        changed = normalize_sort_settings(db) || changed;
    }
    // The stamp and the bytes together form the base for save(). If the bytes cannot be read,
    // file_text_ stays empty, does not parse as JSON, and save() then merges against an empty
    // base.
    file_stamp_ = stamp_of(path_);
    file_text_.clear();
    try {
        // What a second window's save is told from (an unreadable file: any change).
        if (file_stamp_.inode >= 0) file_text_ = base::read_file_bytes(path_);
    } catch (const std::exception&) {
    }
    // A repair that cannot be written now is written with the next change.
    if (changed) static_cast<void>(save());
}

// Writes the document, merging first if the file differs from what this store last read or wrote.
// The merged document is held apart until the write has succeeded. A failure therefore changes no
// member, and the callers depend on that when they undo their own change.
shell::SaveResult DatabaseStore::save() {
    std::string text;
    std::optional<Json> merged;
    int kept_twice = 0;
    shell::SaveResult result = shell::run_save(path_, [&] {
        fs::create_directories(folder_);
        const FileStamp now = stamp_of(path_);
        // A file that is gone is simply written again. An equal stamp skips reading the file,
        // which is the usual case.
        if (now.inode >= 0 && !(now == file_stamp_)) {
            const std::string there = base::read_file_bytes(path_);
            // A new stamp alone does not prove a change, since the file may have been touched or
            // rewritten with the same content. Only different bytes lead to a merge.
            if (there != file_text_) {
                // With exceptions turned off, parse returns a discarded value on bad input, and
                // that fails the is_object test below.
                const Json theirs = Json::parse(there, nullptr, false);
                const Json base = Json::parse(file_text_, nullptr, false);
                // A file no longer of the form is not merged: the reader sets such aside.
                if (theirs.is_object() && theirs.contains("databases") &&
                    theirs["databases"].is_array())
                    merged = merge_documents(base.is_discarded() ? Json::object() : base, document_,
                                             theirs, kept_twice);
            }
        }
        text = database_file_text(merged ? *merged : document_);
        base::atomic_write_file(path_, text);
    });
    if (!result) return result;
    // What was written becomes the base for the next merge, and the new stamp goes with it.
    // Updating only one of them would make the next save misjudge the file.
    file_text_ = std::move(text);
    file_stamp_ = stamp_of(path_);
    if (merged) {
        // From here on, pointers and references taken from the earlier document are dead. Callers
        // have to look records up again by id after a save.
        document_ = std::move(*merged);
        merge_notice_ =
            kept_twice == 0
                ? "Changes another window saved meanwhile were kept with yours."
                : "Changes another window saved meanwhile were kept with yours; " +
                      std::to_string(kept_twice) +
                      (kept_twice == 1 ? " entry changed in both was kept in both forms."
                                       : " entries changed in both were kept in both forms.");
    }
    return result;
}

// Returns a pointer into the document, or null for an unknown id. It is good only until databases
// are added or removed or a save merges.
Json* DatabaseStore::get_database(std::string_view id) {
    for (auto& db : databases())
        if (base::json_string(db, "id") == id) return &db;
    return nullptr;
}

// The stored default id may name a database that does not exist, so the first in the list is the
// fallback. Null is returned only when there are no databases.
Json* DatabaseStore::preferred_database() {
    const std::string def = base::json_string(document_, "default_database_id");
    if (!def.empty())
        if (Json* db = get_database(def)) return db;
    return databases().empty() ? nullptr : &databases()[0];
}

// Returns the new id rather than a pointer, because the save may have replaced the document. On
// failure the id is empty. The first database added while no default is set becomes the default.
Added DatabaseStore::add_database(const std::string& name, const std::vector<Json>& fields) {
    Json db = Json::object();
    const std::string id = new_id();
    db["id"] = id;
    db["name"] = name;
    db["fields"] = Json::array();
    for (const auto& f : fields) db["fields"].push_back(normalize_field(f));
    db["entries"] = Json::array();
    const Json default_before = document_["default_database_id"];
    databases().push_back(std::move(db));
    if (base::json_string(document_, "default_database_id").empty())
        document_["default_database_id"] = id;
    shell::SaveResult saved = save();
    if (!saved) {
        // The new database was appended last and a failed save adds nothing, so removing the last
        // element undoes it exactly.
        databases().erase(databases().size() - 1);
        document_["default_database_id"] = default_before;
        return {"", std::move(saved)};
    }
    return {id, std::move(saved)};
}

// Appends the samples whose id and name are both absent, and returns the names added. A renamed
// sample is still recognized by its id, and a user's own "sample contacts" blocks the sample of
// that name. One save covers them all, so either each missing sample is added or none is.
std::vector<std::string> DatabaseStore::add_missing_sample_databases(shell::SaveResult& saved) {
    // If nothing is missing, this success is the result and the file is not written.
    saved = shell::SaveResult::success(path_);
    std::set<std::string> ids, names;
    for (const auto& db : databases()) {
        ids.insert(base::json_string(db, "id"));
        names.insert(base::casefold(base::python_strip(base::json_string(db, "name"))));
    }
    std::vector<std::string> added;
    const size_t count_before = databases().size();
    // Held for the loop: iterating a member of the returned temporary would dangle.
    const Json starters = starter_database_data();
    for (const auto& sample : starters["databases"]) {
        const std::string id = sample["id"].get<std::string>();
        const std::string name = base::python_strip(sample["name"].get<std::string>());
        if (ids.count(id) || names.count(base::casefold(name))) continue;
        Json db = Json::object();
        db["id"] = id;
        db["name"] = name;
        db["fields"] = Json::array();
        for (const auto& f : sample["fields"]) db["fields"].push_back(normalize_field(f));
        db["entries"] = Json::array();
        databases().push_back(std::move(db));
        ids.insert(id);
        names.insert(base::casefold(name));
        added.push_back(name);
    }
    if (!added.empty()) {
        const Json default_before = document_["default_database_id"];
        if (base::json_string(document_, "default_database_id").empty())
            document_["default_database_id"] =
                databases().empty() ? "" : base::json_string(databases()[0], "id");
        saved = save();
        // Samples were only appended, so cutting the list back to its earlier length removes just
        // those. The names are cleared to match.
        if (!saved) {
            while (databases().size() > count_before) databases().erase(databases().size() - 1);
            document_["default_database_id"] = default_before;
            added.clear();
        }
    }
    return added;
}

shell::SaveResult DatabaseStore::delete_database(std::string_view id) {
    Json& list = databases();
    // A full copy is needed, since the loop below moves the kept databases out of the list.
    Json before = list;
    const Json default_before = document_["default_database_id"];
    Json kept = Json::array();
    for (auto& db : list)
        if (base::json_string(db, "id") != id) kept.push_back(std::move(db));
    list = std::move(kept);
    // A deleted default passes to the first remaining database, or to an empty id when none is
    // left. add_database then fills the empty id again.
    if (base::json_string(document_, "default_database_id") == id)
        document_["default_database_id"] = list.empty() ? "" : base::json_string(list[0], "id");
    shell::SaveResult saved = save();
    if (!saved) {
        databases() = std::move(before);
        document_["default_database_id"] = default_before;
    }
    return saved;
}

// The id is not checked against the list; preferred_database falls back to the first database if
// it matches none.
shell::SaveResult DatabaseStore::set_default_database(const std::string& id) {
    Json before = document_["default_database_id"];
    document_["default_database_id"] = id;
    shell::SaveResult saved = save();
    if (!saved) document_["default_database_id"] = std::move(before);
    return saved;
}

// Replaces the field list and gives each entry a value for each field. Values stored under the ids
// of removed fields are not erased. An unknown database id reports success without writing.
shell::SaveResult DatabaseStore::update_fields(std::string_view id,
                                               const std::vector<Json>& fields) {
    Json* db = get_database(id);
    if (!db) return shell::SaveResult::success(path_);
    // Copies the whole database and not just its fields, because the entries are changed below as
    // well.
    Json before = *db;
    Json list = Json::array();
    for (const auto& f : fields) list.push_back(normalize_field(f));
    (*db)["fields"] = std::move(list);
    // Runs before the entries are filled up, so the choice of which field keeps a shared id rests
    // on the values already stored. The sort settings follow, once the ids are final.
    repair_duplicate_field_ids(*db);
    normalize_sort_settings(*db);
    for (auto& entry : (*db)["entries"]) {
        if (!entry.contains("values") || !entry["values"].is_object())
            entry["values"] = Json::object();
        for (const auto& f : (*db)["fields"]) {
            const std::string fid = f["id"].get<std::string>();
            // Only a missing value is set to empty text; an existing one is left alone, even if
            // the field's type has changed.
            if (!entry["values"].contains(fid)) entry["values"][fid] = "";
        }
    }
    shell::SaveResult saved = save();
    if (!saved) *db = std::move(before);
    return saved;
}

shell::SaveResult DatabaseStore::set_sort(std::string_view id, const std::string& field_id,
                                          bool descending) {
    Json* db = get_database(id);
    if (!db) return shell::SaveResult::success(path_);
    // The optional tells "no sort before" from a stored one, so that undoing either restores the
    // old value or removes the key.
    std::optional<Json> before;
    if (auto it = db->find("sort"); it != db->end()) before = *it;
    Json sort = Json::object();
    sort["field_id"] = field_id;
    sort["descending"] = descending;
    (*db)["sort"] = std::move(sort);
    normalize_sort_settings(*db);
    shell::SaveResult saved = save();
    if (!saved) {
        if (before)
            (*db)["sort"] = std::move(*before);
        else
            db->erase("sort");
    }
    return saved;
}

// An unknown database id gives an empty entry id together with a success result, so a caller has
// to look at the id as well. The values are stored as given, without a check against the fields.
Added DatabaseStore::add_entry(std::string_view id, const Json& values) {
    Json* db = get_database(id);
    if (!db) return {"", shell::SaveResult::success(path_)};
    Json entry = Json::object();
    const std::string entry_id = new_id();
    entry["id"] = entry_id;
    entry["values"] = values;
    Json& entries = (*db)["entries"];
    entries.push_back(std::move(entry));
    shell::SaveResult saved = save();
    if (!saved) {
        // The reference is used only after a failed save, when the document has not been replaced.
        entries.erase(entries.size() - 1);
        return {"", std::move(saved)};
    }
    return {entry_id, std::move(saved)};
}

// Changes the first entry with the id. An unknown database or entry reports success and writes
// nothing.
shell::SaveResult DatabaseStore::update_entry(std::string_view id, std::string_view entry_id,
                                              const Json& values) {
    Json* db = get_database(id);
    if (!db) return shell::SaveResult::success(path_);
    for (auto& entry : (*db)["entries"])
        if (base::json_string(entry, "id") == entry_id) {
            // The old values are moved out before the new ones are assigned, so `values` must not
            // refer to this entry's own stored values.
            Json before = std::move(entry["values"]);
            entry["values"] = values;
            shell::SaveResult saved = save();
            if (!saved) entry["values"] = std::move(before);
            return saved;
        }
    return shell::SaveResult::success(path_);
}

shell::SaveResult DatabaseStore::delete_entry(std::string_view id, std::string_view entry_id) {
    Json* db = get_database(id);
    if (!db) return shell::SaveResult::success(path_);
    Json& entries = (*db)["entries"];
    // Holds each removed entry with its original position, in ascending order, so that the
    // deletion can be undone.
    std::vector<std::pair<size_t, Json>> removed;
    Json kept = Json::array();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (base::json_string(entries[i], "id") != entry_id)
            kept.push_back(std::move(entries[i]));
        else
            removed.emplace_back(i, std::move(entries[i]));
    }
    entries = std::move(kept);
    shell::SaveResult saved = save();
    // Inserting in ascending order makes each original position valid again. From [a, x, b, x]
    // with x removed, [a, b] remains; inserting at 1 gives [a, x, b], and at 3 the full list is
    // back.
    if (!saved)
        for (auto& [position, entry] : removed)
            entries.insert(entries.begin() + long(position), std::move(entry));
    return saved;
}

// Moves one entry directly before or after another. `moved` becomes true only once the new order
// is saved. An unknown id, or an entry moved relative to itself, gives success with `moved` false.
shell::SaveResult DatabaseStore::move_entry_relative(std::string_view id, std::string_view entry_id,
                                                     std::string_view target_id, bool before,
                                                     bool& moved) {
    moved = false;
    Json* db = get_database(id);
    if (!db) return shell::SaveResult::success(path_);
    Json& entries = (*db)["entries"];
    auto position = [&](std::string_view wanted) -> long {
        for (size_t i = 0; i < entries.size(); ++i)
            if (base::json_string(entries[i], "id") == wanted) return long(i);
        return -1;
    };
    const long from = position(entry_id), to = position(target_id);
    if (from < 0 || to < 0 || from == to) return shell::SaveResult::success(path_);
    Json moving = entries[size_t(from)];
    entries.erase(entries.begin() + from);
    // The target is looked up again because erasing shifts the entries behind the gap. Moving a
    // after c in [a, b, c, d] leaves [b, c, d], where c is at 1; the entry is placed at 2, giving
    // [b, c, a, d].
    const long target = position(target_id);
    if (target < 0) {
        entries.insert(entries.begin() + from, std::move(moving));
        return shell::SaveResult::success(path_);
    }
    const long placed = target + (before ? 0 : 1);
    entries.insert(entries.begin() + placed, std::move(moving));
    shell::SaveResult saved = save();
    if (!saved) {
        // Undoes the move in reverse: take the entry from its new place first, then insert it at
        // `from`, which is an index into the list without it.
        Json back = std::move(entries[size_t(placed)]);
        entries.erase(entries.begin() + placed);
        entries.insert(entries.begin() + from, std::move(back));
        return saved;
    }
    moved = true;
    return saved;
}

}  // namespace quilmo::database
