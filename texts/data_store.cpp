/*
 * Keeps the snippets, clipboard history and settings in memory and writes them as one JSON file
 * laid out as Python's json.dumps would. Loading is strict: an unknown member, and for many fields
 * a wrong type, makes the whole file count as damaged. A change edits the vectors and then calls
 * changed(), which publishes a new lookup snapshot and writes the whole file. The snapshot is the
 * part shared between threads, under its own lock; the vectors have no lock, so calls that change
 * the store must not overlap.
 */
#include "texts/data_store.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"

namespace quilmo::texts {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Carries the reason a file is refused; data_file_problem() turns it into the text the reader
// gets.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The members a snippet may have. A new field must be listed here, read in parse_text() and
// written in data_file_text(); written but not listed, it would make the next load refuse the
// store's own file.
const char* const TEXT_FIELDS[] = {"id",
                                   "name",
                                   "text",
                                   "abbreviation",
                                   "abbreviation_case_sensitive",
                                   "category",
                                   "enabled",
                                   "speak_expansion",
                                   "speech_mode",
                                   "play_sound",
                                   "sound_path",
                                   "add_trailing_space",
                                   "created",
                                   "updated"};

// The same rule for settings, with parse_settings() and settings_json() as the other two places.
const char* const SETTING_KEYS[] = {"minimize_to_tray",
                                    "paste_list_hotkey",
                                    "clipboard_history_hotkey",
                                    "clipboard_paste_list_hotkey",
                                    "app_status_hotkey",
                                    "recent_clipboard_hotkeys",
                                    "expand_before_punctuation",
                                    "punctuation_triggers",
                                    "categories",
                                    "legacy_quilmotexts_import_attempted",
                                    "auto_sort_alphabetically",
                                    "text_caret_positions",
                                    "last_reviewed_text_id",
                                    "clipboard_history_enabled",
                                    "clipboard_sort_alphabetically",
                                    "show_clipboard_timestamps",
                                    "path_launch_mode",
                                    "clipboard_separator"};

template <size_t N>
bool one_of(const char* const (&names)[N], const std::string& key) {
    for (const char* name : names)
        if (key == name) return true;
    return false;
}

std::string text_value(const Json& v, const std::string& key) {
    if (!v.is_string()) throw Damaged("\"" + key + "\" is not a text");
    return v.get<std::string>();
}

bool flag_value(const Json& v, const std::string& key) {
    if (!v.is_boolean()) throw Damaged("\"" + key + "\" is not true or false");
    return v.get<bool>();
}

// What str() gives for a value a history entry holds as its text.
std::string as_text(const Json& v) {
    // A history text may be something other than a string: true becomes "True", null "None". Such
    // an entry is kept, where a snippet's text of the wrong type makes the file damaged.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_null()) return "None";
    return base::to_python_json(v, {-1, false, false, false});
}

void sort_folded(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return fold(a) < fold(b); });
}

struct Loaded {
    std::vector<QuilmoText> texts;
    std::vector<ClipboardHistoryEntry> history;
    AppSettings settings;
};

QuilmoText parse_text(const Json& record) {
    if (!record.is_object()) throw Damaged("a text is not an object");
    for (const char* required : {"id", "name", "text"})
        if (!record.contains(required))
            throw Damaged(std::string("a text has no \"") + required + "\"");
    QuilmoText t;
    for (const auto& [key, value] : record.items()) {
        // A member that is accepted but dropped; it is not written back, so it disappears with the
        // next save.
        if (key == "cursor_position") continue;
        if (!one_of(TEXT_FIELDS, key))
            throw Damaged("a text has the unknown member \"" + key + "\"");
        if (key == "id") t.id = text_value(value, key);
        if (key == "name") t.name = text_value(value, key);
        if (key == "text") t.text = text_value(value, key);
        if (key == "abbreviation") t.abbreviation = text_value(value, key);
        if (key == "abbreviation_case_sensitive")
            t.abbreviation_case_sensitive = flag_value(value, key);
        if (key == "category") t.category = trimmed(text_value(value, key));
        if (key == "enabled") t.enabled = flag_value(value, key);
        if (key == "speak_expansion") t.speak_expansion = flag_value(value, key);
        if (key == "speech_mode") t.speech_mode = text_value(value, key);
        if (key == "play_sound") t.play_sound = flag_value(value, key);
        if (key == "sound_path") t.sound_path = text_value(value, key);
        if (key == "add_trailing_space") t.add_trailing_space = flag_value(value, key);
        if (key == "created") t.created = text_value(value, key);
        if (key == "updated") t.updated = text_value(value, key);
    }
    // Missing times count as now; they are made on loading and reach the file with the next save.
    if (!record.contains("created")) t.created = now_iso();
    if (!record.contains("updated")) t.updated = now_iso();
    return t;
}

