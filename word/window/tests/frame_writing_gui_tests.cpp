// The web writing tools in the main window: the direct tools and the Document Writing
// Tools dialog through the handler map as the menus and keys run them, each prompt
// answered in turn, what is inserted, backed up and said.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/tests/test_support.h"
#include "shell/program_context.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"
#include "shell/tests/recording_prompts.h"
#include "word/engine/data_folder.h"
#include "word/engine/document_editor.h"
#include "word/engine/tests/word_test_env.h"
#include "word/engine/variant.h"
#include "word/engine/word_start.h"
#include "word/window/command_ids.h"
#include "word/window/frame_writing.h"
#include "word/window/prompt_dialogs.h"
#include "word/window/quilmo_word_frame.h"
#include "word/window/writing_dialogs.h"

namespace {

using namespace quilmo;
using namespace quilmo::word;
using namespace std::chrono_literals;
using shell::testing::HeardLog;
using shell::testing::pump;
namespace fs = std::filesystem;

struct WritingWindow {
    WritingWindow() {
        shell::testing::print_wx_asserts();
        word::testing::fresh_data_root();
        // The context outlasts a single window, so it is set only when an earlier test in the same
        // process has not done so.
        if (!shell::has_program_context())
            shell::set_program_context(quilmo_word_variant(), {"QuilmoWord"});
        speaker = make_word_speaker();
        frame = new QuilmoWordFrame({speaker.get(), nullptr, 0, [] { return std::string(); }});
        // The tests reach the tools through run_command_id(), so the handlers have to be in place
        // before the first command.
        install_writing_commands(*frame);
        frame->Show();
        pump(50ms);
    }
    // The frame holds a plain pointer to the speaker. The pump lets the queued deletion happen
    // before the members are destroyed.
    ~WritingWindow() {
        frame->Destroy();
        pump(30ms);
    }
    // Only the path is set and no file is written: the extension is what decides between HTML and
    // Markdown. The range is what the tools work on, and equal ends give a bare caret.
    void set(const std::string& name, const std::string& text, long from, long to) {
        frame->active_document()->path = dir.path / name;
        frame->editor()->ChangeValue(wxString::FromUTF8(text));
        frame->editor()->SetSelection(from, to);
    }
    std::string text() const { return frame->editor()->GetValue().utf8_string(); }
    base::testing::TempDir dir;
    std::unique_ptr<shell::Speaker> speaker;
    QuilmoWordFrame* frame = nullptr;
};

// Answers the text prompts that come up, in turn (nothing: Cancel), and the writing
// tools dialog with a format and component; records each prompt's field name.
class PromptAnswers {
  public:
    // Build it before the command and keep it until the command returns, for the command is held
    // up in its modal dialog while the poller answers from inside. The poller keeps `this`, so the
    // object must stay where it was built.
    explicit PromptAnswers(std::deque<std::optional<std::string>> answers,
                           std::optional<std::pair<std::string, std::string>> tool = {})
        : answers_(std::move(answers)), tool_(std::move(tool)) {
        poller_ = std::make_unique<shell::testing::Poller>(
            [this] {
                // The poller is not told that it is done, because one command can raise several
                // prompts. It ends with this object or after 30 seconds.
                step();
                return false;
            },
            [] {}, 30s);
    }
    std::vector<std::string> asked;

