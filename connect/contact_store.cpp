/*
 * Reads the contacts JSON file, writes it back, and merges it with changes saved by another
 * window. load() checks the bytes as UTF-8, parses them and remembers contents, bytes and file
 * stamp as the common base. save() compares the file with that base; if it changed, a three-way
 * merge of base, caller's lists and file is written instead of the caller's lists alone. After a
 * successful save, what was written becomes the new base, so load() should come before the first
 * save: with no base, save() writes without merging.
 */
#include "connect/contact_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace quilmo::connect {

namespace {

// A value that counts as empty where a text or a list is expected.
bool is_blank_value(const ordered_json& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>() == 0;
    if (v.is_number_float()) return v.get<double>() == 0.0;
    if (v.is_string()) return v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return v.empty();
    return false;  // a big integer is never zero here
}

// Strings pass through unchanged and blanks become empty text, so 0, false, null, [] and {} all
// read as "". The blank test must precede the boolean one, since only true may reach "True".
std::string text_of(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (is_blank_value(v)) return "";
    if (v.is_boolean()) return "True";
    if (base::is_big_integer(v)) return base::big_integer_digits(v);
    return base::to_python_json(v, {-1, false, false, false});
}

// The decoder's own account of the first fault, as the user sees it.
std::string utf8_fault(const std::string& bytes) {
    // Returns empty text when the bytes are valid UTF-8. Otherwise it stops at the first bad
    // sequence and reports the position of its lead byte, even when a later byte is the wrong one.
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // 0 marks a byte that cannot start a sequence: a stray continuation byte (0x80 to 0xBF),
        // 0xC0 and 0xC1, which could only give overlong forms, and anything above 0xF4, which lies
        // past U+10FFFF.
        size_t length = c < 0x80                   ? 1
                        : (c >= 0xC2 && c <= 0xDF) ? 2
                        : (c >= 0xE0 && c <= 0xEF) ? 3
                        : (c >= 0xF0 && c <= 0xF4) ? 4
                                                   : 0;
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02x", c);
        const std::string where = std::string("'utf-8' codec can't decode byte ") + byte +
                                  " in position " + std::to_string(i) + ": ";
        if (length == 0) return where + "invalid start byte";
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size()) return where + "unexpected end of data";
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            unsigned char low = 0x80, high = 0xBF;
            // The second byte has a narrower range after four lead bytes: E0 and F0 would
            // otherwise allow overlong forms, ED surrogates, and F4 values past U+10FFFF. For
            // example ED A0 80 would be U+D800; A0 exceeds 9F, so it is refused.
            if (k == 1 && c == 0xE0) low = 0xA0;
            if (k == 1 && c == 0xED) high = 0x9F;
            if (k == 1 && c == 0xF0) low = 0x90;
            if (k == 1 && c == 0xF4) high = 0x8F;
            if (next < low || next > high) return where + "invalid continuation byte";
        }
        i += length;
    }
    return {};
}

std::string entry_message(size_t number, const char* rest) {
    return "Entry " + std::to_string(number) + rest;
}

}  // namespace

