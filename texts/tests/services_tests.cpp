// The services below the windows: the older snippet files, the data location
// and its move, the start-up entry, the sounds and the speaker's Braille status.
#include <cstdlib>

#include "shell/braille_status.h"
#include "shell/tests/heard_log.h"
#include "texts/data_location.h"
#include "texts/data_store.h"
#include "texts/legacy_import.h"
#include "texts/services.h"
#include "texts/startup.h"
#include "texts/tests/texts_test_support.h"
#include "texts/variant.h"

using quilmo::shell::testing::last_said;

namespace {

using namespace quilmo;
using namespace quilmo::texts;
using namespace quilmo::texts::testing;
namespace fs = std::filesystem;

// Tests the parts of the program that work without a window, against real files in the data root
// and in temporary folders. The import tests have python3 write the older files, then read back
// the snippets found in them. The others choose a data location, write and remove the start-up
// entry, list sounds, and speak a status with a recorder in place of real speech. Much of the
// input comes through environment variables, and the data root is shared between tests, so
// leftovers matter.
const auto& services_home = private_home();

// Read from the environment at each call. The variable must be set by then, because a path cannot
// be built from the null pointer getenv returns for a missing one.
fs::path data_root() { return std::getenv("QUILMO_DATA_ROOT"); }

// The older files, written by python3's configparser and open().
void write_legacy_files(const std::string& text_section, const std::string& abbreviations,
                        const std::string& files) {
    // The three arguments are the insides of Python lists of pairs, pasted into the script as
    // source. File contents must be bytes literals, because they are written in binary mode.
    TempDir dir;
    // Both folders are cleared first, because the data root outlives a single call and files from
    // an earlier one would be imported too.
    fs::remove_all(data_root() / "JAWSFiles");
    fs::remove_all(data_root() / "Text");
    const std::string script = "import configparser, os\nroot = " + std::string("'") +
                               data_root().string() + "'\n" + R"(
os.makedirs(root + "/JAWSFiles", exist_ok=True)
os.makedirs(root + "/Text", exist_ok=True)
def ini(name, section, entries):
    with open(root + "/JAWSFiles/" + name, "w", encoding="utf-8") as f:
        f.write("[%s]\n" % section)
        for key, value in entries:
            f.write("%s = %s\n" % (key, value))
ini("QuilmoTexts.ini", "Text", [)" +
                               text_section + R"(])
ini("abbreviations.ini", "Abbreviations", [)" +
                               abbreviations + R"(])
for name, data in [)" + files + R"(]:
    open(root + "/Text/" + name, "wb").write(data)
)";
    ASSERT_EQ(run_python(dir, script), 0) << read_bytes(dir / "python.out");
}

TEST(TextsLegacyImport, CandidatesFromTheOlderFiles) {
    write_legacy_files(
        R"(("Greeting", "greet"), ("Letter", "letter.TXT"), ("Empty", "empty"), ("Lost", "lost"))",
        R"(("gr", "Greeting"))",
        R"(("greet.txt", "Hello\r\nthere".encode("utf-8")), ("letter.TXT", "Caf\xe9\rend".encode("cp1252")), ("empty.txt", b""))");
    const std::vector<QuilmoText> candidates = legacy_quilmotext_candidates();
    // Four entries give two snippets: "Empty" has a file with no text and "Lost" has no file at
    // all, and both are left out.
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].name, "Greeting");
    // The entry says "greet" and the file is greet.txt, so the extension is added when it is
    // missing. CRLF becomes a single line feed.
    EXPECT_EQ(candidates[0].text, "Hello\nthere");
    EXPECT_EQ(candidates[0].abbreviation, "gr");
    EXPECT_TRUE(candidates[0].enabled);
    EXPECT_TRUE(candidates[0].speak_expansion);
    EXPECT_EQ(candidates[0].speech_mode, "Name of Quilmo Text");
    // The byte E9 followed by a carriage return is not valid UTF-8, so the file is read as cp1252
    // and é comes out as two UTF-8 bytes. The lone carriage return also becomes a line feed.
    EXPECT_EQ(candidates[1].text, "Caf\xC3\xA9\nend");
    EXPECT_EQ(candidates[1].abbreviation, "");
    // A snippet without an abbreviation comes in disabled.
    EXPECT_FALSE(candidates[1].enabled);
}

