// The editor's keys and the mark commands as the user meets them: keys through
// xdotool into a real document editor, what the stand-in screen reader heard, the
// clipboard as xclip reads it, the note file and script, and timed speech on a
// hand-driven scheduler. The window around the editor is a small host that binds the
// commands' keys as the main window's key map does.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <quilmo/platform/audio.h>
#include <quilmo/platform/clipboard.h>
#include <quilmo/platform/paths.h>

#include "platform/tests/desk_support.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "shell/tests/shell_test_env.h"
#include "word/engine/document_state.h"
#include "word/engine/status_output.h"
#include "word/engine/word_start.h"
#include "word/window/editor_commands.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
namespace fs = std::filesystem;
using platform::testing::wait_until;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Numbered from above wxID_HIGHEST so that none of these clashes with a stock wxWidgets id such as
// wxID_OK.
enum Command { SET_BOOKMARK = wxID_HIGHEST + 1, BOOKMARKS, ADD_NOTE, NOTES, SPEAK_NOTE, PASTE };

// The frame is both the window and the EditorHost that the commands call back. Keys reach the
// commands by three ways: the editor's own key handler, the frame's char hook, and the accelerator
// table, whose menu events call a command method. What the commands say, store or schedule comes
// back through the overrides, where the tests can look at it.
class HostFrame : public wxFrame, public EditorHost {
  public:
    HostFrame()
        : wxFrame(nullptr, wxID_ANY, "Quilmo Word host", wxDefaultPosition, wxSize(360, 420)) {
        speaker_ = make_word_speaker();
        text_editor = new DocumentEditor(this, true);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(text_editor, 1, wxEXPAND);
        SetSizer(sizer);
        // The document needs the editor, and the commands reach both through this host, so the
        // three are built in this order.
        document = std::make_unique<DocumentState>(text_editor);
        commands = std::make_unique<EditorCommands>(*this);
        text_editor->set_native_key_handlers(
            [this](NativeKeyEventAdapter& event) { commands->on_editor_key(event); },
            [](const std::string&) {});
        // A char hook sees a key before the focused control does. A key the commands do not take
        // must be skipped, or it would never reach the editor. They are also told whether the
        // editor has the focus, because the hook fires for other controls too.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
            const EditorKey key = window_key_of(event);
            if (!commands->on_global_key(key, wxWindow::FindFocus() == text_editor)) event.Skip();
        });
        wxAcceleratorEntry entries[] = {
            {wxACCEL_CTRL, 'K', SET_BOOKMARK},    {wxACCEL_CTRL | wxACCEL_SHIFT, 'G', BOOKMARKS},
            {wxACCEL_NORMAL, WXK_F4, ADD_NOTE},   {wxACCEL_NORMAL, WXK_F5, NOTES},
            {wxACCEL_NORMAL, WXK_F6, SPEAK_NOTE}, {wxACCEL_CTRL, 'V', PASTE}};
        // The number must match the entries above; an entry beyond it would not be registered.
        SetAcceleratorTable(wxAcceleratorTable(6, entries));
        // Turns a command method into a menu handler for one id. The commands object is looked up
        // when the event arrives, not when it is bound.
        const auto on = [this](int id, void (EditorCommands::*command)()) {
            Bind(
                wxEVT_MENU, [this, command](wxCommandEvent&) { (commands.get()->*command)(); }, id);
        };
        on(SET_BOOKMARK, &EditorCommands::on_set_bookmark);
        on(BOOKMARKS, &EditorCommands::on_bookmarks);
        on(ADD_NOTE, &EditorCommands::on_add_document_note);
        on(NOTES, &EditorCommands::on_document_notes);
        on(SPEAK_NOTE, &EditorCommands::on_speak_document_note);
        on(PASTE, &EditorCommands::on_paste);
        Show();
        Raise();
    }

    DocumentEditor* editor() override { return text_editor; }
    DocumentState* active_document() override { return document.get(); }
    // One fixed key, so everything the commands store for this document is found under "untitled"
    // in the settings.
    std::string current_document_key() override { return "untitled"; }
    // No path means the document counts as never saved, which the spoken path test relies on.
    std::optional<fs::path> current_path() override { return std::nullopt; }
    nlohmann::ordered_json& settings() override { return settings_json; }
    // Writes nothing and reports success; the count lets a test prove that no save was asked for.
    bool save_settings() override {
        ++saves;
        return true;
    }
    // Goes through the real speaker, so a test reads the message from what the screen reader heard
    // and not from this call.
    void announce(const std::string& message, bool) override { speaker_->say(message); }
    void editor_text_changed() override { ++edits; }
    void update_line_status() override {}
    // Delayed work waits until a test advances this clock, so delays can be checked to the
    // millisecond.
    shell::Scheduler& scheduler() override { return clock; }
    bool quick_navigation_mode() override { return false; }
    wxWindow* dialog_parent() override { return this; }

    std::string text() const { return text_editor->GetValue().utf8_string(); }
    long caret() const { return text_editor->GetInsertionPoint(); }
    /// Text, caret and focus, then waits until the window is in front for keys.
    void start(const std::string& value, long caret_at) {
        // ChangeValue, unlike SetValue, sends no text event, so setting up a test does not look
        // like an edit.
        text_editor->ChangeValue(wxString::FromUTF8(value));
        text_editor->SetFocus();
        text_editor->SetInsertionPoint(caret_at);
        Raise();
        wait_until([this] { return IsActive() && wxWindow::FindFocus() == text_editor; },
                   seconds(10));
        platform::testing::pump(milliseconds(100));
    }

    // A child window, which the frame deletes; the pointer must not be used after the frame is
    // destroyed.
    DocumentEditor* text_editor = nullptr;
    std::unique_ptr<DocumentState> document;
    // Declared after the document, so it is destroyed first and never outlives it.
    std::unique_ptr<EditorCommands> commands;
    nlohmann::ordered_json settings_json = nlohmann::ordered_json::object();
    shell::ManualScheduler clock;
    int saves = 0, edits = 0;

  private:
    std::unique_ptr<shell::Speaker> speaker_;
};

