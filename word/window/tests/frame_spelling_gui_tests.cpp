// Spelling while typing and the personal word list in the main window itself: keys
// through xdotool, the alert sound heard on the speakers' monitor, messages in the
// stand-in screen reader's log.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/listbox.h>

#include <quilmo/platform/accessibility.h>
#include <quilmo/platform/accessible_labels.h>
#include <quilmo/platform/audio.h>
#include <quilmo/platform/paths.h>

#include "base/text.h"
#include "platform/tests/desk_support.h"
#include "shell/foreground.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/spell_check_dialog.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/status_output.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/window/command_ids.h"
#include "word/window/live_spelling.h"
#include "word/window/misspelled_words_dialog.h"
#include "word/window/quilmo_word_frame.h"

namespace {

namespace fs = std::filesystem;
using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::send_keys;
using shell::testing::wait_until;

// A second of a 440 Hz tone as 16-bit mono WAV.
void write_tone(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // One second at 8000 Hz is 8000 samples, and two bytes for each make 16000 bytes of data.
    const int rate = 8000, count = rate;
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own first eight bytes: 36 bytes of remaining header and 16000
    // of samples give 16036.
    u32(36 + count * 2);
    out << "WAVEfmt ";
    // A 16-byte format chunk: PCM, one channel, the rate, 16000 bytes a second, 2 bytes a frame,
    // 16 bits a sample. The byte rate and frame size must follow if the channels or sample width
    // change.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out << "data";
    u32(count * 2);
    // The step of 0.3455 is 2 * pi * 440 / 8000 radians a sample. The peak of 12000 fits in 16
    // bits and is far above the level of 1000 that the alert test waits for.
    for (int i = 0; i < count; ++i)
        u16(static_cast<uint16_t>(int16_t(12000 * std::sin(i * 0.3455))));
}

// Binary mode keeps line ends and UTF-16 bytes as they are on disk. A file that cannot be opened
// reads as an empty string, so the checks on its content fail rather than throw.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The window under test, with the speaker and the manual clock it points to. Tests move the clock
// themselves, so a delay of 650 or 750 ms can be checked to the millisecond. close() followed by
// open() acts as a restart.
struct SpellingWindow {
    // The data folder is made fresh here and not in open(), so settings saved before close() are
    // still there for the next window.
    SpellingWindow() {
        word::testing::fresh_data_root();
        open();
    }
    // Expects that no window is open, for both pointers are simply overwritten. The speaker is
    // made first because the frame is handed its raw pointer.
    void open() {
        speaker = make_word_speaker();
        frame = new QuilmoWordFrame({speaker.get(), &clock, 0, [] { return ""; }});
        frame->Show();
        frame->Raise();
    }
    // Destroy() on a frame only queues the deletion, which the event loop carries out later. The
    // pump gives it that time, so the frame is gone before its speaker is replaced or freed.
    void close() {
        if (frame) frame->Destroy();
        frame = nullptr;
        shell::testing::pump(50ms);
    }
    ~SpellingWindow() { close(); }
    // ChangeValue() raises no text event, so loading the text is not taken for typing. Keys from
    // xdotool land in whatever has the focus, so a test must go on only when this returns true.
    bool ready(const std::string& text, long caret) {
        frame->editor()->ChangeValue(wxString::FromUTF8(text));
        frame->editor()->SetFocus();
        frame->editor()->SetInsertionPoint(caret);
        return wait_until(
            [&] { return frame->IsActive() && wxWindow::FindFocus() == frame->editor(); }, 10s);
    }
    std::string text() const { return frame->editor()->GetValue().utf8_string(); }
    // Types a space at the end of `text` and gives the window its posted calls.
    int alerts_after_space(const std::string& before) {
        // The counter runs on through the tests' calls, so the result is a difference. A result of
        // -1 means the focus or the typed space never arrived; it matches neither expected count,
        // 0 or 1.
        const int earlier = frame->live_misspelling_reports();
        // The caret counts characters and not UTF-8 bytes, so the length is taken after the
        // conversion.
        if (!ready(before, static_cast<long>(wxString::FromUTF8(before).length()))) return -1;
        send_keys("space");
        if (!wait_until([&] { return text() == before + " "; }, 10s)) return -1;
        // The pump lets the key's events post their calls, run_posted() runs them, and only then
        // is the counter read.
        shell::testing::pump(50ms);
        clock.run_posted();
        return frame->live_misspelling_reports() - earlier;
    }

