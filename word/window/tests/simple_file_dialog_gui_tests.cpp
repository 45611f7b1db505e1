// QuilmoWord's own file dialog on real folders: the rows of each mode, typed
// search on the test's clock, Backspace up to the drive list, the file type
// changing the suffix, a quoted path, the replace question, and the main window
// saving and opening through it.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <quilmo/platform/paths.h>
#include "base/tests/test_support.h"
#include "shell/foreground.h"
#include "shell/program_context.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/window/command_ids.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/simple_file_dialog.h"

using quilmo::shell::testing::last_said;

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using base::testing::read_all;
using base::testing::TempDir;
using base::testing::write_all;
using shell::testing::HeardLog;
using shell::testing::pump;
namespace fs = std::filesystem;

// Builds a temporary folder with four sub-folders and three files and opens dialogs on it whose
// clock, drive list and speech belong to the test. Some tests call the dialog's methods directly
// and read its rows, path, return code and spoken lines; others send real keys while a poller
// watches the modal dialog, or reach it through the main window. The dialog gets a pointer to the
// scheduler and callbacks that capture the case, so a case must outlive the dialogs it opens.
struct FileDialogCase {
    FileDialogCase() {
        shell::testing::print_wx_asserts();
        // The mixed case makes the sort order visible: the tests expect apple, Docs, dogs, Music,
        // while a plain byte order would put Docs and Music before apple.
        for (const char* name : {"Docs", "dogs", "Music", "apple"})
            fs::create_directories(folder / name);
        write_all(folder / "letter.txt", "old");
        // The upper-case suffix checks that a document is recognised whatever the case of its
        // suffix: open mode must list this file.
        write_all(folder / "Report.PDF", "%PDF");
        // Present in the folder but expected in no list, since open mode shows only documents and
        // save mode only folders.
        write_all(folder / "tool.exe", "");
    }
    // Only constructs the dialog, without a parent and without showing it; a test that wants the
    // modal loop calls ShowModal itself.
    std::unique_ptr<SimpleFileDialog> open(bool save_mode, const std::string& name = "") {
        SimpleFileDialogOptions options;
        options.title = save_mode ? "Save Document" : "Open Document";
        options.action_label = save_mode ? "&Save" : "&Open";
        options.start_folder = folder.path;
        options.default_filename = name;
        options.save_mode = save_mode;
        // Time stands still until a test advances this scheduler, so the pause that ends a typed
        // search is exact and needs no sleeping.
        options.scheduler = &scheduler;
        // Naming the temporary folder as a drive makes it a root: going up from it leads to the
        // drive list and not to its real parent folder.
        options.drives = [this] { return std::vector<fs::path>{"/", folder.path}; };
        options.say = [this](const std::string& m) { said.push_back(m); };
        return std::make_unique<SimpleFileDialog>(nullptr, std::move(options));
    }
    std::vector<std::string> labels(const SimpleFileDialog& dialog) {
        std::vector<std::string> out;
        for (const FileRow& row : dialog.rows()) out.push_back(row.label);
        return out;
    }
    std::string selected(const SimpleFileDialog& dialog) {
        return dialog.list()->GetStringSelection().utf8_string();
    }
    std::string path_text(const SimpleFileDialog& dialog) {
        return dialog.path_field()->GetValue().utf8_string();
    }
    TempDir folder;
    shell::ManualScheduler scheduler;
    std::vector<std::string> said;
};

