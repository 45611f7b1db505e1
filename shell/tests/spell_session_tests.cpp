/*
 * Drives spell-checking sessions over short texts, and the word list and settings files behind
 * them, through real files in a temporary folder. Tests that walk a text call find_next to make a
 * word the current issue, then act on it by replacing, ignoring or adding, and finally compare the
 * text, the cursor or the bytes on disk. Sessions made by the fixture share one personal word
 * list, so a word added by one is seen by a later one. The last group covers settings.json: its
 * exact byte form, its key order and what happens when it is damaged, missing or cannot be
 * written.
 */
#include "shell/spell_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using quilmo::shell::SpellError;
using quilmo::shell::SpellSession;

namespace {

// Binary mode keeps CR LF pairs as they are, which the byte comparisons rely on. A file that
// cannot be opened gives an empty string, not an error.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// line of a test already sees the bytes. Earlier content is replaced.
void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every test gets its own home, config folder and a fixed locale, so neither
// Enchant's user word lists nor the user's locale leak in.
class SpellTest : public ::testing::Test {
  protected:
    // The variables are process-wide and TearDown does not put them back. A test may still change
    // LANG freely, because the next SetUp sets it again before another body runs.
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/spell-session-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("QUILMO_DATA_ROOT", (root / "QuilmoData").c_str(), 1);
        setenv("LANG", "en_GB.UTF-8", 1);
        // LC_ALL and LC_MESSAGES take precedence over LANG in a POSIX locale lookup; left set,
        // they could hide the value chosen above.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        data = root / "QuilmoData" / "QuilmoSpellCheck";
        // Only the folder is made here. The word list itself does not exist until a test or a
        // session writes it.
        fs::create_directories(data);
        words = data / "personal_words.txt";
    }
    void TearDown() override { fs::remove_all(root); }

    SpellSession session(const std::string& text, const std::string& language = "en_GB") {
        return SpellSession(text, language, words);
    }

    // Collects the reported words in text order without resolving them; find_next moves on by
    // itself. Each call opens a new session, so it also shows what the word list on disk holds at
    // that moment.
    std::vector<std::string> issues(const std::string& text,
                                    const std::string& language = "en_GB") {
        SpellSession s = session(text, language);
        std::vector<std::string> found;
        while (auto issue = s.find_next()) found.push_back(issue->word);
        return found;
    }

    fs::path root, data, words;
};

using Words = std::vector<std::string>;

// Enchant can answer through different back ends, and the expected words in the other tests depend
// on which one does, so this pins it for both languages.
TEST_F(SpellTest, DictionaryIsServedByHunspellForBothLanguages) {
    for (const char* language : {"en_GB", "en_US"}) {
        quilmo::shell::SpellDictionary dictionary(language, words);
        EXPECT_EQ(dictionary.provider_name(), "hunspell") << language;
    }
}

TEST_F(SpellTest, LanguagesDifferInWhatTheyAccept) {
    EXPECT_EQ(issues("colour color", "en_GB"), Words{"color"});
    EXPECT_EQ(issues("colour color", "en_US"), Words{"colour"});
}

// Digits split words, so "cat5dog" is read as two known words. An ordinal ending directly after a
// number is passed over even when it does not fit the number ("2th"), but in "4thly" more letters
// follow, so "thly" is reported. Apostrophes at the edge of a word are not part of it, while one
// inside is: "zzqx'll" is reported whole.
TEST_F(SpellTest, WordShapesDecideWhatIsExamined) {
    struct Case {
        std::string text;
        Words expected;
    } cases[] = {
        {"The 1st, 22nd, 3rd, 4th and 2th items.", {}},
        {"1ST 2ND 100TH", {}},
        {"Read it 4thly.", {"thly"}},
        {"A café with naïve staff.", {}},
        {"cafféq and naïveq", {"cafféq", "naïveq"}},
        // A decomposed accent stays in its word instead of splitting it.
        {"zzcafe\u0301x fine", {"zzcafe\u0301x"}},
        {"Grüßzzq Ωmegaq", {"Grüßzzq", "Ωmegaq"}},
        {"can\u2019t won't they\u2019ll you're", {}},
        {"zzqx'll", {"zzqx'll"}},
        {"teh cat5dog", {"teh"}},
        {"'quoted' teh'", {"teh"}},
    };
    for (const Case& c : cases) EXPECT_EQ(issues(c.text), c.expected) << c.text;
}