// The id and the copied time may be absent and are filled in, since an entry without an id could
// not be deleted or edited by itself. A missing text stays at the entry's default.
ClipboardHistoryEntry parse_entry(const Json& record) {
    if (!record.is_object()) throw Damaged("a clipboard entry is not an object");
    ClipboardHistoryEntry e;
    for (const auto& [key, value] : record.items()) {
        if (key == "id")
            e.id = text_value(value, key);
        else if (key == "text")
            e.text = as_text(value);
        else if (key == "copied")
            e.copied = text_value(value, key);
        else
            throw Damaged("a clipboard entry has the unknown member \"" + key + "\"");
    }
    if (!record.contains("id")) e.id = new_identifier();
    if (!record.contains("copied")) e.copied = now_iso();
    return e;
}

AppSettings parse_settings(const Json& s) {
    if (!s.is_object()) throw Damaged("the settings are not an object");
    AppSettings a;
    // Settings absent from the file keep the defaults of AppSettings; the order of the members
    // does not matter.
    for (const auto& [key, value] : s.items()) {
        if (!one_of(SETTING_KEYS, key)) throw Damaged("the unknown setting \"" + key + "\"");
        if (key == "minimize_to_tray") a.minimize_to_tray = flag_value(value, key);
        if (key == "paste_list_hotkey") a.paste_list_hotkey = text_value(value, key);
        if (key == "clipboard_history_hotkey") a.clipboard_history_hotkey = text_value(value, key);
        if (key == "clipboard_paste_list_hotkey")
            a.clipboard_paste_list_hotkey = text_value(value, key);
        if (key == "app_status_hotkey") a.app_status_hotkey = text_value(value, key);
        if (key == "recent_clipboard_hotkeys") {
            // Three cases reach the normalizer: no list at all, a list, and a list with "" in
            // place of entries that are not strings, which keeps the later hotkeys at their
            // positions.
            std::optional<std::vector<std::string>> list;
            if (value.is_array()) {
                list.emplace();
                for (const Json& entry : value)
                    list->push_back(entry.is_string() ? entry.get<std::string>() : "");
            }
            a.recent_clipboard_hotkeys = normalize_recent_clipboard_hotkeys(list);
        }
        if (key == "expand_before_punctuation")
            a.expand_before_punctuation = flag_value(value, key);
        if (key == "punctuation_triggers")
            a.punctuation_triggers = normalize_punctuation_triggers(text_value(value, key));
        if (key == "categories") {
            if (!value.is_array()) throw Damaged("\"categories\" is not a list");
            std::vector<std::string> names;
            std::set<std::string> seen;
            for (const Json& entry : value) {
                const std::string name = trimmed(text_value(entry, key));
                // Blank names and repeats are dropped without an error, and the first spelling
                // wins: "Work", " work " and "" leave "Work".
                if (name.empty() || !seen.insert(fold(name)).second) continue;
                names.push_back(name);
            }
            sort_folded(names);
            a.categories = names;
        }
        if (key == "legacy_quilmotexts_import_attempted")
            a.legacy_quilmotexts_import_attempted = flag_value(value, key);
        if (key == "auto_sort_alphabetically") a.auto_sort_alphabetically = flag_value(value, key);
        if (key == "text_caret_positions") {
            if (!value.is_object()) throw Damaged("\"text_caret_positions\" is not an object");
            for (const auto& [id, offset] : value.items()) {
                // Offsets are read leniently: true is 1, 2.9 is 2, -5 becomes 0 and a string is
                // skipped. The upper end is not checked here because the text is not at hand;
                // text_caret_position() limits it.
                long long n;
                if (offset.is_boolean())
                    n = offset.get<bool>() ? 1 : 0;
                else if (offset.is_number_integer())
                    n = offset.get<long long>();
                else if (offset.is_number())
                    n = static_cast<long long>(offset.get<double>());
                else
                    continue;
                a.text_caret_positions.emplace_back(id, std::max(0LL, n));
            }
        }
        if (key == "last_reviewed_text_id") a.last_reviewed_text_id = text_value(value, key);
        if (key == "clipboard_history_enabled")
            a.clipboard_history_enabled = flag_value(value, key);
        if (key == "clipboard_sort_alphabetically")
            a.clipboard_sort_alphabetically = flag_value(value, key);
        if (key == "show_clipboard_timestamps")
            a.show_clipboard_timestamps = flag_value(value, key);
        if (key == "path_launch_mode") {
            const std::string mode = value.is_string() ? value.get<std::string>() : "";
            // An unknown or wrongly typed mode falls back to the file explorer instead of refusing
            // the file.
            a.path_launch_mode = mode == PATH_LAUNCH_FILE_MANAGER ? PATH_LAUNCH_FILE_MANAGER
                                                                  : PATH_LAUNCH_FILE_EXPLORER;
        }
        if (key == "clipboard_separator") {
            a.clipboard_separator = "Line break";
            if (value.is_string())
                for (const auto& [label, text] : clipboard_separators())
                    if (label == value.get<std::string>()) a.clipboard_separator = label;
        }
    }
    return a;
}