// One dialog goes through the whole sequence without being shown, so each block starts from the
// folder, name and selection that the block before it left.
TEST(SimpleFileDialog, SaveModeListsFoldersAndKeepsTheTypedName) {
    FileDialogCase c;
    // Takes the place of real message boxes, which would block the test. Questions go to asked and
    // are answered No until answer_all(true).
    shell::testing::RecordingPrompts prompts;
    auto dialog = c.open(true, "letter.txt");
    EXPECT_EQ(c.path_text(*dialog), (c.folder / "letter.txt").string());
    // letter.txt and Report.PDF are in the folder too; save mode leaves files out.
    EXPECT_EQ(c.labels(*dialog), (std::vector<std::string>{"apple, folder", "Docs, folder",
                                                           "dogs, folder", "Music, folder"}));

    // d, o within 1200 ms: "do" from the top; d after the pause: the next d row.
    dialog->type_in_list("d");
    EXPECT_EQ(c.selected(*dialog), "Docs, folder");
    // One millisecond short of the limit the search is still open, so the o is added to the d.
    // "do" is looked up from the top and stays on Docs, and the g that follows makes "dog", which
    // only dogs matches.
    c.scheduler.advance(shell::Milliseconds(TYPED_SEARCH_RESET_MS - 1));
    dialog->type_in_list("o");
    EXPECT_EQ(c.selected(*dialog), "Docs, folder");
    dialog->type_in_list("g");
    EXPECT_EQ(c.selected(*dialog), "dogs, folder");
    // The full pause ends the search at the limit itself. Were the D still added to "dog", nothing
    // would match; as a new search it starts below dogs, passes Music and apple, and comes to
    // Docs.
    c.scheduler.advance(shell::Milliseconds(TYPED_SEARCH_RESET_MS));
    dialog->type_in_list("D");
    EXPECT_EQ(c.selected(*dialog), "Docs, folder");  // wrapped round past dogs
    c.scheduler.advance(shell::Milliseconds(TYPED_SEARCH_RESET_MS));
    dialog->type_in_list("z");
    EXPECT_EQ(last_said(c.said), "No match");

    // Word document changes the suffix at once; the name follows into a sub-folder.
    dialog->format_choice()->SetSelection(3);
    // SetSelection on a wx control sends no event, so the handler that a user's choice would
    // trigger has to be called by hand.
    dialog->on_format_changed();
    EXPECT_EQ(c.path_text(*dialog), (c.folder / "letter.docx").string());
    // Row 1 is Docs, since apple is row 0.
    dialog->list()->SetSelection(1);
    dialog->activate_selected_row();
    EXPECT_EQ(last_said(c.said), "Folder Docs");
    EXPECT_EQ(c.path_text(*dialog), (c.folder / "Docs" / "letter.docx").string());
    // With no sub-folder to show, the list holds a single message row in place of being empty.
    // Activating that row speaks its text and leaves the folder as it is.
    EXPECT_EQ(c.labels(*dialog), std::vector<std::string>{"Folder contains files only"});
    dialog->activate_selected_row();
    EXPECT_EQ(last_said(c.said), "Folder contains files only");

    // Backspace: the folder left is selected; above a drive's root, the drives.
    dialog->go_to_parent();
    EXPECT_EQ(c.selected(*dialog), "Docs, folder");
    // The first step up led from Docs to the temporary folder. That folder is one of the case's
    // drives, so this second step ends in the drive list.
    dialog->go_to_parent();
    EXPECT_TRUE(dialog->showing_drives());
    EXPECT_EQ(c.path_text(*dialog), COMPUTER_PLACEHOLDER);
    EXPECT_EQ(c.labels(*dialog),
              (std::vector<std::string>{"/, drive", c.folder.path.string() + ", drive"}));
    EXPECT_EQ(c.selected(*dialog), c.folder.path.string() + ", drive");
    EXPECT_EQ(last_said(c.said), "Drive list");
    // Cleared so that the comparison of the whole vector proves that one more step up, with
    // nothing above the drives, speaks exactly one line.
    c.said.clear();
    dialog->go_to_parent();
    EXPECT_EQ(c.said, std::vector<std::string>{"Drive list"});
    dialog->activate_selected_row();  // the drive: its root, without a name
    EXPECT_EQ(c.path_text(*dialog), c.folder.path.string());
    EXPECT_EQ(last_said(c.said), "Folder " + c.folder.path.string());
    // A folder that does not exist is refused with a return value and a spoken line, not with a
    // message box.
    EXPECT_FALSE(dialog->change_folder(c.folder / "gone"));
    EXPECT_EQ(last_said(c.said), "Folder not found");

    // A quoted path; an existing file asks first, and No keeps the dialog.
    dialog->format_choice()->SetSelection(0);
    dialog->on_format_changed();
    // The outer spaces and the quotes are stripped and the chosen type replaces the suffix:
    // letter.md becomes letter.txt, which exists and so raises the question.
    dialog->path_field()->ChangeValue("  \"" + (c.folder / "letter.md").string() + "\" ");
    // The dialog is not modal here, so its return code is the only sign that it ended. Zero is
    // neither wxID_OK nor wxID_CANCEL, and finding it unchanged means that the dialog stayed open.
    dialog->SetReturnCode(0);
    dialog->on_action();
    // An assertion, not an expectation, because the next line reads element 0.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].first, "letter.txt already exists. Replace it?");
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    prompts.answer_all(true);
    dialog->on_action();
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog->result_path(), c.folder / "letter.txt");
    EXPECT_EQ(dialog->selected_format_key(), "txt");

    // Enter in Path on a folder opens it instead of ending.
    dialog->SetReturnCode(0);
    dialog->path_field()->ChangeValue("\"" + (c.folder / "Music").string() + "\"");
    dialog->on_path_enter();
    EXPECT_EQ(dialog->current_folder(), c.folder / "Music");
    EXPECT_EQ(dialog->GetReturnCode(), 0);
}