// Nothing under the data root is read through a link: a linked text file, a linked
// Text folder or a linked JAWSFiles folder (a private key, a home folder elsewhere)
// never becomes a snippet.
TEST(TextsLegacyImport, NothingIsReadThroughALinkUnderTheDataRoot) {
    struct Case {
        const char* linked;  // what becomes a link to a copy elsewhere
        std::vector<std::string> imported;
    };
    for (const Case& c :
         {Case{"Text/linked.txt", {"Plain"}}, Case{"Text", {}}, Case{"JAWSFiles", {}}}) {
        write_legacy_files(R"(("Linked", "linked"), ("Plain", "plain"))", "",
                           R"(("plain.txt", b"Mine"), ("linked.txt", b"not for snippets"))");
        TempDir elsewhere;
        const fs::path linked = data_root() / c.linked;
        // The real file or folder is moved away and a link put in its place, so its content could
        // still be reached by following the link. A rename cannot cross file systems, so both
        // folders must be on the same one.
        fs::rename(linked, elsewhere / "moved");
        if (fs::is_directory(elsewhere / "moved"))
            fs::create_directory_symlink(elsewhere / "moved", linked);
        else
            fs::create_symlink(elsewhere / "moved", linked);
        std::vector<std::string> names;
        for (const QuilmoText& t : legacy_quilmotext_candidates()) names.push_back(t.name);
        EXPECT_EQ(names, c.imported) << c.linked;
        // This removes the link and not what it points to. It goes before the temporary folder
        // does, so no dangling link stays in the data root.
        fs::remove(linked);
    }
}

TEST(TextsLegacyImport, AbbreviationEntriesInFileOrder) {
    const std::string text = R"(("Greeting", "greet"))";
    const std::string files = R"(("greet.txt", b"Hi"))";
    write_legacy_files(text, R"(("gr", "Greeting"), ("Greeting", "hi"))", files);
    // An entry may be written either way round, abbreviation first or name first. Here both kinds
    // name the same snippet, and "hi" is the result in both orders.
    EXPECT_EQ(legacy_quilmotext_candidates().at(0).abbreviation, "hi");
    write_legacy_files(text, R"(("Greeting", "hi"), ("gr", "GREETING"))", files);
    EXPECT_EQ(legacy_quilmotext_candidates().at(0).abbreviation, "hi");
}

TEST(TextsLegacyImport, AKeyTwiceImportsNothing) {
    write_legacy_files(R"(("Greeting", "greet"), ("Greeting", "greet"))", "",
                       R"(("greet.txt", b"Hi"))");
    // Python's configparser refuses a section with the same key twice. Here too the whole file
    // then gives nothing, not just the repeated entry.
    EXPECT_TRUE(legacy_quilmotext_candidates().empty());
    TempDir dir;
    DataStore store(dir / "quilmo_texts.json");
    const PreviousImport imported = import_previous_quilmotexts(store, true);
    EXPECT_EQ(imported.added, 0);
    // With true the import says nothing when it finds nothing, but still records the attempt. With
    // false it reports the result, even though the attempt is already recorded.
    EXPECT_EQ(imported.spoken, "");
    EXPECT_TRUE(store.settings().legacy_quilmotexts_import_attempted);
    EXPECT_EQ(import_previous_quilmotexts(store, false).spoken,
              "Import complete. No previous QuilmoTexts found");
}

TEST(TextsDataLocation, BaseFolderRuleAndMove) {
    const fs::path fallback = default_data_dir();
    EXPECT_EQ(fallback, data_root() / "Texts");
    TempDir dir;
    // Only the missing part of QuilmoData/Texts is added to the chosen folder, so choosing the
    // final folder again does not nest it deeper.
    EXPECT_EQ(texts_data_dir_for_base_location(dir / "Backup"),
              dir / "Backup" / "QuilmoData" / "Texts");
    EXPECT_EQ(texts_data_dir_for_base_location(dir / "QuilmoData"), dir / "QuilmoData" / "Texts");
    EXPECT_EQ(texts_data_dir_for_base_location(dir / "QuilmoData" / "Texts"),
              dir / "QuilmoData" / "Texts");

    const fs::path current = resolve_data_file();
    EXPECT_EQ(current, fallback / "quilmo_texts.json");
    { DataStore store(current); }
    std::vector<std::string> asked;
    // Agrees to each question and records it, so the test can tell both the wording and whether
    // anything was asked.
    auto yes = [&](const std::string& q) {
        asked.push_back(q);
        return true;
    };
    // Once spaces and quotes are stripped nothing is left, which is an error and not a choice of
    // the default folder.
    EXPECT_THROW(apply_data_location_choice(current, "  \"\" ", yes), LocationError);
    EXPECT_FALSE(apply_data_location_choice(current, fallback.string(), yes));
    EXPECT_TRUE(asked.empty()) << "the folder in use asks nothing";

    ::setenv("TEXTS_TEST_BASE", dir.path().c_str(), 1);
    // The quotes are stripped and the %NAME% form is replaced from the environment before the
    // folder rule applies.
    const auto moved = apply_data_location_choice(current, "\"%TEXTS_TEST_BASE%/Backup\"", yes);
    ASSERT_TRUE(moved);
    const fs::path target = dir / "Backup" / "QuilmoData" / "Texts";
    EXPECT_EQ(*moved, target / "quilmo_texts.json");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Use " + target.string() +
                            " as the QuilmoTexts data location? If no QuilmoTexts file exists "
                            "there, the current data will be copied first.");
    EXPECT_EQ(read_bytes(*moved), read_bytes(current));
    EXPECT_EQ(resolve_data_file(), *moved);

    // Back to the default: the pointer goes, the file there is used as it is.
    write_bytes(current, "{}");
    const auto back = apply_data_location_choice(*moved, fallback.string(), yes);
    ASSERT_TRUE(back);
    // The two files now differ, so a copy over the default file would show. Its "{}" is still
    // there: data is copied only to a place that has none.
    EXPECT_EQ(read_bytes(current), "{}");
    EXPECT_FALSE(fs::exists(data_location_settings_file()));
    EXPECT_FALSE(apply_data_location_choice(*moved, target.string(),
                                            [](const std::string&) { return false; }));
}

