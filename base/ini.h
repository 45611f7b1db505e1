// An INI reader that accepts and rejects exactly what Python's configparser
// (strict, no interpolation, no inline comments) does, so files written for
// the Python tools read the same here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilmo::base {

struct IniDialect {
    // Characters that separate a key from its value; the first one on a line wins.
    std::string delimiters = "=:";
    // Keys are lower-cased when read and when looked up.
    bool lower_case_keys = true;
};

// `=` or `:`, keys without regard to case (the key files).
IniDialect ini_key_file_dialect();
// `=` only, keys with their case (the earlier cut files).
IniDialect ini_legacy_dialect();

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;  // in file order
};

class IniFile {
  public:
    // Sections in file order; the DEFAULT section is not among them.
    const std::vector<IniSection>& sections() const { return sections_; }
    const IniSection* section(std::string_view name) const;  // exact name
    bool has_section(std::string_view name) const { return section(name) != nullptr; }
    // The section's value, else the DEFAULT section's; nullopt when neither has the key.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;

  private:
    friend struct IniParser;
    IniDialect dialect_;
    std::vector<IniSection> sections_;
    IniSection defaults_{"DEFAULT", {}};
};

struct IniResult {
    std::optional<IniFile> file;  // empty when the text breaks a rule
    std::string error;            // what broke, with its line number
    int error_line = 0;
};

// Parses UTF-8 text (a byte-order mark is not skipped: callers decide). Lines
// end at \n, \r\n or \r. A missing section header, a repeated section or key,
// or a line that is neither comment, header, key nor continuation rejects the
// whole text.
IniResult parse_ini(std::string_view text, const IniDialect& dialect);

}  // namespace quilmo::base