// ShowModal blocks, so a poller plays the user from inside the modal loop. Each poll checks that
// the last key has taken effect before it sends the next one; false asks for another poll and true
// ends the script.
TEST(SimpleFileDialog, TheListAnswersTheKeyboard) {
    FileDialogCase c;
    // A key that misses the list ends in a box: recorded, never waiting for an answer.
    shell::testing::RecordingPrompts prompts;
    auto dialog = c.open(false);
    // The keys go in from the modal loop, one step at a time, as the user types them.
    int step = 0, tries = 0;
    std::chrono::steady_clock::time_point focused;
    // Copied out while the dialog is at the step in question, because the checks run after
    // ShowModal returns, when the dialog has already moved on.
    std::string selected_after_up, path_at_drives;
    // Tells the script's own Cancel from an end brought about by a key or by the time limit.
    bool ended_by_script = false;
    shell::testing::Poller script(
        [&] {
            wxListBox* list = dialog->list();
            const bool on_list = dialog->IsActive() && wxWindow::FindFocus() == list;
            switch (step) {
                case 0:  // the list has the focus in the shown dialog
                    if (!dialog->IsModal()) return false;
                    // Asks for the foreground at the first inactive poll and then at every
                    // fiftieth one, leaving the window system time to answer in between.
                    if (!dialog->IsActive() && tries++ % 50 == 0)
                        shell::force_foreground_window(dialog.get(), list,
                                                       shell::ForegroundVariant{});
                    // on_list was worked out before this call, so the same poll still returns
                    // false. The script goes on only when a later poll finds the focus in place.
                    if (wxWindow::FindFocus() != list) list->SetFocus();
                    if (!on_list) return false;
                    focused = std::chrono::steady_clock::now();
                    step = 1;
                    return false;
                case 1:  // the dialog's own first focus has come and gone
                    // Focus lost during the wait sends the script back to step 0, which starts the
                    // 100 ms afresh; keys sent now could reach another control.
                    if (!on_list) {
                        step = 0;
                        return false;
                    }
                    if (std::chrono::steady_clock::now() - focused < 100ms) return false;
                    // The case's scheduler is never advanced in this test, so the o continues the
                    // search begun by the d however slowly the keys arrive.
                    shell::testing::send_keys("d o");
                    step = 2;
                    return false;
                case 2:
                    if (c.selected(*dialog) != "Docs, folder" || !on_list) return false;
                    shell::testing::send_keys("Return");
                    step = 3;
                    return false;
                case 3:
                    if (dialog->current_folder() != c.folder / "Docs") return false;
                    shell::testing::send_keys("BackSpace");
                    step = 4;
                    return false;
                case 4:
                    // Back in the start folder; the selected row is read before the next key
                    // replaces the rows with the drives.
                    if (dialog->current_folder() != c.folder.path) return false;
                    selected_after_up = c.selected(*dialog);
                    shell::testing::send_keys("BackSpace");
                    step = 5;
                    return false;
                // Stands for step 5, the wait for the drive list after the second BackSpace.
                default:
                    if (!dialog->showing_drives()) return false;
                    path_at_drives = c.path_text(*dialog);
                    ended_by_script = true;
                    dialog->EndModal(wxID_CANCEL);
                    return true;
            }
        },
        [&] {
            // Runs when the limit passes, so that ShowModal returns and the test fails with a
            // message, not a hang. The check is needed because wx asserts when EndModal is called
            // on a dialog that is not modal.
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        },
        40s);
    const int result = dialog->ShowModal();
    EXPECT_TRUE(ended_by_script) << "the dialog ended at step " << step << " in "
                                 << dialog->current_folder() << " with " << result;
    EXPECT_EQ(selected_after_up, "Docs, folder");
    EXPECT_EQ(path_at_drives, COMPUTER_PLACEHOLDER);
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty vector.
    EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front().first;
}

