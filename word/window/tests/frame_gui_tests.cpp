// QuilmoWord's main window on the desktop: a first start's titles, status line
// and settings file, stored settings taken up and a damaged file set aside, word
// wrap and Options as heard, the Command Centre typed into, where-am-I, the help
// by focus, and the screen-reader guard closing the window.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/simplebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <quilmo/platform/testing.h>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "base/text.h"
#include "platform/fake/fake_processes.h"
#include "shell/command_palette.h"
#include "shell/context_help.h"
#include "shell/dialog_help.h"
#include "shell/foreground.h"
#include "shell/program_context.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/conformance.h"
#include "shell/tests/dialog_script.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/file_registration.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/choice_list.h"
#include "word/window/command_ids.h"
#include "word/window/options_dialog.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/window_texts.h"

using quilmo::shell::testing::last_said;

// QuilmoWord's conformance line runs in word_program_gui_tests, on the window as the
// program runs it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Conformance);

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::pump;
using shell::testing::send_keys;
using shell::testing::wait_until;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The settings a first start writes, as Python's json module writes them.
constexpr const char* PYTHON_FIRST_START = R"PY(
import json, sys
keys = [("recent_files", []), ("find_history", []), ("bookmarks", {}), ("document_notes", {}),
        ("quilmo_points", {}), ("cursor_positions", {}), ("restore_last_position", True),
        ("recent_file_count", 10), ("default_save_folder", ""), ("default_save_format", "txt"),
        ("suggest_first_line_filename", False), ("preserve_text_formatting", False),
        ("review_chatgpt_changes", True), ("preview_chatgpt_replacement", False),
        ("announce_document_notes", True), ("simplified_file_dialogs", False),
        ("live_spell_alert_enabled", False), ("document_writing_tools_format", ""),
        ("document_writing_tools_component", ""), ("default_font_face", "Consolas"),
        ("default_font_size", 12), ("default_font_style", "Regular"),
        ("default_font_underlined", False), ("speak_indentation_level", False),
        ("speak_code_indentation", False), ("editor_backend", "wx_richedit")]
text = json.dumps(dict(keys), indent=2, ensure_ascii=True).replace("\n", "\r\n")
sys.stdout.buffer.write(text.encode("ascii"))
)PY";

// Fixture for one main window per test. The frame is a raw pointer that the window system frees,
// so a test whose window really closes must set `frame` to null before the fixture goes, or the
// destructor would call Destroy on a deleted object. Members outlive the destructor's body, so the
// speaker is still there while the frame is being torn down.
struct Window {
    /// `real_guard`: the engine's own test of the running processes.
    explicit Window(shell::Scheduler* scheduler = nullptr, bool fresh = true,
                    WordStartRequest request = {}, bool real_guard = false)
        : request_(std::move(request)), real_guard_(real_guard) {
        shell::testing::print_wx_asserts();
        // The data root has to be renewed before `open` builds the frame, because the frame reads
        // and writes its settings there. A test that needs files in place beforehand renews the
        // root itself and passes `fresh` as false, otherwise its files would be swept away here.
        if (fresh) word::testing::fresh_data_root();
        // The program context belongs to the whole process, so only the first window built in a
        // run sets it and later tests find it in place.
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        open(scheduler);
    }
    // Builds the speaker first, since the services carry only a plain pointer to it. The short
    // pump lets the show and the first events be handled before a test looks at the window.
    void open(shell::Scheduler* scheduler = nullptr) {
        speaker = make_word_speaker();
        // The guard function captures `this` and reads `guard_reason` at the time of the call, so
        // the fixture must stay where it is for as long as the frame lives. The string starts
        // empty, and with it the window stays open.
        WordFrameServices services{speaker.get(), scheduler, 0, [this] { return guard_reason; }};
        // An empty function here leaves the frame to the engine's own check of the running
        // processes, in place of the fixed answer above.
        if (real_guard_) services.screen_reader_failure = nullptr;
        frame = new QuilmoWordFrame(services, request_);
        frame->Show();
        pump(50ms);
    }
    // Destroy on a top-level window only queues it for deletion; the pump gives the event loop the
    // turn in which the frame is really deleted, so it doesn't linger into the next test.
    ~Window() {
        if (frame) frame->Destroy();
        pump(30ms);
    }
    // Meant as the condition of a `wait_until`: each call both nudges and tests. While the frame
    // is inactive it asks for the foreground on the first try and then on every fiftieth (tries 0,
    // 50, 100), so the window manager isn't flooded with requests. Keys sent before this returns
    // true could land in another window.
    bool in_front(wxWindow* control) {
        if (!frame->IsActive() && tries++ % 50 == 0)
            shell::force_foreground_window(frame, control, shell::ForegroundVariant{});
        return frame->IsActive() && shell::focus_within(shell::focused_control_of(frame), control);
    }
    std::string status() { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    std::string title() { return frame->GetTitle().utf8_string(); }

    WordStartRequest request_;
    bool real_guard_ = false;
    std::unique_ptr<shell::Speaker> speaker;
    QuilmoWordFrame* frame = nullptr;
    std::string guard_reason;
    int tries = 0;
};

// Returns the first visible top-level window that is a T, or null. The cast also accepts classes
// derived from T, so asking for plain wxDialog finds whichever dialog is up; ask for the exact
// class when more than one may be open.
template <typename T>
T* shown_dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown()) return d;
    return nullptr;
}

