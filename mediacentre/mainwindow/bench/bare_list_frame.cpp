// The peer of the start-up benchmark: a bare frame that shows one named list,
// focused, and exits after a while. It links wx alone: the list is named through
// the toolkit's accessibility calls, found in the process at run time, so nothing
// of ours (nor its libraries) is loaded to make the peer slower than it is.
#include <dlfcn.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/timer.h>

namespace {

// GTK 3 draws a list box as a scrolled window holding the tree view that takes
// the focus; that view's accessible object is what the screen reader reads.
void name_list(wxListBox* list, const char* name) {
    using Child = void* (*)(void*);
    using Accessible = void* (*)(void*);
    using SetName = void (*)(void*, const char*);
    auto child = reinterpret_cast<Child>(::dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
    auto accessible =
        reinterpret_cast<Accessible>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    auto set_name = reinterpret_cast<SetName>(::dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    if (!child || !accessible || !set_name || !list->GetHandle()) return;
    if (void* view = child(list->GetHandle()))
        if (void* object = accessible(view)) set_name(object, name);
}

class BareListApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "Bare List", wxDefaultPosition, wxSize(760, 520));
        wxArrayString rows;
        for (int i = 0; i < 20; ++i) rows.Add(wxString::Format("Feed %d", i));
        auto* list = new wxListBox(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, rows);
        name_list(list, "Podcasts");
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
