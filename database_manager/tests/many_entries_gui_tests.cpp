// A database of 100,000 entries planted before the start, met through the keys:
// the window, a search, its clearing and a saved entry each answer at once, with
// the focused row read with its place among the results.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/textctrl.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "base/tests/test_support.h"
#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "platform/tests/desk_support.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"

using namespace quilmo;
using namespace std::chrono_literals;
using database::Json;
using platform::testing::scaled;
using platform::testing::wait_until;
using shell::testing::HeardLog;
using shell::testing::send_keys;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ENTRIES = 100000;

struct SaidLog : shell::SpeechOutput {
    explicit SaidLog(std::vector<std::string>& said) : said(said) {}
    bool speak(std::string_view text, bool) override {
        said.emplace_back(text);
        return true;
    }
    std::vector<std::string>& said;
};

// The file as the program writes it: one database of books, sorted by the day
// read, latest first; entry i is "Book i" of i pages, read on a day later than
// book i - 1 (28-day months from 1800).
void plant_books(const std::filesystem::path& dir) {
    Json entries = Json::array();
    char day[16];
    for (int i = 0; i < ENTRIES; ++i) {
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", 1800 + i / 336, i % 336 / 28 + 1,
                      i % 28 + 1);
        entries.push_back({{"id", "e" + std::to_string(i)},
                           {"values",
                            {{"title", "Book " + std::to_string(i)},
                             {"pages", std::to_string(i)},
                             {"read", day}}}});
    }
    Json doc = database::starter_database_data();
    doc["databases"] =
        Json::array({{{"id", "books"},
                      {"name", "Books"},
                      {"fields", Json::array({database::starter_field("title", "Title", "edit"),
                                              database::starter_field("pages", "Pages", "integer"),
                                              database::starter_field("read", "Read", "date")})},
                      {"entries", std::move(entries)},
                      {"sort", {{"field_id", "read"}, {"descending", true}}}}});
    doc["default_database_id"] = "books";
    base::testing::write_all(dir / "databases.json", database::database_file_text(doc));
}

}  // namespace

TEST(ManyEntries, TheStartASearchItsClearingAndASaveAnswerTheKeysAtOnce) {
    base::testing::TempDir dir;
    plant_books(dir.path);
    std::vector<std::string> said;
    shell::SpeechVariant quiet;
    quiet.braille = false;
    quiet.status_bar_fallback = false;
    shell::Speaker speaker(quiet, nullptr, shell::Speaker::StatusFallback{},
                           std::make_unique<SaidLog>(said));
    shell::ManualScheduler scheduler;
    HeardLog log;
    // The row read with its place: "Book 99999, 99999, 1 of 100000" or the like.
    const auto row_read = [&](const std::string& title, const std::string& place) {
        for (const auto& h : log.since_mark())
            if (h.kind == "read" && h.text.find(title + ",") != std::string::npos &&
                h.text.size() >= place.size() &&
                h.text.compare(h.text.size() - place.size(), place.size(), place) == 0)
                return true;
        return false;
    };
    const auto heard_said = [&](const std::string& text) {
        for (const auto& s : said)
            if (s == text) return true;
        return false;
    };
    const std::string all = " of " + std::to_string(ENTRIES);

    const auto started = Clock::now();
    auto* frame = new database::MainFrame(
        speaker, std::make_unique<database::DatabaseStore>(dir.path), scheduler);
    frame->Show();
    ASSERT_TRUE(wait_until([&] { return row_read("Book 99999", "1" + all); }, 60s))
        << HeardLog::joined(log.read());
    const auto start_took = Clock::now() - started;
    EXPECT_LT(start_took, scaled(6s)) << "the window and its first row took "
                                      << std::chrono::duration<double>(start_took).count() << " s";
    ASSERT_TRUE(shell::testing::wait_focus(wxWindow::FindFocus()));

    // The keys before a step land in the focused field; the step waits for them there.
    const auto focused_text_is = [](const char* text) {
        return [text] {
            auto* field = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
            return field && field->GetValue().utf8_string() == text;
        };
    };
    // Each step is timed from its last key to what it makes heard.
    struct Step {
        const char* name;
        const char* keys;  // sent first, untimed
        std::function<bool()> keys_landed;
        const char* last;  // the key timed
        std::function<bool()> done;
        std::chrono::milliseconds bound;
    };
    const Step steps[] = {
        {"search", "ctrl+f B o o k space 1 2 3 4 5", focused_text_is("Book 12345"), "Return",
         [&] { return row_read("Book 12345", "1 of 1"); }, 300ms},
        // All rows back: the toolkit tells the accessibility bridge of each cell that comes
        // (about 125 ms of it; 266 ms in all under a full test run's load).
        {"clearing the search", "", nullptr, "Escape",
         [&] { return heard_said("Search cleared") && row_read("Book 99999", "1" + all); }, 400ms},
        {"a saved entry", "Down Down alt+e End x", focused_text_is("Book 99997x"), "ctrl+s",
         [&] { return heard_said("Entry updated") && row_read("Book 99997x", "3" + all); }, 1500ms},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (*step.keys) {
            send_keys(step.keys);
            shell::testing::wait_keys_sent();
            ASSERT_TRUE(wait_until(step.keys_landed, 10s));
        }
        log.settle();
        log.mark();
        said.clear();
        const auto pressed = Clock::now();
        send_keys(step.last);
        ASSERT_TRUE(wait_until(step.done, 60s))
            << HeardLog::joined(log.read()) << " / " << ::testing::PrintToString(said);
        const auto took = Clock::now() - pressed;
        std::printf("%s: %.0f ms\n", step.name,
                    std::chrono::duration<double, std::milli>(took).count());
        EXPECT_LT(took, scaled(step.bound))
            << "took " << std::chrono::duration<double>(took).count() << " s";
    }
    const Json saved =
        database::DatabaseStore(dir.path).get_database("books")->at("entries")[ENTRIES - 3];
    EXPECT_EQ(saved["values"]["title"], "Book 99997x");
    frame->Destroy();
}