// Accepts a bare list of contacts, or an object with optional "custom_fields" and "contacts"
// entries; an object without "contacts" gives an empty list. The result is built locally, so a
// throw hands back nothing partial.
LoadedContacts parse_contacts(const std::string& bytes) {
    if (std::string fault = utf8_fault(bytes); !fault.empty()) throw ContactLoadError(fault);
    ordered_json document;
    try {
        document = base::parse_json(bytes, base::BomPolicy::Reject);
    } catch (const std::exception& error) {
        // Parser errors are turned into ContactLoadError, the type save() catches when the file on
        // disk no longer parses.
        throw ContactLoadError(std::string("The contacts file is not valid JSON.\n\n") +
                               error.what());
    }

    LoadedContacts loaded;
    ordered_json entries = ordered_json::array();
    if (document.is_array()) {
        entries = std::move(document);
    } else if (document.is_object()) {
        // A blank value here, such as null or "", counts as no list at all. The "contacts" entry
        // below has no such allowance: if present, it must be a list.
        if (auto it = document.find("custom_fields");
            it != document.end() && !is_blank_value(*it)) {
            if (!it->is_array())
                throw ContactLoadError("The custom_fields entry must contain a JSON list.");
            for (const auto& element : *it) {
                std::string name = base::python_strip(text_of(element));
                if (!name.empty()) loaded.custom_field_names.push_back(std::move(name));
            }
        }
        if (auto it = document.find("contacts"); it != document.end()) {
            if (!it->is_array())
                throw ContactLoadError("The contacts entry must contain a JSON list.");
            entries = std::move(*it);
        }
    } else {
        throw ContactLoadError("The contacts file must contain a JSON list or object.");
    }

    // Names that contacts use but the file's own list lacks, in order of first appearance. known()
    // searches both lists, so a name shared by several contacts is added here once.
    std::vector<std::string> extra;
    auto known = [&](const std::string& name) {
        return std::find(loaded.custom_field_names.begin(), loaded.custom_field_names.end(),
                         name) != loaded.custom_field_names.end() ||
               std::find(extra.begin(), extra.end(), name) != extra.end();
    };
    // Counted up before any check, so the first contact is reported as "Entry 1".
    size_t number = 0;
    for (const auto& entry : entries) {
        ++number;
        if (!entry.is_object())
            throw ContactLoadError(
                entry_message(number, " in the contacts file is not a JSON object."));
        Contact contact;
        // Values go through text_of, so a number in the file still loads as text. A missing key
        // leaves the member as Contact sets it up.
        for (const ContactField& field : CONTACT_FIELDS)
            if (auto it = entry.find(field.key); it != entry.end())
                contact.*field.member = text_of(*it);
        if (auto it = entry.find("custom_fields"); it != entry.end() && !is_blank_value(*it)) {
            if (!it->is_object())
                throw ContactLoadError(
                    entry_message(number, " custom_fields value must be a JSON object."));
            for (const auto& [key, value] : it->items()) {
                std::string name = base::python_strip(key);
                if (name.empty()) continue;
                if (!known(name)) extra.push_back(name);
                contact.set_custom_value(name, text_of(value));
            }
        }
        loaded.contacts.push_back(std::move(contact));
    }
    loaded.custom_field_names.insert(loaded.custom_field_names.end(), extra.begin(), extra.end());
    // Has to wait until all entries are read, since a later one may bring in a new name. If entry
    // 3 is the first with "Pager", entries 1 and 2 get an empty "Pager" here.
    for (Contact& contact : loaded.contacts)
        for (const std::string& name : loaded.custom_field_names)
            if (!contact.custom_value(name)) contact.custom_fields.emplace_back(name, "");
    sort_contacts(loaded.contacts);
    return loaded;
}

namespace {

// The whole file, refused past the reader's bound; throws ContactLoadError.
std::string read_contacts_bytes(const fs::path& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    int error = file ? 0 : errno;
    if (file) {
        char buffer[65536];
        size_t got;
        // Stops reading once the bound is passed, so a huge file is never held whole. A file of
        // exactly the bound is accepted; one byte more leaves the size above it and is refused
        // below.
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
               bytes.size() <= base::DATA_FILE_MAX_BYTES)
            bytes.append(buffer, got);
        // Taken before fclose, which ends the stream and may change errno. EIO stands in when
        // errno is 0, so a failed read cannot pass for a short file.
        if (std::ferror(file)) error = errno ? errno : EIO;
        std::fclose(file);
    }
    if (!error && bytes.size() > base::DATA_FILE_MAX_BYTES)
        throw ContactLoadError("The contacts file is larger than " +
                               std::to_string(base::DATA_FILE_MAX_BYTES >> 20) +
                               " MB, more than a contacts list holds.");
    if (error)
        throw ContactLoadError("Unable to read the contacts file.\n\n" +
                               std::string(std::strerror(error)) + ": '" + path.string() + "'");
    return bytes;
}

// A contact with exactly `names` as its custom fields, in their order: the three
// sides of a merge compare so, whichever fields each had when it was written.
Contact on_names(const Contact& contact, const std::vector<std::string>& names) {
    Contact out = contact;
    out.custom_fields.clear();
    for (const std::string& name : names) {
        // Dropping fields outside `names` and filling gaps with empty text keeps an added or
        // removed custom field from looking like an edit to the contact.
        const std::string* value = contact.custom_value(name);
        out.custom_fields.emplace_back(name, value ? *value : std::string());
    }
    return out;
}

// A contact's values as one key (fields and custom values, each ended by a NUL).
std::string identity(const Contact& contact) {
    // Field names are not part of the key, so keys compare correctly only between contacts put
    // through on_names with the same names. The NUL keeps values "ab", "c" apart from "a", "bc".
    std::string key;
    for (const ContactField& field : CONTACT_FIELDS) {
        key += contact.*field.member;
        key += '\0';
    }
    for (const auto& [name, value] : contact.custom_fields) {
        key += value;
        key += '\0';
    }
    return key;
}

