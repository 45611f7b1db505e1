// spellcheck_e2e_editor: a small window with one text field standing in for the
// program the user copies text from. Its field's content is written to the file
// named by --report whenever it changes, so a test can see what was pasted.
#include <fstream>

#include <wx/wx.h>

#include <quilmo/platform/accessibility.h>

namespace {

class EditorApp : public wxApp {
  public:
    bool OnInit() override {
        wxString title = "Spell test editor", text, report;
        for (int i = 1; i + 1 < argc; i += 2) {
            wxString key = argv[i];
            if (key == "--title") title = argv[i + 1];
            if (key == "--text") text = argv[i + 1];
            if (key == "--report") report = argv[i + 1];
        }
        report_ = report;
        auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(500, 200));
        auto* panel = new wxPanel(frame);
        field_ = new wxTextCtrl(panel, wxID_ANY, text, wxDefaultPosition, wxDefaultSize);
        quilmo::platform::set_accessible_name(field_, "Editor text");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(field_, 0, wxEXPAND | wxALL, 10);
        panel->SetSizer(sizer);
        field_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { write_report(); });
        frame->Show();
        field_->SetFocus();
        write_report();
        return true;
    }

  private:
    void write_report() {
        if (report_.empty()) return;
        std::string path = report_.utf8_string();
        {
            std::ofstream out(path + ".tmp", std::ios::binary);
            out << field_->GetValue().utf8_string();
        }
        std::rename((path + ".tmp").c_str(), path.c_str());
    }
    wxTextCtrl* field_ = nullptr;
    wxString report_;
};

}  // namespace

wxIMPLEMENT_APP(EditorApp);
