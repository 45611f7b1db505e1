// Spelling with the system's dictionaries: the program's word rule, the shared
// word list and settings, the diagnostics log, and the ffmpeg search.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <quilmo/platform/paths.h>

#include "social/core/spelling.h"
#include "social/core/storage.h"
#include "social/tests/social_test_env.h"

namespace fs = std::filesystem;
using namespace quilmo::social;
using namespace quilmo::social::testing;

namespace {

// Starts each test with no remembered spelling state and no saved words or settings. The private
// home is shared by the whole test program, so without this one test's added words would be
// accepted in the next.
class SocialSpelling : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_spelling_state_for_testing();
        fs::remove_all(spell_check_data_dir());
        words = spell_check_data_dir() / "personal_words.txt";
    }
    void TearDown() override { reset_spelling_state_for_testing(); }

    // Walks a British English session to its end and returns the reported words in text order.
    // Nothing is replaced or ignored, so a misspelling that occurs twice is not hidden by an
    // earlier answer.
    std::vector<std::string> issues(const std::string& text) {
        auto session = make_spell_session(text, "en_GB", words);
        std::vector<std::string> found;
        while (auto issue = session->find_next()) found.push_back(issue->word);
        return found;
    }
    fs::path words;
};

// One session is carried through both answers: the replacement for "teh" must also reach "Teh",
// and ignoring "blorb" must also cover "BLORB".
TEST_F(SocialSpelling, ChangeAllAndIgnoreAllMatchLaterWordsByTheirFoldedForm) {
    auto session = make_spell_session("teh cat saw Teh dog and blorb met BLORB", "en_GB", words);
    auto issue = session->find_next();
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->word, "teh");
    session->replace_current_all("their");
    issue = session->find_next();
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->word, "blorb");  // Teh was changed on the way, unreported
    session->ignore_current_all();
    EXPECT_FALSE(session->find_next());
    // The replacement goes in just as it was given, so the capital of "Teh" is not carried over.
    // The ignored words stay untouched.
    EXPECT_EQ(session->text(), "their cat saw their dog and blorb met BLORB");
    // Only an upper limit, which an empty list meets too, so the test does not depend on what the
    // dictionary offers.
    EXPECT_LE(session->suggestions().size(), 12u);
}

TEST_F(SocialSpelling, TheWordRuleSkipsWordsTouchingDigitsOrOtherLettersAndKeepsCurlyApostrophes) {
    // "naïvx" is no word, yet it passes because its plain letters touch an accented one. The
    // letters in "2nd", "abc123" and "x2y" touch digits and are passed over in the same way.
    EXPECT_EQ(issues("caf\xC3\xA9 na\xC3\xAFvx 2nd abc123 x2y 42"), std::vector<std::string>{});
    // The bytes E2 80 99 are the curly apostrophe in UTF-8. The wrong word is reported whole with
    // that character in it, not cut in two or rewritten with a straight one.
    EXPECT_EQ(issues("don\xE2\x80\x99t wo\xE2\x80\x99nt"),
              std::vector<std::string>{"wo\xE2\x80\x99nt"});
    // A hyphen splits; an apostrophe followed by a digit leaves the word before it.
    EXPECT_EQ(issues("well-knwn zzq'1"), (std::vector<std::string>{"knwn", "zzq"}));
}

TEST_F(SocialSpelling, AddedWordsGoToTheSharedListAndANewSessionAcceptsThem) {
    auto session = make_spell_session("Quilmoish text", "en_GB", words);
    // Adding acts on the current issue, so the word must be found first.
    ASSERT_TRUE(session->find_next());
    session->add_current_to_dictionary();
    EXPECT_EQ(read_all(words), "Quilmoish\n");
    EXPECT_EQ(words, quilmo::platform::data_root() / "QuilmoSpellCheck/personal_words.txt");
    // This call is given no path, so accepting the word shows that it reads the same list the
    // session wrote to.
    EXPECT_FALSE(spell_check_has_errors("Quilmoish text"));
    // One more letter is an error again: an added word counts only as a whole. Text without any
    // words, as below, has no errors.
    EXPECT_TRUE(spell_check_has_errors("Quilmoishh"));
    EXPECT_FALSE(spell_check_has_errors("12 34 !?"));
}