    std::unique_ptr<shell::Speaker> speaker;
    shell::ManualScheduler clock;
    QuilmoWordFrame* frame = nullptr;
};

// The log also holds entries of other kinds, such as "read" for what is announced when the focus
// moves. Those are dropped, since they are not the program speaking.
std::vector<std::string> spoken_since_mark(const shell::testing::HeardLog& heard) {
    std::vector<std::string> out;
    for (const auto& h : heard.since_mark())
        if (h.kind == "speak") out.push_back(h.text);
    return out;
}

TEST(WordLiveSpelling, AMisspelledWordAndASpacePlayTheSoundAndNothingIsSaid) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    // The sound file has to exist before the first alert, or there would be no tone for the
    // monitor to pick up.
    write_tone(platform::map_windows_path(MISSPELLING_SOUND_FILE));
    ASSERT_TRUE(w.ready("", 0));
    send_keys("ctrl+shift+m");
    // Waiting for this message also keeps it out of the part of the log after the mark below,
    // which must end up without speech.
    ASSERT_TRUE(heard.wait_heard("Live spelling alerts on"));
    EXPECT_TRUE(w.frame->settings()["live_spell_alert_enabled"].get<bool>());

    auto monitor =
        platform::audio()->open_capture("Speakers", true, platform::AudioFormat{8000, 1});
    ASSERT_TRUE(monitor);
    heard.mark();
    EXPECT_EQ(w.alerts_after_space("teh"), 1);
    int loudest = 0;
    std::vector<int16_t> samples(400);
    // 200 rounds of 5 ms give the sound about a second to come through. The loop ends early once a
    // sample passes 1000.
    for (int part = 0; part < 200 && loudest <= 1000; ++part) {
        platform::testing::pump(5ms);
        // read() is given a size in bytes, so 400 samples ask for 800, and got / 2 turns the
        // answer back into samples.
        const size_t got = monitor->read(samples.data(), samples.size() * 2);
        for (size_t i = 0; i < got / 2; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
    }
    EXPECT_GT(loudest, 1000);

    // The text before the typed space, and the alerts that space should raise. A full stop after
    // the word still gives one. A word with a digit, a heading line, open inline code, a fenced
    // block, a call's argument and an address give none.
    struct Case {
        const char* before;
        int alerts;
    } cases[] = {
        {"teh.", 1},     {"2nd", 0},      {"the", 0},       {"# teh", 0},
        {"use `teh", 0}, {"```\nteh", 0}, {"print(teh", 0}, {"see https://teh", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(w.alerts_after_space(c.before), c.alerts) << c.before;
    // Late messages are let in first, because an empty log checked too early would prove nothing.
    heard.settle();
    EXPECT_TRUE(spoken_since_mark(heard).empty());
}

TEST(WordLiveSpelling, ALanguageWithoutADictionaryLeavesAlertsOffAfterARestart) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    fs::create_directories(spell_check_data_folder());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // key is sent. The window is already up, so the language has to be looked up when alerts are
    // switched on, not just at start.
    std::ofstream(spell_check_data_folder() / "settings.json") << R"({"language": "xx_XX"})";
    ASSERT_TRUE(w.ready("", 0));
    send_keys("ctrl+shift+m");
    ASSERT_TRUE(heard.wait_heard("Live spelling alerts are not available"));
    EXPECT_FALSE(w.frame->live_spell_alert_enabled());
    w.close();
    w.open();
    EXPECT_FALSE(w.frame->live_spell_alert_enabled());
    EXPECT_FALSE(w.frame->settings()["live_spell_alert_enabled"].get<bool>());
}

TEST(WordLiveSpelling, AddAndRemoveWordChangeTheSharedList) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    const fs::path list = shared_personal_words_file();
    fs::create_directories(list.parent_path());
    std::ofstream(list, std::ios::binary) << "alpha\n";
    // Caret 6 lies inside Quilmoword, which runs from 4 to 14, so the word around the caret is
    // taken without a selection.
    ASSERT_TRUE(w.ready("one Quilmoword two", 6));
    send_keys("ctrl+m");
    ASSERT_TRUE(heard.wait_heard("Added Quilmoword to dictionary"));
    // Stands for another program adding a word while the window is up. The removal below has to
    // read the file again, or writing back an older list would lose omega.
    std::ofstream(list, std::ios::app | std::ios::binary) << "omega\n";
    EXPECT_EQ(read_file(list), "alpha\nQuilmoword\nomega\n");

    ASSERT_TRUE(w.ready("a quilmoword b", 4));
    // The lower-case word removes the entry Quilmoword, so the list is matched without regard to
    // case.
    send_keys("ctrl+shift+d");
    ASSERT_TRUE(heard.wait_heard("Removed quilmoword from dictionary"));
    EXPECT_EQ(read_file(list), "alpha\nomega\n");
    send_keys("ctrl+shift+d");
    ASSERT_TRUE(heard.wait_heard("Word was not in dictionary"));

    ASSERT_TRUE(w.ready("two words", 0));
    // The selection from 0 to 9 holds two words and the blank between them, so there is no single
    // word to add.
    w.frame->editor()->SetSelection(0, 9);
    send_keys("ctrl+m");
    ASSERT_TRUE(heard.wait_heard("No word selected"));
    EXPECT_EQ(read_file(list), "alpha\nomega\n");
}

TEST(WordSpellingNavigation, AltSemicolonAndApostropheSelectAndSpellMisspellings) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    const std::string text = "The teh cat 21st and wrold end";
    // Caret 5 is inside teh, which runs from 4 to 7. The first jump must land on that word and not
    // skip it.
    ASSERT_TRUE(w.ready(text, 5));
    auto selected = [&] {
        long from = 0, to = 0;
        w.frame->editor()->GetSelection(&from, &to);
        return std::make_pair(from, to);
    };
    // Each key's answer, heard after it.
    auto answer = [&](const char* keys, const std::string& expected) {
        // The same answers are expected several times in this test, so the mark stops an earlier
        // one from passing for a later one.
        heard.mark();
        send_keys(keys);
        return heard.wait_heard(expected);
    };
    ASSERT_TRUE(answer("alt+semicolon", "Misspelled word teh, t e h"));
    EXPECT_EQ(selected(), std::make_pair(4L, 7L));
    ASSERT_TRUE(answer("alt+semicolon", "Misspelled word wrold, w r o l d"));
    // The search passes over 21st on its way to wrold, and from there it stops at the end instead
    // of wrapping round to teh.
    ASSERT_TRUE(answer("alt+semicolon", "No misspelling found"));
    ASSERT_TRUE(answer("alt+shift+semicolon", "Misspelled word teh, t e h"));
    // No misspelling stands before teh, so this key finds nothing here. From wrold the same key
    // goes back to teh, as the last step shows.
    ASSERT_TRUE(answer("alt+apostrophe", "No misspelling found"));
    ASSERT_TRUE(answer("alt+shift+apostrophe", "Misspelled word wrold, w r o l d"));
    EXPECT_EQ(selected(), std::make_pair(21L, 26L));
    ASSERT_TRUE(answer("alt+apostrophe", "Misspelled word teh, t e h"));