// Positions count code points, not bytes. "Café " is five code points, so the word starts at 5,
// and its six code points end at 11; in UTF-8 bytes the same range would be 6 to 14. The end is
// exclusive and is also where the cursor stands. Running off the end of the text clears the
// current issue.
TEST_F(SpellTest, IssueCarriesCodePointRangeAndWordAsWritten) {
    SpellSession s = session("Café tehh\u2019s");
    auto issue = s.find_next();
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->word, "tehh\u2019s");
    EXPECT_EQ(issue->start, 5u);
    EXPECT_EQ(issue->end, 11u);
    EXPECT_EQ(s.cursor(), 11u);
    EXPECT_FALSE(s.find_next());
    EXPECT_FALSE(s.current_issue());
}

// Both the stem and the ending have to be known: "zzqx'll" and "teh've" fail on the stem, "they'x"
// on the ending. Either apostrophe and any of the letter cases listed will do.
TEST_F(SpellTest, KnownContractions) {
    quilmo::shell::SpellDictionary dictionary("en_GB", words);
    struct Case {
        const char* word;
        bool expected;
    } cases[] = {{"can\u2019t", true}, {"SHOULDN'T", true}, {"they'll", true}, {"Dog's", true},
                 {"zzqx'll", false},   {"they'x", false},   {"dont", false},   {"teh've", false}};
    for (const Case& c : cases)
        EXPECT_EQ(quilmo::shell::is_known_contraction(c.word, dictionary), c.expected) << c.word;
}

// The lookup form only straightens the apostrophe, while the key also folds case so that spellings
// can be compared. "Straße" becoming "strasse" needs full case folding; plain lower-casing would
// leave the ß.
TEST_F(SpellTest, WordFormsAndKeys) {
    EXPECT_EQ(quilmo::shell::dictionary_lookup_word("don\u2019t"), "don't");
    EXPECT_EQ(quilmo::shell::dictionary_key("DON\u2019T"), "don't");
    EXPECT_EQ(quilmo::shell::dictionary_key("Straße"), "strasse");
}

// The second "teh" starts at code point 10 but at byte 11, because é takes two bytes. Mixing up
// the two counts would cut into the neighbouring text.
TEST_F(SpellTest, ChangeReplacesOnlyTheWordAndKeepsAccentedNeighbours) {
    SpellSession s = session("Teh café, teh naïve.");
    ASSERT_EQ(s.find_next()->word, "Teh");
    s.replace_current("The");
    ASSERT_EQ(s.find_next()->word, "teh");
    s.replace_current("the");
    EXPECT_FALSE(s.find_next());
    EXPECT_EQ(s.text(), "The café, the naïve.");
}

// The replacement goes in exactly as given, so "Teh" and "TEH" both become "the" with no capital
// carried over. The apostrophe after TEH survives because it lies outside the word.
TEST_F(SpellTest, ChangeAllReplacesLaterOccurrencesInAnyCaseWithoutShowingThem) {
    SpellSession s = session("teh cat, Teh dog, TEH\u2019 bird, teh\u2019s");
    ASSERT_EQ(s.find_next()->word, "teh");
    s.replace_current_all("the");
    auto next = s.find_next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->word, "teh\u2019s");  // another word: its key has the ending
    EXPECT_EQ(s.text(), "the cat, the dog, the\u2019 bird, teh\u2019s");
}

TEST_F(SpellTest, IgnoreAllMatchesAnyCaseAndEitherApostrophe) {
    SpellSession s = session("Quilmo then quilmo and QUILMO; zzq'x zzq\u2019X");
    ASSERT_EQ(s.find_next()->word, "Quilmo");
    s.ignore_current_all();
    ASSERT_EQ(s.find_next()->word, "zzq'x");
    s.ignore_current_all();
    EXPECT_FALSE(s.find_next());
    EXPECT_EQ(s.text(), "Quilmo then quilmo and QUILMO; zzq'x zzq\u2019X");
}