using Counts = std::unordered_map<std::string, int>;

Counts counts_of(const std::vector<Contact>& contacts) {
    Counts counts;
    for (const Contact& contact : contacts) ++counts[identity(contact)];
    return counts;
}

// Those of `side` that `base` does not hold (as many times as it holds them fewer).
std::vector<Contact> added_to(const std::vector<Contact>& side, const std::vector<Contact>& base) {
    // Duplicates are matched one for one: if `side` holds a contact three times and `base` once,
    // two are returned. An unknown key starts at 0 and so counts as added. With the arguments
    // swapped, the result is what was removed.
    Counts left = counts_of(base);
    std::vector<Contact> added;
    for (const Contact& contact : side)
        if (int& n = left[identity(contact)]; n > 0)
            --n;
        else
            added.push_back(contact);
    return added;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string ContactsMerge::notice() const {
    std::string text = "Changes another window saved meanwhile were kept with yours";
    if (kept_twice == 0) return text + ".";
    return text + "; " + std::to_string(kept_twice) +
           (kept_twice == 1 ? " contact changed in both was kept in both forms."
                            : " contacts changed in both were kept in both forms.");
}

// Contacts are compared whole, not field by field: an edit is one contact removed and another
// added. Two windows editing different fields of the same contact therefore leave two forms of it.
ContactsMerge merge_contacts(const LoadedContacts& base, const LoadedContacts& ours,
                             const LoadedContacts& theirs) {
    ContactsMerge merge;
    std::vector<std::string>& names = merge.contents.custom_field_names;
    // A name in theirs is dropped only if the base had it and ours does not, meaning it was
    // deleted here. With base A, B, ours A, C and theirs A, B, D, this loop gives A, D and the
    // next appends C. A name that only theirs deleted stays deleted.
    for (const std::string& name : theirs.custom_field_names)
        if (holds(ours.custom_field_names, name) || !holds(base.custom_field_names, name))
            names.push_back(name);
    for (const std::string& name : ours.custom_field_names)
        if (!holds(base.custom_field_names, name) && !holds(names, name)) names.push_back(name);

    // Needs the finished `names`: identity() can match contacts across the three sides only when
    // they carry the same fields in the same order.
    const auto project = [&](const std::vector<Contact>& contacts) {
        std::vector<Contact> out;
        out.reserve(contacts.size());
        for (const Contact& contact : contacts) out.push_back(on_names(contact, names));
        return out;
    };
    const std::vector<Contact> b = project(base.contacts), o = project(ours.contacts),
                               t = project(theirs.contacts);
    const std::vector<Contact> ours_added = added_to(o, b), ours_removed = added_to(b, o),
                               theirs_added = added_to(t, b);

    // Theirs, less what this window removed or replaced, then what it added.
    Counts to_drop = counts_of(ours_removed);
    std::vector<Contact>& out = merge.contents.contacts;
    // Counts still above 0 after this loop are contacts removed here that theirs no longer held
    // either. The kept_twice count below depends on these leftovers.
    for (const Contact& contact : t)
        if (int& n = to_drop[identity(contact)]; n > 0)
            --n;
        else
            out.push_back(contact);
    Counts added_there = counts_of(theirs_added);
    std::vector<Contact> added_here;
    for (const Contact& contact : ours_added)
        if (int& n = added_there[identity(contact)]; n > 0)
            --n;  // the same change made on both sides
        else
            added_here.push_back(contact);
    out.insert(out.end(), added_here.begin(), added_here.end());

    // A contact this window replaced that the other had replaced too: told by its
    // name, as that is all the two new forms may still share.
    const auto named = [](const std::vector<Contact>& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Contact& c) { return c.display_name() == name; });
    };
    // If the base has Ann with number 1, ours number 2 and theirs number 3, the old Ann stays in
    // to_drop and both added lists hold an Ann, so both forms are kept and counted once. An edit
    // against a plain deletion keeps the edit and is not counted.
    for (const Contact& gone : ours_removed)
        if (to_drop[identity(gone)] > 0 && named(added_here, gone.display_name()) &&
            named(theirs_added, gone.display_name()))
            ++merge.kept_twice;
    sort_contacts(out);
    return merge;
}

// Inode, size and modification time in nanoseconds together tell whether the file was replaced or
// rewritten. If stat fails, for instance because the file is missing, a default Stamp is returned.
ContactStore::Stamp ContactStore::stamp_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_ino), static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