TEST(TextsStartupEntry, WrittenForTheDesktopAndRemoved) {
    const fs::path legacy = legacy_startup_launcher_path();
    write_bytes(legacy, "@echo off");
    const fs::path entry = create_startup_launcher("/opt/quilmo/QuilmoTexts");
    EXPECT_EQ(entry, startup_shortcut_path());
    EXPECT_EQ(entry.filename(), "QuilmoTexts.desktop");
    // Creating the new entry also removes the older launcher, so the program is not started twice.
    EXPECT_FALSE(fs::exists(legacy));
    const std::string text = read_bytes(entry);
    EXPECT_NE(text.find("--startup-hidden"), std::string::npos) << text;
    // This needs the desktop-file-validate tool to be installed; without it the shell returns a
    // non-zero status and the check fails.
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0) << text;
    remove_startup_launcher();
    EXPECT_FALSE(fs::exists(entry));
}

TEST(TextsSounds, NoSoundFirstThenEachFolderSorted) {
    ::setenv("QUILMO_JAWS_SOUNDS_DIR", "/nonexistent-texts-sounds", 1);
    const auto sounds = available_sounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds[0], (std::pair<std::string, std::string>{"No sound", ""}));
    TempDir dir;
    write_bytes(dir / "b.WAV", "x");
    write_bytes(dir / "A.wav", "x");
    write_bytes(dir / "c.mp3", "x");
    ::setenv("QUILMO_JAWS_SOUNDS_DIR", dir.path().c_str(), 1);
    const auto with_jaws = available_sounds();
    // Only a lower bound, since sounds from other folders may follow. The folder is looked up
    // again at each call, so the change of variable takes effect at once.
    ASSERT_GE(with_jaws.size(), 3u);
    EXPECT_EQ(with_jaws[1].first, "A (screen reader)");
    EXPECT_EQ(with_jaws[2].first, "b (screen reader)");
    // The extension is matched whatever its case. The label leaves it out, while the second value
    // keeps the full path as it is on disk.
    EXPECT_EQ(with_jaws[2].second, (dir / "b.WAV").string());
    ::unsetenv("QUILMO_JAWS_SOUNDS_DIR");
}

// Stands in for speech and keeps each text it is given. It holds a reference, so the vector must
// outlive the speaker that owns this object.
class RecordingOutput : public shell::SpeechOutput {
  public:
    explicit RecordingOutput(std::vector<std::string>& said) : said_(said) {}
    bool speak(std::string_view text, bool) override {
        said_.emplace_back(text);
        return true;
    }

  private:
    std::vector<std::string>& said_;
};

TEST(TextsSpeaker, BrailleStatusIsCutAndWrittenAtOnce) {
    TempDir dir;
    const fs::path status = dir / "BrailleStatus.txt";
    ::setenv("QUILMO_BRAILLE_STATUS_FILE", status.c_str(), 1);
    std::vector<std::string> said, scripts;
    StatusSpeaker speaker(std::make_unique<RecordingOutput>(said));
    speaker.speaker().set_script_runner([&](std::string_view name) {
        scripts.emplace_back(name);
        EXPECT_TRUE(fs::exists(status)) << "the file is written before the script runs";
    });
    const std::string long_text = std::string(250, 'a') + " \n " + std::string(348, 'b');
    speaker.speak(long_text);
    // The run of blanks becomes one space, which makes 599 characters. The status is cut to 500:
    // 250, the space, 246 and three dots.
    EXPECT_EQ(read_bytes(status), shell::braille_status_bytes(std::string(250, 'a') + " " +
                                                              std::string(246, 'b') + "..."));
    EXPECT_EQ(scripts, (std::vector<std::string>{"BrailleQuilmoStatus"}));
    ASSERT_EQ(said.size(), 1u);

    // The last argument turns Braille off: the text is still spoken, but the script count stays at
    // one.
    speaker.speak("Full text only", true, false);
    EXPECT_EQ(scripts.size(), 1u) << "speech without Braille runs no script";
    EXPECT_EQ(last_said(said), "Full text only");
    speaker.speak("   ");
    EXPECT_EQ(scripts.size(), 1u) << "an empty status writes nothing";
    ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
}

}  // namespace