Loaded parse_file(const Json& value) {
    if (!value.is_object()) throw Damaged("the file does not hold an object");
    Loaded loaded;
    // The names at the top are checked before the contents, and each of the three may be absent,
    // which leaves its part empty or at its defaults.
    for (const auto& [key, member] : value.items())
        if (key != "texts" && key != "clipboard_history" && key != "settings")
            throw Damaged("the unknown member \"" + key + "\"");
    if (value.contains("texts")) {
        if (!value["texts"].is_array()) throw Damaged("\"texts\" is not a list");
        for (const Json& record : value["texts"]) loaded.texts.push_back(parse_text(record));
    }
    if (value.contains("clipboard_history")) {
        if (!value["clipboard_history"].is_array())
            throw Damaged("\"clipboard_history\" is not a list");
        for (const Json& record : value["clipboard_history"]) {
            // Entries past the limit are not parsed, so damage in that tail does not refuse the
            // file, and the next save drops them.
            if (loaded.history.size() >= MAX_CLIPBOARD_HISTORY) break;
            loaded.history.push_back(parse_entry(record));
        }
    }
    if (value.contains("settings")) loaded.settings = parse_settings(value["settings"]);
    return loaded;
}

Json settings_json(const AppSettings& a) {
    // The JSON type keeps members in the order they are added, so the order of these lines is the
    // order in the file.
    Json j = Json::object();
    j["minimize_to_tray"] = a.minimize_to_tray;
    j["paste_list_hotkey"] = a.paste_list_hotkey;
    j["clipboard_history_hotkey"] = a.clipboard_history_hotkey;
    j["clipboard_paste_list_hotkey"] = a.clipboard_paste_list_hotkey;
    j["app_status_hotkey"] = a.app_status_hotkey;
    j["recent_clipboard_hotkeys"] = a.recent_clipboard_hotkeys;
    j["expand_before_punctuation"] = a.expand_before_punctuation;
    j["punctuation_triggers"] = a.punctuation_triggers;
    j["categories"] = a.categories;
    j["legacy_quilmotexts_import_attempted"] = a.legacy_quilmotexts_import_attempted;
    j["auto_sort_alphabetically"] = a.auto_sort_alphabetically;
    Json carets = Json::object();
    for (const auto& [id, offset] : a.text_caret_positions) carets[id] = offset;
    j["text_caret_positions"] = carets;
    j["last_reviewed_text_id"] = a.last_reviewed_text_id;
    j["clipboard_history_enabled"] = a.clipboard_history_enabled;
    j["clipboard_sort_alphabetically"] = a.clipboard_sort_alphabetically;
    j["show_clipboard_timestamps"] = a.show_clipboard_timestamps;
    j["path_launch_mode"] = a.path_launch_mode;
    j["clipboard_separator"] = a.clipboard_separator;
    return j;
}

bool folded_equal(std::string_view a, std::string_view b) { return fold(a) == fold(b); }

}  // namespace

// Returns the first match in the order of the snippets. With a case-sensitive "Sig" ahead of a
// plain "sig", typing "SIG" passes the first and finds the second, while "Sig" stops at the first.
// Blank input matches nothing.
std::optional<QuilmoText> LookupSnapshot::find(std::string_view typed) const {
    const std::string t = trimmed(typed);
    if (t.empty()) return std::nullopt;
    std::string folded;
    for (const Abbreviation& a : abbreviations) {
        if (a.case_sensitive) {
            if (a.trimmed == t) return a.snippet;
            continue;
        }
        if (folded.empty()) folded = fold(t);
        if (a.folded == folded) return a.snippet;
    }
    return std::nullopt;
}

namespace {

constexpr std::string_view FILE_LINE = "\r\n";

// A value written by the JSON writer, as it stands at `level` inside the file.
void append_nested_json(std::string& out, const Json& value, int level) {
    const std::string text = base::to_python_json(value, {2, false, false, false});
    const std::string indent(size_t(level) * 2, ' ');
    size_t from = 0;
    // The writer escapes line feeds inside strings, so the ones found here are layout. Each
    // becomes CRLF and the extra indent: at level 1 a line indented by two spaces ends up with
    // four.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        out.append(text, from, at - from);
        out += FILE_LINE;
        out += indent;
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
}

// A string as Python's json.dumps(ensure_ascii=False) writes it. The history's
// texts are most of the file, so they skip the general writer.
void append_file_string(std::string& out, const std::string& text) {
    // Text that is not valid UTF-8 takes the general writer, as the loop below copies high bytes
    // unchanged and would put the bad ones into the file.
    if (!base::is_valid_utf8(text)) return append_nested_json(out, Json(text), 0);
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    // Start of the bytes not yet copied. Plain stretches go out in one append: for a"b the loop
    // writes a, then the escaped quote, and the append after the loop writes b.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 0xF];
        }
    }
    out.append(text, run, std::string::npos);
    out += '"';
}

}  // namespace

