/*
 * Turns INI text into sections of key and value pairs and answers lookups on them. One pass over
 * the lines collects each value as a list of lines and joins the lists into the sections once the
 * text has ended. The first broken rule stops the pass, and the result then carries an error in
 * place of a file. Lookups put the key into the same form as the pass did, which is why the
 * dialect travels with the file.
 */
#include "base/ini.h"

#include <set>

#include "base/text.h"

namespace quilmo::base {

IniDialect ini_key_file_dialect() { return {"=:", true}; }
IniDialect ini_legacy_dialect() { return {"=", false}; }

namespace {

std::string key_form(std::string_view key, const IniDialect& d) {
    return d.lower_case_keys ? to_lower_unicode(key) : std::string(key);
}

// Characters (not bytes) of white space before the first other one.
size_t indent_of(std::string_view s) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++chars)
        if (!is_python_space(next_code_point(s, i))) return chars;
    return chars;
}

}  // namespace

struct IniParser {
    static IniResult parse(std::string_view text, const IniDialect& dialect) {
        IniResult result;
        IniFile file;
        file.dialect_ = dialect;
        // The file moves into the result only after the last line, so a failure leaves result.file
        // unset.
        auto fail = [&](int line, std::string what) {
            result.error = "line " + std::to_string(line) + ": " + std::move(what);
            result.error_line = line;
            return result;
        };
        // Values are gathered as lines and joined at the end, as continuation
        // lines and blank lines inside a value may follow.
        struct Value {
            int section;  // -1: DEFAULT
            // A position, not a pointer: the vectors still grow while the text is read.
            size_t index;
            std::vector<std::string> lines;
        };
        std::vector<Value> values;
        auto section_at = [&](int s) -> IniSection& {
            return s < 0 ? file.defaults_ : file.sections_[size_t(s)];
        };
        bool in_section = false;
        int current = -1;
        bool has_key = false;  // the last header line was a key, so lines may continue it
        // Indent of the last line that was no continuation. After a key at indent 2, lines at 4
        // and then at 3 both continue it.
        size_t indent_level = 0;
        std::set<std::string> sections_seen;
        std::set<std::pair<std::string, std::string>> keys_seen;

        int number = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            // A \r\n pair is one line end; taken as two it would put a blank line into values and
            // upset the line numbers.
            pos = end +
                  ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
            ++number;
            std::string value = python_strip(line);
            const bool comment = !value.empty() && (value[0] == '#' || value[0] == ';');
            // Comments go before the indent is looked at, so an indented "# note" inside a value
            // is dropped, not joined to it.
            if (comment || value.empty()) {
                if (!comment && has_key) values.back().lines.emplace_back();
                continue;
            }
            const size_t indent = indent_of(line);
            if (in_section && has_key && indent > indent_level) {
                values.back().lines.push_back(std::move(value));
                continue;
            }
            indent_level = indent;
            if (value[0] == '[') {
                // The last ] ends the name: "[a]b]" is section "a]b", and text after it is
                // ignored. "[]" has no name (close is 1) and is read as a key line.
                size_t close = value.rfind(']');
                if (close != std::string::npos && close >= 2) {
                    std::string name = value.substr(1, close - 1);
                    if (name == "DEFAULT") {
                        current = -1;
                    } else {
                        if (!sections_seen.insert(name).second)
                            return fail(number, "section [" + name + "] appears twice");
                        file.sections_.push_back({name, {}});
                        current = int(file.sections_.size()) - 1;
                    }
                    in_section = true;
                    // An indented line right after a header has nothing to continue and is read as
                    // a key.
                    has_key = false;
                    continue;
                }
            }
            if (!in_section) return fail(number, "a value stands before the first section");
            size_t delim = value.find_first_of(dialect.delimiters);
            if (delim == std::string::npos) return fail(number, "not a key and value");
            std::string key = python_strip(std::string_view(value).substr(0, delim));
            if (key.empty()) return fail(number, "a value without a key");
            key = key_form(key, dialect);
            IniSection& section = section_at(current);
            // DEFAULT may be opened again, but its keys still may not repeat. The key is compared
            // in its stored form, so "A" and "a" clash when keys are lower-cased.
            if (!keys_seen.insert({section.name, key}).second)
                return fail(number, "key " + key + " appears twice in [" + section.name + "]");
            section.values.emplace_back(key, std::string());
            values.push_back({current,
                              section.values.size() - 1,
                              {python_strip(std::string_view(value).substr(delim + 1))}});
            has_key = true;
        }
        for (auto& v : values) {
            // Blank lines at a value's end are dropped with the trailing white space.
            section_at(v.section).values[v.index].second = python_rstrip(join(v.lines, "\n"));
        }
        result.file = std::move(file);
        return result;
    }
};

const IniSection* IniFile::section(std::string_view name) const {
    for (const auto& s : sections_)
        if (s.name == name) return &s;
    return nullptr;
}

std::optional<std::string> IniFile::get(std::string_view section_name, std::string_view key) const {
    const std::string k = key_form(key, dialect_);
    // An unknown section is no error: the lookup goes on to the defaults.
    if (const IniSection* s = section(section_name))
        for (const auto& [name, value] : s->values)
            if (name == k) return value;
    for (const auto& [name, value] : defaults_.values)
        if (name == k) return value;
    return std::nullopt;
}

IniResult parse_ini(std::string_view text, const IniDialect& dialect) {
    return IniParser::parse(text, dialect);
}

}  // namespace quilmo::base
