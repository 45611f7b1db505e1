// The password box of an encrypted PDF: asked on the UI thread while the reader
// waits on its worker, named for the screen reader, Cancel giving the protected
// message and the right password the text.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "shell/tests/conformance.h"
#include "shell/tests/gui_support.h"
#include "word/engine/password_prompt.h"
#include "word/engine/pdf_reader.h"
#include "word/engine/tests/word_test_env.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
namespace fs = std::filesystem;

// Finds a visible dialog by its exact title. It returns null while the box is not up, so a poll
// can simply try again on its next turn.
wxDialog* shown_box(const std::string& title) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w);
            d && d->IsShown() && d->GetTitle().utf8_string() == title)
            return d;
    return nullptr;
}

// Walks the window tree depth first and puts each label on a line of its own, so text inside
// nested panels is found too.
std::string texts_in(wxWindow* window) {
    std::string all;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            all += label->GetLabel().utf8_string() + "\n";
        all += texts_in(child);
    }
    return all;
}

// Returns the first text control met depth first, or null when the window holds none.
wxTextCtrl* field_in(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
        if (wxTextCtrl* inner = field_in(child)) return inner;
    }
    return nullptr;
}

// Runs one PDF reading on its own thread. The thread is the last member because members are built
// in order: the flag and both strings must exist before the worker writes to them.
struct Reading {
    std::atomic<bool> done{false};
    std::string text, error;
    std::thread worker;
    explicit Reading(const fs::path& file)
        : worker([this, file] {
              try {
                  text = read_pdf_document(file, ui_password_prompt());
              } catch (const std::exception& e) {
                  // An exception leaving a thread's function would end the program, so its message
                  // is kept for the test to compare.
                  error = e.what();
              }
              // Set last: whoever sees true may read text and error, which the worker no longer
              // touches.
              done = true;
          }) {}
    // A thread still joinable at its destruction would end the program.
    ~Reading() {
        if (worker.joinable()) worker.join();
    }
};

TEST(WordPasswordPrompt, TheBoxAsksOnTheUiThreadWhileTheReaderWaits) {
    base::testing::TempDir dir;
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(base::testing::run_shell("/usr/bin/python3 " + script + " make " + dir.path.string()),
              0);
    const fs::path locked = dir / "locked report.pdf";
    // The user password is "secret" and the owner password "owner". The output name holds a space,
    // hence the single quotes around the paths.
    ASSERT_EQ(
        base::testing::run_shell("qpdf --encrypt secret owner 256 -- '" +
                                 (dir / "report.pdf").string() + "' '" + locked.string() + "'"),
        0);
    shell::testing::TestFrame owner("Quilmo Word");
    wxTheApp->SetTopWindow(owner.frame);

    // Starts at a value the final check rejects, so a poll that never reached the box cannot pass
    // as a good result.
    int names = -1;
    std::string said;
    {
        Reading cancelled(locked);
        shell::testing::Poller poller(
            [&] {
                wxDialog* box = shown_box("PDF Password");
                if (!box) return false;
                // The labels and the accessible names are read before Cancel is pressed, as the
                // box goes away with it.
                said = texts_in(box);
                names = shell::testing::atspi_names_check("PDF Password");
                shell::testing::press(box->FindWindow(wxID_CANCEL));
                return true;
            },
            [] {});
        // Waiting on the flag leaves this thread free to show the box and run the poll; a join
        // here would block both.
        ASSERT_TRUE(platform::testing::wait_until([&] { return cancelled.done.load(); },
                                                  std::chrono::seconds(30)));
        EXPECT_EQ(cancelled.error, "The PDF is password protected.");
    }
    EXPECT_EQ(names, 0);
    EXPECT_NE(said.find("locked report.pdf is password protected. Enter the document password."),
              std::string::npos)
        << said;

    // The first reading and its poll ended with their block, so the box found from here on belongs
    // to this second reading, although the title is the same.
    Reading opened(locked);
    shell::testing::Poller typing(
        [&] {
            wxDialog* box = shown_box("PDF Password");
            if (!box) return false;
            wxTextCtrl* field = field_in(box);
            if (!field) return false;
            // The style that masks what is typed.
            EXPECT_TRUE(field->HasFlag(wxTE_PASSWORD));
            field->SetValue("secret");
            shell::testing::press(box->FindWindow(wxID_OK));
            return true;
        },
        [] {});
    ASSERT_TRUE(platform::testing::wait_until([&] { return opened.done.load(); },
                                              std::chrono::seconds(30)));
    EXPECT_EQ(opened.error, "");
    EXPECT_TRUE(opened.text.starts_with("Page 1\nIntroduction")) << opened.text;
}

}  // namespace