// Enter on a folder row of the modal dialog, reached from the main window's keys as
// the user does (Save As, Open), opens the folder and nothing else: the toolkit's
// list follows Enter with the window's default button, which would save the document
// there under its suggested name or say that the file could not be found.
TEST(SimpleFileDialog, EnterOnAFolderRowOpensTheFolderWithoutTheDefaultButton) {
    FileDialogCase c;
    word::testing::fresh_data_root();
    // The program context is shared by the whole process and an earlier test may have set it
    // already.
    if (!shell::has_program_context())
        shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
    shell::testing::RecordingPrompts prompts;
    auto speaker = make_word_speaker();
    // The frame keeps a plain pointer to the speaker, which therefore has to outlive it. The frame
    // is not deleted directly: wx frees it after Destroy.
    auto* frame = new QuilmoWordFrame({speaker.get(), nullptr, 0, [] { return ""; }});
    frame->Show();
    // These settings make the window use this dialog in place of the system's and start it in the
    // case's folder, since c.open is not used here.
    frame->settings()["simplified_file_dialogs"] = true;
    frame->settings()["default_save_folder"] = c.folder.path.string();
    frame->editor()->ChangeValue("Dear Sam");
    for (const bool save_mode : {false, true}) {
        SCOPED_TRACE(save_mode ? "save" : "open");
        // Made anew for each mode, so that "Folder Docs" spoken in the open pass cannot satisfy
        // the save pass; the recorded boxes are cleared for the same reason.
        HeardLog heard;
        prompts.shown.clear();
        int tries = 0;
        // Keys go to whichever window has the focus. The second pass also has to wait here until
        // the focus is back in the editor after the first dialog.
        ASSERT_TRUE(shell::testing::wait_until(
            [&] {
                if (!frame->IsActive() && tries++ % 50 == 0)
                    shell::force_foreground_window(frame, frame->editor(),
                                                   shell::ForegroundVariant{});
                return frame->IsActive() && wxWindow::FindFocus() == frame->editor();
            },
            20s));
        int step = 0;
        // The keys may end and destroy the dialog between two polls. A weak reference then turns
        // null, where a plain pointer would dangle.
        wxWeakRef<SimpleFileDialog> dialog;
        std::chrono::steady_clock::time_point answered;
        shell::testing::Poller script(
            [&] {
                if (step == 0) {
                    wxWindow* focus = wxWindow::FindFocus();
                    // The dialog is made inside the main window, so the test finds it through the
                    // focused control's top-level window.
                    dialog = focus ? dynamic_cast<SimpleFileDialog*>(wxGetTopLevelParent(focus))
                                   : nullptr;
                    if (!dialog || !dialog->IsModal() || !dialog->IsActive() ||
                        focus != dialog->path_field())
                        return false;
                    // Path, (Save as type,) the list; Down from apple is Docs.
                    shell::testing::send_keys(save_mode ? "Tab Tab Down Return"
                                                        : "Tab Down Return");
                    step = 1;
                    return false;
                }
                // This must come before the later steps call into the dialog. It leaves step below
                // 4, which the check after the loop reports as an end the script did not cause.
                if (!dialog || !dialog->IsModal()) return true;  // ended by the keys
                if (step == 1 && dialog->current_folder() == c.folder / "Docs") {
                    // Asks for a spoken line that names the window and the focused control.
                    // Hearing the dialog's title with "Folder list" shows that the dialog still
                    // answers keys after Enter and that the focus is still in the list.
                    shell::testing::send_keys("ctrl+shift+i");
                    step = 2;
                } else if (step == 2 && heard.heard("speak", dialog->GetTitle().utf8_string() +
                                                                 ", Folder list")) {
                    // The one-second wait is counted from here. If a late press of the default
                    // button ends the dialog in that time, the next poll finds it gone and step
                    // stays at 3.
                    answered = std::chrono::steady_clock::now();
                    step = 3;
                } else if (step == 3 && std::chrono::steady_clock::now() - answered > 1s) {
                    // The toolkit's button finishes a key's press 250 ms after it.
                    shell::end_dialog(dialog.get(), wxID_CANCEL);
                    step = 4;
                    return true;
                }
                return false;
            },
            [&] { shell::testing::end_every_modal_dialog(wxID_CANCEL); }, 30s);
        // The poller has to exist before this key, since the dialog it opens runs its own loop and
        // waits there for the script.
        shell::testing::send_keys(save_mode ? "ctrl+shift+s" : "ctrl+o");
        // Longer than the poller's own 30 seconds, so a stuck script first closes the dialogs and
        // can then report the step it reached.
        ASSERT_TRUE(shell::testing::wait_until([&] { return script.done(); }, 40s));
        EXPECT_FALSE(script.timed_out())
            << "at step " << step << "; heard: " << HeardLog::joined(heard.texts());
        EXPECT_EQ(step, 4) << "the dialog ended by itself";
        EXPECT_TRUE(heard.heard("speak", "Folder Docs"));
        EXPECT_FALSE(heard.heard("speak", "Saved"));
        // In open mode the default button would have shown its "could not be found" box, which
        // would be recorded here; in save mode it would have said "Saved" or left the file checked
        // next.
        EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front().first;
        EXPECT_FALSE(fs::exists(c.folder / "Docs" / "New Document.txt"));
        EXPECT_EQ(frame->editor()->GetValue(), "Dear Sam");
    }
    frame->Destroy();
    // wx deletes a destroyed frame from the event loop, so the loop has to run once more while the
    // speaker still exists.
    pump(30ms);
}

