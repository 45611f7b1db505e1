/*
 * Drives the stream and media dialogs by filling their fields, sending them button or Enter events
 * and reading back the return code, the values and the message boxes. A RecordingPrompts object
 * stands in for the real boxes and file picker, so it has to exist before the event that would
 * open one. The return code is set to 0 before such an event: a refused input leaves it at 0, an
 * accepted one turns it into wxID_OK. Events are handled before the helpers return, so results are
 * read straight after; only the focus check has to wait.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "mediacentre/dialogs/stream_dialogs.h"
#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "shell/tests/shell_test_env.h"

using namespace quilmo;
using namespace quilmo::media;
using namespace quilmo::media::testing;
namespace fs = std::filesystem;

namespace {

// The variable exists only so that the call runs during static initialisation, before any test
// starts. GoogleTest takes ownership of the environment, so the pointer must not be deleted here.
const auto* const stream_dialogs_gui_test_home_env =
    ::testing::AddGlobalTestEnvironment(new quilmo::shell::testing::PrivateHome);

// Sends the OK button's click event straight to its handler, so no active window or mouse is
// needed and the dialog has reacted by the time this returns. A missing button ends only this
// helper, not the calling test.
void press_ok(wxDialog* dialog) {
    auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
    event.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(event);
}

// Sends the event wxWidgets raises for Enter in a text field, without a real key press, so the
// field needs no keyboard focus.
void press_enter(wxTextCtrl* field) {
    wxCommandEvent event(wxEVT_TEXT_ENTER, field->GetId());
    event.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(event);
}

TEST(StreamDialogGui, ValidatesAddressThenName) {
    TestMainFrame frame;
    struct Case {
        std::string url, name, error;
    } cases[] = {
        {"HTTP://example.com/live", "Live", "The stream URL must begin with http or https."},
        {"ftp://example.com", "", "The stream URL must begin with http or https."},
        {" https://example.com/live ", "  ", "Type a station name."},
        {"  http://example.com/live", " Live ", ""},
    };
    for (const auto& c : cases) {
        // A new recorder for each case starts with an empty list, so the count of boxes belongs to
        // this case alone.
        RecordingPrompts boxes;
        auto* dialog = new StreamDialog(&frame, "Submit Stream for Sharing");
        dialog->url_text->SetValue(wxString::FromUTF8(c.url));
        dialog->name_text->SetValue(wxString::FromUTF8(c.name));
        dialog->SetReturnCode(0);
        press_ok(dialog);
        if (c.error.empty()) {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
            const auto [name, url, category] = dialog->get_values();
            EXPECT_EQ(name, "Live");
            EXPECT_EQ(url, "http://example.com/live");
            EXPECT_EQ(category, "None");
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.url;
            EXPECT_EQ(boxes.shown[0].first, c.error);
            EXPECT_EQ(boxes.shown[0].second, "Stream");
            EXPECT_EQ(dialog->GetReturnCode(), 0);
            EXPECT_EQ(dialog->url_text->GetValue().utf8_string(), c.url);  // typed text kept
        }
        dialog->Destroy();
    }
}

// The category list is optional: with the fifth argument false there is no control and
// category_choice is null, yet get_values still returns "None" as its third value. Callers can
// read the tuple (name, address, category) the same way in both forms.
TEST(StreamDialogGui, CategoriesOfferedOrNot) {
    TestMainFrame frame;
    auto* with = new StreamDialog(&frame, "Submit Stream for Sharing", "Name", "http://a");
    ASSERT_NE(with->category_choice, nullptr);
    EXPECT_EQ(with->category_choice->GetCount(), 11u);
    EXPECT_EQ(with->category_choice->GetString(10), "None");
    EXPECT_EQ(with->category_choice->GetStringSelection(), "None");
    // wxChoice sends no event when a program sets the selection, so get_values has to read the
    // control itself when it is called.
    with->category_choice->SetSelection(8);
    EXPECT_EQ(std::get<2>(with->get_values()), "Soul/R&B");
    EXPECT_EQ(std::get<0>(with->get_values()), "Name");
    with->Destroy();
    auto* without = new StreamDialog(&frame, "Add Private Stream to Favourites", "", "", false);
    EXPECT_EQ(without->category_choice, nullptr);
    EXPECT_EQ(std::get<2>(without->get_values()), "None");
    without->Destroy();
}

// Unlike StreamDialog, this dialog accepts an empty name. Enter in the name field checks the
// address too, so it does not matter which field has the focus.
TEST(OpenStreamUrlDialogGui, EnterInEitherFieldValidatesAndQuotesAreStripped) {
    TestMainFrame frame;
    RecordingPrompts boxes;
    auto* dialog = new OpenStreamUrlDialog(&frame);
    dialog->url_text->SetValue("\"https://example.com/stream\"");
    dialog->SetReturnCode(0);
    press_enter(dialog->name_text);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog->get_values(),
              std::make_pair(std::string(), std::string("https://example.com/stream")));

    dialog->url_text->SetValue("Https://example.com");
    dialog->SetReturnCode(0);
    press_enter(dialog->url_text);
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    // The recorder is shared by both halves of the test, so a count of one also shows that the
    // accepted address raised no box.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              std::make_pair(std::string("The stream URL must begin with http or https."),
                             std::string("Open Stream URL")));
    dialog->Destroy();
}

TEST(OpenMediaDialogGui, OkHandlingOfAddressAndFile) {
    TestMainFrame frame;
    shell::testing::TempDir dir;
    const fs::path song = dir / "a song.mp3";
    // A single byte is enough, because the dialog accepts the path of an existing file without
    // needing its content to be audio.
    shell::testing::write_bytes(song, "x");
    struct Case {
        std::string url, file, error;  // empty error: ends with OK
    } cases[] = {
        {"http://example.com/s", song.string(),
         "Use either Streaming URL or Audio file, not both."},
        {"HTTP://example.com/s", "", "The streaming URL must begin with http or https."},
        {"  ", "  ", "Type a streaming URL or audio file path."},
        {" 'https://example.com/s' ", "", ""},
        {"", "\"" + song.string() + "\"", ""},
    };
    for (const auto& c : cases) {
        RecordingPrompts boxes;
        // The folder is passed with spaces around it; last_folder is later expected without them.
        auto* dialog = new OpenMediaDialog(&frame, "  " + dir.path().string() + " ");
        // None of these cases may reach the file picker: the accepted file exists and the others
        // are refused or are addresses. Opening it fails the test, and the empty result then
        // counts as a cancelled choice.
        boxes.open_files = [](const shell::FileRequest&) {
            ADD_FAILURE() << "picker opened";
            return std::nullopt;
        };
        dialog->url_text->SetValue(wxString::FromUTF8(c.url));
        dialog->file_text->SetValue(wxString::FromUTF8(c.file));
        dialog->SetReturnCode(0);
        press_ok(dialog);
        if (c.error.empty()) {
            EXPECT_TRUE(boxes.shown.empty()) << c.url << c.file;
            EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.url << c.file;
            EXPECT_EQ(boxes.shown[0].first, c.error);
            EXPECT_EQ(boxes.shown[0].second, "Open Media");
            EXPECT_EQ(dialog->GetReturnCode(), 0);
        }
        EXPECT_EQ(dialog->last_folder, dir.path().string());
        dialog->Destroy();
    }

    // With both fields filled, each getter still strips the quotes from its own field. The folder
    // is the parent of the typed file, but only while that file exists: missing.mp3 gives an empty
    // folder although its parent is there.
    auto* dialog = new OpenMediaDialog(&frame);
    dialog->url_text->SetValue("'https://example.com/s'");
    dialog->file_text->SetValue(wxString::FromUTF8("\"" + song.string() + "\""));
    EXPECT_EQ(dialog->get_stream_url(), "https://example.com/s");
    EXPECT_EQ(dialog->get_audio_file(), song.string());
    EXPECT_EQ(dialog->get_audio_folder(), dir.path().string());
    // Enter in Audio file accepts an existing file even with an address given.
    dialog->SetReturnCode(0);
    press_enter(dialog->file_text);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    dialog->file_text->SetValue(wxString::FromUTF8((dir / "missing.mp3").string()));
    EXPECT_EQ(dialog->get_audio_folder(), "");
    dialog->Destroy();
}

TEST(OpenMediaDialogGui, PickerStartsFromTheTypedTextAndEndsTheDialog) {
    TestMainFrame frame;
    shell::testing::TempDir dir;
    fs::create_directories(dir / "music");
    const std::string home = wxGetHomeDir().utf8_string();
    const std::string last = dir.path().string();
    struct Case {
        std::string text;
        std::string folder, file_name;
    } cases[] = {
        {"", last, ""},
        {"HTTPS://example.com/s", last, ""},
        {(dir / "music").string(), (dir / "music").string(), ""},
        {(dir / "music" / "new.mp3").string(), (dir / "music").string(), "new.mp3"},
        {(dir / "nowhere" / "new.mp3").string(), home, "new.mp3"},
    };
    for (const auto& c : cases) {
        const FileDialogStart start = file_dialog_start(c.text, last);
        EXPECT_EQ(start.folder, c.folder) << c.text;
        EXPECT_EQ(start.file_name, c.file_name) << c.text;
    }
    // The last folder is checked as well: once it no longer exists, home is used.
    EXPECT_EQ(file_dialog_start("", (dir / "gone").string()).folder, home);

    // A path whose file does not exist opens the picker; cancelling keeps the dialog.
    RecordingPrompts boxes;
    auto* dialog = new OpenMediaDialog(&frame, last);
    show_modal(*dialog, [&] {
        std::optional<FileDialogStart> seen;
        std::optional<std::string> answer;
        // Records where the picker was asked to start and returns whatever answer holds at that
        // moment. While answer is empty this acts as Cancel, so the same handler serves both
        // halves of the test.
        boxes.open_files = [&](const shell::FileRequest& request) {
            seen = FileDialogStart{request.folder, request.file_name};
            return answer ? std::optional<std::vector<std::string>>({*answer}) : std::nullopt;
        };
        dialog->file_text->SetValue(wxString::FromUTF8((dir / "music" / "new.mp3").string()));
        dialog->SetReturnCode(0);
        press_enter(dialog->file_text);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->folder, (dir / "music").string());
        EXPECT_EQ(seen->file_name, "new.mp3");
        EXPECT_EQ(dialog->GetReturnCode(), 0);
        EXPECT_TRUE(dialog->IsShown());
        // Cancelling has to bring the focus back to the field; this is waited for, as the focus
        // may move only after the event has been handled.
        EXPECT_TRUE(wait_until([&] { return dialog->file_text->HasFocus(); }));

        // OK with the same text opens it too; a chosen file ends the dialog with OK.
        seen.reset();
        // This file is never created, so the test also shows that a path returned by the picker is
        // taken without a check that it exists.
        answer = (dir / "music" / "chosen.mp3").string();
        press_ok(dialog);
        EXPECT_TRUE(seen);
        EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
        EXPECT_EQ(dialog->get_audio_file(), *answer);
        EXPECT_TRUE(boxes.shown.empty());
    });
    dialog->Destroy();
}

TEST(StreamDialogsGui, EveryControlIsNamedAndHasHelp) {
    TestMainFrame frame;
    auto* stream = new StreamDialog(&frame, "Submit Stream for Sharing");
    expect_names_and_help(stream, "Use this dialog to enter or submit a stream URL");
    stream->Destroy();
    auto* open_url = new OpenStreamUrlDialog(&frame);
    expect_names_and_help(open_url, "Use this dialog to paste a direct radio stream URL");
    open_url->Destroy();
    auto* open_media = new OpenMediaDialog(&frame);
    expect_names_and_help(open_media, "Use this dialog to open either a direct radio stream URL");
    open_media->Destroy();
}

}  // namespace