// Runs `act` on the modal dialog of kind T once it is up, from inside its loop;
// a dialog still up after the time-out is cancelled. Keep the poller in scope.
template <typename T>
std::unique_ptr<shell::testing::Poller> when_shown(std::function<void(T&)> act) {
    // The poller holds copies of `act`, but what `act` captured by reference stays the test's own,
    // so those variables must outlive the poller. Create it before the call or key that opens the
    // dialog: a modal call doesn't return until somebody ends the dialog, and this poller is that
    // somebody.
    return std::make_unique<shell::testing::Poller>(
        [act] {
            // Being visible isn't enough: EndModal is only valid once ShowModal has entered its
            // loop. Returning false asks for another poll, and true ends the polling, so `act`
            // runs once.
            T* dialog = shown_dialog<T>();
            if (!dialog || !dialog->IsModal()) return false;
            act(*dialog);
            return true;
        },
        [] {
            if (T* dialog = shown_dialog<T>(); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        },
        20s);
}

// The settings file is compared before a key is typed, so it is the file of an untouched first
// start. The keys at the end then show the change mark reaching the title, the page's tab and the
// status line.
TEST(WordMainWindow, AFirstStartShowsAnUntitledDocumentAndWritesTheDefaults) {
    Window w;
    EXPECT_EQ(w.title(), "Untitled - Quilmo Word");
    EXPECT_EQ(w.status(), "Line 1, column 1, 0 words, unsaved");
    EXPECT_EQ(w.frame->notebook()->GetName(), "Documents");
    EXPECT_EQ(w.frame->notebook()->GetPageText(0), "Untitled");
    EXPECT_EQ(w.frame->editor()->GetName(), "Document text");

    // The expected file is made by running the script above with the system's Python, and the
    // comparison is byte for byte. Key order, indentation, escapes and CR LF line ends all count,
    // so a new default setting must be added to the script in the same place.
    const fs::path golden = platform::data_root() / "golden.json";
    base::testing::write_all(platform::data_root() / "golden.py", PYTHON_FIRST_START);
    ASSERT_EQ(base::testing::run_shell("/usr/bin/python3 '" +
                                       (platform::data_root() / "golden.py").string() + "' > '" +
                                       golden.string() + "'"),
              0);
    EXPECT_EQ(base::testing::read_all(settings_file()), base::testing::read_all(golden));

    ASSERT_TRUE(wait_until([&] { return w.in_front(w.frame->editor()); }, 10s));
    send_keys("a");
    ASSERT_TRUE(wait_until([&] { return w.title() == "Untitled * - Quilmo Word"; }));
    EXPECT_EQ(w.frame->notebook()->GetPageText(0), "Untitled *");
    // Refreshes the status line directly, so the test needn't wait for the window's own update.
    // One letter puts the cursor on column 2, and the count reads "1 words": the text has no
    // singular form.
    w.frame->update_line_status();
    EXPECT_EQ(w.status(), "Line 1, column 2, 1 words, modified");
}

// Two starts over prepared files: one with readable but odd settings, one with a file cut off in
// the middle. The root is renewed once, up front, and both windows are built with `fresh` false so
// that they meet these files.
TEST(WordMainWindow, StoredSettingsAreTakenUpAndADamagedFileIsSetAside) {
    word::testing::fresh_data_root();
    fs::create_directories(data_dir());
    base::testing::write_all(settings_file(),
                             R"({"default_save_format": "DOCX", "recent_file_count": 3,)"
                             R"( "plain_text_view": true, "hidden_experimental_richedit50": 1})");
    {
        // The inner block ends the first window before the damaged file is written, so the second
        // window is a true new start and no earlier frame is around to write over the damage.
        Window w(nullptr, false);
        const ordered_json& s = w.frame->settings();
        EXPECT_EQ(s["default_save_format"], "docx");
        EXPECT_EQ(s["recent_file_count"], 3);
        EXPECT_FALSE(s.contains("plain_text_view"));
        EXPECT_FALSE(s.contains("hidden_experimental_richedit50"));
        // Reads the file again from disk: the cleaned settings must have been written back at the
        // start, not just held in memory.
        const ordered_json written = ordered_json::parse(base::testing::read_all(settings_file()));
        EXPECT_EQ(written["default_save_format"], "docx");
        EXPECT_FALSE(written.contains("plain_text_view"));
        // This dialog is never shown; its controls are filled by the constructor and can be read
        // at once. The stored count of 3 stays 3 in the settings, but the control shows 5 because
        // its range runs from 5 to 50.
        OptionsDialog dialog(w.frame, options_from_settings(s), [](const std::string&) {});
        EXPECT_EQ(dialog.recent_count_control()->GetValue(), 5);
        EXPECT_EQ(dialog.save_format_choice()->GetStringSelection(), "Word document");
    }
    // The text stops after a comma inside an open array, so no JSON parser can accept it.
    const std::string damaged = "{\"recent_files\": [\"/a\", ";
    base::testing::write_all(settings_file(), damaged);
    // The log must be listening before the window is built, since the message about the unreadable
    // file comes from the start itself.
    HeardLog heard;
    Window w(nullptr, false);
    // The damaged file is renamed with a suffix that varies, so it is looked for by its beginning.
    // Exactly one must exist, with the damaged bytes untouched, while a new settings file with
    // defaults has taken the old name: `recent_files` is empty there, without the "/a" of the
    // damaged one.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(data_dir()))
        if (entry.path().filename().string().rfind(std::string(SETTINGS_FILE_NAME) + ".unreadable-",
                                                   0) == 0)
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(base::testing::read_all(kept[0]), damaged);
    EXPECT_EQ(ordered_json::parse(base::testing::read_all(settings_file()))["recent_files"],
              ordered_json::array());
    EXPECT_TRUE(heard.wait_heard(
        [](const std::string& t) { return t.find("could not be read") != std::string::npos; }));
}

// Word wrap is switched by key first, then through Options, with a refused set of choices in
// between. The order matters: the refused case relies on wrapping being on again, and the last
// case starts from there.
TEST(WordMainWindow, WordWrapAndOptionsAreHeard) {
    Window w;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    ASSERT_TRUE(wait_until([&] { return w.in_front(w.frame->editor()); }, 10s));
    send_keys("ctrl+alt+w");
    ASSERT_TRUE(heard.wait_heard("Word wrap off"));
    EXPECT_TRUE(w.frame->editor()->HasFlag(wxTE_DONTWRAP));
    EXPECT_EQ(ordered_json::parse(base::testing::read_all(settings_file()))["word_wrap"], false);
    send_keys("ctrl+alt+w");
    ASSERT_TRUE(heard.wait_heard("Word wrap on"));
    EXPECT_FALSE(w.frame->editor()->HasFlag(wxTE_DONTWRAP));

    // OK with nothing changed, and Ctrl+Shift+3 on the way.
    heard.mark();
    // Filled in inside the dialog's loop and checked after it, because the dialog and its controls
    // are gone once `on_options` has returned.
    bool chatgpt_focused = false;
    const auto poller = when_shown<OptionsDialog>([&](OptionsDialog& dialog) {
        dialog.select_tab(3);
        chatgpt_focused = dialog.review_changes_box()->HasFocus() ||
                          wxWindow::FindFocus() == dialog.review_changes_box();
        dialog.EndModal(wxID_OK);
    });
    // Blocks until the poller above ends the dialog, then applies the choices before it returns,
    // so the lines below see the finished result. The handler takes a null event when it is called
    // without a menu or key.
    w.frame->on_options(nullptr);
    EXPECT_TRUE(heard.wait_heard("Options, ChatGPT"));
    EXPECT_TRUE(heard.wait_heard("Options saved"));
    EXPECT_TRUE(chatgpt_focused);
    EXPECT_TRUE(prompts.shown.empty());

    // An empty data location: the box, and the file stays as it was.
    const std::string before = base::testing::read_all(settings_file());
    heard.mark();
    const auto poller1 = when_shown<OptionsDialog>([](OptionsDialog& dialog) {
        dialog.word_wrap_box()->SetValue(false);
        dialog.data_location_field()->ChangeValue("");
        dialog.EndModal(wxID_OK);
    });
    w.frame->on_options(nullptr);
    ASSERT_EQ(prompts.shown.size(), 1u);
    const std::string& box = prompts.shown[0].first;
    EXPECT_EQ(box.rfind("The QuilmoWord data location could not be changed.\n\n", 0), 0u) << box;
    // The box has the general sentence first, then the reason. 23 is the length of "Data location
    // is empty.", so this compares the very end of the text.
    EXPECT_EQ(box.substr(box.size() - 23), "Data location is empty.");
    EXPECT_TRUE(heard.wait_heard("Data location could not be changed"));
    EXPECT_EQ(base::testing::read_all(settings_file()), before);
    EXPECT_FALSE(w.frame->editor()->HasFlag(wxTE_DONTWRAP));
    EXPECT_TRUE(w.frame->word_wrap_enabled());  // the refused choices are not kept

    // Word wrap switched off in Options: every open page stops wrapping.
    w.frame->add_document_page();
    heard.mark();
    const auto poller3 = when_shown<OptionsDialog>([](OptionsDialog& dialog) {
        dialog.word_wrap_box()->SetValue(false);
        dialog.EndModal(wxID_OK);
    });
    w.frame->on_options(nullptr);
    EXPECT_TRUE(heard.wait_heard("Word wrap off"));
    for (const auto& document : w.frame->documents()) {
        EXPECT_TRUE(document->editor->HasFlag(wxTE_DONTWRAP));
        EXPECT_FALSE(document->word_wrap);
    }
}

// Here the dialog is given its own speaking function, which collects into `said`, so the exact
// words and their number can be checked without the speech log.
TEST(WordMainWindow, OptionsSpeakByFocusAndActAtOnce) {
    Window w;
    shell::testing::RecordingPrompts prompts;
    std::vector<std::string> said;
    auto* dialog = new OptionsDialog(w.frame, options_from_settings(w.frame->settings()),
                                     [&](const std::string& t) { said.push_back(t); });
    // The lambda runs inside the dialog's modal loop. A failed ASSERT in it leaves only the
    // lambda, so control still comes back here and the Destroy at the end runs. The dialog is made
    // with `new` because a wxWidgets window is freed through Destroy.
    shell::testing::show_modal(*dialog, [&] {
        auto focused_on = [&](wxWindow* control) {
            control->SetFocus();
            return wait_until(
                [&] { return shell::focus_within(shell::focused_control_of(dialog), control); });
        };
        // The where-am-I and help texts are built from the control that holds the focus, so each
        // check first waits until the focus has really arrived.
        ASSERT_TRUE(focused_on(dialog->recent_count_control()));
        EXPECT_EQ(dialog->where_am_i_text(),
                  "Options, Number of recent files, 10. Choose between 5 and 50.");
        ASSERT_TRUE(focused_on(dialog->restore_last_position_box()));
        EXPECT_EQ(dialog->where_am_i_text(), "Options, Restore last cursor position, checked");
        EXPECT_EQ(
            dialog->context_help_text(),
            "This is the Options dialog.\nThe focus is on Restore last cursor position when "
            "opening documents.\nWhen checked, QuilmoWord tries to reopen each document at the "
            "cursor position used last time.");
        dialog->select_tab(2);
        ASSERT_TRUE(focused_on(dialog->word_wrap_box()));
        EXPECT_EQ(dialog->where_am_i_text(), "Options, Word wrap, checked");
        // A single entry: choosing the tab is spoken, while moving the focus and asking for the
        // texts add nothing to what is said.
        EXPECT_EQ(said, std::vector<std::string>{"Options, Speaking and Display"});

        // Delete formatted files: one question, and a file that will not go is not counted.
        const fs::path formatted = data_dir() / FORMATTED_FILES_FOLDER_NAME;
        fs::create_directories(formatted / "kept.quilmoformat");  // a folder: never deleted
        base::testing::write_all(formatted / "a.quilmoformat", "{}");
        base::testing::write_all(formatted / "b.quilmoformat", "{}");
        base::testing::write_all(formatted / "notes.txt", "");
        prompts.answer_all(true);
        dialog->select_tab(4);
        auto* button = dynamic_cast<wxButton*>(
            shell::testing::control_named(dialog, "Delete formatted files"));
        ASSERT_NE(button, nullptr);
        // A made-up click, handled before ProcessWindowEvent returns, so the question and the
        // spoken result can be checked on the next lines. The event object is set by hand because
        // a handler may ask which control sent the event.
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].first, "Delete 2 Quilmo formatted files?");
        EXPECT_EQ(last_said(said), "Deleted 2 formatted files");
        EXPECT_TRUE(fs::exists(formatted / "notes.txt"));
        // The same event a second time: the two files are gone, and what is left in the folder
        // doesn't count, so the answer is the message for nothing to delete.
        button->ProcessWindowEvent(click);
        EXPECT_EQ(last_said(said), "No formatted files to delete");

        auto* reg = shell::testing::control_named(dialog, "Register File Explorer entries");
        ASSERT_NE(reg, nullptr);
        wxCommandEvent press_register(wxEVT_BUTTON, reg->GetId());
        press_register.SetEventObject(reg);
        reg->ProcessWindowEvent(press_register);
        EXPECT_EQ(last_said(said), "File Explorer entries registered");
        EXPECT_TRUE(fs::exists(word_desktop_file()));
    });
    dialog->Destroy();
}