namespace {

// The members of one record of a list, written as json.dumps(indent=2) puts them
// two levels down.
class RecordWriter {
  public:
    explicit RecordWriter(std::string& out) : out_(out) {}
    // The closing brace comes from the destructor, so a writer has to be a temporary or end its
    // scope before anything else is appended. The opening brace comes with the first member; a
    // record without members would lack it.
    ~RecordWriter() {
        out_ += FILE_LINE;
        out_ += "    }";
    }
    RecordWriter& text(std::string_view key, const std::string& value) {
        name(key);
        append_file_string(out_, value);
        return *this;
    }
    RecordWriter& flag(std::string_view key, bool value) {
        name(key);
        out_ += value ? "true" : "false";
        return *this;
    }

  private:
    void name(std::string_view key) {
        // The key goes in unescaped, which holds for the plain literals passed here.
        out_ += first_ ? "{" : ",";
        first_ = false;
        out_ += FILE_LINE;
        out_ += "      \"";
        out_ += key;
        out_ += "\": ";
    }
    std::string& out_;
    bool first_ = true;
};

// The count may be below the size of the list, and must not exceed it, as items[i] is not checked.
// Each record brings its own separator in front, so no comma follows the last.
template <typename Item, typename Write>
void append_record_list(std::string& out, const std::vector<Item>& items, size_t count,
                        const Write& write) {
    if (count == 0) {
        out += "[]";
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        out += i == 0 ? "[" : ",";
        out += FILE_LINE;
        out += "    ";
        write(items[i]);
    }
    out += FILE_LINE;
    out += "  ]";
}

}  // namespace

std::string data_file_text(const std::vector<QuilmoText>& texts,
                           const std::vector<ClipboardHistoryEntry>& history,
                           const AppSettings& settings) {
    const size_t count = std::min(history.size(), MAX_CLIPBOARD_HISTORY);
    // An estimate to spare the string from growing again and again; 120 and 480 allow for the
    // other members of a record. Texts with many escapes may exceed it, and the string then grows.
    size_t bytes = 4096;
    for (size_t i = 0; i < count; ++i) bytes += history[i].text.size() + 120;
    for (const QuilmoText& t : texts) bytes += t.text.size() + t.name.size() + 480;
    std::string out;
    out.reserve(bytes);
    out += "{";
    out += FILE_LINE;
    out += "  \"texts\": ";
    append_record_list(out, texts, texts.size(), [&](const QuilmoText& t) {
        // Member order here is file order. The temporary dies at the end of the statement, which
        // closes the record before the list goes on.
        RecordWriter(out)
            .text("id", t.id)
            .text("name", t.name)
            .text("text", t.text)
            .text("abbreviation", t.abbreviation)
            .flag("abbreviation_case_sensitive", t.abbreviation_case_sensitive)
            .text("category", t.category)
            .flag("enabled", t.enabled)
            .flag("speak_expansion", t.speak_expansion)
            .text("speech_mode", t.speech_mode)
            .flag("play_sound", t.play_sound)
            .text("sound_path", t.sound_path)
            .flag("add_trailing_space", t.add_trailing_space)
            .text("created", t.created)
            .text("updated", t.updated);
    });
    out += ",";
    out += FILE_LINE;
    out += "  \"clipboard_history\": ";
    append_record_list(out, history, count, [&](const ClipboardHistoryEntry& e) {
        RecordWriter(out).text("id", e.id).text("text", e.text).text("copied", e.copied);
    });
    out += ",";
    out += FILE_LINE;
    out += "  \"settings\": ";
    append_nested_json(out, settings_json(settings), 1);
    out += FILE_LINE;
    out += "}";
    return out;
}

// Runs the real parser and throws its result away, so the check and the load cannot disagree. An
// empty answer means the file can be used. Other exceptions, such as a JSON type error, are
// reported as well and do not escape.
std::string data_file_problem(const Json& value) {
    try {
        parse_file(value);
        return {};
    } catch (const Damaged& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("a value cannot be used: ") + e.what();
    }
}

