// A field's help is spoken 600 ms after each arrival of the focus, on the
// manual scheduler.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "database_manager/field_help.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

using namespace quilmo;
using namespace std::chrono_literals;

namespace {

// Holds a reference, not a copy, so the test's vector must outlive the speaker that owns this
// object.
struct Recorder : shell::SpeechOutput {
    explicit Recorder(std::vector<std::string>& said) : said(said) {}
    bool speak(std::string_view text, bool) override {
        said.emplace_back(text);
        return true;
    }
    std::vector<std::string>& said;
};

// Hands the control a made-up focus event. The handlers run before this returns, and neither a
// shown window nor the real keyboard focus is needed.
void arrive(wxWindow* control) {
    wxFocusEvent focus(wxEVT_SET_FOCUS, control->GetId());
    focus.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(focus);
}

}  // namespace

TEST(FieldHelp, SpokenSixHundredMillisecondsAfterEachArrival) {
    std::vector<std::string> said;
    shell::SpeechVariant quiet;
    quiet.braille = false;
    quiet.status_bar_fallback = false;
    shell::Speaker speaker(quiet, nullptr, {}, std::make_unique<Recorder>(said));
    shell::ManualScheduler scheduler;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Field help");
    auto* author = new wxTextCtrl(frame, wxID_ANY);
    auto* blank = new wxTextCtrl(frame, wxID_ANY);
    // The spaces and the line break around the help check trimming: only "Surname first" is
    // expected below.
    database::bind_field_help(author, speaker, "Author", "  Surname first \n", scheduler);
    database::bind_field_help(blank, speaker, "Title", " \t ", scheduler);

    arrive(author);
    // 599 ms is one short of the delay, so the next single millisecond pins the boundary at 600.
    scheduler.advance(599ms);
    EXPECT_TRUE(said.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(said, std::vector<std::string>{"Surname first"});

    // Quick arrivals queue one each; nothing cancels a pending one.
    said.clear();
    arrive(author);
    scheduler.advance(300ms);
    // The first arrival, at 0 ms, is due at 600 and this one, at 300 ms, at 900. So one text is
    // heard after the second advance and two after the third.
    arrive(author);
    scheduler.advance(300ms);
    EXPECT_EQ(said.size(), 1u);
    scheduler.advance(300ms);
    EXPECT_EQ(said, (std::vector<std::string>{"Surname first", "Surname first"}));

    said.clear();
    arrive(blank);
    // Help that is blank once trimmed queues no timer at all, which silence alone would not prove.
    EXPECT_TRUE(scheduler.pending_delays().empty());
    scheduler.advance(1000ms);
    EXPECT_TRUE(said.empty());
    frame->Destroy();
}