class EditorCommandsGui : public ::testing::Test {
  protected:
    // Created with new because wxWidgets deletes a top-level window itself after Destroy.
    void SetUp() override { host = new HostFrame(); }
    void TearDown() override {
        host->Destroy();
        // Destroy only queues the frame for deletion. Running the event loop for a moment lets
        // that happen before the next test opens its own window.
        platform::testing::pump(milliseconds(50));
    }
    static void keys(const std::string& k) { shell::testing::send_keys(k); }
    // Keys arrive through the desktop some time after they are sent, so the text is polled and not
    // compared at once.
    bool wait_text(const std::string& value) {
        return wait_until([&] { return host->text() == value; }, seconds(10));
    }
    bool wait_heard(const std::string& text) { return heard.wait_heard(text); }
    // Takes speech only, from the last mark onwards; other records, such as script calls, are left
    // out.
    std::vector<std::string> spoken() {
        std::vector<std::string> out;
        for (const auto& h : heard.since_mark())
            if (h.kind == "speak") out.push_back(h.text);
        return out;
    }
    /// Keys for the dialog titled `title` once it is up and focused.
    std::unique_ptr<shell::testing::Poller> in_dialog(const std::string& title,
                                                      const std::string& k) {
        // Must be set up before the command that opens the dialog, since a modal dialog blocks its
        // caller until it closes. Keep the returned poller in a variable so that it lives until
        // then.
        return std::make_unique<shell::testing::Poller>(
            [title, k] {
                wxWindow* focus = wxWindow::FindFocus();
                auto* dialog =
                    focus ? dynamic_cast<wxDialog*>(wxGetTopLevelParent(focus)) : nullptr;
                // The title has to match exactly and the dialog has to be active, so the keys
                // cannot land in the editor or in another dialog.
                if (!dialog || !dialog->IsActive() || dialog->GetTitle().utf8_string() != title)
                    return false;
                shell::testing::send_keys(k);
                return true;
            },
            [] {
                // On time-out all modal dialogs are cancelled, so the blocked command returns and
                // the test can go on to its checks.
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                        d->EndModal(wxID_CANCEL);
            },
            seconds(20));
    }

    HostFrame* host = nullptr;
    shell::testing::HeardLog heard;
};