  private:
    // Looks exactly two levels down, at controls inside the dialog's panels. A field placed
    // directly on the dialog would not be found.
    static wxTextCtrl* field_of(wxWindow* dialog) {
        for (wxWindow* child : dialog->GetChildren())
            for (wxWindow* control : child->GetChildren())
                if (auto* field = dynamic_cast<wxTextCtrl*>(control)) return field;
        return nullptr;
    }
    static std::string prompt_of(wxWindow* dialog) {
        for (wxWindow* child : dialog->GetChildren())
            for (wxWindow* control : child->GetChildren())
                if (auto* label = dynamic_cast<wxStaticText*>(control))
                    return label->GetLabelText().utf8_string();
        return "";
    }
    // Deals with at most one dialog a round and returns once it has ended it; a prompt that
    // follows is met in a later round.
    void step() {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(top);
            if (!dialog || !dialog->IsModal()) continue;
            if (auto* tools = dynamic_cast<WebWritingToolsDialog*>(dialog)) {
                if (!tool_) return tools->EndModal(wxID_CANCEL);
                // SetStringSelection() raises no event, so the choice event is sent by hand. It
                // has to come before the component is picked, so that the dialog can react to the
                // new format first.
                tools->format_choice()->SetStringSelection(tool_->first);
                wxCommandEvent changed(wxEVT_CHOICE, tools->format_choice()->GetId());
                tools->format_choice()->ProcessWindowEvent(changed);
                tools->component_list()->SetStringSelection(tool_->second);
                tools->on_ok();
                return;
            }
            if (!dynamic_cast<TextEntryDialog*>(dialog) &&
                !dynamic_cast<MultiLineTextEntryDialog*>(dialog))
                continue;
            wxTextCtrl* field = field_of(dialog);
            asked.push_back(dialog->GetTitle().utf8_string() + "|" + prompt_of(dialog));
            // An empty queue and a stored nothing both cancel. A prompt beyond the expected ones
            // therefore shows up in `asked` instead of hanging the test.
            if (answers_.empty() || !answers_.front()) {
                if (!answers_.empty()) answers_.pop_front();
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            field->ChangeValue(wxString::FromUTF8(*answers_.front()));
            answers_.pop_front();
            dialog->EndModal(wxID_OK);
            return;
        }
    }
    std::deque<std::optional<std::string>> answers_;
    std::optional<std::pair<std::string, std::string>> tool_;
    // Declared last and so destroyed first, before the answers that its callback uses.
    std::unique_ptr<shell::testing::Poller> poller_;
};

TEST(WordWritingTools, DirectLinksListsAndHeadingsFollowTheDocumentsFormat) {
    WritingWindow w;
    HeardLog heard;
    shell::testing::RecordingPrompts prompts;
    // The range from 4 to 13 covers "Home page", which becomes the link's text.
    w.set("page.html", "See Home page now", 4, 13);
    {
        PromptAnswers answers({"http://example.org/a&b"});
        w.frame->run_command_id(WRITING_TOOL_LINK_ID);
        EXPECT_EQ(answers.asked, std::vector<std::string>{"Link|Web address"});
    }
    EXPECT_TRUE(heard.wait_heard("HTML Link inserted"));
    // The & of the typed address has to be escaped inside the attribute.
    const std::string anchor = "<a href=\"http://example.org/a&amp;b\">Home page</a>";
    EXPECT_EQ(w.text(), "See " + anchor + " now");
    // The caret ends up right behind the link. size() counts bytes, which here equal characters
    // because the anchor is plain ASCII.
    EXPECT_EQ(w.frame->editor()->GetInsertionPoint(), static_cast<long>(4 + anchor.size()));
    EXPECT_TRUE(w.frame->dirty());
    EXPECT_TRUE(prompts.choice_requests.empty());

    w.set("notes.md", "Home page", 0, 9);
    {
        PromptAnswers answers({"a b"});
        w.frame->run_command_id(WRITING_TOOL_LINK_ID);
    }
    EXPECT_TRUE(heard.wait_heard("Markdown Link inserted"));
    // The blank in the address becomes %20, since a bare one would break the Markdown link.
    EXPECT_EQ(w.text(), "[Home page](a%20b)");

    w.set("notes.md", "apples\n\npears", 0, 13);
    w.frame->run_command_id(WRITING_TOOL_NUMBERED_LIST_ID);
    EXPECT_TRUE(heard.wait_heard("Markdown Numbered List inserted"));
    // The blank line between the items is dropped, and the numbering runs on from 1 to 2.
    EXPECT_EQ(w.text(), "1. apples\n2. pears");
    // The text before each insertion is in the document's backups.
    std::size_t backups = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(data_dir() / BACKUPS_FOLDER_NAME, ec))
        backups += entry.is_regular_file();
    // One backup for each insertion so far: two links and a list.
    EXPECT_EQ(backups, 3u);
    EXPECT_TRUE(prompts.choice_requests.empty());