// A call that wrote nothing: it names no file, so it cannot stand for a save that
// worked while an earlier change is still unsaved.
namespace {
shell::SaveResult nothing_written() { return shell::SaveResult::success(); }
}  // namespace

// The result is dropped here; the notice and the writable flag keep what load() found out about an
// unreadable file.
DataStore::DataStore(fs::path data_file) : data_file_(std::move(data_file)) { (void)load(); }

shell::SaveResult DataStore::load() {
    std::error_code ec;
    fs::create_directories(data_file_.parent_path(), ec);
    load_notice_.clear();
    writable_ = true;
    const shell::DataFileRead read = shell::read_json_data_file(
        data_file_, shell::JsonReadOptions(shell::JsonShape::Object, base::BomPolicy::Skip,
                                           [](const Json& v) { return data_file_problem(v); }));
    Loaded loaded;
    if (read.read()) loaded = parse_file(read.value);
    texts_ = std::move(loaded.texts);
    history_ = std::move(loaded.history);
    settings_ = std::move(loaded.settings);
    // Comes before the early return, so the lookup follows a load that has nothing to save.
    publish();
    if (read.read()) return shell::SaveResult::success(data_file_);
    // From here nothing was read: the store has no snippets and default settings. The file is
    // written anew, unless the old one could be neither read nor moved, when save() refuses to
    // overwrite it.
    load_notice_ = shell::set_aside_notice(read);
    writable_ = read.writable();
    return save();
}

shell::SaveResult DataStore::save() {
    // Published even when the write is refused or fails, so abbreviations follow the changes in
    // memory.
    publish();
    if (!writable_)
        return shell::SaveResult::failure(
            data_file_,
            "The data file could not be read nor moved aside, so it is left as it is and "
            "changes are kept until QuilmoTexts closes.");
    std::error_code ec;
    fs::create_directories(data_file_.parent_path(), ec);
    return shell::write_private_data_file(data_file_, data_file_text(texts_, history_, settings_),
                                          {DATA_FILE_MAX_BYTES, DATA_FILE_ADVICE});
}

// The lists in memory are replaced by those of the new file, so changes that could not be saved to
// the old one are lost here.
shell::SaveResult DataStore::reload_from(fs::path data_file) {
    data_file_ = std::move(data_file);
    return load();
}

shell::SaveResult DataStore::changed() { return save(); }

shell::SaveResult DataStore::update_settings(const AppSettings& settings) {
    // Passing the store's own settings object skips the copy onto itself and just saves.
    if (&settings != &settings_) settings_ = settings;
    return changed();
}

std::vector<std::string> DataStore::categories() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    auto add = [&](const std::string& raw) {
        const std::string name = trimmed(raw);
        if (!name.empty() && seen.insert(name).second) names.push_back(name);
    };
    for (const QuilmoText& t : texts_) add(t.category);
    for (const std::string& c : settings_.categories) add(c);
    sort_folded(names);
    return names;
}

shell::SaveResult DataStore::remember_category(std::string_view raw) {
    const std::string name = trimmed(raw);
    if (name.empty()) return nothing_written();
    // A name differing just in case counts as known, and the first spelling stays.
    for (const std::string& c : settings_.categories)
        if (folded_equal(c, name)) return nothing_written();
    settings_.categories.push_back(name);
    sort_folded(settings_.categories);
    return changed();
}

std::vector<QuilmoText> DataStore::sorted_items() const {
    std::vector<QuilmoText> items = texts_;
    std::stable_sort(items.begin(), items.end(), [](const QuilmoText& a, const QuilmoText& b) {
        return fold(a.name) < fold(b.name);
    });
    return items;
}

std::vector<QuilmoText> DataStore::manager_items() const {
    return settings_.auto_sort_alphabetically ? sorted_items() : texts_;
}

std::vector<ClipboardHistoryEntry> DataStore::clipboard_items() const {
    // Sorts a copy, because history_ must stay newest first: trimming cuts from its end.
    std::vector<ClipboardHistoryEntry> items = history_;
    if (settings_.clipboard_sort_alphabetically)
        std::stable_sort(items.begin(), items.end(),
                         [](const ClipboardHistoryEntry& a, const ClipboardHistoryEntry& b) {
                             return fold(a.text) < fold(b.text);
                         });
    return items;
}

Stored<std::optional<ClipboardHistoryEntry>> DataStore::add_clipboard_text(
    const std::string& text) {
    // Blank text is turned down, but other text is stored with its outer spaces.
    if (trimmed(text).empty()) return {std::nullopt, nothing_written()};
    ClipboardHistoryEntry entry{new_identifier(), text, now_iso()};
    // Newest goes first, so both limits below drop from the old end.
    history_.insert(history_.begin(), entry);
    if (history_.size() > MAX_CLIPBOARD_HISTORY) history_.resize(MAX_CLIPBOARD_HISTORY);
    fit_history_to_bytes();
    // The new entry is already out of the list again; the reason stays in history_trim_ for the
    // caller.
    if (history_trim_.text_too_large) return {std::nullopt, nothing_written()};
    return {entry, changed()};
}