    // A link's text in a Markdown file, only its address in a plain text file.
    const std::string linked = "See [teh page](http://example.org/wrold) now";
    // The text is the same in both halves; only the extension of the path differs. The path is set
    // directly, with no file opened or saved.
    w.frame->active_document()->path = fs::temp_directory_path() / "notes.md";
    ASSERT_TRUE(w.ready(linked, 0));
    ASSERT_TRUE(answer("alt+semicolon", "No misspelling found"));
    w.frame->active_document()->path = fs::temp_directory_path() / "notes.txt";
    ASSERT_TRUE(w.ready(linked, 0));
    ASSERT_TRUE(answer("alt+semicolon", "Misspelled word teh, t e h"));
    ASSERT_TRUE(answer("alt+semicolon", "No misspelling found"));
}

// Keys for the quick spelling menu once it had a moment to come up (the toolkit's
// popup menu gives the window no event on showing), then `then` until it is done.
std::unique_ptr<shell::testing::Poller> in_menu(
    const std::string& keys, std::function<bool()> then = [] { return true; },
    std::function<void()> before_keys = {}) {
    // The lambda's own copies are const, so the start time and the sent flag sit behind shared
    // pointers to last from one round to the next.
    auto start =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    auto sent = std::make_shared<bool>(false);
    return std::make_unique<shell::testing::Poller>(
        [=] {
            if (!*sent) {
                // Measured in real time and not on the manual clock, because the toolkit brings
                // the menu up by itself. The wait counts from the call of in_menu(), so call it
                // just before the key that opens the menu.
                if (std::chrono::steady_clock::now() - *start < 800ms) return false;
                if (before_keys) before_keys();
                send_keys(keys);
                *sent = true;
            }
            // Asked in the same round as the keys go out, then in each later one until it returns
            // true. With the default the poller is done at once.
            return then();
        },
        [] { shell::testing::end_every_modal_dialog(); }, 20s);
}

