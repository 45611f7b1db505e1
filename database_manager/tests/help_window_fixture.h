// The main window over a reading list with a field of every kind, speech
// recorded and the prompts answered by the test.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/window.h>

#include "base/tests/test_support.h"
#include "database_manager/database_store.h"
#include "database_manager/main_frame.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/recording_prompts.h"

namespace quilmo::database::testing {

/// Recorded prompts that also answer the one-line text box.
struct AnsweringPrompts : shell::testing::RecordingPrompts {
    // Each request is kept as "message|value", the value being the text the box starts with; the
    // argument between them is dropped.
    std::vector<std::string> text_requests;
    // Stays empty until a test sets it, so ask_text returns no text by default. The same answer
    // serves every later request until it is changed.
    std::optional<std::string> text_answer;
    std::optional<std::string> ask_text(wxWindow*, const std::string& message, const std::string&,
                                        const std::string& value) override {
        text_requests.push_back(message + "|" + value);
        return text_answer;
    }
};

inline Json reading_list(Json entries = Json::array()) {
    return {{"id", "books"},
            {"name", "Books"},
            {"fields",
             Json::array(
                 {starter_field("title", "Book Title", "edit", {}, true, "", true),
                  starter_field("author", "Writer", "edit", {}, false, "", true),
                  starter_field("finished", "Finished", "date", {}, true, "Day you finished it"),
                  starter_field("format", "Format", "combo", {"Audio", "Braille"}),
                  starter_field("status", "Status", "radio", {"To Read", "Reading"}),
                  starter_field("owned", "Owned", "checkbox"),
                  starter_field("synopsis", "Synopsis", "multiline"),
                  starter_field("pages", "Print Pages", "integer"),
                  starter_field("rating", "Rating", "decimal"),
                  starter_field("site", "Web page", "link")})},
            {"entries", entries}};
}

// Writes the data file, then opens the real window on it. The member order matters: said comes
// before speaker because the recording output points at it, and speaker and scheduler are passed
// to the frame by reference, so both must exist before it and outlast it.
struct HelpWindow {
    explicit HelpWindow(Json entries = Json::array()) {
        Json doc = starter_database_data();
        doc["databases"] = Json::array({reading_list(std::move(entries))});
        doc["default_database_id"] = "books";
        // The file has to be on disk before the DatabaseStore below is made on the same folder.
        base::testing::write_all(dir / "databases.json", database_file_text(doc));
        shell::SpeechVariant quiet;
        // With braille and the status bar fallback off, the recording output is the one route left
        // for what the speaker says.
        quiet.braille = false;
        quiet.status_bar_fallback = false;
        speaker = std::make_unique<shell::Speaker>(
            quiet, nullptr, shell::Speaker::StatusFallback{},
            std::make_unique<shell::testing::RecordingOutput>(&said));
        frame = new MainFrame(*speaker, std::make_unique<DatabaseStore>(dir.path), scheduler);
        frame->Show();
        // The window's own first update_mode, posted at construction, runs now.
        shell::testing::pump(std::chrono::milliseconds(20));
    }
    ~HelpWindow() {
        // Destroy only queues a top-level window for deletion. Pumping events here lets that
        // happen while the speaker and scheduler it was given are still alive, since members go
        // after this body ends.
        frame->Destroy();
        shell::testing::pump(std::chrono::milliseconds(20));
    }
    base::testing::TempDir dir;
    std::vector<std::string> said;
    std::unique_ptr<shell::Speaker> speaker;
    shell::ManualScheduler scheduler;
    AnsweringPrompts prompts;
    MainFrame* frame = nullptr;
};

}  // namespace quilmo::database::testing