void DataStore::fit_history_to_bytes() {
    // Describes this call alone, so the outcome of an earlier capture does not linger.
    history_trim_ = {};
    // Each entry as the file writes it, with the separator before it.
    auto written_size = [](const ClipboardHistoryEntry& e) {
        std::string out;
        RecordWriter(out).text("id", e.id).text("text", e.text).text("copied", e.copied);
        // The bracket or comma is one byte, the CRLF two and the indent four, 7 in all.
        return out.size() + 7;
    };
    // The size of the file without history, which has "[]" where a filled list ends in CRLF, two
    // spaces and "]". That is 5 bytes in place of 2, as the entries count their own opening; the 8
    // covers the difference of 3.
    const std::size_t rest = data_file_text(texts_, {}, settings_).size() + 8;
    // The sizes are unsigned, so a file already over the limit without history must give 0; the
    // plain subtraction would wrap to a huge room.
    const std::size_t room = std::min(MAX_CLIPBOARD_HISTORY_BYTES,
                                      rest < DATA_FILE_MAX_BYTES ? DATA_FILE_MAX_BYTES - rest : 0);
    if (!history_.empty() && written_size(history_.front()) > room) {
        // Kept, it would push out every older entry, or not fit at all.
        history_.erase(history_.begin());
        history_trim_.text_too_large = true;
    }
    // Keeps the longest run from the newest entry that fits. With room for 100 bytes and entries
    // of 40, 50, 30 and 5, the first two stay at 90; the 30 ends the run, and the 5 goes too
    // although it would fit.
    std::size_t used = 0, kept = 0;
    while (kept < history_.size()) {
        const std::size_t size = written_size(history_[kept]);
        if (used + size > room) break;
        used += size;
        ++kept;
    }
    if (kept == history_.size()) return;
    history_trim_.oldest_dropped = history_.size() - kept;
    // True just for the first loss during this store's life, since the flag below is not saved in
    // the file.
    history_trim_.first = !history_dropped_before_;
    history_dropped_before_ = true;
    history_.resize(kept);
}

shell::SaveResult DataStore::delete_clipboard_entry(const std::string& id) {
    std::erase_if(history_, [&](const ClipboardHistoryEntry& e) { return e.id == id; });
    return changed();
}

Stored<std::optional<ClipboardHistoryEntry>> DataStore::update_clipboard_entry_text(
    const std::string& id, const std::string& text) {
    if (trimmed(text).empty()) return {std::nullopt, nothing_written()};
    for (ClipboardHistoryEntry& e : history_)
        if (e.id == id) {
            e.text = text;
            return {e, changed()};
        }
    return {std::nullopt, nothing_written()};
}

// The pointer leads into the list and holds until the next call that changes the history.
const ClipboardHistoryEntry* DataStore::find_clipboard_entry(const std::string& id) const {
    for (const ClipboardHistoryEntry& e : history_)
        if (e.id == id) return &e;
    return nullptr;
}

const QuilmoText* DataStore::find_by_id(const std::string& id) const {
    for (const QuilmoText& t : texts_)
        if (t.id == id) return &t;
    return nullptr;
}

std::optional<QuilmoText> DataStore::find_abbreviation_match(std::string_view typed) const {
    // Goes through the snapshot, so the answer is the one a lookup from another thread gets;
    // disabled snippets are not found.
    return lookup_snapshot()->find(typed);
}

bool DataStore::abbreviation_exists(std::string_view abbreviation,
                                    const std::string& ignore_id) const {
    // Stricter than the lookup: case is ignored even for case-sensitive abbreviations, and
    // disabled snippets count. The id to ignore lets a snippet under edit keep its own.
    const std::string wanted = fold(trimmed(abbreviation));
    if (wanted.empty()) return false;
    for (const QuilmoText& t : texts_)
        if (t.id != ignore_id && fold(trimmed(t.abbreviation)) == wanted) return true;
    return false;
}

shell::SaveResult DataStore::upsert(QuilmoText item) {
    item.updated = now_iso();
    for (QuilmoText& t : texts_) {
        if (t.id != item.id) continue;
        // Copied first, as the assignment overwrites them. The stored creation time wins over the
        // one passed in.
        const std::string id = t.id, created = t.created;
        t = std::move(item);
        t.id = id;
        t.created = created;
        return changed();
    }
    // An id not found means a new snippet, added at the end with the creation time it brings.
    texts_.push_back(std::move(item));
    return changed();
}

