// The user's own speech names: which stored pairs count, and how a text is
// rewritten with them. Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quilmo::social {

/// The pairs worth keeping, as {original, substitute}, both trimmed; entries that
/// are not objects or have an empty part after trimming are dropped.
nlohmann::ordered_json cleaned_nicknames(const nlohmann::ordered_json& nicknames);

/// An account's nicknames read once for many texts: the pairs that count, in
/// the order they are applied.
class NicknameRules {
  public:
    explicit NicknameRules(const nlohmann::ordered_json& nicknames);
    bool empty() const { return pairs_.empty(); }
    /// As apply_nickname_rules.
    std::string apply(std::string_view text) const;

    struct Pair {
        std::string original;
        std::string substitute;
        bool ascii = false;
        std::vector<int> folded;  // the original's case-folded code points
    };

  private:
    std::vector<Pair> pairs_;
};

/// Every nickname applied to `text`, longest original first (equal lengths in
/// list order), each on the text the ones before it left: every occurrence of the
/// original, matched literally without regard to case and inside longer words
/// too, becomes the substitute exactly as stored. Pairs with an empty part, and
/// entries that are not objects, are skipped.
std::string apply_nickname_rules(std::string_view text, const nlohmann::ordered_json& nicknames);

}  // namespace quilmo::social