// Moves the data folder away and back within one window, so the second half depends on the first.
// Every confirmation is answered yes.
TEST(WordMainWindow, OptionsMoveTheDataFolderAndBringItBack) {
    Window w;
    shell::testing::RecordingPrompts prompts;
    prompts.answer_all(true);
    HeardLog heard;
    // Only the parent is made; the last folder, `Word`, doesn't exist yet and has to be created by
    // the move.
    const fs::path chosen = platform::data_root() / "Elsewhere" / "QuilmoData" / "Word";
    fs::create_directories(chosen.parent_path());
    // Must be taken before the move, since `data_dir()` answers with the new place from then on.
    const fs::path first = data_dir();
    const auto p1 = when_shown<OptionsDialog>([&](OptionsDialog& d) {
        d.data_location_field()->ChangeValue(wxString::FromUTF8(chosen.string()));
        d.EndModal(wxID_OK);
    });
    w.frame->on_options(nullptr);
    EXPECT_TRUE(heard.wait_heard("QuilmoWord data location changed"));
    // Both sides are resolved before they are compared, so a symbolic link or a different spelling
    // of the same folder doesn't count as a difference.
    EXPECT_EQ(fs::weakly_canonical(data_dir()), fs::weakly_canonical(chosen));
    EXPECT_TRUE(fs::exists(chosen / SETTINGS_FILE_NAME));

    // Restore to Location Default, then another folder typed: the default still wins.
    heard.mark();
    // Put into the running settings only, not into a file. Finding it later in the default
    // folder's file proves that the current settings were written there on the way back, and that
    // the older file left in that folder wasn't simply taken up again.
    w.frame->settings()["find_history"] = ordered_json::array({"kept"});
    // The order inside is the point of this step: the button is pressed first and the path typed
    // afterwards, so the field holds `/somewhere/else` when OK is given and the pressed button
    // must still decide.
    const auto p2 = when_shown<OptionsDialog>([&](OptionsDialog& d) {
        d.select_tab(4);
        auto* restore = shell::testing::control_named(&d, "Restore to location default");
        wxCommandEvent click(wxEVT_BUTTON, restore->GetId());
        click.SetEventObject(restore);
        restore->ProcessWindowEvent(click);
        d.data_location_field()->ChangeValue("/somewhere/else");
        d.EndModal(wxID_OK);
    });
    w.frame->on_options(nullptr);
    EXPECT_TRUE(heard.wait_heard("QuilmoWord data location changed"));
    EXPECT_EQ(fs::weakly_canonical(data_dir()), fs::weakly_canonical(first));
    EXPECT_EQ(
        ordered_json::parse(base::testing::read_all(first / SETTINGS_FILE_NAME))["find_history"],
        ordered_json::array({"kept"}));
}