shell::SaveResult DataStore::insert_new_item(QuilmoText item, const std::string& after_id) {
    item.updated = now_iso();
    // The end is the place for an unknown or empty id, and also under automatic sorting, where the
    // stored place is not what the user sees.
    auto at = texts_.end();
    if (!settings_.auto_sort_alphabetically && !after_id.empty()) {
        auto found = std::find_if(texts_.begin(), texts_.end(),
                                  [&](const QuilmoText& t) { return t.id == after_id; });
        if (found != texts_.end()) at = found + 1;
    }
    texts_.insert(at, std::move(item));
    return changed();
}

DataStore::Move DataStore::move_item_relative_to_visible(const std::vector<QuilmoText>& visible,
                                                         int index, int direction) {
    Move move{false, {}, nothing_written()};
    if (settings_.auto_sort_alphabetically) {
        move.message =
            "Move Up and Move Down are unavailable while automatic alphabetical sorting is "
            "enabled.";
        return move;
    }
    const int target = index + direction;
    const int count = static_cast<int>(visible.size());
    if (index < 0 || index >= count || target < 0 || target >= count) {
        move.message = "Cannot move any further";
        return move;
    }
    auto position = [&](const std::string& id) {
        return std::find_if(texts_.begin(), texts_.end(),
                            [&](const QuilmoText& t) { return t.id == id; });
    };
    auto item = position(visible[index].id);
    auto neighbour = position(visible[target].id);
    if (item == texts_.end() || neighbour == texts_.end()) {
        move.message = "Move could not be completed";
        return move;
    }
    const std::string name = item->name, other = neighbour->name;
    // Exchanges the two slots in texts_ and leaves hidden snippets between them alone: with A, B,
    // C stored and A, C visible, moving C up gives C, B, A. The names were copied above because
    // the iterators now point at the exchanged items.
    std::iter_swap(item, neighbour);
    move.saved = changed();
    move.moved = true;
    move.message = "Moved " + name + (direction < 0 ? " above " : " below ") + other;
    return move;
}

Stored<bool> DataStore::sort_items_alphabetically(const std::vector<QuilmoText>& visible) {
    std::set<std::string> ids;
    for (const QuilmoText& t : visible) ids.insert(t.id);
    if (ids.size() < 2) return {false, nothing_written()};
    // Sorts just the slots the visible snippets hold: stored D, x, B, A with x hidden has slots 0,
    // 2 and 3, and becomes A, x, B, D.
    std::vector<size_t> positions;
    std::vector<QuilmoText> chosen;
    for (size_t i = 0; i < texts_.size(); ++i)
        if (ids.count(texts_[i].id)) {
            positions.push_back(i);
            chosen.push_back(texts_[i]);
        }
    std::stable_sort(chosen.begin(), chosen.end(), [](const QuilmoText& a, const QuilmoText& b) {
        return fold(a.name) < fold(b.name);
    });
    for (size_t i = 0; i < positions.size(); ++i) texts_[positions[i]] = std::move(chosen[i]);
    return {true, changed()};
}

long long DataStore::text_caret_position(const QuilmoText& item) const {
    long long offset = 0;
    for (const auto& [id, value] : settings_.text_caret_positions)
        if (id == item.id) offset = value;
    // The text may have become shorter since the offset was saved: 25 in a text of 10 characters
    // gives 10. The unit is characters, not bytes. Without a saved offset the result is 0.
    return std::clamp(offset, 0LL, static_cast<long long>(character_count(item.text)));
}

// Changes memory alone; the callers save, so a text and its caret go out in one write.
void DataStore::set_caret(const std::string& id, long long offset) {
    for (auto& [key, value] : settings_.text_caret_positions)
        if (key == id) {
            value = offset;
            return;
        }
    settings_.text_caret_positions.emplace_back(id, offset);
}

shell::SaveResult DataStore::remember_text_caret_position(const std::string& id, long long offset) {
    if (id.empty()) return nothing_written();
    set_caret(id, std::max(0LL, offset));
    return changed();
}

Stored<std::optional<QuilmoText>> DataStore::update_text_body(const std::string& id,
                                                              const std::string& text,
                                                              long long offset) {
    for (QuilmoText& t : texts_) {
        if (t.id != id) continue;
        t.text = text;
        t.updated = now_iso();
        set_caret(id, std::clamp(offset, 0LL, static_cast<long long>(character_count(text))));
        return {t, changed()};
    }
    return {std::nullopt, nothing_written()};
}

shell::SaveResult DataStore::remember_last_reviewed_text(const std::string& id) {
    if (id.empty()) return nothing_written();
    settings_.last_reviewed_text_id = id;
    return changed();
}

