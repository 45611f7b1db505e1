#include "utilities/format_shifter/app.h"

#include <wx/app.h>
#include <wx/init.h>

#include <quilmo/platform/paths.h>

#include "utilities/format_shifter/shifter_frame.h"

namespace quilmo::formatshifter {

namespace {

class FormatShifterApp : public wxApp {
  public:
    bool OnInit() override {
        // Its settings live beside the program; no guard, single instance or activation.
        (new ShifterFrame(platform::executable_path().parent_path()))->Show();
        return true;
    }
};

}  // namespace

int run_format_shifter(int argc, char** argv) {
    wxApp::SetInstance(new FormatShifterApp);
    return wxEntry(argc, argv);
}

}  // namespace quilmo::formatshifter