TEST(WordSpellingNavigation, TheQuickSpellingMenuReplacesIgnoresAndSpellsItsSuggestions) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    w.frame->set_quick_navigation_mode(true);
    ASSERT_TRUE(w.ready("The teh cat", 0));
    heard.mark();
    send_keys("alt+semicolon");
    ASSERT_TRUE(heard.wait_heard("Misspelled word teh, t e h"));

    // Resting on the first suggestion speaks it spelled 650 ms later, then Enter.
    int stage = 0;
    // The open menu runs an event loop of its own, so these steps come from a poller inside it.
    // The locals captured by reference are declared earlier and so outlive the poller.
    auto choosing = in_menu("Down", [&] {
        const auto pending = w.clock.pending_delays();
        // A pending delay of 650 ms shows that Down has reached the suggestion. Nothing may be
        // heard at 649 ms, and the last millisecond brings the spelling. Speech that comes too
        // early leaves the stage at 0, and the test then runs into its time limit.
        if (stage == 0 && std::find(pending.begin(), pending.end(), 650ms) != pending.end()) {
            heard.mark();
            w.clock.advance(649ms);
            if (!heard.since_mark().empty()) return false;
            w.clock.advance(1ms);
            stage = 1;
        }
        if (stage == 1 && heard.heard("speak", "T H E")) {
            send_keys("Return");
            return true;
        }
        return false;
    });
    send_keys("Menu");
    ASSERT_TRUE(wait_until([&] { return choosing->done(); }, 20s));
    ASSERT_TRUE(heard.wait_heard("Changed to the"));
    EXPECT_EQ(w.text(), "The the cat");
    // The text before the change is in a backup.
    bool backed_up = false;
    std::error_code ec;
    // With ec, a folder that does not exist gives no entries instead of throwing, so the flag
    // stays false and the check below fails plainly.
    for (const auto& entry : fs::recursive_directory_iterator(data_dir() / BACKUPS_FOLDER_NAME, ec))
        backed_up |= entry.is_regular_file() &&
                     read_file(entry.path()).find("The teh cat") != std::string::npos;
    EXPECT_TRUE(backed_up);
    EXPECT_EQ(w.frame->quick_spelling_suggestion_menu_ids().size(), 8u);

    // Ignore All holds for this page's jumps only.
    ASSERT_TRUE(w.ready("A wrold and a wrold", 0));
    heard.mark();
    send_keys("alt+semicolon");
    ASSERT_TRUE(heard.wait_heard("Misspelled word wrold, w r o l d"));
    // Up in a fresh menu starts from the bottom, so two presses reach Ignore All however many
    // suggestions stand above it.
    auto ignoring = in_menu("Up Up Return");
    heard.mark();
    send_keys("shift+F10");
    ASSERT_TRUE(heard.wait_heard("Ignored all", 20s));
    heard.mark();
    // The page holds wrold twice, and one Ignore All must cover both.
    send_keys("alt+shift+semicolon");
    ASSERT_TRUE(heard.wait_heard("No misspelling found"));
    w.frame->add_document_page({}, "A wrold");
    ASSERT_TRUE(w.ready("A wrold", 0));
    heard.mark();
    send_keys("alt+semicolon");
    ASSERT_TRUE(heard.wait_heard("Misspelled word wrold, w r o l d"));

    // Nothing selected by a jump: no menu.
    ASSERT_TRUE(w.ready("A wrold", 0));
    heard.mark();
    // The word is misspelled, but ready() left a bare caret in front of it, so the key has no
    // jump's selection to work on.
    send_keys("Menu");
    ASSERT_TRUE(heard.wait_heard("No spelling options"));
}

