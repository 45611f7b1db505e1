// A program on the kit's start whose first window is a form of text, radio buttons
// and a check box: a dialog shown modal ("dialog"), the same fitted to its form
// ("fitted"), or a frame with a menu bar ("frame"). The first window of a process is the one the
// toolkit shows before it knows the window manager's frame sizes. Prints each size the window is
// laid out at, with the client size its form needs, and "shown" once the window manager has put it
// in front at a size it fits in ("never fitted" after a minute without).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <quilmo/platform/windows.h>

#include "shell/form_builder.h"
#include "shell/program.h"

using namespace quilmo;

namespace {

wxSize needed_client(wxTopLevelWindow* window) {
    return window->GetSizer()->ComputeFittingClientSize(window);
}

void fill(wxTopLevelWindow* window) {
    shell::Form form(window);
    form.text("Find text", "cat");
    auto line = form.line();
    line.radio("Search forward")->SetValue(true);
    line.radio("Search backward");
    form.check("Match case");
    form.buttons({{wxID_OK, "OK", ""}, {wxID_CANCEL, "Cancel", ""}});
    form.finish();
}

class Watch {
  public:
    Watch(wxTopLevelWindow* window, std::function<void()> done) : window_(window) {
        window->Bind(wxEVT_SIZE, [window](wxSizeEvent& event) {
            const wxSize client = window->GetClientSize(), needed = needed_client(window);
            std::printf("size %dx%d client %dx%d needs %dx%d\n", event.GetSize().x,
                        event.GetSize().y, client.x, client.y, needed.x, needed.y);
            std::fflush(stdout);
            event.Skip();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        timer_.Bind(wxEVT_TIMER, [this, deadline, done = std::move(done)](wxTimerEvent&) {
            const wxSize client = window_->GetClientSize(), needed = needed_client(window_);
            const bool fits = window_->IsShown() &&
                              platform::foreground_window() == platform::handle_of(window_) &&
                              client.x >= needed.x && client.y >= needed.y;
            if (!fits && std::chrono::steady_clock::now() < deadline) return;
            timer_.Stop();
            std::printf(fits ? "shown\n" : "never fitted\n");
            std::fflush(stdout);
            done();
        });
        timer_.Start(20);
    }

  private:
    wxTopLevelWindow* window_;
    wxTimer timer_;
};

}  // namespace

int main(int argc, char** argv) {
    static shell::ShellVariant v = [] {
        shell::ShellVariant r;
        r.title = "First Layout Probe";
        r.guard.required_processes = {};
        return r;
    }();
    const std::string kind = argc > 1 ? argv[1] : "dialog";
    return shell::run_program({v, 1, argv}, [kind](shell::ProgramStart& start) -> wxWindow* {
        if (kind == "frame") {
            auto* window = new wxFrame(nullptr, wxID_ANY, "First Layout Frame");
            auto* bar = new wxMenuBar();
            for (const char* title : {"&File", "&Edit", "&View", "&Tools", "&Help"}) {
                auto* menu = new wxMenu();
                menu->Append(wxID_ANY, "Item");
                bar->Append(menu, title);
            }
            window->SetMenuBar(bar);
            fill(window);
            auto* watch = new Watch(window, [window] { window->Close(); });
            window->Bind(wxEVT_DESTROY, [watch, window](wxWindowDestroyEvent& event) {
                if (event.GetEventObject() == window) delete watch;
                event.Skip();
            });
            window->Show();
            return window;
        }
        wxDialog dialog(nullptr, wxID_ANY, "First Layout Dialog");
        fill(&dialog);
        if (kind == "fitted") dialog.Fit();
        Watch watch(&dialog, [&dialog] { dialog.EndModal(wxID_OK); });
        dialog.ShowModal();
        start.set_exit_code(0);
        return nullptr;
    });
}
