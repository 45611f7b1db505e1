// QuilmoWord as its main assembles it: the window with the navigation, writing and AI
// commands installed has a handler for every menu row and Command Centre record, so
// no command the user can reach answers that it is not available; an encrypted PDF
// named at the start asks for its password.
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include "base/tests/test_paths.h"
#include "base/tests/test_support.h"
#include "shell/command_keys.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/assembled_frame.h"
#include "word/window/command_records.h"
#include "word/window/quilmo_word_frame.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

QuilmoWordFrame* assembled_frame(shell::Speaker& speaker, WordStartRequest request = {}) {
    shell::testing::print_wx_asserts();
    if (!shell::has_program_context())
        shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
    return make_assembled_frame({&speaker, nullptr, 0, [] { return std::string(); }}, request);
}

wxDialog* shown_box(const std::string& title) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w);
            d && d->IsShown() && d->IsModal() && d->GetTitle().utf8_string() == title)
            return d;
    return nullptr;
}

TEST(QuilmoWordProgram, EveryMenuRowAndCommandCentreRecordHasItsHandler) {
    word::testing::fresh_data_root();
    auto speaker = make_word_speaker();
    QuilmoWordFrame* frame = assembled_frame(*speaker);

    std::set<std::string> missing;
    for (const MenuTable& menu : word_menus())
        for (const MenuRow& row : menu.rows)
            if (row.id != 0 && !frame->command_handlers().count(row.id))
                missing.insert(row.name.empty() ? row.label : row.name);
    for (const CommandRecord& record : word_command_records())
        if (!frame->command_handlers().count(record.id)) missing.insert(record.name);
    // What the menu bar itself routes: a row's command has to reach a handler of its own.
    for (const std::string& row : shell::menu_rows_without_handler(frame)) missing.insert(row);
    frame->Destroy();
    shell::testing::pump(30ms);
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string names;
        for (const std::string& name : missing) names += name + "; ";
        return names;
    }();
}

TEST(QuilmoWordProgram, AnEncryptedPdfNamedAtTheStartAsksForItsPassword) {
    word::testing::fresh_data_root();
    base::testing::TempDir dir;
    const std::string script =
        (quilmo::testing::source_dir() / "word/engine/tests/document_fixtures.py").string();
    ASSERT_EQ(base::testing::run_shell("/usr/bin/python3 " + script + " make " + dir.path.string()),
              0);
    const fs::path locked = dir / "locked.pdf";
    ASSERT_EQ(
        base::testing::run_shell("qpdf --encrypt secret owner 256 -- '" +
                                 (dir / "report.pdf").string() + "' '" + locked.string() + "'"),
        0);
    shell::testing::RecordingPrompts prompts;
    shell::testing::HeardLog heard;
    auto speaker = make_word_speaker();
    // Typed into the box through the desktop: Cancel first, then the password.
    for (const std::string keys : {"Escape", "s e c r e t Return"}) {
        SCOPED_TRACE(keys);
        heard.mark();
        prompts.asked.clear();
        QuilmoWordFrame* frame = assembled_frame(*speaker, {locked.string(), std::nullopt});
        frame->Show();
        bool typed = false;
        shell::testing::Poller answer(
            [&] {
                wxDialog* box = shown_box("PDF Password");
                if (!box || !box->IsActive()) return false;
                shell::testing::send_keys(keys);
                typed = true;
                return true;
            },
            [] {
                if (wxDialog* box = shown_box("PDF Password")) box->EndModal(wxID_CANCEL);
            },
            30s);
        EXPECT_TRUE(shell::testing::wait_until([&] { return answer.done(); }, 40s));
        EXPECT_TRUE(typed) << "no PDF Password box came up";
        if (keys == "Escape") {
            // Cancel is the protected message; the ChatGPT offer that follows has no
            // page count of a locked file to go on.
            EXPECT_TRUE(shell::testing::wait_until([&] { return !prompts.asked.empty(); }, 30s));
            ASSERT_FALSE(prompts.asked.empty());
            EXPECT_NE(prompts.asked[0].first.find("The PDF is password protected."),
                      std::string::npos)
                << prompts.asked[0].first;
            EXPECT_TRUE(heard.wait_heard("Document could not be opened"));
        } else {
            EXPECT_TRUE(heard.wait_heard(
                [](const std::string& t) { return t.starts_with("Opened locked.pdf"); }, 30s));
            EXPECT_NE(frame->editor()->GetValue().utf8_string().find("This report opens here."),
                      std::string::npos);
        }
        frame->Destroy();
        shell::testing::pump(30ms);
    }
}

}  // namespace