// Drives the Spell Check dialog while it is up: `step` runs every 20 ms inside its
// modal loop (so the manual clock is advanced there) until the dialog has closed;
// a dialog still up after the deadline is cancelled, so a lost key cannot hang.
std::unique_ptr<shell::testing::Poller> while_spell_check(std::function<void()> step) {
    // Looked up afresh in each round, so no pointer is kept to a dialog that has closed.
    const auto open_dialog = []() -> wxDialog* {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w);
                d && d->IsModal() && d->GetTitle().utf8_string() == "Spell Check")
                return d;
        return nullptr;
    };
    auto seen = std::make_shared<bool>(false);
    return std::make_unique<shell::testing::Poller>(
        [open_dialog, seen, step] {
            wxDialog* dialog = open_dialog();
            // No dialog can mean not open yet or closed again. The flag tells them apart: false
            // keeps the poller going, true ends it.
            if (!dialog) return *seen;
            *seen = true;
            // Keys go to the active window, so a step taken while the dialog is inactive could
            // type into something else.
            if (dialog->IsActive()) step();
            return false;
        },
        [open_dialog] {
            if (wxDialog* dialog = open_dialog()) dialog->EndModal(wxID_CANCEL);
        },
        20s);
}

// Keys sent once each, in order, as soon as the text before them has been heard.
struct KeysOnCue {
    std::vector<std::pair<std::string, std::string>> cues;
    std::size_t next = 0;
    void step(const shell::testing::HeardLog& heard) {
        // Moving `next` on in the same expression sends a key once, although its cue may still be
        // found in the log in the next round. At most one key goes out a round, and none after the
        // last cue.
        if (next < cues.size() && heard.heard("", cues[next].first)) send_keys(cues[next++].second);
    }
};

TEST(WordSpellCheck, F7CorrectsAsOneEditAndCancelLeavesTheText) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    ASSERT_TRUE(w.ready("teh one wrold two Teh three", 0));
    heard.mark();
    bool early = false, spelled = false;
    // Change All on teh must also take the capitalised Teh further on. With wrold ignored nothing
    // is left after that, and the check completes.
    KeysOnCue keys{{{"T H E", "alt+a"}, {"Misspelled word wrold, w r o l d", "alt+i"}}};
    auto checking = while_spell_check([&] {
        // The suggestion is spelled 750 ms after the word comes up, and `early` would catch it at
        // 749. The keys wait until the last millisecond has run, because their first cue is that
        // spelling.
        if (!spelled && heard.heard("speak", "Misspelled word teh, t e h")) {
            w.clock.advance(749ms);
            early = heard.heard("speak", "T H E");
            w.clock.advance(1ms);
            spelled = true;
        }
        if (spelled) keys.step(heard);
    });
    send_keys("F7");
    ASSERT_TRUE(heard.wait_heard("Spell check complete", 30s));
    EXPECT_TRUE(spelled);
    EXPECT_FALSE(early);
    EXPECT_FALSE(checking->timed_out());
    EXPECT_EQ(w.text().find("teh"), std::string::npos) << w.text();
    EXPECT_EQ(w.text().find("Teh"), std::string::npos) << w.text();
    EXPECT_NE(w.text().find("wrold"), std::string::npos) << w.text();
    // The text before the corrections is in a backup.
    bool backed_up = false;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(data_dir() / BACKUPS_FOLDER_NAME, ec))
        backed_up |=
            entry.is_regular_file() &&
            read_file(entry.path()).find("teh one wrold two Teh three") != std::string::npos;
    EXPECT_TRUE(backed_up);

    // Delete in Replacement ignores; Cancel on the third leaves the caret at its start.
    const std::string three = "and teh but wrold for mispelt end";
    ASSERT_TRUE(w.ready(three, 0));
    heard.mark();
    // No Tab comes before the second Delete, so the focus has to stay in Replacement when the next
    // word comes up.
    KeysOnCue cancel_keys{{{"Misspelled word teh, t e h", "Tab"},
                           {"Replacement", "Delete"},
                           {"Misspelled word wrold, w r o l d", "Delete"},
                           {"Misspelled word mispelt", "Escape"}}};
    auto cancelling = while_spell_check([&] { cancel_keys.step(heard); });
    send_keys("F7");
    // A cancelled check gives no closing message to wait for, so its end is told by the dialog
    // closing and the window being active again.
    ASSERT_TRUE(wait_until([&] { return cancelling->done() && w.frame->IsActive(); }, 30s));
    EXPECT_FALSE(cancelling->timed_out());
    EXPECT_EQ(w.text(), three);
    // "and teh but wrold for " is 22 characters long, so this is where mispelt starts.
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 22);
    heard.settle();
    EXPECT_FALSE(heard.heard("speak", "Spell check complete"));

    // Nothing misspelled: said, and no completion.
    ASSERT_TRUE(w.ready("all good here", 0));
    heard.mark();
    send_keys("F7");
    ASSERT_TRUE(heard.wait_heard(
        [](const std::string& t) { return t.rfind("No spelling errors were found", 0) == 0; }));
    heard.settle();
    EXPECT_FALSE(heard.heard("speak", "Spell check complete"));
    EXPECT_EQ(w.text(), "all good here");

    // Only blanks: nothing to check.
    ASSERT_TRUE(w.ready("  \n ", 0));
    heard.mark();
    send_keys("F7");
    ASSERT_TRUE(heard.wait_heard("There is no text to spell check"));
}