Stored<std::optional<QuilmoText>> DataStore::last_reviewed_text() {
    if (const QuilmoText* t = find_by_id(settings_.last_reviewed_text_id))
        return {*t, nothing_written()};
    // The snippet is gone, so its id is forgotten and that is saved; a lookup can therefore write
    // the file.
    settings_.last_reviewed_text_id.clear();
    return {std::nullopt, changed()};
}

shell::SaveResult DataStore::remove(const std::string& id) {
    std::erase_if(texts_, [&](const QuilmoText& t) { return t.id == id; });
    // The caret and the last-reviewed id refer to snippets by id and would otherwise be left
    // pointing at one that is gone.
    std::erase_if(settings_.text_caret_positions, [&](const auto& p) { return p.first == id; });
    if (settings_.last_reviewed_text_id == id) settings_.last_reviewed_text_id.clear();
    return changed();
}

shell::SaveResult DataStore::rename_category(const std::string& old_name,
                                             const std::string& new_name) {
    // Compared folded, so "work" and "Work" both take the new spelling.
    for (QuilmoText& t : texts_)
        if (folded_equal(t.category, old_name)) t.category = new_name;
    for (std::string& c : settings_.categories)
        if (folded_equal(c, old_name)) c = new_name;
    return changed();
}

shell::SaveResult DataStore::delete_category(const std::string& name) {
    // The snippets stay and lose just their category.
    for (QuilmoText& t : texts_)
        if (folded_equal(t.category, name)) t.category.clear();
    std::erase_if(settings_.categories,
                  [&](const std::string& c) { return folded_equal(c, name); });
    return changed();
}

shell::SaveResult DataStore::apply_category_changes(
    const std::map<std::string, std::string>& renames, const std::vector<std::string>& categories) {
    // The keys of renames must be folded already, or they match nothing. Each snippet is looked up
    // once by its old category, so an exchange of two names works: "a" to "B" and "b" to "A".
    for (QuilmoText& t : texts_)
        if (auto found = renames.find(fold(t.category)); found != renames.end())
            t.category = found->second;
    settings_.categories = categories;
    return changed();
}

DataStore::Imported DataStore::import_legacy_quilmotexts(
    const std::vector<QuilmoText>& candidates) {
    // Folded names and abbreviations in use; the loop adds those it accepts, so candidates are
    // checked against each other as well.
    std::set<std::string> names, abbreviations;
    for (const QuilmoText& t : texts_) {
        if (std::string n = fold(trimmed(t.name)); !n.empty()) names.insert(n);
        if (std::string a = fold(trimmed(t.abbreviation)); !a.empty()) abbreviations.insert(a);
    }
    Imported result{0, 0, nothing_written()};
    std::vector<QuilmoText> added;
    for (QuilmoText candidate : candidates) {
        const std::string name = fold(trimmed(candidate.name));
        if (names.count(name)) continue;
        const std::string abbreviation = fold(trimmed(candidate.abbreviation));
        if (!abbreviation.empty() && abbreviations.count(abbreviation)) {
            // A taken abbreviation does not cost the snippet: it comes in without one and
            // disabled. A taken name, above, skips it altogether.
            candidate.abbreviation.clear();
            candidate.enabled = false;
        }
        names.insert(name);
        if (!candidate.abbreviation.empty()) abbreviations.insert(abbreviation);
        added.push_back(std::move(candidate));
    }
    result.added = static_cast<int>(added.size());
    result.skipped = static_cast<int>(candidates.size()) - result.added;
    // One write for the whole batch, and none when nothing was added.
    if (!added.empty()) {
        texts_.insert(texts_.end(), added.begin(), added.end());
        result.saved = changed();
    }
    return result;
}

// Builds the snapshot before taking the lock, which then covers just the exchange of a pointer, so
// a lookup is not kept waiting by the copying.
void DataStore::publish() {
    auto snapshot = std::make_shared<LookupSnapshot>();
    for (const QuilmoText& t : texts_) {
        const std::string abbreviation = trimmed(t.abbreviation);
        if (!t.enabled || abbreviation.empty()) continue;
        // Holds a full copy of the snippet, so a lookup needs nothing from texts_ while that
        // changes.
        snapshot->abbreviations.push_back(
            {abbreviation, fold(abbreviation), t.abbreviation_case_sensitive, t});
    }
    snapshot->expand_before_punctuation = settings_.expand_before_punctuation;
    snapshot->punctuation_triggers = settings_.punctuation_triggers;
    std::lock_guard lock(snapshot_lock_);
    snapshot_ = std::move(snapshot);
}

std::shared_ptr<const LookupSnapshot> DataStore::lookup_snapshot() const {
    std::lock_guard lock(snapshot_lock_);
    // The caller's shared pointer keeps its snapshot alive after a newer one is published.
    return snapshot_;
}

}  // namespace quilmo::texts