// After the change the cursor stands at 5, the length of "xqzzy", so the search goes on behind the
// new text. Otherwise an unknown replacement would be reported straight away.
TEST_F(SpellTest, InsertedReplacementIsNotExaminedAgain) {
    SpellSession s = session("teh end");
    s.find_next();
    s.replace_current("xqzzy");
    EXPECT_EQ(s.cursor(), 5u);
    EXPECT_FALSE(s.find_next());
    EXPECT_EQ(s.text(), "xqzzy end");
}

// No find_next has run yet, so there is no issue to act on. The later find_next must still report
// "teh", which shows that none of the calls moved the cursor or put the word on an ignore or
// change list.
TEST_F(SpellTest, OperationsWithoutCurrentIssueDoNothing) {
    SpellSession s = session("teh");
    EXPECT_TRUE(s.suggestions().empty());
    EXPECT_EQ(s.context_for_current(), "");
    EXPECT_EQ(s.sentence_for_current(), "");
    s.replace_current("x");
    s.replace_current_all("x");
    s.ignore_current_all();
    s.add_current_to_dictionary();
    EXPECT_EQ(s.text(), "teh");
    EXPECT_EQ(s.find_next()->word, "teh");
    // A session may or may not create an empty list file; either is accepted as long as no word
    // was written.
    EXPECT_FALSE(fs::exists(words) && fs::file_size(words) > 0);
}

// "Quilmo" is known only from the personal list, so finding it among the suggestions shows that
// the list is consulted as well as the dictionary.
TEST_F(SpellTest, SuggestionsComeFromDictionaryThenWordListCappedAtTwelve) {
    write_bytes(words, "Quilmo\n");
    SpellSession s = session("Quilmoo teh");
    ASSERT_EQ(s.find_next()->word, "Quilmoo");
    Words from_list = s.suggestions();
    EXPECT_NE(std::find(from_list.begin(), from_list.end(), "Quilmo"), from_list.end());
    ASSERT_EQ(s.find_next()->word, "teh");
    Words list = s.suggestions();
    ASSERT_FALSE(list.empty());
    EXPECT_LE(list.size(), 12u);
    EXPECT_NE(std::find(list.begin(), list.end(), "the"), list.end());
}

// "teh" starts at 104: 100 characters of cats, then "on", CR and LF. Eighty characters back is 24,
// hence substr(24). Behind the word, LF and "up" use three of the eighty, leaving 77. CR and LF
// each become a blank, which gives the two blanks after "on".
TEST_F(SpellTest, ContextIsEightyCharactersEachSideWithLineEndsAsBlanks) {
    std::string before, after;
    for (int i = 0; i < 25; ++i) before += "cat ", after += " dog";
    SpellSession s = session(before + "on\r\nteh\nup" + after);
    ASSERT_EQ(s.find_next()->word, "teh");
    EXPECT_EQ(s.context_for_current(), before.substr(24) + "on  teh up" + after.substr(0, 77));

    SpellSession short_text = session("zzq");
    short_text.find_next();
    EXPECT_EQ(short_text.context_for_current(), "zzq");
}

// The closing mark belongs to the sentence and the one before it does not. A no-break space counts
// as white space and comes out as a plain blank.
TEST_F(SpellTest, SentenceIsBoundedByMarksAndLineFeedsWithWhiteSpaceCollapsed) {
    struct Case {
        std::string text;
        std::string sentence;
    } cases[] = {
        {"Hello there.  This has \t teh\u00a0word in it! Next one.", "This has teh word in it!"},
        {"First line\n  and teh second\nthird", "and teh second"},
        {"  no marks   at all teh   here  ", "no marks at all teh here"},
        {"Ends with teh", "Ends with teh"},
        {"Why teh? Because.", "Why teh?"},
    };
    for (const Case& c : cases) {
        SpellSession s = session(c.text);
        // Goes past any other reported word, so that the sentence asked for is the one around
        // "teh".
        auto issue = s.find_next();
        while (issue && issue->word != "teh") issue = s.find_next();
        ASSERT_TRUE(issue) << c.text;
        EXPECT_EQ(s.sentence_for_current(), c.sentence) << c.text;
    }
}