// Each field is labelled by its own label on the accessibility bus, and Change and
// Cancel each have an access key that reaches them: Alt+C changes, Alt+N cancels.
TEST(WordSpellCheck, EachFieldIsLabelledByItsOwnLabelAndTheButtonsAccessKeysApart) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    ASSERT_TRUE(w.ready("teh one wrold two", 0));
    heard.mark();
    std::vector<std::pair<std::string, std::vector<std::string>>> labels;
    // Round the dialog with Tab, then Alt+C on the first word and Alt+N on the second.
    int stage = 0;
    auto checking = while_spell_check([&] {
        // Counts how often a control whose announcement begins with `start` took the focus since
        // the mark. A second reading of Suggestions means that Tab has gone all the way round.
        const auto focus_reads = [&](const std::string& start) {
            int count = 0;
            for (const auto& h : heard.since_mark())
                count += h.kind == "read" && h.event == "focus" && h.text.starts_with(start);
            return count;
        };
        if (stage == 0 && heard.heard("speak", "Misspelled word teh, t e h") &&
            focus_reads("Suggestions") == 1) {
            // One Tab for each of the eleven stops in `round` below; a control added to the dialog
            // means changing both.
            send_keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab");
            stage = 1;
        } else if (stage == 1 && focus_reads("Suggestions") == 2) {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<shell::SpellCheckDialog*>(top))
                    for (wxWindow* field : std::initializer_list<wxWindow*>{
                             dialog->word_field(), dialog->context_field(),
                             dialog->suggestions_list(), dialog->replacement_field()})
                        labels.emplace_back(platform::accessible_name(field).utf8_string(),
                                            platform::accessible_labels(field));
            send_keys("alt+c");
            stage = 2;
        } else if (stage == 2 && heard.heard("speak", "Misspelled word wrold, w r o l d")) {
            send_keys("alt+n");
            stage = 3;
        }
    });
    send_keys("F7");
    ASSERT_TRUE(wait_until([&] { return checking->done() && w.frame->IsActive(); }, 30s));
    EXPECT_FALSE(checking->timed_out());
    // Exactly one label is expected for a field, equal to its name. The count after the loop is
    // needed because an empty list would pass the loop unchecked.
    for (const auto& [name, by] : labels) EXPECT_EQ(by, std::vector<std::string>{name}) << name;
    EXPECT_EQ(labels.size(), 4u);
    // Tab from Suggestions round the dialog back to it, each stop heard by its name.
    std::vector<std::string> stops;
    for (const auto& h : heard.since_mark())
        if (h.kind == "read" && h.event == "focus")
            stops.push_back(h.text.substr(0, h.text.find(',')));
    const std::vector<std::string> round = {"Replacement",     "Change",  "Change All", "Ignore",
                                            "Ignore All",      "Add",     "Finish",     "Cancel",
                                            "Misspelled word", "Context", "Suggestions"};
    // The stops must come in one unbroken run, but others may stand before or after it, such as
    // the first landing on Suggestions.
    EXPECT_NE(std::search(stops.begin(), stops.end(), round.begin(), round.end()), stops.end())
        << shell::testing::HeardLog::joined(stops);
    // Alt+C changed the first word (the second came up); Alt+N cancelled on it, which
    // leaves the text and puts the caret at that word.
    EXPECT_EQ(stage, 3);
    EXPECT_EQ(w.text(), "teh one wrold two");
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), 8);
    EXPECT_FALSE(heard.heard("speak", "Spell check complete"));
}