// The first half stores a good folder; the second half needs it, because a refused folder has to
// leave exactly that value behind, both on disk and in memory.
TEST(WordMainWindow, OptionsMakeTheSaveFolderOrSayWhyNot) {
    Window w;
    shell::testing::RecordingPrompts prompts;
    HeardLog heard;
    const fs::path home = base::env("HOME");
    const auto p1 = when_shown<OptionsDialog>([](OptionsDialog& d) {
        // Layers to be peeled in turn: outer blanks, double quotes, single quotes, then the tilde,
        // which stands for HOME. What remains is `Letters` under the home folder, and the setting
        // stores that full path, not the tilde.
        d.save_folder_field()->ChangeValue("  \"'~/Letters'\"  ");
        d.EndModal(wxID_OK);
    });
    w.frame->on_options(nullptr);
    EXPECT_TRUE(heard.wait_heard("Options saved"));
    EXPECT_TRUE(fs::is_directory(home / "Letters"));
    EXPECT_EQ(ordered_json::parse(base::testing::read_all(settings_file()))["default_save_folder"],
              (home / "Letters").string());

    // A folder inside a file cannot be made: the box, and nothing written.
    base::testing::write_all(home / "plain.txt", "x");
    const std::string before = base::testing::read_all(settings_file());
    heard.mark();
    const auto p2 = when_shown<OptionsDialog>([&](OptionsDialog& d) {
        // `plain.txt` is an ordinary file, so the system refuses to make anything beneath it,
        // whatever rights the test runs with.
        d.save_folder_field()->ChangeValue(
            wxString::FromUTF8((home / "plain.txt" / "in").string()));
        d.EndModal(wxID_OK);
    });
    w.frame->on_options(nullptr);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first.rfind(
                  "The default document save folder could not be created or used.\n\n", 0),
              0u);
    EXPECT_TRUE(heard.wait_heard("Default save folder could not be used"));
    EXPECT_EQ(base::testing::read_all(settings_file()), before);
    EXPECT_EQ(w.frame->settings()["default_save_folder"], (home / "Letters").string());
}

TEST(WordMainWindow, OptionsTabKeysFromTheDesktop) {
    Window w;
    HeardLog heard;
    bool heard_tab = false;
    const auto poller = when_shown<OptionsDialog>([&](OptionsDialog& dialog) {
        // The keys go to whichever window is active, so they wait for the dialog. If it never
        // becomes active the keys are sent all the same, the announcement isn't heard, and the
        // dialog is still ended.
        wait_until([&] { return dialog.IsActive(); }, 10s);
        send_keys("ctrl+shift+3");
        // Listened for while the dialog is open; its tab carries the same number as the key, so
        // this is the tab that `select_tab(3)` opens in the other tests.
        heard_tab = heard.wait_heard("Options, ChatGPT");
        dialog.EndModal(wxID_CANCEL);
    });
    w.frame->on_options(nullptr);
    EXPECT_TRUE(heard_tab);
}

