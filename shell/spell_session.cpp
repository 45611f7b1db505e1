/*
 * Finds the misspelled words of a text one at a time and applies the user's answers to them. The
 * text is held as code points, so positions, the cursor and the skipped ranges all count code
 * points, and UTF-8 appears at the edges. The session's find_next moves a cursor from word to
 * word, settles each from the remembered answers, a cache or the dictionary, and stops at the
 * first one left over. The replace, ignore and add methods act on that current issue, so find_next
 * must run before them and again between two replacements. The dictionary joins a Hunspell
 * language dictionary with a personal word list kept in memory and on disk.
 */
#include "shell/spell_session.h"

#include "shell/data_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_set>

#include <enchant.h>
#include <hunspell/hunspell.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace quilmo::shell {

namespace {

constexpr char32_t APOSTROPHE = U'\'';
constexpr char32_t RIGHT_SINGLE_QUOTE = U'\u2019';

// Listed whole because the part before "n't" is often no word of its own: "can't" would leave "ca"
// and "won't" would leave "wo". Entries are lower case with a straight apostrophe, the form
// is_known_contraction compares.
constexpr std::string_view COMMON_NT_CONTRACTIONS[] = {
    "can't",   "don't",    "isn't",    "won't",    "aren't",   "didn't",  "hadn't",
    "hasn't",  "shan't",   "wasn't",   "doesn't",  "haven't",  "mustn't", "needn't",
    "weren't", "couldn't", "mightn't", "wouldn't", "shouldn't"};
// What may follow the last apostrophe when the part before it is a word by itself, as in "they've"
// or "she'll".
constexpr std::string_view CONTRACTION_ENDINGS[] = {"d", "m", "s", "ll", "re", "ve"};
constexpr std::string_view ORDINAL_SUFFIXES[] = {"st", "nd", "rd", "th"};

bool is_letter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }

// Covers the whole Unicode mark category. An "e" followed by U+0301 is two code points, and
// u_isalpha refuses the second, so a word would break at its accent without this test.
bool is_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// Accents written as combining marks stay inside their word.
bool is_letter_or_mark(char32_t c) { return is_letter(c) || is_mark(c); }

// True for decimal digits of other scripts too, not just 0 to 9.
bool is_decimal_digit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }

// What a regex word boundary looks at.
bool is_word_char(char32_t c) {
    return c == U'_' || u_isalnum(static_cast<UChar32>(c)) || is_mark(c);
}

bool is_apostrophe(char32_t c) { return c == APOSTROPHE || c == RIGHT_SINGLE_QUOTE; }

// A line break ends a sentence as well, so a heading without a full stop is not read together with
// the paragraph below it.
bool is_sentence_end(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'\n'; }

// The characters Python's str.split() splits on.
bool is_space(char32_t c) {
    switch (c) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case 0x1c:
        case 0x1d:
        case 0x1e:
        case 0x1f:
        case 0x85:
        case 0xa0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202f:
        case 0x205f:
        case 0x3000:
            return true;
        default:
            // The run of typographic spaces from U+2000 to U+200A. The zero-width space U+200B
            // lies just outside it and does not count as white space.
            return c >= 0x2000 && c <= 0x200a;
    }
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    // next_code_point moves i past the bytes it has read, so the loop has no step of its own.
    for (size_t i = 0; i < s.size();) out.push_back(base::next_code_point(s, i));
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) base::append_utf8(out, c);
    return out;
}

// Folds case by the full Unicode rules, which can lengthen a text ("ß" becomes "ss"). The result
// serves for comparing, not for showing. When ICU reports a failure the input comes back unfolded.
std::string casefold(std::string_view utf8) {
    std::u16string source = base::utf8_to_utf16(utf8);
    // Folding can turn one UTF-16 unit into as many as three, so this size holds any result plus a
    // terminator; the resize below cuts the buffer to the length ICU returns.
    std::u16string folded(source.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(source.data()),
                      static_cast<int32_t>(source.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return std::string(utf8);
    folded.resize(static_cast<size_t>(length));
    return base::utf16_to_utf8(folded);
}

// `lower` must be lower-case ASCII already, as just `text` is folded here. A to Z lie 32 below a
// to z, so "ST" matches "st"; any other character has to be equal as it stands.
bool equals_ascii_folded(std::u32string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= U'A' && c <= U'Z') c += 32;
        if (c != static_cast<char32_t>(lower[i])) return false;
    }
    return true;
}

