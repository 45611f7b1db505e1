// e2e_named_window: a small window of the controls the suite uses, every one
// named through the platform, for testing the AT-SPI checker itself. With
// --unnamed one button is left without a name, which the checker must catch.
#include <wx/dataview.h>
#include <wx/wx.h>

#include <quilmo/platform/accessibility.h>

namespace {

using quilmo::platform::set_accessible_name;

class NamedWindowApp : public wxApp {
  public:
    bool OnInit() override {
        bool unnamed = false;
        wxString title = "Named window test";
        for (int i = 1; i < argc; ++i) {
            wxString arg = argv[i];
            if (arg == "--unnamed") unnamed = true;
            if (arg == "--title" && i + 1 < argc) title = argv[++i];
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(500, 500));
        auto* panel = new wxPanel(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);

        auto* line = new wxTextCtrl(panel, wxID_ANY, "one line");
        set_accessible_name(line, "Search text");
        auto* lines = new wxTextCtrl(panel, wxID_ANY, "first\nsecond", wxDefaultPosition,
                                     wxSize(-1, 60), wxTE_MULTILINE);
        set_accessible_name(lines, "Notes");
        auto* list = new wxListBox(panel, wxID_ANY);
        list->Append("Alpha");
        list->Append("Beta");
        set_accessible_name(list, "Stations");
        auto* table = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 80));
        table->AppendTextColumn("Title");
        table->AppendTextColumn("Length");
        wxVector<wxVariant> row;
        row.push_back(wxVariant("Morning"));
        row.push_back(wxVariant("3:20"));
        table->AppendItem(row);
        row.assign(2, wxVariant(""));
        table->AppendItem(row);  // an empty row is content, not a control
        set_accessible_name(table, "Episodes");
        auto* choice = new wxChoice(panel, wxID_ANY);
        choice->Append("Speakers");
        choice->Append("Headphones");
        choice->SetSelection(0);
        set_accessible_name(choice, "Output device");
        auto* check = new wxCheckBox(panel, wxID_ANY, "Repeat");
        set_accessible_name(check, "Repeat");
        auto* ok = new wxButton(panel, wxID_OK, "OK");
        set_accessible_name(ok, "OK");
        // An icon-like button without a label: only set_accessible_name gives it a name.
        auto* play = new wxButton(panel, wxID_ANY, "", wxDefaultPosition, wxSize(40, -1));
        if (!unnamed) set_accessible_name(play, "Play");

        for (wxWindow* control :
             std::initializer_list<wxWindow*>{line, lines, list, table, choice, check, ok, play})
            sizer->Add(control, 0, wxEXPAND | wxALL, 4);
        panel->SetSizer(sizer);
        frame->Show();
        line->SetFocus();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(NamedWindowApp);