// Ignore All from the quick spelling menu goes into this tab's set, which its F7 keeps
// and another tab's does not.
TEST(WordSpellCheck, TheQuickMenusIgnoreAllHoldsForThisTabsSpellCheckOnly) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    w.frame->set_quick_navigation_mode(true);
    ASSERT_TRUE(w.ready("A wrold and a wrold", 0));
    heard.mark();
    send_keys("alt+semicolon");
    ASSERT_TRUE(heard.wait_heard("Misspelled word wrold, w r o l d"));
    // The menu's items are named for the screen reader (the popup has no title).
    auto ignoring = in_menu(
        "Up Up Return", [] { return true; },
        [] { EXPECT_EQ(shell::testing::atspi_names_check(""), 0); });
    send_keys("shift+F10");
    ASSERT_TRUE(heard.wait_heard("Ignored all", 30s));
    // Loading the same text again puts the caret back at the start. The ignored word has to
    // outlast this, since it belongs to the tab and not to its text.
    ASSERT_TRUE(w.ready("A wrold and a wrold", 0));
    heard.mark();
    send_keys("F7");
    ASSERT_TRUE(heard.wait_heard(
        [](const std::string& t) { return t.rfind("No spelling errors were found", 0) == 0; }));

    w.frame->add_document_page({}, "A wrold");
    ASSERT_TRUE(w.ready("A wrold", 0));
    heard.mark();
    // Escape goes out only once the word is announced. If the other tab's ignored word counted
    // here as well, no dialog would stop on it and the checks below would fail.
    KeysOnCue keys{{{"Misspelled word wrold, w r o l d", "Escape"}}};
    auto cancelling = while_spell_check([&] { keys.step(heard); });
    send_keys("F7");
    ASSERT_TRUE(wait_until([&] { return cancelling->done() && w.frame->IsActive(); }, 30s));
    EXPECT_FALSE(cancelling->timed_out());
    EXPECT_TRUE(heard.heard("", "Misspelled word wrold, w r o l d"));
    EXPECT_EQ(w.text(), "A wrold");
}

TEST(WordMisspelledWords, ASelectionOnLineThreeListsItsWordsAndGoToSelectsOne) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    const std::string text = "one wrold\ntwo\nthree teh four\nfive mispelt";
    ASSERT_TRUE(w.ready(text, 0));
    // "one wrold" and "two" with their line ends take 10 and 4 characters, so line three runs from
    // 14 to 28.
    w.frame->editor()->SetSelection(14, 28);  // "three teh four"
    heard.mark();
    std::vector<std::string> entries;
    shell::testing::Poller choosing(
        [&] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<MisspelledWordsDialog*>(top); d && d->IsActive()) {
                    // The entries are copied before Return closes the dialog, and returning true
                    // ends the poller, so they are collected once.
                    for (unsigned i = 0; i < d->list()->GetCount(); ++i)
                        entries.push_back(d->list()->GetString(i).utf8_string());
                    send_keys("Return");
                    return true;
                }
            return false;
        },
        [] {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(top); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        },
        20s);
    send_keys("ctrl+alt+e");
    ASSERT_TRUE(heard.wait_heard("Misspelled word teh, t e h", 30s));
    EXPECT_FALSE(choosing.timed_out());
    // The line is counted from the top of the document and not of the selection. The misspellings
    // on lines one and four lie outside the selection and are left out.
    EXPECT_EQ(entries, std::vector<std::string>{"teh, line 3"});
    long from = 0, to = 0;
    w.frame->editor()->GetSelection(&from, &to);
    // teh stands 6 characters into its line, and 14 + 6 gives 20.
    EXPECT_EQ(from, 20);
    EXPECT_EQ(to, 23);
    EXPECT_EQ(text, w.text());

    ASSERT_TRUE(w.ready(" \n ", 0));
    heard.mark();
    send_keys("ctrl+alt+e");
    ASSERT_TRUE(heard.wait_heard("There is no text to check"));
}

TEST(WordSpellCheck, WithoutADictionaryBothCommandsSayItAndLeaveTheText) {
    SpellingWindow w;
    shell::testing::HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    ASSERT_TRUE(w.ready("all good here", 0));
    w.frame->run_command_id(MISSPELLED_WORDS_LIST_ID);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0], std::make_pair(std::string("No misspelled words were found."),
                                               std::string("Misspelled Words")));

    fs::create_directories(spell_check_data_folder());
    std::ofstream(spell_check_data_folder() / "settings.json") << R"({"language": "xx_XX"})";
    for (const auto& [command, title] : {std::pair{SPELL_CHECK_ID, "Spell Check"},
                                         std::pair{MISSPELLED_WORDS_LIST_ID, "Misspelled Words"}}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(w.ready("teh cat", 0));
        heard.mark();
        // Without this the size check would also count the message of the command before.
        prompts.shown.clear();
        w.frame->run_command_id(command);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].second, title);
        EXPECT_FALSE(prompts.shown[0].first.empty());
        EXPECT_TRUE(heard.wait_heard("Spell check is not available"));
        EXPECT_EQ(w.text(), "teh cat");
    }
}