// The list is checked twice: first by setting the field's text in code, which shows what each
// search finds, then by real keys, which shows that the window opens, speaks and runs the chosen
// command.
TEST(WordMainWindow, TheCommandCentreFindsAndRunsCommands) {
    Window w;
    HeardLog heard;
    auto listed = [](shell::CommandCentreDialog& d) {
        std::vector<std::string> lines;
        for (unsigned i = 0; i < d.list()->GetCount(); ++i)
            lines.push_back(d.list()->GetString(i).utf8_string());
        return lines;
    };
    using V = std::vector<std::string>;
    V save_as, f6, note;
    std::string where;
    const auto poller3 = when_shown<shell::CommandCentreDialog>([&](shell::CommandCentreDialog& d) {
        // With an empty field every command is listed. The number changes whenever a command is
        // added to the Command Centre or taken out of it.
        EXPECT_EQ(d.list()->GetCount(), 82u);
        // A search looks at the key names as well as the titles and ignores case: this one matches
        // "Control+Shift+S" in the row of Save As. "f6" likewise finds rows by their keys alone,
        // and "note" finds the middle of "QuilmoNote".
        d.field()->SetValue("control+shift+s");
        save_as = listed(d);
        d.field()->SetValue("f6");
        f6 = listed(d);
        d.field()->SetValue("note");
        note = listed(d);
        d.field()->SetValue("xyz");
        // The where-am-I text names the focused part of the dialog, so the field needs the focus
        // before it is asked for.
        d.field()->SetFocus();
        where = d.where_am_i_text();
        d.EndModal(wxID_CANCEL);
    });
    w.frame->on_command_centre(nullptr);
    EXPECT_EQ(save_as, V{"Save As, Control+Shift+S"});
    EXPECT_EQ(f6, (V{"Next Document, Control+F6 or Control+Tab",
                     "Previous Document, Control+Shift+F6 or Control+Shift+Tab",
                     "Speak Quilmo Document Note, F6",
                     "List Headings, Control+Alt+F6 or Control+Alt+Shift+F6"}));
    EXPECT_EQ(note, (V{"Insert QuilmoNote, Control+Shift+L", "Add Quilmo Document Note, F4",
                       "Quilmo Document Notes, F5", "Speak Quilmo Document Note, F6"}));
    EXPECT_EQ(where, "Quilmo Command Centre, Command, xyz, 0 matching commands");

    // From the keyboard: Ctrl+Shift+C, then typed text and Enter.
    ASSERT_TRUE(wait_until([&] { return w.in_front(w.frame->editor()); }, 10s));
    bool no_match = false, where_heard = false, ran = false;
    // This one never ends the dialog itself. Return on an empty list must leave it open, since the
    // keys after it still go to the same field, and the last Return must both close it and run the
    // command. Ctrl+A makes "wrap" replace "xyz" instead of being added to it.
    const auto poller2 = when_shown<shell::CommandCentreDialog>([&](shell::CommandCentreDialog& d) {
        EXPECT_TRUE(shell::testing::wait_focus(d.field(), 10s));
        send_keys("x y z Return");
        no_match = heard.wait_heard("No matching commands");
        send_keys("ctrl+shift+i");
        where_heard = heard.wait_heard("Quilmo Command Centre, Command, xyz, 0 matching commands");
        send_keys("ctrl+a w r a p Return");
        ran = true;
    });
    send_keys("ctrl+shift+c");
    // `ran` only says that the last keys were sent; that the command ran and the dialog closed is
    // checked separately below. The limit is long because several waits happen inside the dialog
    // first.
    ASSERT_TRUE(wait_until([&] { return ran; }, 30s));
    EXPECT_TRUE(no_match);
    EXPECT_TRUE(where_heard);
    EXPECT_TRUE(heard.wait_heard("Word wrap off"));
    EXPECT_TRUE(wait_until([] { return shown_dialog<shell::CommandCentreDialog>() == nullptr; }));
    EXPECT_FALSE(w.frame->word_wrap_enabled());

    // An id without a handler says so.
    heard.mark();
    // No command has this id, so the frame has to answer with words and not stay silent.
    w.frame->run_command_id(9999);
    EXPECT_TRUE(heard.wait_heard("Command is not available"));
}

TEST(WordMainWindow, WhereAmIAndHelpFollowTheFocus) {
    Window w;
    HeardLog heard;
    ASSERT_TRUE(wait_until([&] { return w.in_front(w.frame->editor()); }, 10s));
    send_keys("ctrl+shift+i");
    EXPECT_TRUE(heard.wait_heard("Line 1, column 1, 0 words, unsaved, Quick Navigation off"));

    const std::string footer = "\n\nPress Escape to close this window.";
    // Both stay empty until the poller has read a help window, so "not empty" serves as the sign
    // that it was shown and read.
    std::string editor_help, book_help;
    // Set up before the key is sent, because the help window is modal and has to be closed from
    // inside its own loop.
    const auto poller4 = when_shown<shell::ContextHelpDialog>([&](shell::ContextHelpDialog& d) {
        editor_help = d.help_text_control()->GetValue().utf8_string();
        d.EndModal(wxID_CANCEL);
    });
    send_keys("ctrl+alt+z");
    ASSERT_TRUE(wait_until([&] { return !editor_help.empty(); }, 10s));
    EXPECT_EQ(editor_help.rfind("This is a document window.\nThis is the text area of an opened "
                                "document.\nThe cursor is on line 1, column 1.",
                                0),
              0u)
        << editor_help;
    // The whole document help, then the footer once.
    EXPECT_EQ(editor_help, w.frame->context_help_text_for(w.frame->editor()) + footer);
    // It names the program's own key for Quick Navigation (the Quick Navigation Mode
    // command's), not another system's screen reader key.
    EXPECT_NE(editor_help.find("\nControl+Shift+Z enables or disables Quick Navigation keys.\n"),
              std::string::npos)
        << editor_help;
    EXPECT_EQ(editor_help.find("JAWS"), std::string::npos) << editor_help;

    // With the focus on the book itself: the Documents text.
    const auto poller5 = when_shown<shell::ContextHelpDialog>([&](shell::ContextHelpDialog& d) {
        book_help = d.help_text_control()->GetValue().utf8_string();
        d.EndModal(wxID_CANCEL);
    });
    // The window puts the focus back into the editor 100 and 350 ms after it comes
    // back to the front: the book takes it once that has passed and it stays there.
    const auto book_focused = [&] {
        return wait_until(
            [&] {
                // A plain SetFocus on the notebook would hand the focus on to the page inside it.
                // The call is repeated on each try because the editor may take the focus back in
                // between.
                if (wxWindow::FindFocus() != w.frame->notebook())
                    w.frame->notebook()->SetFocusIgnoringChildren();
                return w.frame->IsActive() && wxWindow::FindFocus() == w.frame->notebook();
            },
            10s);
    };
    // 500 ms outlasts both delayed returns of the focus to the editor, at 100 and 350 ms. Taking
    // the focus may itself have brought the window forward and started them again, so a further
    // 400 ms passes before the second check; only then is the key sent.
    pump(500ms);
    ASSERT_TRUE(book_focused());
    pump(400ms);
    ASSERT_TRUE(book_focused());
    send_keys("ctrl+alt+z");
    ASSERT_TRUE(wait_until([&] { return !book_help.empty(); }, 10s));
    EXPECT_EQ(book_help, documents_context_help() + footer);
    EXPECT_EQ(book_help.rfind("This is the Documents area.\n", 0), 0u);
}

