// The peer of the start-up benchmark: the least a wx program can show, one frame
// with one focused control named by its label. It links wx alone, so every
// program's start is held against the toolkit's own cost and nothing of ours.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>

namespace {

class PlainFrameApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "Plain Frame", wxDefaultPosition, wxSize(760, 520));
        auto* button = new wxButton(frame, wxID_ANY, "Start");
        frame->Show();
        button->SetFocus();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(PlainFrameApp);