// The lookup form of text[start, end) as UTF-8.
std::string lookup_form(std::u32string_view word) {
    std::string out;
    out.reserve(word.size());
    // Word lists are asked with the straight apostrophe, so a typographic "don’t" and a typed
    // "don't" get the same answer. Case is kept, because the dictionaries distinguish it.
    for (char32_t c : word) base::append_utf8(out, c == RIGHT_SINGLE_QUOTE ? APOSTROPHE : c);
    return out;
}

// Tells find_next which matches it may pass over without a lookup: "21st" is accepted by its shape
// alone.
enum class WordShape { Ordinal, Letters };

// A half-open range [start, end) in code points of the text searched.
struct WordMatch {
    size_t start;
    size_t end;
    WordShape shape;
};

// The next word at or after `from`: an ordinal (digits, st/nd/rd/th, boundary) or
// a run of letters with at most one inner apostrophe.
std::optional<WordMatch> next_word(std::u32string_view text, size_t from, bool ascii_letters_only) {
    auto letter = [ascii_letters_only](char32_t c) {
        if (ascii_letters_only) return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
        return is_letter(c);
    };
    // Marks may continue a word but not begin one, and in ASCII mode they end it like any other
    // foreign character.
    auto letter_or_mark = [&](char32_t c) {
        return ascii_letters_only ? letter(c) : is_letter_or_mark(c);
    };
    const size_t n = text.size();
    size_t i = from;
    while (i < n) {
        char32_t c = text[i];
        if (is_decimal_digit(c)) {
            size_t digits_end = i;
            while (digits_end < n && is_decimal_digit(text[digits_end])) ++digits_end;
            // A suffix needs two characters after the digits, so "1s" at the end of the text is
            // not tried as an ordinal.
            if (digits_end + 2 <= n) {
                std::u32string_view suffix = text.substr(digits_end, 2);
                bool is_suffix = false;
                for (std::string_view s : ORDINAL_SUFFIXES)
                    is_suffix = is_suffix || equals_ascii_folded(suffix, s);
                size_t after = digits_end + 2;
                // The boundary test keeps "21stx" from passing as an ordinal. The digits are then
                // skipped and "stx" is returned as a word of letters.
                if (is_suffix && (after == n || !is_word_char(text[after])))
                    return WordMatch{i, after, WordShape::Ordinal};
            }
            // A later start inside the same digit run ends at the same place.
            i = digits_end;
            continue;
        }
        if (letter(c)) {
            size_t end = i + 1;
            while (end < n && letter_or_mark(text[end])) ++end;
            // An apostrophe belongs to the word when a letter follows it, and it is taken once:
            // "dogs'" gives "dogs", and "rock'n'roll" gives "rock'n" and then "roll".
            if (end + 1 < n && is_apostrophe(text[end]) && letter(text[end + 1])) {
                end += 2;
                while (end < n && letter_or_mark(text[end])) ++end;
            }
            return WordMatch{i, end, WordShape::Letters};
        }
        ++i;
    }
    return std::nullopt;
}

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// What may not touch an A-to-Z word: an ASCII letter or digit, or a letter of
// another script (its accents included), which would make it part of a longer word.
bool blocks_ascii_word(char32_t c) {
    return is_ascii_letter(c) || (c >= U'0' && c <= U'9') || is_letter_or_mark(c);
}

