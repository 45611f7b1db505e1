// Regular expressions on UTF-8 text through PCRE2 (Unicode properties on, JIT); offsets are
// bytes. A match past its bounds or on bad UTF-8 throws std::runtime_error, never "no match".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilmo::base {

class Regex {
  public:
    struct Options {
        bool caseless = false;
        bool multiline = false;  // ^ and $ at line breaks
        bool dotall = false;     // . matches line breaks
    };
    struct Match {
        size_t start = 0;
        size_t end = 0;
        /// Capture groups from 1; a group that took no part is nullopt.
        std::vector<std::optional<std::pair<size_t, size_t>>> groups;
        std::string_view text(std::string_view subject) const {
            return subject.substr(start, end - start);
        }
        std::string_view group(std::string_view subject, size_t n) const;
    };

    /// Throws std::invalid_argument for a pattern that does not compile.
    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    /// The first match at or after `from`.
    std::optional<Match> search(std::string_view subject, size_t from = 0) const;
    /// Whether the whole subject matches.
    bool full_match(std::string_view subject) const;
    /// Every match left to right, as Python's re.finditer (an empty match moves on).
    std::vector<Match> find_all(std::string_view subject) const;
    /// Each match replaced by what `replace` makes of it.
    std::string replace(std::string_view subject,
                        const std::function<std::string(const Match&)>& replace) const;
    std::string replace(std::string_view subject, std::string_view with) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quilmo::base