// The capitals typed set what is accepted: "Zorbix" in the list also admits "ZORBIX", but not the
// all-small "zorbix".
TEST_F(SpellTest, AddedWordIsWrittenAtOnceAndAcceptedNowAndByANewSession) {
    {
        SpellSession s = session("Zorbix then Zorbix");
        ASSERT_EQ(s.find_next()->word, "Zorbix");
        s.add_current_to_dictionary();
        EXPECT_FALSE(s.find_next());
    }
    EXPECT_EQ(read_bytes(words), "Zorbix\n");
    EXPECT_TRUE(issues("Zorbix and ZORBIX").empty());
    EXPECT_EQ(issues("zorbix"), Words{"zorbix"});  // capitals as typed
}

// The existing bytes stay untouched, CR LF included. As the last line has no line end, one is put
// in before the new word; without it the file would hold "ZorbixFrobnitz'll" as a single word.
TEST_F(SpellTest, AddedWordUsesTheLookupFormAndKeepsOtherProgramsLines) {
    write_bytes(words, "Quilmo\r\nZorbix");  // CR LF, no final line end
    EXPECT_TRUE(issues("Quilmo Zorbix").empty());
    SpellSession s = session("Frobnitz\u2019ll");
    ASSERT_EQ(s.find_next()->word, "Frobnitz\u2019ll");
    s.add_current_to_dictionary();
    EXPECT_EQ(read_bytes(words), "Quilmo\r\nZorbix\nFrobnitz'll\n");
}

TEST_F(SpellTest, AddCreatesMissingFolderOfTheList) {
    fs::path nested = root / "moved" / "deeper" / "personal_words.txt";
    SpellSession s("Zorbix", "en_GB", nested);
    // Removed after the session is built, so the folder is missing at the moment the word is
    // added, whatever the constructor did about it.
    fs::remove_all(root / "moved");
    s.find_next();
    s.add_current_to_dictionary();
    EXPECT_EQ(read_bytes(nested), "Zorbix\n");
}

TEST_F(SpellTest, FailuresAreReadableErrorsNotCrashes) {
    EXPECT_THROW(SpellSession("text", "xx_YY", words), SpellError);

    // A regular file stands where a folder is needed, so the list's path cannot be created below
    // it.
    write_bytes(root / "plain-file", "x");
    EXPECT_THROW(SpellSession("text", "en_GB", root / "plain-file" / "personal_words.txt"),
                 SpellError);

    SpellSession s = session("Zorbix");
    s.find_next();
    fs::remove(words);
    fs::create_directory(words);  // the list cannot be appended to any more
    try {
        s.add_current_to_dictionary();
        FAIL() << "no error";
    } catch (const SpellError& e) {
        EXPECT_NE(std::string(e.what()).find("personal word list"), std::string::npos);
    }
}

TEST_F(SpellTest, BlankTextIsWhiteSpaceOnly) {
    for (const char* blank : {"", " ", " \r\n\t ", "\u00a0\u2003\n"})
        EXPECT_TRUE(quilmo::shell::is_blank_text(blank)) << blank;
    for (const char* text : {"x", "  .  ", "\n\u00e9"})
        EXPECT_FALSE(quilmo::shell::is_blank_text(text)) << text;
}

// Only a US locale, in any letter case, selects en_US; other regions, the C and POSIX locales and
// an empty LANG fall back to en_GB.
TEST_F(SpellTest, RegionalDefaultFollowsTheLocale) {
    struct Case {
        const char* lang;
        const char* expected;
    } cases[] = {{"en_US.UTF-8", "en_US"}, {"EN_us", "en_US"},       {"en_GB.UTF-8", "en_GB"},
                 {"en_CA.UTF-8", "en_GB"}, {"de_DE.UTF-8", "en_GB"}, {"C", "en_GB"},
                 {"POSIX", "en_GB"},       {"C.UTF-8", "en_GB"},     {"", "en_GB"}};
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(quilmo::shell::default_dictionary_for_region(), c.expected) << c.lang;
    }
}

// ---- settings.json ----