// The next A-to-Z word at or after `from`, as the pattern
// (?<!X)[A-Za-z]+(?:['’][A-Za-z]+)?(?!X) finds it, X being blocks_ascii_word.
std::optional<WordMatch> next_ascii_word(std::u32string_view text, size_t from) {
    const size_t n = text.size();
    // The end of the text counts as free, which lets the last word match.
    auto free_at = [&](size_t i) { return i >= n || !blocks_ascii_word(text[i]); };
    for (size_t i = from; i < n;) {
        // The character before i is examined even when i is `from`, so a search resumed in the
        // middle of a text still sees what the word is attached to. In "1abc" the "a" is refused
        // because of the digit, then "b" and "c" because of the letters before them.
        if (!is_ascii_letter(text[i]) || (i > 0 && blocks_ascii_word(text[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && is_ascii_letter(text[end])) ++end;
        // The longer form with the apostrophe is tried first. If something blocks its end, the
        // part before the apostrophe can still match: "don'té" gives "don", since the "t" touches
        // an accented letter while "don" is followed by an apostrophe, which does not block.
        if (end + 1 < n && is_apostrophe(text[end]) && is_ascii_letter(text[end + 1])) {
            size_t longer = end + 1;
            while (longer < n && is_ascii_letter(text[longer])) ++longer;
            if (free_at(longer)) return WordMatch{i, longer, WordShape::Letters};
        }
        if (free_at(end)) return WordMatch{i, end, WordShape::Letters};
        // No shorter match exists inside this run, because every earlier end is followed by an
        // ASCII letter, so the search goes on after it.
        i = end;
    }
    return std::nullopt;
}

// Writes a space when the next visible character arrives, not when the white space is seen. Runs
// shrink to one blank and none remains at either end: "  a \n b " becomes "a b".
std::string collapse_white_space(std::u32string_view s) {
    std::u32string out;
    bool pending_space = false;
    for (char32_t c : s) {
        if (is_space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(U' ');
        pending_space = false;
        out.push_back(c);
    }
    return to_utf8(out);
}

}  // namespace

// ---- word forms ----

std::string windows_locale_name() { return platform::user_locale_name(); }

// Every locale other than en-US, in whatever case it is written, gets the British dictionary, an
// empty name included.
std::string default_dictionary_for_region() {
    return base::to_lower_ascii(windows_locale_name()) == "en-us" ? "en_US" : "en_GB";
}

std::string dictionary_lookup_word(std::string_view word) { return lookup_form(to_u32(word)); }

// The key for "change all" and "ignore all", under which "Teh" and "teh" are the same word. It has
// lost its case, so it is not the form to ask the dictionary about.
std::string dictionary_key(std::string_view word) { return casefold(dictionary_lookup_word(word)); }

// An empty text is blank too.
bool is_blank_text(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (!is_space(base::next_code_point(text, i))) return false;
    return true;
}

// The comparison is exact, case and underscore included.
bool is_supported_dictionary(std::string_view language) {
    for (std::string_view tag : SUPPORTED_DICTIONARIES)
        if (tag == language) return true;
    return false;
}

// Accepts a listed "n't" form, or a word plus a known ending when the dictionary has the word:
// "they've" splits at its last apostrophe into "they" and "ve", and "they" is checked. Typographic
// apostrophes are made straight first, so either kind works.
bool is_known_contraction(std::string_view word, const SpellDictionary& dictionary) {
    std::string folded = casefold(dictionary_lookup_word(word));
    size_t apostrophe = folded.rfind('\'');
    if (apostrophe == std::string::npos) return false;
    for (std::string_view common : COMMON_NT_CONTRACTIONS)
        if (folded == common) return true;
    std::string_view ending = std::string_view(folded).substr(apostrophe + 1);
    for (std::string_view known : CONTRACTION_ENDINGS)
        if (ending == known)
            return dictionary.check(std::string_view(folded).substr(0, apostrophe));
    return false;
}

// ---- the dictionary pair ----

namespace {

// Where Enchant's hunspell provider finds dictionaries: the user's folder first.
std::vector<fs::path> hunspell_folders() {
    // The order matters, because the SpellDictionary constructor stops at the first folder that
    // holds the language. An XDG_CONFIG_HOME that is set but empty counts as unset and leaves the
    // choice to HOME.
    std::vector<fs::path> folders;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && *config)
        folders.push_back(fs::path(config) / "enchant" / "hunspell");
    else if (home && *home)
        folders.push_back(fs::path(home) / ".config" / "enchant" / "hunspell");
    folders.push_back("/usr/share/hunspell");
    folders.push_back("/usr/share/myspell");
    return folders;
}

// Maps one code point to one code point, so the length stays the same. With `title` the first
// letter takes title case and the others become lower case.
std::u32string with_case(std::u32string word, bool title) {
    for (size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<UChar32>(word[i]);
        word[i] = static_cast<char32_t>(i == 0 && title ? u_totitle(c) : u_tolower(c));
    }
    return word;
}

}  // namespace

// The language dictionary is checked through Hunspell itself and the personal list in
// memory: Enchant's check looks at its word-list files on disk for every word.
// Enchant stays for the personal list's suggestions.
struct SpellDictionary::Impl {
    Hunhandle* language = nullptr;
    EnchantBroker* broker = nullptr;
    // May stay null when Enchant cannot open the list; each use has to test it. It belongs to the
    // broker and is released before it.
    EnchantDict* personal = nullptr;
    fs::path personal_file;
    // What check() consults for personal words. It is filled from the file once, and add() keeps
    // it in step after that.
    std::unordered_set<std::string> personal_words;

    ~Impl() {
        if (language) Hunspell_destroy(language);
        if (broker) {
            if (personal) enchant_broker_free_dict(broker, personal);
            enchant_broker_free(broker);
        }
    }

    void load_personal_words() {
        // A file that cannot be opened yields no lines and leaves the set empty.
        std::ifstream in(personal_file, std::ios::binary);
        std::string line;
        for (bool first = true; std::getline(in, line); first = false) {
            // A byte order mark would otherwise become part of the first word, which would then
            // never match.
            if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            if (!line.empty() && line.front() != '#') personal_words.insert(line);
        }
    }

    // As Enchant's word list: the word as listed, a capitalised or upper-case form of a
    // lower-case entry, and an upper-case form of a capitalised entry.
    bool personal_contains(std::string_view word) const {
        if (personal_words.empty()) return false;
        if (personal_words.count(std::string(word))) return true;
        const std::u32string letters = to_u32(word);
        bool all_upper = true, title = !letters.empty() && u_isupper(letters[0]);
        for (size_t i = 0; i < letters.size(); ++i) {
            const auto c = static_cast<UChar32>(letters[i]);
            if (u_islower(c)) all_upper = false;
            if (i > 0 && u_isupper(c)) title = false;
        }
        // Mixed forms end here, so a listed "quay" does not admit "qUAY".
        if (!title && !all_upper) return false;
        // Lowering the word finds a lower-case entry: "Quay" and "QUAY" both reach a listed
        // "quay".
        if (personal_words.count(to_utf8(with_case(letters, false)))) return true;
        // Only a word without lower-case letters may match a capitalised entry: "LEEDS" becomes
        // "Leeds" and is found, while "leeds" is refused when "Leeds" is listed.
        return all_upper && personal_words.count(to_utf8(with_case(letters, true)));
    }
};

std::vector<std::string> available_dictionary_languages() {
    std::vector<std::string> tags;
    for (const fs::path& folder : hunspell_folders()) {
        std::error_code ec;
        // With the error code a folder that does not exist gives an empty iteration instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const fs::path& file = entry.path();
            if (file.extension() != ".dic") continue;
            fs::path aff = file;
            aff.replace_extension(".aff");
            // Hunspell needs both files, so a .dic without its .aff is not offered as a language.
            if (fs::is_regular_file(aff, ec)) tags.push_back(file.stem().string());
        }
    }
    // unique removes neighbours only, so the sort must come first; a language installed in two
    // folders is then listed once.
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

std::vector<std::string> spelling_providers() {
    std::vector<std::string> names;
    EnchantBroker* broker = enchant_broker_init();
    if (!broker) return names;
    enchant_broker_describe(
        broker,
        [](const char* name, const char*, const char*, void* out) {
            if (name) static_cast<std::vector<std::string>*>(out)->push_back(name);
        },
        &names);
    enchant_broker_free(broker);
    std::sort(names.begin(), names.end());
    return names;
}

SpellDictionary::SpellDictionary(const std::string& language, const fs::path& personal_words_file)
    : impl_(std::make_unique<Impl>()) {
    impl_->personal_file = personal_words_file;
    const std::string open_failure =
        "The " + language + " spelling dictionary could not be opened.";
    // The language becomes part of a file name below, so a tag outside the supported list is
    // refused before any path is built. If this or a later step throws, impl_ is already complete
    // and its destructor releases the handles opened so far.
    if (!is_supported_dictionary(language)) throw SpellError(open_failure);
    for (const fs::path& folder : hunspell_folders()) {
        const fs::path aff = folder / (language + ".aff"), dic = folder / (language + ".dic");
        std::error_code ec;
        if (!fs::is_regular_file(aff, ec) || !fs::is_regular_file(dic, ec)) continue;
        impl_->language = Hunspell_create(aff.c_str(), dic.c_str());
        // The first folder with both files decides, even if Hunspell fails to load them; later
        // folders are not tried.
        break;
    }
    // Words reach the dictionary as UTF-8, as every dictionary of the suite is written.
    if (!impl_->language || std::string_view(Hunspell_get_dic_encoding(impl_->language)) != "UTF-8")
        throw SpellError(open_failure);

    impl_->broker = enchant_broker_init();
    if (!impl_->broker) throw SpellError("The spelling library could not be started.");
    // The result is not examined, since the request below and readable() decide whether the list
    // can be used.
    std::error_code ec;
    if (personal_words_file.has_parent_path())
        fs::create_directories(personal_words_file.parent_path(), ec);
    impl_->personal = enchant_broker_request_pwl_dict(impl_->broker, personal_words_file.c_str());
    // Enchant opens its list for writing too: on a read-only folder a list that can
    // be read (or is not there yet) is still read and checked here, only its
    // suggestions are lost, and an added word is refused by add() with its reason.
    const auto readable = [&] {
        if (std::ifstream(personal_words_file, std::ios::binary)) return true;
        std::error_code missing;
        // A missing list is acceptable if its folder exists: it simply holds no words yet. An
        // error while looking counts as unreadable.
        return !fs::exists(personal_words_file, missing) && !missing &&
               fs::is_directory(personal_words_file.parent_path(), missing);
    };
    if (!impl_->personal && !readable())
        throw SpellError("The personal word list " + personal_words_file.string() +
                         " could not be opened.");
    impl_->load_personal_words();
}

SpellDictionary::~SpellDictionary() = default;

bool SpellDictionary::check(std::string_view word) const {
    if (word.empty()) return false;
    // Hunspell takes a terminated C string and a string_view need not have a terminator, hence the
    // copy.
    return Hunspell_spell(impl_->language, std::string(word).c_str()) != 0 ||
           impl_->personal_contains(word);
}

std::vector<std::string> SpellDictionary::suggest(std::string_view word) const {
    std::vector<std::string> result;
    if (word.empty()) return result;
    // Drops duplicates but keeps the order of arrival. Language suggestions come before personal
    // ones, so the personal ones are the first to go when SpellSession::suggestions shortens the
    // list.
    auto keep = [&](std::string s) {
        if (std::find(result.begin(), result.end(), s) == result.end())
            result.push_back(std::move(s));
    };
    char** list = nullptr;
    const int found = Hunspell_suggest(impl_->language, &list, std::string(word).c_str());
    for (int i = 0; i < found; ++i) keep(list[i]);
    if (list) Hunspell_free_list(impl_->language, &list, found);
    size_t count = 0;
    char** personal = impl_->personal
                          ? enchant_dict_suggest(impl_->personal, word.data(),
                                                 static_cast<ssize_t>(word.size()), &count)
                          : nullptr;
    for (size_t i = 0; personal && i < count; ++i) keep(personal[i]);
    if (personal) enchant_dict_free_string_list(impl_->personal, personal);
    return result;
}

void SpellDictionary::add(std::string_view word) {
    const fs::path& file = impl_->personal_file;
    // Always throws, and the code after each call relies on it: past the fopen check `out` is
    // known to be valid.
    auto fail = [&](const std::string& reason) {
        throw SpellError("The word could not be added to the personal word list " + file.string() +
                         ": " + reason);
    };
    std::error_code ec;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) fail(ec.message());
    }
    // Enchant's own add swallows write errors; write the line here and tell the
    // open list about it. A list without a final line end gets one first.
    bool needs_line_end = false;
    {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        // An empty file has no last byte to step back to, so it is left out and gets no leading
        // line end.
        if (in && in.tellg() > 0) {
            in.seekg(-1, std::ios::end);
            needs_line_end = in.get() != '\n';
        }
    }
    // With a file that ends in "alpha" and no line end, adding "beta" writes "\nbeta\n"; without
    // the first line end the two would merge into "alphabeta".
    std::string line = needs_line_end ? "\n" : "";
    line.append(word);
    line.push_back('\n');
    std::FILE* out = std::fopen(file.c_str(), "ab");
    if (!out) fail(std::strerror(errno));
    bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    // Saved at once because fclose may overwrite errno.
    int write_errno = errno;
    // Buffered bytes may reach the disk only on closing, so a failure here means the word was not
    // stored. An earlier write error keeps its own reason.
    if (std::fclose(out) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (!written) fail(std::strerror(write_errno));
    // Memory is updated after the file has taken the word, so a failed add leaves the word unknown
    // in this run as well.
    if (impl_->personal)
        enchant_dict_add_to_session(impl_->personal, word.data(),
                                    static_cast<ssize_t>(word.size()));
    impl_->personal_words.emplace(word);
}

std::string SpellDictionary::provider_name() const { return "hunspell"; }

// ---- the session ----

SpellSession::SpellSession(std::string_view text, const std::string& language,
                           const fs::path& personal_words_file, SpellSessionOptions options)
    : text_(to_u32(text)),
      language_(language),
      personal_words_file_(personal_words_file),
      dictionary_(std::make_unique<SpellDictionary>(language, personal_words_file)),
      skip_ranges_(std::move(options.skip_ranges)),
      ascii_letters_only_(options.ascii_letters_only),
      ascii_words_whole_(options.ascii_words_whole),
      accept_contractions_(options.accept_contractions),
      ignore_all_(std::move(options.ignored_words)),
      cursor_(std::min(options.start_position, text_.size())) {
    skip_after_letter_ = options.skip_after_letter;
    add_only_unlisted_ = options.add_only_unlisted;
    // in_skip_range searches by range start, so the ranges must be sorted. skip_ends_so_far_[i]
    // holds the largest end among ranges 0 to i, which lets ranges overlap or contain one another.
    std::sort(skip_ranges_.begin(), skip_ranges_.end());
    std::size_t furthest = 0;
    for (const auto& range : skip_ranges_)
        skip_ends_so_far_.push_back(furthest = std::max(furthest, range.second));
}

SpellSession::~SpellSession() = default;

std::string SpellSession::text() const { return to_utf8(text_); }

std::optional<SpellingIssue> SpellSession::find_next() {
    for (;;) {
        std::optional<WordMatch> match = ascii_words_whole_
                                             ? next_ascii_word(text_, cursor_)
                                             : next_word(text_, cursor_, ascii_letters_only_);
        if (!match) {
            // With no current issue left, the methods that act on it return without doing
            // anything.
            current_issue_.reset();
            return std::nullopt;
        }
        // With ascii_letters_only, "élan" yields the fragment "lan"; skip_after_letter_ passes
        // over it because it directly follows a letter.
        if (match->shape == WordShape::Ordinal || in_skip_range(match->start, match->end) ||
            (skip_after_letter_ && match->start > 0 && is_letter(text_[match->start - 1]))) {
            cursor_ = match->end;
            continue;
        }
        std::u32string_view word =
            std::u32string_view(text_).substr(match->start, match->end - match->start);
        std::string lookup = lookup_form(word);
        // Folding is skipped while there are no remembered answers. Words handed in through the
        // options are matched against this same key, so they need the form dictionary_key gives.
        if (!change_all_.empty() || !ignore_all_.empty()) {
            std::string key = casefold(lookup);
            if (auto change = change_all_.find(key); change != change_all_.end()) {
                std::string replacement = change->second;
                // Puts the cursor behind the inserted text, so a replacement is not checked itself
                // and cannot be replaced again without end, even when it contains the word it
                // replaces.
                replace_range(match->start, match->end, replacement);
                continue;
            }
            if (ignore_all_.count(key)) {
                cursor_ = match->end;
                continue;
            }
        }
        std::string written = to_utf8(word);
        // Caches the dictionary's answer for each spelling. The key keeps its case, because
        // "Leeds" and "leeds" can have different answers.
        auto known = known_.find(lookup);
        if (known == known_.end()) known = known_.emplace(lookup, dictionary_->check(lookup)).first;
        if (known->second ||
            (accept_contractions_ && is_known_contraction(written, *dictionary_))) {
            cursor_ = match->end;
            continue;
        }
        current_issue_ = SpellingIssue{std::move(written), match->start, match->end};
        // The cursor already stands behind the issue, so ignoring a word once takes nothing more
        // than the next call of find_next.
        cursor_ = match->end;
        return current_issue_;
    }
}

bool SpellSession::in_skip_range(size_t start, size_t end) const {
    // The ranges that begin before `end`; one of them overlaps when any ends after `start`.
    const auto before_end = std::lower_bound(
        skip_ranges_.begin(), skip_ranges_.end(), end,
        [](const std::pair<size_t, size_t>& range, size_t value) { return range.first < value; });
    if (before_end == skip_ranges_.begin()) return false;
    // With ranges (0, 50) and (10, 12) and a word at 20 to 25, both begin before 25 and the
    // largest end is 50, so the word is skipped. The last range alone, ending at 12, would have
    // missed it.
    return skip_ends_so_far_[static_cast<size_t>(before_end - skip_ranges_.begin()) - 1] > start;
}

std::vector<std::string> SpellSession::suggestions() const {
    if (!current_issue_) return {};
    std::vector<std::string> list =
        dictionary_->suggest(dictionary_lookup_word(current_issue_->word));
    if (list.size() > MAX_SUGGESTIONS) list.resize(MAX_SUGGESTIONS);
    return list;
}

std::string SpellSession::context_for_current() const {
    if (!current_issue_) return {};
    // Positions are unsigned, so the comparison keeps the subtraction from wrapping near the start
    // of the text.
    size_t from = current_issue_->start > CONTEXT_WIDTH ? current_issue_->start - CONTEXT_WIDTH : 0;
    size_t to = std::min(text_.size(), current_issue_->end + CONTEXT_WIDTH);
    std::u32string context = text_.substr(from, to - from);
    // Each line-break character becomes one blank, so the excerpt keeps its length and the word
    // its place in it.
    for (char32_t& c : context)
        if (c == U'\r' || c == U'\n') c = U' ';
    return to_utf8(context);
}

// Looks back from the word for the character after the previous sentence end, and forward to the
// next one, which is included. For "cat" in "One. Teh cat! Two" the result is "Teh cat!". Without
// an end mark the text's own limits apply.
std::string SpellSession::sentence_for_current() const {
    if (!current_issue_) return {};
    size_t begin = 0;
    for (size_t i = current_issue_->start; i > 0; --i) {
        if (is_sentence_end(text_[i - 1])) {
            begin = i;
            break;
        }
    }
    size_t end = text_.size();
    for (size_t i = current_issue_->end; i < text_.size(); ++i) {
        if (is_sentence_end(text_[i])) {
            end = i + 1;
            break;
        }
    }
    return collapse_white_space(std::u32string_view(text_).substr(begin, end - begin));
}

void SpellSession::replace_range(size_t start, size_t end, std::string_view replacement) {
    // Out-of-range or reversed positions are pulled into the text, so the replacement cannot throw
    // for its position and end - start cannot wrap.
    start = std::min(start, text_.size());
    end = std::clamp(end, start, text_.size());
    std::u32string inserted = to_u32(replacement);
    text_.replace(start, end - start, inserted);
    cursor_ = start + inserted.size();
    // The skipped ranges after the change move with their text.
    if (inserted.size() != end - start && !skip_ranges_.empty()) {
        // Replacing [4, 7) with five characters turns a range (10, 15) into (12, 17). Positions
        // before `end` stay where they are, and the one at `end` moves with the text behind it.
        auto moved = [&](size_t position) {
            return position < end ? position : position - (end - start) + inserted.size();
        };
        std::size_t furthest = 0;
        skip_ends_so_far_.clear();
        for (auto& range : skip_ranges_) {
            // The max keeps a range from ending before it begins when the replaced text held part
            // of it and became shorter; it becomes empty instead.
            range = {moved(range.first), std::max(moved(range.first), moved(range.second))};
            skip_ends_so_far_.push_back(furthest = std::max(furthest, range.second));
        }
    }
}

// The issue keeps its old offsets afterwards, so find_next has to run before another replacement.
void SpellSession::replace_current(std::string_view replacement) {
    if (!current_issue_) return;
    replace_range(current_issue_->start, current_issue_->end, replacement);
}

void SpellSession::replace_current_all(std::string_view replacement) {
    if (!current_issue_) return;
    // The replacement is remembered as given: after "teh" is changed to "the", a later "Teh"
    // becomes "the" too, without its capital. Later occurrences are changed by find_next when it
    // reaches them.
    change_all_[dictionary_key(current_issue_->word)] = std::string(replacement);
    replace_current(replacement);
}

// The text and cursor stay as they are; find_next consults the set from the next word on.
void SpellSession::ignore_current_all() {
    if (!current_issue_) return;
    ignore_all_.insert(dictionary_key(current_issue_->word));
}

void SpellSession::add_current_to_dictionary() {
    if (!current_issue_) return;
    const std::string word = dictionary_lookup_word(current_issue_->word);
    if (add_only_unlisted_) {
        std::ifstream in(personal_words_file_, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // An exact match of the whole line, case included. The file is read afresh, so words
            // written to it since the session began are noticed.
            if (line == word) return;
        }
    }
    dictionary_->add(word);
    // One added word can change several cached answers: adding "zorb" also makes "Zorb" and "ZORB"
    // correct. If add() throws, the dictionary is unchanged and the cache stays valid.
    known_.clear();
}

// ---- shared files ----

fs::path personal_words_path(const fs::path& data_folder) {
    return data_folder / PERSONAL_WORDS_FILE;
}

// Returns the stored settings, or an object holding just the region's language when the read does
// not succeed. `notice` may be null; otherwise it is overwritten on every call.
nlohmann::ordered_json load_spell_settings(const fs::path& data_folder, std::string* notice) {
    const DataFileRead read =
        read_json_data_file(data_folder / SPELL_SETTINGS_FILE,
                            JsonReadOptions(JsonShape::Object, base::BomPolicy::Reject));
    if (notice) *notice = set_aside_notice(read);
    if (read.read()) return read.value;
    nlohmann::ordered_json defaults = nlohmann::ordered_json::object();
    defaults["language"] = default_dictionary_for_region();
    return defaults;
}

void save_spell_settings(const fs::path& data_folder, const nlohmann::ordered_json& settings) {
    fs::path file = data_folder / SPELL_SETTINGS_FILE;
    // Every failure inside, from creating the folder to writing the file, leaves as a SpellError
    // that names the file, so callers have one type to catch.
    try {
        std::error_code ec;
        fs::create_directories(data_folder, ec);
        if (ec) throw std::runtime_error(ec.message());
        base::write_json_file(
            file, settings,
            base::JsonWriteOptions{
                .indent = 2, .ensure_ascii = true, .crlf = true, .final_newline = false});
    } catch (const std::exception& e) {
        throw SpellError("The settings could not be saved to " + file.string() + ": " + e.what());
    }
}

// A missing, non-string or unsupported language, or settings that are no object, falls back to the
// region's dictionary, so a damaged entry does not stop the check.
std::string spell_settings_language(const nlohmann::ordered_json& settings) {
    if (settings.is_object()) {
        auto it = settings.find("language");
        if (it != settings.end() && it->is_string() &&
            is_supported_dictionary(it->get<std::string>()))
            return it->get<std::string>();
    }
    return default_dictionary_for_region();
}

}  // namespace quilmo::shell