TEST_F(EditorCommandsGui, TypedKeysReachTheText) {
    host->start("", 0);
    // Shifted and plain keys alternate, so a Shift that stuck or got lost would change the text:
    // shift+1 has to give "!" and the semicolon after it must stay plain.
    keys("a shift+b 1 comma period space shift+1 semicolon");
    EXPECT_TRUE(wait_text("aB1,. !;")) << host->text();
}

TEST_F(EditorCommandsGui, HomeAndEndKeepToTheDisplayLine) {
    const std::string paragraph =
        "This paragraph is long enough to wrap over several display lines of the narrow "
        "text_editor, so Home and End must stay on the display line that holds the caret.";
    host->start(paragraph, 0);
    // The wrap depends on the window's layout, so the test waits for at least three display lines
    // before asking where they start.
    ASSERT_TRUE(wait_until([&] { return host->text_editor->GetNumberOfLines() >= 3; }, seconds(5)));
    const long second = host->text_editor->XYToPosition(0, 1);
    const long third = host->text_editor->XYToPosition(0, 2);
    ASSERT_GT(second, 0);
    // Three characters into the second display line, so that Home has to move. The start of the
    // paragraph, 0, would be the wrong answer.
    host->text_editor->SetInsertionPoint(second + 3);
    keys("Home");
    EXPECT_TRUE(wait_until([&] { return host->caret() == second; }, seconds(5))) << host->caret();
    keys("End");
    EXPECT_TRUE(wait_until([&] { return host->caret() > second + 3; }, seconds(5)));
    EXPECT_LT(host->caret(), third);  // before the wrap, not at the next line's start
    // From the end of the second display line, Down is expected at the very start of the third.
    keys("Down");
    EXPECT_TRUE(wait_until([&] { return host->caret() == third; }, seconds(5)));
}

TEST_F(EditorCommandsGui, AWholeLineGoesWithItsBreakAndCutLeavesTheBreakOut) {
    host->start("one\ntwo\nthree", 0);
    // 4 to 7 is "two" without its break, which is character 7. Delete takes that break too, so no
    // empty line is left behind.
    host->text_editor->SetSelection(4, 7);
    keys("Delete");
    EXPECT_TRUE(wait_text("one\nthree")) << host->text();
    // The same with cut: the line and its break leave the text, but the clipboard gets just "one".
    host->text_editor->SetSelection(0, 3);
    keys("ctrl+x");
    EXPECT_TRUE(wait_text("three")) << host->text();
    const auto clip = platform::testing::run("xclip -o -selection clipboard");
    EXPECT_EQ(clip.output, "one");
    // From the middle of a line exactly the selection goes.
    host->text_editor->SetSelection(1, 3);
    keys("Delete");
    EXPECT_TRUE(wait_text("tee")) << host->text();
}

TEST_F(EditorCommandsGui, PastedBreaksBecomeOneLineFeedEach) {
    host->start("", 0);
    // The length of 28 is needed because the text holds a zero byte, where a plain C string would
    // end. The literal is split before "d" and "e" because both are hex digits and would be read
    // as part of the escape before them.
    ASSERT_TRUE(
        platform::set_clipboard_text(std::string("a\r\r\nb\rc\xE2\x80\xA8"
                                                 "d\xE2\x80\xA9"
                                                 "e\vf\fg\xEF\xBB\xBFh\r\ni\0j",
                                                 28)));
    keys("ctrl+v");
    // "\r\r\n" counts as one break and so does a lone "\r". The Unicode line and paragraph
    // separators, the vertical tab and the form feed each become a line feed too. The byte order
    // mark and the zero byte vanish, which joins "gh" and "ij".
    EXPECT_TRUE(wait_text("a\nb\nc\nd\ne\nf\ngh\nij")) << host->text();
}