    // A plain text file asks for the format once per tab.
    w.set("page.txt", "", 0, 0);
    prompts.one = [](const std::string& message, const std::vector<std::string>& items) {
        EXPECT_EQ(message, "Choose the writing format to use for this document.");
        EXPECT_EQ(items, (std::vector<std::string>{"HTML", "Markdown"}));
        // Index 1 picks Markdown from the two items.
        return std::optional<int>(1);
    };
    {
        PromptAnswers answers({"Title"});
        w.frame->run_command_id(WRITING_TOOL_HEADING_BASE_ID + 2);
    }
    EXPECT_TRUE(heard.wait_heard("Markdown Heading 2 inserted"));
    w.frame->run_command_id(WRITING_TOOL_HORIZONTAL_RULE_ID);
    EXPECT_TRUE(heard.wait_heard("Markdown Horizontal Rule inserted"));
    // The rule uses the format chosen for the heading and goes in at the caret, right behind the
    // title with no line break.
    EXPECT_EQ(w.text(), "## Title---");
    EXPECT_EQ(prompts.choice_requests.size(), 1u);
    w.frame->add_document_page({}, "");
    w.frame->active_document()->path = w.dir.path / "other.txt";
    // Now the question is cancelled. The count rising to 2 shows that the first tab's answer does
    // not carry over to a new tab, and the text stays empty.
    prompts.one = [](const std::string&, const std::vector<std::string>&) {
        return std::optional<int>();
    };
    w.frame->run_command_id(WRITING_TOOL_HORIZONTAL_RULE_ID);
    EXPECT_EQ(prompts.choice_requests.size(), 2u);
    EXPECT_EQ(w.text(), "");
}

TEST(WordWritingTools, TheDialogBuildsTablesOfContentsAndRemembersTheChoice) {
    WritingWindow w;
    HeardLog heard;
    const std::string html =
        "<p id=\"intro\">Top</p>\n<h2>Intro</h2>\n<h2>Intro</h2>\n<h2>Intro</h2>\n";
    w.set("page.html", html, static_cast<long>(html.size()), static_cast<long>(html.size()));
    {
        PromptAnswers answers({}, std::make_pair("HTML", "Build Table of Contents"));
        w.frame->run_command_id(WEB_WRITING_TOOLS_ID);
    }
    EXPECT_TRUE(heard.wait_heard("HTML table of contents inserted. 3 items."));
    // The paragraph already holds the id intro, so the three headings of that name go on from
    // intro-2. They are changed in place, besides the table being inserted.
    for (const char* id : {"intro-2", "intro-3", "intro-4"})
        EXPECT_NE(w.text().find("<h2 id=\"" + std::string(id) + "\">Intro</h2>"), std::string::npos)
            << id;
    EXPECT_EQ(w.frame->settings()["document_writing_tools_format"], "HTML");
    EXPECT_EQ(w.frame->settings()["document_writing_tools_component"], "Build Table of Contents");

    w.set("notes.md", "## Intro\n## Intro\n## Intro\n", 0, 0);
    {
        PromptAnswers answers({}, std::make_pair("Markdown", "Build Table of Contents"));
        w.frame->run_command_id(WEB_WRITING_TOOLS_ID);
    }
    EXPECT_TRUE(heard.wait_heard("Markdown table of contents inserted. 3 items."));
    // Searching back from position 0 makes this a check of how the text starts. Repeated Markdown
    // headings count from intro to intro-1 and intro-2, and level two is indented by two blanks.
    EXPECT_EQ(
        w.text().rfind("  - [Intro](#intro)\n  - [Intro](#intro-1)\n  - [Intro](#intro-2)", 0), 0u);

    // A cancelled prompt inserts nothing and says nothing.
    w.set("notes.md", "kept", 4, 4);
    // Leaves the earlier "inserted" messages behind, so the check below is about the cancelled
    // prompt alone.
    heard.mark();
    {
        PromptAnswers answers({std::nullopt}, std::make_pair("Markdown", "Bold"));
        w.frame->run_command_id(WEB_WRITING_TOOLS_ID);
    }
    heard.settle();
    EXPECT_FALSE(heard.heard("speak", "inserted"));
    EXPECT_EQ(w.text(), "kept");
}

}  // namespace