// What reaches the Braille status file: the messages kept to speech (the spelling
// toggle, a dialog's where-am-I) never do; the window's other messages do.
TEST(WordBrailleStatus, SpeechOnlyMessagesNeverReachTheBrailleFile) {
    // SpellingWindow does not fit here: the speaker needs the manual clock, and its script runner
    // is set before the window is built.
    word::testing::fresh_data_root();
    const fs::path status = platform::known_folder(platform::KnownFolder::Home) / "status.txt";
    ::setenv("QUILMO_BRAILLE_STATUS_FILE", status.c_str(), 1);
    shell::ManualScheduler clock;
    auto speaker = std::make_unique<shell::Speaker>(quilmo_word_variant().speech, &clock);
    std::vector<std::string> brailled;
    // The argument is ignored; the file is read at the moment of the call, before a later message
    // can replace its content.
    speaker->set_script_runner([&](std::string_view) {
        const std::string bytes = read_file(status);  // UTF-16 LE after its mark
        std::u16string text;
        // Starts behind the two-byte mark and joins low and high byte, so 41 00 gives U+0041. The
        // unsigned casts keep bytes above 7F from turning negative, and an odd last byte is
        // dropped.
        for (std::size_t at = 2; at + 1 < bytes.size(); at += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8);
        brailled.push_back(base::utf16_to_utf8(text));
    });
    auto* frame = new QuilmoWordFrame({speaker.get(), &clock, 0, [] { return ""; }});
    frame->Show();
    shell::testing::HeardLog heard;
    int tries = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            // Brought to the front in the first round and then at every fiftieth inactive one,
            // which leaves time between the attempts for it to take effect.
            if (!frame->IsActive() && tries++ % 50 == 0)
                shell::force_foreground_window(frame, frame->editor(), shell::ForegroundVariant{});
            return frame->IsActive() && wxWindow::FindFocus() == frame->editor();
        },
        20s));
    const auto heard_start = [&](const std::string& start) {
        return heard.wait_heard([&](const std::string& t) { return t.starts_with(start); });
    };

    send_keys("ctrl+shift+m");
    EXPECT_TRUE(heard_start("Live spelling alerts"));
    // Braille output waits on the clock. Running a second here would bring out the toggle's
    // message if it had been queued, so the empty check further down covers it.
    clock.advance(1s);

    int step = 0;
    shell::testing::Poller find(
        [&] {
            wxWindow* focus = wxWindow::FindFocus();
            auto* dialog = focus ? dynamic_cast<wxDialog*>(wxGetTopLevelParent(focus)) : nullptr;
            if (!dialog || !dialog->IsActive() || dialog->GetTitle() != "Find") return false;
            if (step == 0) {
                send_keys("ctrl+shift+i");
                step = 1;
                return false;
            }
            if (!heard.heard("speak", "Find, Find text")) return false;
            clock.advance(1s);  // what it sent to Braille goes out with the dialog still up
            send_keys("Escape");
            return true;
        },
        [] { shell::testing::end_every_modal_dialog(wxID_CANCEL); }, 20s);
    send_keys("ctrl+f");
    ASSERT_TRUE(wait_until([&] { return find.done(); }, 30s));
    EXPECT_FALSE(find.timed_out());
    // front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(brailled.empty()) << brailled.front();

    // F3 with nothing to find is the window's own message, brailled as well.
    ASSERT_TRUE(wait_until([&] { return frame->IsActive(); }, 20s));
    // This also proves that the runner works; without a message that does arrive, the empty check
    // above would pass even if nothing could be brailled.
    send_keys("F3");
    EXPECT_TRUE(heard_start("Find text is empty"));
    clock.advance(1s);
    EXPECT_EQ(brailled, std::vector<std::string>{"Find text is empty"});
    // The frame has to go while the speaker and the clock, locals it points to, still exist.
    frame->Destroy();
    shell::testing::pump(30ms);
    ::unsetenv("QUILMO_BRAILLE_STATUS_FILE");
}

}  // namespace