// The status line follows the keys that move the cursor and change the text; left
// alone, nothing of it waits on the clock. Progress messages repeat on theirs.
TEST(WordMainWindow, TheStatusLineFollowsTheKeysAndProgressRepeats) {
    // Time on this clock moves only through `advance`. It is declared before the window so that it
    // is destroyed after it, as the frame keeps a pointer to it.
    shell::ManualScheduler scheduler;
    Window w(&scheduler);
    HeardLog heard;
    DocumentEditor* editor = w.frame->editor();
    ASSERT_TRUE(wait_until([&] { return w.in_front(editor); }, 10s));
    // The keys arrive in real time but the update is due on the manual clock, so each try moves
    // that clock by one interval. A single advance could come before the last key and leave the
    // old line standing.
    const auto status_becomes = [&](const std::string& expected) {
        return wait_until(
            [&] {
                scheduler.advance(shell::Milliseconds(LINE_STATUS_INTERVAL_MS));
                return w.status() == expected;
            },
            10s);
    };
    // Nothing is due within a minute (the screen-reader guard's check is minutes away).
    const auto nothing_ticks = [&] {
        for (const shell::Milliseconds delay : scheduler.pending_delays())
            if (delay < shell::Milliseconds(60000)) return false;
        return true;
    };
    // The text is chosen for the count: "two-three" is one word and "..." is none, which makes 2.
    // Four steps right from the start put the cursor at column 5.
    send_keys("o n e space t w o minus t h r e e space period period period");
    ASSERT_TRUE(wait_until([&] { return editor->GetValue() == "one two-three ..."; }, 10s));
    send_keys("ctrl+Home Right Right Right Right");
    EXPECT_TRUE(status_becomes("Line 1, column 5, 2 words, modified")) << w.status();
    EXPECT_TRUE(nothing_ticks());

    // Above 50,000 characters an edit leaves the count out until a full count.
    editor->ChangeValue(wxString(std::string(60000, 'x').c_str()));
    w.frame->set_dirty(true);
    w.frame->invalidate_document_text_caches();
    send_keys("ctrl+Home");
    EXPECT_TRUE(status_becomes("Line 1, column 1, modified")) << w.status();
    // Asking where the cursor is makes the full count, here 1 since 60,000 letters without a space
    // are one word. The count is then kept, and the status line shows it again from there on.
    send_keys("ctrl+shift+i");
    EXPECT_TRUE(heard.wait_heard("Line 1, column 1, 1 words, modified, Quick Navigation off"));
    EXPECT_TRUE(status_becomes("Line 1, column 1, 1 words, modified")) << w.status();
    EXPECT_TRUE(nothing_ticks());

    w.frame->start_progress_messages("Opening document is still working");
    // Tests the edge: one millisecond short of the interval nothing is said, and the next
    // millisecond brings the message.
    scheduler.advance(shell::Milliseconds(PROGRESS_INTERVAL_MS - 1));
    EXPECT_FALSE(heard.heard("speak", "still working"));
    scheduler.advance(shell::Milliseconds(1));
    EXPECT_TRUE(heard.wait_heard("Opening document is still working"));
    heard.mark();
    w.frame->stop_progress_messages();
    // Two whole intervals pass after the stop, so a timer that was left running would have spoken
    // at least once. The pump gives such a message time to reach the log.
    scheduler.advance(shell::Milliseconds(2 * PROGRESS_INTERVAL_MS));
    pump(100ms);
    EXPECT_FALSE(heard.heard("speak", "still working"));
}

