// Controls that carry their own text, as the screen reader reads their label: by
// that text, not by a note or heading above them.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/spinctrl.h>

#include "shell/foreground.h"
#include "shell/form_builder.h"
#include "shell/tests/gui_support.h"
#include "shell/tests/heard_log.h"

using namespace quilmo::shell;
using namespace quilmo::shell::testing;
using namespace std::chrono_literals;
namespace platform = quilmo::platform;

namespace {

// Tabs through a modal dialog of check boxes and compares what the screen reader says for each
// with the box's own text. The dialog's constructor builds the rows and focuses the first box. A
// poller then works inside ShowModal: it waits for a reading, stores it, marks the log and sends
// the next key, so the log and the focus move on together. Escape after the last box ends the
// loop, and the collected readings are compared.
class SectionsDialog : public wxDialog {
  public:
    explicit SectionsDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Sections Options") {
        Form form(this);
        form.note("Choose how the program starts.");
        form.heading("Start Options");
        start = form.check("&Start with the computer");
        form.check("Start &minimized", true);
        // Check boxes the caller makes, in a grid's rows and a line, under a
        // heading and below a labelled row.
        form.heading("Reminder");
        auto grid = form.grid(10);
        grid.add("", new wxCheckBox(form.panel(), wxID_ANY, "Set &reminder"), "Set reminder");
        grid.add("Days &before", new wxSpinCtrl(form.panel(), wxID_ANY, "7"), "Days before");
        grid.add("", new wxCheckBox(form.panel(), wxID_ANY, "Skip &weekends"), "Skip weekends");
        auto line = form.line();
        line.add(new wxCheckBox(form.panel(), wxID_ANY, "Repeat &yearly"), "Repeat yearly");
        const auto buttons = form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
        buttons[0]->SetDefault();
        form.finish("Set the options.", ContextHelpVariant{});
        GetSizer()->SetSizeHints(this);
        start->SetFocus();
    }
    wxCheckBox* start = nullptr;
};

TEST(FormLabelsGui, ACheckBoxUnderAHeadingOrALabelledRowIsReadByItsOwnText) {
    TestFrame frame("Labels Test");
    force_foreground_window(frame.frame, nullptr, ForegroundVariant{});
    HeardLog log;
    SectionsDialog dialog(frame.frame);
    // In tab order. The days field, between the third and fourth box, is missing here because only
    // readings with "check box" are collected.
    const std::vector<std::string> want = {
        "Start with the computer, check box, not checked", "Start minimized, check box, checked",
        "Set reminder, check box, not checked", "Skip weekends, check box, not checked",
        "Repeat yearly, check box, not checked"};
    size_t at = 0;
    std::vector<std::string> heard;
    // Made before ShowModal, which blocks until the dialog ends; the time-out ends a stuck dialog
    // so that it returns.
    Poller drive(
        [&] {
            auto match = [](const std::string& t) {
                return t.find("check box") != std::string::npos;
            };
            if (!log.wait_heard(match, 0ms)) {
                // The labelled row's field: on to the check box below it.
                if (log.wait_heard(
                        [](const std::string& t) { return t.rfind("Days before", 0) == 0; }, 0ms)) {
                    // Marked before the key goes out, or the next step would find the same reading
                    // and send a second Tab.
                    log.mark();
                    send_keys("Tab");
                }
                return false;
            }
            // Gives a late second reading time to arrive, so that it lands in this box's share and
            // fails the comparison.
            log.settle(300ms, 2s);
            for (const std::string& text : log.read())
                if (match(text)) heard.push_back(text);
            log.mark();
            // Counts boxes only: the days field leaves it at 3, and the fifth box makes it 5.
            if (++at == want.size()) {
                send_keys("Escape");
                return true;
            }
            send_keys("Tab");
            return false;
        },
        [&] { end_dialog(&dialog, wxID_CANCEL); }, 30s);
    dialog.ShowModal();
    EXPECT_FALSE(drive.timed_out()) << HeardLog::joined(log.texts());
    EXPECT_EQ(heard, want);
}

}  // namespace