// A new page asks for its editor's focus again 100 and 350 ms after it opens; the
// Open dialog the user reached before then keeps the focus it gave Path.
TEST(SimpleFileDialog, TheFirstPagesLateFocusCallsLeaveTheOpenDialogItsFocus) {
    FileDialogCase c;
    word::testing::fresh_data_root();
    if (!shell::has_program_context())
        shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
    // The frame's timed calls wait on this clock, not on real time, so they are still due when the
    // dialog opens, however long that takes.
    shell::ManualScheduler scheduler;
    auto speaker = make_word_speaker();
    auto* frame = new QuilmoWordFrame({speaker.get(), &scheduler, 0, [] { return ""; }});
    frame->Show();
    frame->settings()["simplified_file_dialogs"] = true;
    frame->settings()["default_save_folder"] = c.folder.path.string();
    int tries = 0;
    ASSERT_TRUE(shell::testing::wait_until(
        [&] {
            if (!frame->IsActive() && tries++ % 50 == 0)
                shell::force_foreground_window(frame, frame->editor(), shell::ForegroundVariant{});
            return frame->IsActive() && wxWindow::FindFocus() == frame->editor();
        },
        20s));
    // Both stay null until the script has seen the dialog with the focus in Path.
    wxWindow* path = nullptr;
    wxWindow* after = nullptr;
    shell::testing::Poller script(
        [&] {
            wxWindow* focus = wxWindow::FindFocus();
            auto* dialog =
                focus ? dynamic_cast<SimpleFileDialog*>(wxGetTopLevelParent(focus)) : nullptr;
            if (!dialog || !dialog->IsModal() || !dialog->IsActive() ||
                focus != dialog->path_field())
                return false;
            path = focus;
            // One advance of 350 ms makes both late focus calls due, the one at 100 and the one at
            // 350. The pump afterwards lets a focus change take effect before the focus is read
            // again.
            scheduler.advance(shell::Milliseconds(350));
            pump(100ms);
            after = wxWindow::FindFocus();
            shell::end_dialog(dialog, wxID_CANCEL);
            return true;
        },
        [&] { shell::testing::end_every_modal_dialog(wxID_CANCEL); }, 30s);
    shell::testing::send_keys("ctrl+o");
    ASSERT_TRUE(shell::testing::wait_until([&] { return script.done(); }, 40s));
    // Without this, a script that never found the dialog would leave both pointers null, and the
    // comparison below would pass.
    ASSERT_TRUE(path) << "the Open dialog never had the focus on Path";
    EXPECT_EQ(after, path) << "the focus moved to "
                           << (after ? after->GetName().utf8_string() : std::string("nothing"));
    frame->Destroy();
    pump(30ms);
}