// A slow opening (tables nested 400 deep, which only the office suite reads) is heard
// still working 5 s after "Opening", then every 10 s, on the window's clock. The
// office suite is a stand-in that reads until the test lets it end, so the reading
// lasts however slowly a loaded machine runs the steps.
TEST(WordMainWindow, ASlowOpeningIsHeardStillWorkingWithinFiveSecondsThenEveryTen) {
    // The root is renewed here and not by the window, because the document and the script are put
    // into it before the window exists.
    word::testing::fresh_data_root();
    const fs::path slow = platform::data_root() / "slow.doc";
    ASSERT_EQ(
        platform::testing::run(
            "/usr/bin/python3 " +
            (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string() +
            " nested-tables 400 '" + slow.string() + "'")
            .exit_code,
        0);
    // The script looks for this file every 0.05 s and ends with a failure code once it exists.
    // Until then the reading can't finish, so the steps on the manual clock don't race with a real
    // conversion.
    const fs::path go = platform::data_root() / "office-may-end";
    const fs::path office = platform::data_root() / "soffice";
    base::testing::write_all(
        office, "#!/bin/sh\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\nexit 1\n");
    fs::permissions(office, fs::perms::owner_all);
    // Sets the variable for the life of this object, so it is taken back even when an ASSERT
    // leaves the test early. It is declared before the window, so it is in place when the opening
    // starts and is removed only after the window is gone.
    struct OfficeProgram {
        explicit OfficeProgram(const fs::path& p) {
            ::setenv("QUILMO_OFFICE_PROGRAM", p.c_str(), 1);
        }
        ~OfficeProgram() { ::unsetenv("QUILMO_OFFICE_PROGRAM"); }
    } office_program(office);
    shell::ManualScheduler clock;
    HeardLog heard;
    Window w(&clock, false, WordStartRequest{slow.string(), std::nullopt});
    ASSERT_TRUE(heard.wait_heard("Opening slow.doc"));
    // Counts only entries spoken by this process and with exactly this text, so messages from
    // other programs in the log don't disturb the number. Each comparison adds 1 or 0.
    const auto times_heard = [&] {
        long n = 0;
        for (const auto& e : heard.entries())
            n += e.pid == ::getpid() && e.kind == "speak" &&
                 e.text == "Opening document is still working";
        return n;
    };
    // The steps add up to 4999, 5000, 14999, 15000 and 25000 ms, with 0, 1, 1, 2 and 3 messages
    // heard by then. The first two pairs stand on either side of the moment a message is due.
    const struct {
        shell::Milliseconds by;
        long heard;
    } steps[] = {{4999ms, 0}, {1ms, 1}, {9999ms, 1}, {1ms, 2}, {10000ms, 3}};
    for (const auto& step : steps) {
        clock.advance(step.by);
        // Speech reaches the log with a delay, so the number is first awaited and then watched for
        // 200 ms to see that it doesn't go higher. For zero there is nothing to await, and the
        // watching alone is the test.
        if (step.heard > 0) {
            EXPECT_TRUE(wait_until([&] { return times_heard() >= step.heard; }, 10s))
                << clock.now().count() << " ms: " << times_heard();
        }
        EXPECT_FALSE(wait_until([&] { return times_heard() > step.heard; }, 200ms))
            << clock.now().count() << " ms: " << times_heard();
    }
    EXPECT_EQ(w.title(), "Opening slow.doc - Quilmo Word") << "the reading ended too soon";
    // Lets the script end, so that no process is left looping after the test. The checks above
    // don't leave the test when they fail, so this line is reached in that case too.
    base::testing::write_all(go, "");
}

// One window from start to end: the file of the start request fills the empty first page, a file
// handed over later gets a page of its own, and a page still loading becomes the third.
TEST(WordMainWindow, DocumentsOpenIntoTheEmptyPageThenIntoNewOnes) {
    word::testing::fresh_data_root();
    const fs::path first = platform::data_root() / "letter.txt";
    const fs::path second = platform::data_root() / "draft.md";
    base::testing::write_all(first, "Dear Sam,\nthank you.\n");
    base::testing::write_all(second, "# Plan\n");
    Window w(nullptr, false, WordStartRequest{first.string(), std::nullopt});
    ASSERT_TRUE(wait_until([&] { return w.title() == "letter.txt - Quilmo Word"; }));
    EXPECT_EQ(w.frame->documents().size(), 1u);
    EXPECT_FALSE(w.frame->dirty());
    EXPECT_EQ(w.frame->document_save_state(), "saved");
    EXPECT_EQ(w.frame->cached_word_count(), 4);
    // Delete edits without the editor's report: the page is marked changed all the same.
    ASSERT_TRUE(wait_until([&] { return w.in_front(w.frame->editor()); }, 10s));
    // Removes the "D" of "Dear". The four words are Dear, Sam, thank and you, and the shortened
    // first word keeps the number at 4.
    w.frame->editor()->SetInsertionPoint(0);
    send_keys("Delete");
    ASSERT_TRUE(wait_until([&] { return w.title() == "letter.txt * - Quilmo Word"; }));
    EXPECT_EQ(w.frame->cached_word_count(), 4);  // "ear Sam," still counts

    w.frame->open_file_from_existing_instance(second.string());
    EXPECT_EQ(w.frame->documents().size(), 2u);
    EXPECT_EQ(w.frame->notebook()->GetSelection(), 1);
    EXPECT_EQ(w.title(), "draft.md - Quilmo Word");
    EXPECT_EQ(w.frame->notebook()->GetPageText(0), "letter.txt *");

    // A page being read with its name: "Opening <name>".
    DocumentState& loading = w.frame->add_document_page({}, "", false, true, "report.docx", true);
    w.frame->update_title();
    EXPECT_EQ(w.title(), "Opening report.docx - Quilmo Word");
    EXPECT_EQ(w.frame->notebook()->GetPageText(2), "Opening report.docx");
    loading.editor->ChangeValue("x");
    loading.editor->AppendText("y");  // a change while loading marks nothing
    EXPECT_FALSE(loading.dirty);
}

TEST(WordMainWindow, KeysReachTheirCommandsAndTheEditorKeepsItsOwn) {
    const auto entries = QuilmoWordFrame::accelerator_entries();
    // The full number of key entries. Several keys can lead to one command, so this is larger than
    // the number of commands, and it has to be changed along with the table.
    ASSERT_EQ(entries.size(), 118u);
    // Matches the modifiers and the key exactly and returns the first hit, or -1 when the table
    // doesn't hold the key. A key with -1 passes on to the menu bar or the editor.
    auto id_of = [&](int flags, int key) {
        for (const auto& e : entries)
            if (e.GetFlags() == flags && e.GetKeyCode() == key) return e.GetCommand();
        return -1;
    };
    const int C = wxACCEL_CTRL, S = wxACCEL_SHIFT, A = wxACCEL_ALT;
    EXPECT_EQ(id_of(C, 'W'), CLOSE_DOCUMENT_ID);
    EXPECT_EQ(id_of(C, WXK_F4), CLOSE_DOCUMENT_ID);
    EXPECT_EQ(id_of(C, WXK_TAB), NEXT_DOCUMENT_ID);
    EXPECT_EQ(id_of(C | S, WXK_TAB), PREVIOUS_DOCUMENT_ID);
    // The digit 0 stands for point 10, so the offsets run from 1 to 10 and not from 0, on the
    // digit row as well as on the number pad.
    EXPECT_EQ(id_of(C | S, '0'), QUILMO_POINT_SET_BASE_ID + 10);
    EXPECT_EQ(id_of(A | S, WXK_NUMPAD0), QUILMO_POINT_GOTO_BASE_ID + 10);
    EXPECT_EQ(id_of(C | S, '1'), QUILMO_POINT_SET_BASE_ID + 1);
    EXPECT_EQ(id_of(C | A, WXK_NUMPAD3), WRITING_TOOL_HEADING_BASE_ID + 3);
    EXPECT_EQ(id_of(C | S, WXK_NUMPAD_SUBTRACT), QUILMO_POINTS_LIST_ID);
    EXPECT_EQ(id_of(C | S, 'R'), READ_WITH_WINDOWS_VOICE_ID);
    EXPECT_EQ(id_of(C, ','), OPTIONS_ID);
    EXPECT_EQ(id_of(C | A, WXK_RIGHT), -1);  // the editor's, for table cells and indent
    EXPECT_EQ(id_of(C, 'V'), -1);            // the menu bar's

    Window w;
    HeardLog heard;
    ASSERT_TRUE(wait_until([&] { return w.in_front(w.frame->editor()); }, 10s));
    send_keys("h i ctrl+a ctrl+c End ctrl+v");
    ASSERT_TRUE(wait_until([&] { return w.frame->editor()->GetValue() == "hihi"; }));
    // If both the menu and the editor acted on Ctrl+V, the text would first be "hihi" and then
    // "hihihi". The wait gives a second paste time to show before the text is compared again.
    pump(200ms);
    EXPECT_EQ(w.frame->editor()->GetValue(), "hihi");
    send_keys("ctrl+F6");
    EXPECT_TRUE(heard.wait_heard("Only one document is open"));
    // The writing tools are the program's: here a stand-in shows that the key gets there.
    bool heading = false;
    w.frame->set_command_handler(WRITING_TOOL_HEADING_BASE_ID + 3,
                                 [&](wxCommandEvent*) { heading = true; });
    send_keys("ctrl+alt+3");
    EXPECT_TRUE(wait_until([&] { return heading; }));
    // The numbered points' keys reach their commands: point 10's dialog, a point never
    // set going nowhere, and the list of none.
    std::string point_title;
    // Asks for any wxDialog, so no other dialog may be open at this point. It is cancelled, so no
    // point is set, and the list of points further down is therefore still empty.
    auto point = when_shown<wxDialog>([&](wxDialog& d) {
        point_title = d.GetTitle().utf8_string();
        d.EndModal(wxID_CANCEL);
    });
    send_keys("ctrl+shift+0");
    EXPECT_TRUE(wait_until([&] { return point->done(); }, 20s));
    EXPECT_EQ(point_title, "Set Quilmo Point 10");
    send_keys("alt+shift+1 ctrl+shift+minus");
    EXPECT_TRUE(heard.wait_heard("No Quilmo Points for this document"));
}

TEST(WordChoiceList, TypedLettersJumpAndEnterEndsWithOk) {
    Window w;
    // The same list with three rows and with none: without rows Return must still end the dialog
    // with OK, with nothing selected and nothing said.
    for (const bool empty : {false, true}) {
        std::vector<std::string> said;
        auto* dialog = new wxDialog(w.frame, wxID_ANY, "Choose");
        auto* list = new wxListBox(dialog, wxID_ANY);
        if (!empty)
            for (const char* row : {"apple", "Banana", "avocado"}) list->Append(row);
        list->SetName("Rows");
        bind_choice_list(dialog, list, true, [&](const std::string& t) { said.push_back(t); });
        int result = 0;
        std::optional<int> selected;
        const auto poller = when_shown<wxDialog>([&](wxDialog& d) {
            // A busy window manager can be slow to hand the new dialog the focus;
            // whatever fails here ends the dialog, or its loop would run on for good.
            int tries = 0;
            if (!wait_until(
                    [&] {
                        if (!d.IsActive() && tries++ % 50 == 0)
                            shell::force_foreground_window(&d, list, shell::ForegroundVariant{});
                        return d.IsActive() && list->HasFocus();
                    },
                    20s)) {
                ADD_FAILURE() << "the list never had the focus";
                return d.EndModal(wxID_CANCEL);
            }
            if (!empty) {
                send_keys("a");
                // Waits for the first announcement before sending more, so that the second "a" is
                // a step of its own. All three must then be heard before Return is pressed.
                wait_until([&] { return !said.empty(); });
                send_keys("a b");
                wait_until([&] { return said.size() == 3; });
            }
            send_keys("Return");
            if (!wait_until([&] { return !d.IsModal(); }, 10s)) {
                ADD_FAILURE() << "Return left the dialog open";
                d.EndModal(wxID_CANCEL);
            }
        });
        result = dialog->ShowModal();
        // The selection is read before Destroy, while the list still exists. wxNOT_FOUND is turned
        // into an empty optional.
        if (list->GetSelection() != wxNOT_FOUND) selected = list->GetSelection();
        dialog->Destroy();
        EXPECT_EQ(result, wxID_OK);
        if (empty) {
            EXPECT_FALSE(selected);
            EXPECT_TRUE(said.empty());
        } else {
            // The first "a" goes to "avocado" and not to "apple", the second wraps round to
            // "apple", and "b" finds "Banana" in spite of its capital. The spoken position counts
            // from 1 while the control's index counts from 0, so "2 of 3" is selection 1.
            EXPECT_EQ(said, (std::vector<std::string>{"avocado, 3 of 3", "apple, 1 of 3",
                                                      "Banana, 2 of 3"}));
            EXPECT_EQ(selected, 1);
        }
    }
}

// Four attempts to close the same window: cancelled, abandoned in Save As, failed in saving, and
// at last answered no. The first page stays marked as changed throughout, since a "no" given in a
// closing that is then cancelled must not clear the mark.
TEST(WordMainWindow, ClosingAsksForEachChangedDocumentInPageOrder) {
    Window w;
    shell::testing::RecordingPrompts prompts;
    // Turns null by itself when the frame is deleted, which shows whether the window is still
    // there without touching a pointer that may be stale.
    wxWeakRef<QuilmoWordFrame> frame(w.frame);
    w.frame->editor()->AppendText("first");
    w.frame->add_document_page();  // unchanged: not asked about
    w.frame->add_document_page();
    w.frame->editor()->AppendText("third");
    // One answer is taken for each question. The unchanged middle page uses none, so "No" goes to
    // the first page and "Cancel" to the third, and the closing stops there with that page in
    // front.
    std::vector<shell::Answer> answers = {shell::Answer::No, shell::Answer::Cancel};
    prompts.answer = [&](const shell::Question& q) {
        EXPECT_TRUE(q.with_cancel);
        const shell::Answer a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    w.frame->Close();
    pump(50ms);
    ASSERT_TRUE(frame);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0],
              std::make_pair(std::string("Save changes to Untitled?"), std::string("Quilmo Word")));
    EXPECT_EQ(w.frame->notebook()->GetSelection(), 2);
    EXPECT_TRUE(w.frame->instance_server().running());

    // Yes with Save As abandoned keeps the window too; then No closes it.
    answers = {shell::Answer::Yes};
    w.frame->Close();
    pump(50ms);
    ASSERT_TRUE(frame);
    EXPECT_EQ(prompts.save_requests.size(), 1u);

    // Yes with a save that fails keeps the window, the page's text and its mark.
    base::testing::write_all(platform::data_root() / "blocked", "a file, not a folder");
    w.frame->documents()[0]->path = platform::data_root() / "blocked" / "first.txt";
    answers = {shell::Answer::Yes};
    w.frame->Close();
    pump(50ms);
    ASSERT_TRUE(frame);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown_kinds.back(), shell::MessageKind::Error);
    EXPECT_TRUE(w.frame->documents()[0]->dirty);
    EXPECT_EQ(w.frame->documents()[0]->editor->GetValue(), "first");
    EXPECT_TRUE(w.frame->instance_server().running());
    prompts.answer_all(false);
    w.frame->Close();
    pump(50ms);
    EXPECT_FALSE(frame);
    // The frame has been deleted by its own closing; without this the fixture's destructor would
    // call Destroy on it again.
    w.frame = nullptr;
}

