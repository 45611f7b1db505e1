// The peer of the start-up benchmark: a bare frame that shows one named list,
// focused, and exits after a while.
#include <quilmo/platform/accessibility.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/timer.h>

namespace {

class BareListApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "Bare List", wxDefaultPosition, wxSize(760, 520));
        wxArrayString rows;
        for (int i = 0; i < 20; ++i) rows.Add(wxString::Format("Feed %d", i));
        auto* list = new wxListBox(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, rows);
        quilmo::platform::set_accessible_name(list, "Podcasts");
        frame->Show();
        list->SetFocus();
        timer_.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Destroy(); });
        timer_.StartOnce(5000);
        return true;
    }

  private:
    wxTimer timer_;
};

}  // namespace

wxIMPLEMENT_APP(BareListApp);
