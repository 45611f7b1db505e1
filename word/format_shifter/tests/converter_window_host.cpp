// Hosts the converter window alone for the end-to-end test: the window's program
// folder (settings.json, Open Folder's fallback) is the first argument.
#include <wx/app.h>

#include <filesystem>

#include "word/format_shifter/main_frame.h"

namespace {

class ConverterWindowHost : public wxApp {
  public:
    bool OnInit() override {
        std::filesystem::path folder = std::filesystem::current_path();
        if (argc > 1) folder = std::string(argv[1].utf8_str());
        (new quilmo::format_shifter::MainFrame(folder))->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(ConverterWindowHost);