TEST_F(EditorCommandsGui, WordSelectionCrossesItsAnchorAndPunctuationStandsAlone) {
    host->start("alpha beta gamma delta", 11);
    // The anchor is 11, the start of "gamma". Two steps right go to 17 and then to the end at 22.
    keys("ctrl+shift+Right ctrl+shift+Right");
    ASSERT_TRUE(wait_until([&] {
        long from, to;
        host->text_editor->GetSelection(&from, &to);
        return from == 11 && to == 22;
    }));
    // Three steps left go 22, 17, 11, 6. The third crosses the anchor, so the selection turns
    // round to cover "beta " with the caret at its left end. GetSelection gives the smaller
    // position first either way, so the caret is checked as well.
    keys("ctrl+shift+Left ctrl+shift+Left ctrl+shift+Left");
    EXPECT_TRUE(wait_until([&] {
        long from, to;
        host->text_editor->GetSelection(&from, &to);
        return from == 6 && to == 11 && host->caret() == 6;
    })) << host->caret();
    // The caret stands right after the comma, which must be selected alone and not together with
    // "word".
    host->start("word, next", 5);
    keys("ctrl+shift+Left");
    EXPECT_TRUE(wait_until([&] { return host->text_editor->GetStringSelection() == ","; }));
}

TEST_F(EditorCommandsGui, CtrlDeleteSpeaksTheNextWordLaterAndCtrlBackspaceIsSilent) {
    host->start("  alpha beta", 0);
    keys("ctrl+Delete");
    // From the start of the text the two leading spaces, the word and the space after it all go in
    // one press.
    ASSERT_TRUE(wait_text("beta")) << host->text();
    heard.settle();
    EXPECT_TRUE(spoken().empty());
    // 79 ms is one short of the 80 ms delay, so nothing may be said yet; the next millisecond
    // makes it due.
    host->clock.advance(milliseconds(79));
    EXPECT_TRUE(spoken().empty());
    host->clock.advance(milliseconds(1));
    EXPECT_TRUE(wait_heard("beta"));

    host->start("alpha beta  ", 12);
    // Leaves the "beta" just heard out of the silence check below.
    heard.mark();
    keys("ctrl+BackSpace");
    ASSERT_TRUE(wait_text("alpha ")) << host->text();
    // Well beyond the 80 ms used for Ctrl+Delete, so speech that was merely delayed would show up.
    host->clock.advance(milliseconds(200));
    heard.settle();
    EXPECT_TRUE(spoken().empty());
}

TEST_F(EditorCommandsGui, BookmarksAreSetReplacedFoundAndDeleted) {
    host->start("Title\nIntro\nBody", 6);
    // An older bookmark whose name differs only in case. Setting "intro" has to replace it, so one
    // entry remains, now at position 6.
    host->settings_json["bookmarks"]["untitled"] = nlohmann::ordered_json::parse(
        R"([{"name": "Intro", "position": 0, "line": 1, "full_line": "Title"}])");
    auto typing = in_dialog("Set Bookmark", "i n t r o Return");
    keys("ctrl+k");
    ASSERT_TRUE(wait_heard("Bookmark intro set"));
    const auto& list = host->settings_json["bookmarks"]["untitled"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "intro");
    EXPECT_EQ(list[0]["position"], 6);
    EXPECT_EQ(host->settings_json["position_formats"]["untitled"], "text");

    // Lines typed above: found by its line.
    host->start("New line\nTitle\nIntro\nBody", 0);
    auto going = in_dialog("Bookmarks", "Return");
    keys("ctrl+shift+g");
    ASSERT_TRUE(wait_heard("Bookmark intro"));
    EXPECT_EQ(host->caret(), 15);
    // Its line gone: its stored line.
    host->start("A\nB\nC\nD\nE", 0);
    auto again = in_dialog("Bookmarks", "Return");
    keys("ctrl+shift+g");
    ASSERT_TRUE(wait_heard("Bookmark intro, approximate position"));
    EXPECT_EQ(host->caret(), 4);

    shell::testing::RecordingPrompts prompts;
    auto deleting = in_dialog("Bookmarks", "Delete");
    keys("ctrl+shift+g");
    ASSERT_TRUE(wait_heard("Bookmark intro deleted"));
    // Deleting a bookmark asks nothing, unlike deleting a document note.
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(host->settings_json["bookmarks"]["untitled"].empty());
}

