// The spelling session: one pass over a text with an Enchant dictionary plus the
// personal word list, and the two files QuilmoSpellCheck shares with the other
// programs that check spelling (settings.json and personal_words.txt).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quilmo::shell {

inline constexpr std::string_view SUPPORTED_DICTIONARIES[] = {"en_GB", "en_US"};
inline constexpr std::size_t MAX_SUGGESTIONS = 12;
inline constexpr std::size_t CONTEXT_WIDTH = 80;
inline constexpr std::string_view SPELL_SETTINGS_FILE = "settings.json";
inline constexpr std::string_view PERSONAL_WORDS_FILE = "personal_words.txt";

/// A dictionary that cannot be opened or a word list that cannot be written;
/// the message is fit to show.
struct SpellError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One misspelling: the word as written, and its code-point range in the text.
struct SpellingIssue {
    std::string word;  // UTF-8
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
};

/// The user's locale name ("en-GB"); empty when unknown.
std::string windows_locale_name();
/// "en_US" for an en-US locale (any case), else "en_GB". Read afresh each call.
std::string default_dictionary_for_region();
/// The word with every U+2019 turned into an apostrophe: what the dictionary sees.
std::string dictionary_lookup_word(std::string_view word);
/// The lookup form, case-folded: how ignore-all and change-all match words.
std::string dictionary_key(std::string_view word);
/// True when the text holds nothing but white space (as Python's str.isspace sees it).
bool is_blank_text(std::string_view text);
/// Whether `language` is one of SUPPORTED_DICTIONARIES.
bool is_supported_dictionary(std::string_view language);

/// A language dictionary joined with a personal word list: a word is accepted when
/// either accepts it, suggestions come from both, additions go to the list only.
class SpellDictionary {
  public:
    /// Throws SpellError when the dictionary or the word list cannot be opened.
    SpellDictionary(const std::string& language, const std::filesystem::path& personal_words_file);
    ~SpellDictionary();
    SpellDictionary(const SpellDictionary&) = delete;
    SpellDictionary& operator=(const SpellDictionary&) = delete;

    bool check(std::string_view word) const;
    std::vector<std::string> suggest(std::string_view word) const;
    /// Appends the word to the list file at once and accepts it from now on.
    /// Throws SpellError when the file cannot be written.
    void add(std::string_view word);
    /// The engine serving the language dictionary ("hunspell").
    std::string provider_name() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// True for an accepted contraction: a common n't form, or a base the dictionary
/// accepts followed by 'd, 'm, 's, 'll, 're or 've.
bool is_known_contraction(std::string_view word, const SpellDictionary& dictionary);

/// The dictionary tags the system's dictionaries offer, sorted ("en_GB", ...).
std::vector<std::string> available_dictionary_languages();
/// The names of the spelling providers Enchant loads ("hunspell", ...); empty
/// when Enchant cannot start.
std::vector<std::string> spelling_providers();

/// Where a pass starts, what it skips and what it takes as a word.
struct SpellSessionOptions {
    /// Code point the first search starts from (clamped to the text).
    std::size_t start_position = 0;
    /// Folded words (dictionary_key) skipped from the start: a caller's earlier
    /// ignore-all set.
    std::unordered_set<std::string> ignored_words;
    /// Code-point ranges [start, end) never checked.
    std::vector<std::pair<std::size_t, std::size_t>> skip_ranges;
    /// Words are runs of A-Z and a-z only; any other letter splits them.
    bool ascii_letters_only = false;
    /// Words are runs of A-Z and a-z with at most one inner apostrophe, and a run
    /// that touches a digit or any other letter is no word at all: 2nd, abc123
    /// and café hold none (a part of café would be corrected into a wrong word).
    bool ascii_words_whole = false;
    /// Accept common contractions the dictionary itself does not list.
    bool accept_contractions = true;
    /// A word right after another letter (an accented one, or a letter before the
    /// start position) is not checked: in naïve only "na" is.
    bool skip_after_letter = false;
    /// Adding a word that is already a line of the personal word list writes nothing.
    bool add_only_unlisted = false;
};

/// One pass over one text. Positions are code points.
class SpellSession {
  public:
    /// Opens the dictionary; throws SpellError when it cannot.
    SpellSession(std::string_view text, const std::string& language,
                 const std::filesystem::path& personal_words_file,
                 SpellSessionOptions options = {});
    ~SpellSession();

    /// The text with every correction so far (UTF-8).
    std::string text() const;
    const std::string& language() const { return language_; }
    const std::filesystem::path& personal_words_file() const { return personal_words_file_; }
    std::size_t cursor() const { return cursor_; }
    const std::optional<SpellingIssue>& current_issue() const { return current_issue_; }
    const SpellDictionary& dictionary() const { return *dictionary_; }
    /// The folded words skipped for the rest of the pass, the seeded ones included.
    const std::unordered_set<std::string>& ignore_all() const { return ignore_all_; }

    /// The next misspelling from the cursor on; nullopt when none is left.
    std::optional<SpellingIssue> find_next();
    std::vector<std::string> suggestions() const;
    std::string context_for_current() const;
    std::string sentence_for_current() const;
    void replace_current(std::string_view replacement);
    void replace_current_all(std::string_view replacement);
    void ignore_current_all();
    /// Throws SpellError when the word list cannot be written.
    void add_current_to_dictionary();
    void replace_range(std::size_t start, std::size_t end, std::string_view replacement);

  private:
    bool in_skip_range(std::size_t start, std::size_t end) const;
    std::u32string text_;
    /// The skip ranges by start, and the largest end among each and those before it.
    std::vector<std::size_t> skip_ends_so_far_;
    bool skip_after_letter_ = false;
    bool add_only_unlisted_ = false;
    std::string language_;
    std::filesystem::path personal_words_file_;
    std::unique_ptr<SpellDictionary> dictionary_;
    std::vector<std::pair<std::size_t, std::size_t>> skip_ranges_;
    bool ascii_letters_only_ = false;
    bool ascii_words_whole_ = false;
    bool accept_contractions_ = true;
    std::unordered_set<std::string> ignore_all_;
    std::unordered_map<std::string, std::string> change_all_;
    /// The dictionary's answers so far, by lookup form (a text repeats its words);
    /// forgotten when a word is added.
    std::unordered_map<std::string, bool> known_;
    std::size_t cursor_ = 0;
    std::optional<SpellingIssue> current_issue_;
};

/// settings.json of the data folder; a missing or damaged file (a byte-order mark
/// included) or one that is not an object gives {"language": <regional default>}.
/// A damaged one is first set aside as settings.json.unreadable-<stamp>, and
/// `notice` (when given) gets the one sentence to tell the user.
nlohmann::ordered_json load_spell_settings(const std::filesystem::path& data_folder,
                                           std::string* notice = nullptr);
/// Writes settings.json whole (two-space indent, \u escapes, CR LF, no final line end).
/// Throws SpellError with a readable message when it cannot.
void save_spell_settings(const std::filesystem::path& data_folder,
                         const nlohmann::ordered_json& settings);
/// The settings' language when supported, else the regional default.
std::string spell_settings_language(const nlohmann::ordered_json& settings);
/// personal_words.txt of the data folder.
std::filesystem::path personal_words_path(const std::filesystem::path& data_folder);

}  // namespace quilmo::shell