// Uses the manual clock and a made-up process list, so the five-minute checks pass at once and
// don't depend on what runs on the machine. One failed check is enough to close the window.
TEST(WordMainWindow, TheGuardClosesTheWindowAtTheFirstFailedCheck) {
    // The engine's own check over a process list: JAWS (jfw.exe) runs, then NVDA too.
    auto processes = std::make_shared<platform::FakeProcesses>();
    processes->add("jfw.exe");
    platform::set_processes_for_testing(processes);
    shell::ManualScheduler scheduler;
    Window w(&scheduler, true, {}, true);
    wxWeakRef<QuilmoWordFrame> frame(w.frame);
    scheduler.advance(shell::Milliseconds(SCREEN_READER_GUARD_INTERVAL_MS));
    pump(30ms);
    EXPECT_TRUE(frame);  // JAWS runs: the guard checks again five minutes later
    processes->add("nvda.exe");
    // One millisecond before the next check the second screen reader is already running and the
    // window is still open, so the guard acts on its timer and not on the process list changing.
    scheduler.advance(shell::Milliseconds(SCREEN_READER_GUARD_INTERVAL_MS - 1));
    EXPECT_TRUE(frame);
    scheduler.advance(shell::Milliseconds(1));
    // Puts the real process list back before the ASSERT, which could otherwise leave the test with
    // the made-up list still in place for those that follow.
    platform::set_processes_for_testing(nullptr);
    // The frame is only queued for deletion by now, so its flag can still be read. The pump after
    // that lets the deletion happen.
    ASSERT_TRUE(frame);
    EXPECT_TRUE(w.frame->screen_reader_forced_shutdown());
    pump(50ms);
    EXPECT_FALSE(frame);
    w.frame = nullptr;
}

}  // namespace