std::string python_dump(const fs::path& input) {
    // Python reads the saved file and writes it out again with two-blank indents, ASCII escapes
    // and CR LF line ends. If the pipe cannot be opened the result is empty, which never equals a
    // saved file, so the comparison fails instead of passing unnoticed.
    std::string command =
        "/usr/bin/python3 -c 'import json,sys; "
        "s=json.dumps(json.load(open(sys.argv[1],encoding=\"utf-8\")),indent=2,ensure_ascii=True); "
        "sys.stdout.buffer.write(s.replace(\"\\n\",\"\\r\\n\").encode())' " +
        input.string();
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The emoji lies outside the 16-bit range and must be written as a surrogate pair, as Python does.
// There is no line end after the closing brace.
TEST_F(SpellTest, SavedSettingsMatchPythonBytes) {
    auto settings = nlohmann::ordered_json::parse(
        R"({"zeta": [1, 2.5, {"a": null}], "language": "en_US", "name": "Zoë \ud83d\ude00", "empty": {}, "list": []})");
    quilmo::shell::save_spell_settings(data, settings);
    std::string bytes = read_bytes(data / "settings.json");
    EXPECT_EQ(bytes, python_dump(data / "settings.json"));
    EXPECT_EQ(bytes.substr(0, 13), "{\r\n  \"zeta\": ");
    EXPECT_NE(bytes.find("\\u00eb \\ud83d\\ude00"), std::string::npos);
    EXPECT_EQ(bytes.back(), '}');

    nlohmann::ordered_json simple = {{"language", "en_US"}};
    quilmo::shell::save_spell_settings(data, simple);
    EXPECT_EQ(read_bytes(data / "settings.json"), "{\r\n  \"language\": \"en_US\"\r\n}");
}

// The order in the file is neither sorted nor changed by loading; a sorted JSON type would put "a"
// first.
TEST_F(SpellTest, SettingsLoadKeepsOtherKeysInOrder) {
    write_bytes(data / "settings.json", "{\"b\": 1, \"language\": \"en_US\", \"a\": [true]}");
    auto settings = quilmo::shell::load_spell_settings(data);
    EXPECT_EQ(settings.dump(), R"({"b":1,"language":"en_US","a":[true]})");
    EXPECT_EQ(quilmo::shell::spell_settings_language(settings), "en_US");
}

TEST_F(SpellTest, DamagedOrMissingSettingsGiveTheRegionalDefaultAndDamagedOnesAreKeptAside) {
    // Differs from the fixture's en_GB on purpose: the damaged sample with a byte order mark names
    // en_GB, so a result of en_US proves that its content was not used.
    setenv("LANG", "en_US.UTF-8", 1);
    const std::string damaged[] = {"",
                                   "{",
                                   "[1, 2]",
                                   "\"text\"",
                                   "\xEF\xBB\xBF{\"language\": \"en_GB\"}",
                                   "{\"language\": \"\xC3\x28\"}"};
    for (const std::string& bytes : damaged) {
        write_bytes(data / "settings.json", bytes);
        std::string notice;
        auto settings = quilmo::shell::load_spell_settings(data, &notice);
        EXPECT_EQ(settings.dump(), R"({"language":"en_US"})") << bytes;
        EXPECT_FALSE(fs::exists(data / "settings.json")) << bytes;
        std::vector<fs::path> kept;
        // Finds the copy by the start of its name, since the rest varies. Each round deletes its
        // copy at the end, so exactly one may be present here.
        for (const auto& entry : fs::directory_iterator(data))
            if (entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0)
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << bytes;
        EXPECT_EQ(read_bytes(kept[0]), bytes);
        EXPECT_NE(notice.find(kept[0].filename().string()), std::string::npos) << notice;
        fs::remove(kept[0]);
    }
    fs::remove(data / "settings.json");
    EXPECT_EQ(quilmo::shell::load_spell_settings(data).dump(), R"({"language":"en_US"})");
}

// The match is exact, so "en_gb" is refused like an unsupported language, a number or a missing
// key. The expected en_GB comes from the LANG set in SetUp.
TEST_F(SpellTest, UnsupportedLanguageValuesGiveTheRegionalDefault) {
    const char* values[] = {R"({"language": "de_DE"})", R"({"language": 5})", R"({})",
                            R"({"language": "en_gb"})"};
    for (const char* v : values)
        EXPECT_EQ(quilmo::shell::spell_settings_language(nlohmann::ordered_json::parse(v)), "en_GB")
            << v;
}

TEST_F(SpellTest, SettingsWriteFailureIsAReadableError) {
    write_bytes(root / "plain-file", "x");
    EXPECT_THROW(quilmo::shell::save_spell_settings(root / "plain-file", {{"language", "en_GB"}}),
                 SpellError);
}

}  // namespace