// A second of a 440 Hz tone as 16-bit mono WAV.
void write_tone(const fs::path& path) {
    // 8000 samples at 8000 a second make the one second.
    const int rate = 8000, count = rate;
    std::ofstream out(path, std::ios::binary);
    // The numbers are written in the machine's byte order, and WAV needs them little-endian.
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size counts what follows this field: 36 header bytes and 16000 bytes of samples,
    // 16036 in all.
    u32(36 + count * 2);
    out << "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out << "data";
    u32(count * 2);
    // The step of 0.3455 radians is 2 * pi * 440 / 8000. The peak of 12000 lies far above the 1000
    // that the tests below count as sound.
    for (int i = 0; i < count; ++i)
        u16(static_cast<uint16_t>(int16_t(12000 * std::sin(i * 0.3455))));
}

void write_preference(int value) {
    const fs::path ini = platform::map_windows_path(QUILMO_INI_PATH);
    fs::create_directories(ini.parent_path());
    // The stream is a temporary, so the file is closed and complete when this statement ends,
    // before any key makes the editor read it.
    std::ofstream(ini) << "[Settings]\nSoundPreferenceSettings=" << value << "\n";
}

TEST_F(EditorCommandsGui, PointTenIsSetWithShiftedZeroAndConfirmedByThePreference) {
    const fs::path sound = *quilmo_point_sound_path(10);
    fs::create_directories(sound.parent_path());
    write_tone(sound);
    write_preference(2);
    // Position 8 is inside "second line", which starts at 6. The point must keep the exact caret
    // position together with the text of the whole line.
    host->start("first\nsecond line\nthird", 8);
    auto confirming = in_dialog("Set Quilmo Point 10", "Return");
    // This key is not in the host's accelerator table, so it reaches the commands through the key
    // handlers.
    keys("ctrl+shift+0");
    ASSERT_TRUE(wait_heard("Quilmo Point 10 has been set"));
    const auto& point = host->settings_json["quilmo_points"]["untitled"]["10"];
    EXPECT_EQ(point["name"], "QuilmoPoint 10");
    EXPECT_EQ(point["position"], 8);
    EXPECT_EQ(point["full_line"], "second line");

    // Moves the caret away first, so that arriving at 8 proves the jump. The jump itself must be
    // silent.
    host->text_editor->SetInsertionPoint(0);
    heard.mark();
    keys("alt+shift+0");
    EXPECT_TRUE(wait_until([&] { return host->caret() == 8; }, seconds(10)));
    heard.settle();
    EXPECT_TRUE(spoken().empty());

    // Sounds only: the sound plays on the speakers and nothing is said.
    write_preference(1);
    // Opened before the key is sent, so that the start of the tone is not missed.
    auto monitor =
        platform::audio()->open_capture("Speakers", true, platform::AudioFormat{8000, 1});
    ASSERT_TRUE(monitor);
    heard.mark();
    auto sounds_only = in_dialog("Set Quilmo Point 10", "Return");
    keys("ctrl+shift+0");
    int loudest = 0;
    std::vector<int16_t> samples(400);
    // A part of 400 samples is 50 ms. Read sizes are in bytes, two to a sample, hence the * 2 and
    // / 2. Pumping events in between lets the dialog open and receive its Return while the test
    // listens.
    for (int part = 0; part < 200 && loudest <= 1000; ++part) {
        platform::testing::pump(milliseconds(5));
        const size_t got = monitor->read(samples.data(), samples.size() * 2);
        for (size_t i = 0; i < got / 2; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
    }
    EXPECT_GT(loudest, 1000);
    heard.settle();
    EXPECT_TRUE(spoken().empty());

    // The rest of the one-second tone plays out before the speakers are listened to again.
    for (int quiet_parts = 0, part = 0; quiet_parts < 4 && part < 200; ++part) {
        const size_t got = monitor->read(samples.data(), samples.size() * 2);
        int peak = 0;
        for (size_t i = 0; i < got / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
        quiet_parts = peak <= 1000 ? quiet_parts + 1 : 0;
    }
    monitor.reset();

    // Any other value, or no file: speech only, and the speakers stay silent.
    for (int value : {0, 7, -1}) {
        // -1 stands for no file at all and is never written.
        if (value < 0)
            fs::remove(platform::map_windows_path(QUILMO_INI_PATH));
        else
            write_preference(value);
        // A fresh capture for each value, opened before the key, so that any sound made by the
        // confirmation is in the recording.
        auto quiet =
            platform::audio()->open_capture("Speakers", true, platform::AudioFormat{8000, 1});
        ASSERT_TRUE(quiet);
        const auto opened = std::chrono::steady_clock::now();
        heard.mark();
        auto speech_only = in_dialog("Set Quilmo Point 10", "Return");
        keys("ctrl+shift+0");
        EXPECT_TRUE(wait_heard("Quilmo Point 10 has been set")) << value;
        // Everything the speakers played from before the key until a second after.
        const auto span = std::chrono::steady_clock::now() - opened + seconds(1);
        // Milliseconds times 8 gives samples at 8000 a second: a span of 3000 ms means 24000
        // samples to read.
        std::size_t left =
            static_cast<std::size_t>(std::chrono::duration_cast<milliseconds>(span).count() * 8);
        int peak = 0;
        while (left > 0) {
            const std::size_t part = std::min(left, samples.size());
            const size_t got = quiet->read(samples.data(), part * 2);
            if (got == 0) break;
            for (size_t i = 0; i < got / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
            left -= std::min(left, got / 2);
        }
        EXPECT_LE(peak, 1000) << value;
    }
}

TEST_F(EditorCommandsGui, DocumentNotesAreAddedAnnouncedShownAndDeletedWithAQuestion) {
    // Position 8 is the empty second line. The refusal comes only after the dialog has been filled
    // in and confirmed.
    host->start("Heading\n\nThe noted line\nLast", 8);
    auto blank = in_dialog("Quilmo Document Note", "N a m e Tab T e x t Tab Return");
    keys("F4");
    ASSERT_TRUE(wait_heard("Cannot add a Quilmo Document Note to a blank line"));

    host->text_editor->SetInsertionPoint(9);
    // The second Tab moves off the note's text, so that Return confirms the dialog.
    auto adding = in_dialog("Quilmo Document Note", "N a m e Tab T e x t Tab Return");
    keys("F4");
    ASSERT_TRUE(wait_heard("Quilmo Document Note added"));
    const auto& notes = host->settings_json["document_notes"]["untitled"];
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["name"], "Name");
    EXPECT_EQ(notes[0]["note"], "Text");
    EXPECT_EQ(notes[0]["position"], 9);

    // Down onto the note's line: its name to the note file, then the script.
    host->text_editor->SetInsertionPoint(0);
    // Forgets the last announced note, so that reaching position 9 again counts as news.
    host->commands->last_announced_document_note_position.reset();
    const fs::path file = document_note_status_file();
    // With any earlier file gone, its existence further down proves that this announcement wrote
    // it.
    fs::remove(file);
    // The first Down reaches the blank line at 8, the second the note's line at 9.
    keys("Down Down");
    ASSERT_TRUE(wait_until([&] { return host->caret() == 9; }, seconds(10)));
    host->clock.advance(milliseconds(NOTE_ANNOUNCEMENT_DELAY_MS));
    ASSERT_TRUE(wait_until([&] { return fs::exists(file); }, seconds(10)));
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // UTF-16 little-endian with its byte order mark: 2 bytes and then 2 for each of the 4 letters.
    // The length of 10 is given because the zero bytes would otherwise cut the string short.
    EXPECT_EQ(bytes, std::string("\xFF\xFEN\0a\0m\0e\0", 10));
    EXPECT_TRUE(
        wait_until([&] { return heard.heard("script", "SayQuilmoDocumentNote"); }, seconds(10)));

    auto reading = in_dialog("Quilmo Document Note: Name", "Escape");
    keys("F6");
    // Nothing is spoken that could be waited for, so the poller finishing without a time-out is
    // the proof that the dialog with this title appeared.
    EXPECT_TRUE(wait_until([&] { return reading->done() && !reading->timed_out(); }, seconds(15)));

    // The dialog has to give way to the host first, or the next key would miss it.
    ASSERT_TRUE(wait_until([&] { return host->IsActive(); }, seconds(10)));
    shell::testing::RecordingPrompts prompts;
    // No keeps the note; Yes deletes it.
    auto keeping = in_dialog("Quilmo Document Notes", "Delete");
    keys("F5");
    ASSERT_TRUE(wait_until([&] { return prompts.asked.size() == 1; }, seconds(15)));
    EXPECT_EQ(host->settings_json["document_notes"]["untitled"].size(), 1u);
    ASSERT_TRUE(wait_until([&] { return host->IsActive(); }, seconds(10)));
    // From here on the question is answered with Yes, so the same keys now delete the note.
    prompts.answer_all(true);
    auto deleting = in_dialog("Quilmo Document Notes", "Delete");
    keys("F5");
    ASSERT_TRUE(wait_heard("Quilmo Document Note deleted"));
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].first, "Delete this Quilmo Document Note?");
    EXPECT_EQ(prompts.asked[0].second, "Quilmo Word");
    EXPECT_TRUE(host->settings_json["document_notes"]["untitled"].empty());
}

}  // namespace