// No drives function is given, so the list comes from the machine's real mounts. Only the root's
// row is checked, as the other rows differ between machines.
TEST(SimpleFileDialog, BackspaceAtTheRootListsTheMachinesMounts) {
    std::vector<std::string> said;
    SimpleFileDialogOptions options;
    options.title = "Open Document";
    options.action_label = "&Open";
    options.start_folder = "/";
    options.say = [&](const std::string& m) { said.push_back(m); };
    SimpleFileDialog dialog(nullptr, std::move(options));
    EXPECT_EQ(dialog.current_folder(), fs::path("/"));
    dialog.go_to_parent();
    EXPECT_TRUE(dialog.showing_drives());
    EXPECT_EQ(dialog.path_field()->GetValue(), COMPUTER_PLACEHOLDER);
    EXPECT_EQ(dialog.list()->GetStringSelection(), "/, drive");
    ASSERT_FALSE(dialog.rows().empty());
    EXPECT_EQ(dialog.rows().front().label, "/, drive");
    // Comparing the whole vector also shows that opening the dialog said nothing by itself.
    EXPECT_EQ(said, std::vector<std::string>{"Drive list"});
}

// In a container or chroot "/" is no mount of its own: the drive list still offers it,
// first, or the machine's files could not be reached from the list at all.
TEST(SimpleFileDialog, TheDriveListOffersTheRootWhereItIsNoMountOfItsOwn) {
    // Without mounts the root is the only row; with one other mount it is put in front; where the
    // mounts already name it, their order is kept and no second root is added.
    const struct {
        std::vector<fs::path> mounts;
        std::vector<std::string> rows;
    } cases[] = {
        {{}, {"/, drive"}},
        {{"/media/usb"}, {"/, drive", "/media/usb, drive"}},
        {{"/media/usb", "/"}, {"/media/usb, drive", "/, drive"}},
    };
    for (const auto& c : cases) {
        SimpleFileDialogOptions options;
        options.title = "Open Document";
        options.action_label = "&Open";
        options.start_folder = "/";
        options.say = [](const std::string&) {};
        // The lambda holds its own copy of the mounts, since the options are moved into the
        // dialog.
        options.drives = [mounts = c.mounts] { return mounts; };
        SimpleFileDialog dialog(nullptr, std::move(options));
        dialog.go_to_parent();
        std::vector<std::string> rows;
        for (const auto& row : dialog.rows()) rows.push_back(row.label);
        EXPECT_EQ(rows, c.rows) << c.mounts.size() << " mounts";
    }
}