TEST_F(SocialSpelling, TheLanguageComesFromTheStoredSettingElseTheRegion) {
    // Only the American region chooses en_US. Other English regions, other languages and the plain
    // C locale all end at en_GB.
    const std::pair<const char*, const char*> regions[] = {{"en_US.UTF-8", "en_US"},
                                                           {"en_AU.UTF-8", "en_GB"},
                                                           {"fr_FR.UTF-8", "en_GB"},
                                                           {"en_GB.UTF-8", "en_GB"},
                                                           {"C", "en_GB"}};
    for (const auto& [lang, language] : regions) {
        ScopedVariable variable("LANG", lang);
        // Done after LANG is set and in every round, so that nothing remembered from the round
        // before can answer. ScopedVariable puts the old value back at the end of each round.
        reset_spelling_state_for_testing();
        EXPECT_EQ(spell_check_language(load_spell_check_settings()), language) << lang;
    }
    // With a British region, the en_US expected below can only have come from the settings file.
    ScopedVariable variable("LANG", "en_GB.UTF-8");
    reset_spelling_state_for_testing();
    fs::create_directories(spell_check_data_dir());
    write_all(spell_check_data_dir() / "settings.json", R"({"language": "en_US"})");
    EXPECT_EQ(spell_check_language(load_spell_check_settings()), "en_US");
    write_all(spell_check_data_dir() / "settings.json", R"({"language": "de_DE"})");
    // A stored language outside the accepted ones falls back to en_GB. There is no reset between
    // the two writes, so loading has to read the file afresh.
    EXPECT_EQ(spell_check_language(load_spell_check_settings()), "en_GB");
    EXPECT_EQ(spell_for_speech("teh"), "teh, t e h");
    EXPECT_EQ(spell_for_speech("a"), "a, a");
    // The last letter takes two bytes in UTF-8 and must be spoken as one, so the split goes by
    // character and not by byte.
    EXPECT_EQ(letters_for_speech("caf\xC3\xA9"), "c a f \xC3\xA9");
    EXPECT_EQ(spell_for_speech(""), "");
}

TEST_F(SocialSpelling, TheDiagnosticsLogTellsTheComponentAndEachDictionary) {
    const fs::path log = spell_check_diagnostics_path();
    // Removed first, so that every line found below was written by this test.
    fs::remove(log);
    (void)make_spell_session("text", "en_GB", words);
    // The second session finds the component already loaded, which gives the "cached" line, and
    // then fails on its unknown dictionary. The failure must be logged as well as thrown.
    EXPECT_THROW(make_spell_session("text", "xx_YY", words), shell::SpellError);
    const std::string text = read_all(log);
    // Most of these texts stop at an opening quote, so paths and other values that differ between
    // machines do not matter.
    for (const char* line :
         {" spell_component_import_start app_dir=\"", " spell_component_import_success module=\"",
          " spell_dictionary_create_start language=\"en_GB\" personal_words_file=\"",
          " spell_dictionary_create_success language=\"en_GB\" available_languages=\"",
          " spell_component_cached module=\"",
          " spell_dictionary_create_failed language=\"xx_YY\" error=\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Needs both English dictionaries to be installed; they are listed in this order with a comma
    // and a space between.
    EXPECT_NE(text.find("en_GB, en_US"), std::string::npos);
    EXPECT_EQ(log.parent_path(), ensure_data_folder() / "Diagnostics");
}

// The component check asks Enchant what it really has: its providers and the
// dictionaries they offer, as the log then tells.
TEST_F(SocialSpelling, TheComponentCheckLogsTheProvidersAndDictionariesFound) {
    const fs::path log = spell_check_diagnostics_path();
    fs::remove(log);
    ASSERT_TRUE(ensure_spelling_component());
    const std::string text = read_all(log);
    const auto success = text.find(" spell_component_import_success ");
    ASSERT_NE(success, std::string::npos) << text;
    // Cuts out the success line alone, so that a provider or language named elsewhere in the log
    // cannot satisfy the checks. If the line has no end mark, substr stops at the end of the text.
    const std::string line = text.substr(success, text.find('\n', success) - success);
    for (const char* part : {"providers=\"", "hunspell", "dictionaries=\"", "en_GB"})
        EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
}

TEST(SocialFiles, FfmpegIsTakenFromTheProgramFolderFirstThenPath) {
    TempDir dir;
    // The program folder is still empty, so the answer comes from PATH; the machine must have
    // ffmpeg in /usr/bin.
    EXPECT_EQ(find_ffmpeg_executable(dir.path), "/usr/bin/ffmpeg");
    fs::create_directories(dir / "_internal");
    write_all(dir / "_internal" / "ffmpeg", "#!/bin/sh\n");
    EXPECT_EQ(find_ffmpeg_executable(dir.path), (dir / "_internal" / "ffmpeg").string());
    fs::create_directories(dir / "ffmpeg");  // a folder is no candidate itself
    write_all(dir / "ffmpeg" / "ffmpeg", "#!/bin/sh\n");
    // Both private places now hold a file, which shows that the ffmpeg folder comes before
    // _internal.
    EXPECT_EQ(find_ffmpeg_executable(dir.path), (dir / "ffmpeg" / "ffmpeg").string());

    write_all(dir / "gone.txt", "x");
    safe_delete_file(dir / "gone.txt");
    EXPECT_FALSE(fs::exists(dir / "gone.txt"));
    safe_delete_file(dir / "ffmpeg");  // a folder stays
    EXPECT_TRUE(fs::exists(dir / "ffmpeg"));
    // An empty path must be accepted quietly; an exception here would fail the test.
    safe_delete_file({});
}

}  // namespace