namespace {

TEST_F(EditorCommandsGui, TheTemporaryBookmarkThePointsListAndThePath) {
    host->start("Top\nMarked line here\nEnd", 9);
    // The commands are called directly in this test; the host binds no key to these.
    host->commands->on_set_temporary_bookmark();
    ASSERT_TRUE(wait_heard("Temporary bookmark set"));
    EXPECT_EQ((*host->document->temporary_bookmark)["position"], 9);
    host->start("New\nTop\nMarked line here\nEnd", 0);
    host->commands->on_go_to_temporary_bookmark();
    // Its stored place still lies on its line, so the caret goes there unchanged.
    ASSERT_TRUE(wait_heard("Temporary bookmark"));
    EXPECT_EQ(host->caret(), 9);
    // Position 9 now falls on the line "A", which does not match, so the marked line is searched
    // for and found at 12.
    host->start("Top\nNew\nA\nB\nMarked line here\nEnd", 0);
    host->commands->on_go_to_temporary_bookmark();
    ASSERT_TRUE(wait_heard("Temporary bookmark"));
    EXPECT_EQ(host->caret(), 12);  // found by its line, at the line's start
    EXPECT_EQ(host->saves, 0);     // it lives in memory only

    host->settings_json["quilmo_points"]["untitled"] = nlohmann::ordered_json::parse(
        R"({"1": {"position": 0, "full_line": "New"}, "3": {"position": 0, "full_line": "End"}})");
    // Down moves from point 1 to point 3. The poller must be ready first, because the call below
    // returns only after the dialog has closed; the checks after it therefore need no waiting.
    auto choosing = in_dialog("Quilmo Points", "Down Return");
    host->commands->on_quilmo_points();
    EXPECT_EQ(host->caret(), 29);
    // Going to a point also refreshes its record: the position changes from 0 to 29, where "End"
    // starts, and the line number, counted from 1, is filled in.
    EXPECT_EQ(host->settings_json["quilmo_points"]["untitled"]["3"]["position"], 29);
    EXPECT_EQ(host->settings_json["quilmo_points"]["untitled"]["3"]["line"], 6);

    host->commands->on_speak_document_path();
    EXPECT_TRUE(wait_heard("Untitled has not been saved"));
    // Without a path, the suggested name takes the place of "Untitled" in the message.
    host->document->suggested_filename = "notes.txt";
    host->commands->on_speak_document_path();
    EXPECT_TRUE(wait_heard("notes.txt has not been saved"));
}

}  // namespace

namespace {

// A clipboard that takes nothing.
class RefusingClipboard : public platform::ClipboardBackend {
  public:
    std::optional<std::string> get_text() override { return std::nullopt; }
    // Both ways of setting text fail, so the cut is refused whichever of them it uses.
    bool set_text(const std::string&) override { return false; }
    bool set_text_persistent(const std::string&) override { return false; }
};

TEST_F(EditorCommandsGui, CutDeletesNothingWhenTheClipboardRefusesTheText) {
    host->start("one\ntwo", 0);
    host->text_editor->SetSelection(0, 3);
    platform::set_clipboard_for_testing(std::make_shared<RefusingClipboard>());
    keys("ctrl+x");
    // The result is kept rather than checked here, so that the normal clipboard is put back before
    // any check is made.
    const bool said = wait_heard("Could not copy selection to the clipboard");
    platform::set_clipboard_for_testing(nullptr);
    EXPECT_TRUE(said);
    EXPECT_EQ(host->text(), "one\ntwo");
    // Besides the unchanged text, the host must not have been told of an edit.
    EXPECT_EQ(host->edits, 0);
}

}  // namespace
