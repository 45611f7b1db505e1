// The main window in this process, with the prompts recorded and speech
// captured: the entry form's validation and what it stores.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/textctrl.h>

#include "base/tests/test_support.h"
#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/recording_prompts.h"

using namespace quilmo;
using database::Json;

namespace {

struct SpeechLog : shell::SpeechOutput {
    explicit SpeechLog(std::vector<std::string>& said) : said(said) {}
    bool speak(std::string_view text, bool) override {
        said.emplace_back(text);
        return true;
    }
    std::vector<std::string>& said;
};

struct Window {
    Window() {
        Json doc = database::starter_database_data();
        Json db = {{"id", "books"},
                   {"name", "Books"},
                   {"fields", Json::array({database::starter_field("title", "Title", "edit"),
                                           database::starter_field("pages", "Pages", "integer")})},
                   {"entries", Json::array()}};
        doc["databases"] = Json::array({db});
        doc["default_database_id"] = "books";
        base::testing::write_all(dir / "databases.json", database::database_file_text(doc));
        shell::SpeechVariant quiet;
        quiet.braille = false;
        quiet.status_bar_fallback = false;
        speaker = std::make_unique<shell::Speaker>(quiet, nullptr, shell::Speaker::StatusFallback{},
                                                   std::make_unique<SpeechLog>(said));
        frame = new database::MainFrame(
            *speaker, std::make_unique<database::DatabaseStore>(dir.path), scheduler);
        frame->Show();
    }
    ~Window() { frame->Destroy(); }
    void type(const char* field_id, const char* text) {
        static_cast<wxTextCtrl*>(frame->entry_control(field_id))
            ->ChangeValue(wxString::FromUTF8(text));
    }
    base::testing::TempDir dir;
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
    shell::ManualScheduler scheduler;
    shell::testing::RecordingPrompts prompts;
    database::MainFrame* frame = nullptr;
};

}  // namespace

TEST(EntryForm, AFractionInAWholeNumberFieldIsRefusedInAMessageBox) {
    Window w;
    w.frame->on_add_entry();
    EXPECT_EQ(w.said.back(), "Add entry");
    w.type("title", "Rivers");
    w.type("pages", "12.5");
    w.frame->on_save_entry_form();
    ASSERT_EQ(w.prompts.shown.size(), 1u);
    EXPECT_EQ(w.prompts.shown[0], (std::pair<std::string, std::string>{
                                      "Pages must be a whole number.", "Quilmo Database Manager"}));
    EXPECT_EQ(w.prompts.shown_kinds[0], shell::MessageKind::Error);
    EXPECT_TRUE(database::DatabaseStore(w.dir.path).get_database("books")->at("entries").empty());

    w.type("pages", "1,200");
    w.frame->on_save_entry_form();
    EXPECT_EQ(w.said.back(), "Entry added");
    const Json entries = database::DatabaseStore(w.dir.path).get_database("books")->at("entries");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["values"], (Json{{"title", "Rivers"}, {"pages", "1,200"}}));  // as typed

    // The same first field again: the question, and No keeps the form open.
    w.frame->on_add_entry();
    w.type("title", " rivers ");
    w.frame->on_save_entry_form();
    ASSERT_EQ(w.prompts.questions.size(), 1u);
    EXPECT_EQ(w.prompts.questions[0].message,
              "An entry with the same first field already exists. Add this entry anyway?");
    EXPECT_EQ(w.prompts.questions[0].default_answer, shell::Answer::No);
    EXPECT_EQ(database::DatabaseStore(w.dir.path).get_database("books")->at("entries").size(), 1u);
}