LoadedContacts ContactStore::load() {
    // A file that fails to load is set aside: later saves start from nothing.
    known_ = LoadedContacts{};
    known_bytes_.clear();
    known_stamp_ = {};
    std::error_code ec;
    // A missing file is an empty list, and the empty base set above lets a file created later by
    // another window be merged in full. If the check itself fails, reading goes ahead so that the
    // real error is reported.
    if (!fs::exists(path_, ec) && !ec) return {};
    const Stamp stamp = stamp_of(path_);  // before the read: a write meanwhile shows
    std::string bytes = read_contacts_bytes(path_);
    LoadedContacts loaded = parse_contacts(bytes);
    // Reached only after reading and parsing succeeded; a throw before this leaves the empty base
    // in place.
    known_ = loaded;
    known_bytes_ = std::move(bytes);
    known_stamp_ = stamp;
    return loaded;
}

std::string contacts_file_bytes(const std::vector<std::string>& custom_field_names,
                                const std::vector<Contact>& contacts) {
    std::vector<Contact> sorted = contacts;
    sort_contacts(sorted);
    ordered_json document = ordered_json::object();
    document["custom_fields"] = custom_field_names;
    ordered_json list = ordered_json::array();
    for (const Contact& contact : sorted) {
        ordered_json object = ordered_json::object();
        for (const ContactField& field : CONTACT_FIELDS) object[field.key] = contact.*field.member;
        ordered_json custom = ordered_json::object();
        // Writes exactly the given names, in their order: a value under another name is left out,
        // and a missing one is written as empty text.
        for (const std::string& name : custom_field_names) {
            const std::string* value = contact.custom_value(name);
            custom[name] = value ? *value : std::string();
        }
        object["custom_fields"] = std::move(custom);
        list.push_back(std::move(object));
    }
    document["contacts"] = std::move(list);
    return base::to_python_json(document, {2, false, true, true});
}

shell::SaveResult ContactStore::save(const std::vector<std::string>& custom_field_names,
                                     const std::vector<Contact>& contacts) {
    // Declared outside the lambda because the base is updated from both once the write has
    // succeeded.
    std::optional<ContactsMerge> merged;
    std::string bytes;
    shell::SaveResult result = shell::run_save(path_, [&] {
        fs::create_directories(path_.parent_path());
        const Stamp now = stamp_of(path_);
        // The stamp is a cheap first test; the bytes decide. A file merely touched, or written
        // between load()'s stamp and its read, differs in stamp but matches known_bytes_, so no
        // merge runs.
        if (known_ && now.inode >= 0 && !(now == known_stamp_)) {
            try {
                if (const std::string there = read_contacts_bytes(path_); there != known_bytes_)
                    merged = merge_contacts(*known_, {custom_field_names, contacts},
                                            parse_contacts(there));
            } catch (const ContactLoadError&) {
                // Not a contacts file any more: nothing in it that a merge could keep.
            }
        }
        bytes = merged ? contacts_file_bytes(merged->contents.custom_field_names,
                                             merged->contents.contacts)
                       : contacts_file_bytes(custom_field_names, contacts);
        // Through a temporary file: a failed write leaves the old file whole.
        base::atomic_write_file(path_, bytes);
    });
    // A failed save leaves the base and merge_ as they were, so the next attempt compares against
    // the same contents.
    if (!result) return result;
    if (merged) {
        known_ = merged->contents;
    } else {
        known_ = LoadedContacts{custom_field_names, contacts};
        // Sorted as contacts_file_bytes sorts its copy, so the base matches what is on disk.
        sort_contacts(known_->contacts);
    }
    known_bytes_ = std::move(bytes);
    // Taken after the write, which changes the stamp; with the old one, the next save would take
    // this window's own write for another's.
    known_stamp_ = stamp_of(path_);
    // Empty when nothing was merged. After a merge the caller must take up the merged contents
    // before saving again: the file now matches the base, so older lists would be written as they
    // are and lose the other window's changes.
    merge_ = std::move(merged);
    return result;
}

shell::DataFileRead ContactStore::set_aside_unreadable(const std::string& reason) const {
    shell::DataFileRead read;
    read.file = path_;
    read.reason = reason;
    read.kept_as = shell::set_aside_unreadable(path_, reason);
    // The state follows from the returned path: an empty one means no copy was set aside, which is
    // reported as Stuck.
    read.state = read.kept_as.empty() ? shell::DataFileRead::State::Stuck
                                      : shell::DataFileRead::State::SetAside;
    return read;
}

}  // namespace quilmo::connect