TEST(SimpleFileDialog, OpenModeListsDocumentsAndChecksTheFile) {
    FileDialogCase c;
    shell::testing::RecordingPrompts prompts;
    fs::create_directories(c.folder / "empty");
    auto dialog = c.open(false);
    // Folders come first and documents after them, each group sorted without regard to case.
    // tool.exe is left out.
    EXPECT_EQ(
        c.labels(*dialog),
        (std::vector<std::string>{"apple, folder", "Docs, folder", "dogs, folder", "empty, folder",
                                  "Music, folder", "letter.txt", "Report.PDF"}));
    dialog->path_field()->ChangeValue((c.folder / "missing.txt").string());
    dialog->SetReturnCode(0);
    dialog->on_action();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].first, "The file could not be found.");
    // The failure is spoken as well as shown, and the unchanged return code means that the dialog
    // stays open for another try.
    EXPECT_EQ(last_said(c.said), "File could not be found");
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    // The five folders are rows 0 to 4 and letter.txt is row 5, so row 6 is Report.PDF.
    dialog->list()->SetSelection(6);
    dialog->activate_selected_row();
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog->result_path(), c.folder / "Report.PDF");
    // A file type is chosen only for saving; in open mode the key is empty.
    EXPECT_EQ(dialog->selected_format_key(), "");
    dialog->change_folder(c.folder / "empty");
    // Open mode words its message row differently from save mode, because here neither folders nor
    // files were found.
    EXPECT_EQ(c.labels(*dialog), std::vector<std::string>{"Empty Folder"});

    // A start folder that does not exist opens in the home folder.
    SimpleFileDialogOptions options;
    options.title = "Open Document";
    options.action_label = "&Open";
    options.start_folder = c.folder / "nowhere";
    SimpleFileDialog home(nullptr, options);
    // The dialog keeps its folder in resolved form, so the home folder is resolved as well; a home
    // reached through a symbolic link would otherwise compare unequal.
    EXPECT_EQ(home.current_folder(),
              fs::weakly_canonical(platform::known_folder(platform::KnownFolder::Home)));
}

TEST(SimpleFileDialog, TheMainWindowSavesAWordDocumentAndOpensThroughIt) {
    TempDir folder;
    word::testing::fresh_data_root();
    if (!shell::has_program_context())
        shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
    auto speaker = make_word_speaker();
    auto* frame = new QuilmoWordFrame({speaker.get(), nullptr, 0, [] { return ""; }});
    frame->Show();
    pump(50ms);
    HeardLog heard;
    frame->settings()["simplified_file_dialogs"] = true;
    frame->editor()->SetValue("Dear Sam");
    // run_command_id does not return while the dialog is open, so the poller is set up first and
    // acts from inside the modal loop. It looks through wx's list of top-level windows for the
    // dialog.
    auto poller = std::make_unique<shell::testing::Poller>(
        [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<SimpleFileDialog*>(w); d && d->IsModal()) {
                    // The path goes in before the type, because on_format_changed rewrites the
                    // suffix of the path it finds: letter.txt becomes letter.docx.
                    d->path_field()->ChangeValue((folder / "letter.txt").string());
                    d->format_choice()->SetSelection(3);
                    d->on_format_changed();
                    d->on_action();
                    return true;
                }
            return false;
        },
        [] {}, 20s);
    frame->run_command_id(SAVE_DOCUMENT_AS_ID);
    EXPECT_TRUE(heard.wait_heard("Saved letter.docx"));
    // A .docx file is a ZIP archive, which begins with PK. Plain text saved under the new suffix
    // would begin with "De".
    EXPECT_EQ(read_all(folder / "letter.docx").substr(0, 2), "PK");
    EXPECT_FALSE(fs::exists(folder / "letter.txt"));

    write_all(folder / "plain.txt", "plain words");
    // A new poller takes the place of the finished one and has to be ready before the second
    // command opens its dialog.
    poller = std::make_unique<shell::testing::Poller>(
        [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<SimpleFileDialog*>(w); d && d->IsModal()) {
                    d->path_field()->ChangeValue("\"" + (folder / "plain.txt").string() + "\"");
                    d->on_action();
                    return true;
                }
            return false;
        },
        [] {}, 20s);
    frame->run_command_id(OPEN_DOCUMENT_ID);
    // The command returns only after the dialog has ended and the file is loaded, so the text can
    // be read without waiting.
    EXPECT_EQ(frame->editor()->GetValue(), "plain words");
    EXPECT_EQ(frame->current_path(), folder / "plain.txt");
    frame->Destroy();
    pump(30ms);
}

}  // namespace
