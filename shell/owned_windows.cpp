#include "shell/owned_windows.h"

#include <algorithm>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

namespace quilmo::shell {

namespace {

struct Owners {
    // Nested modal loops return in the reverse order of their start: the
    // innermost run is the last.
    std::vector<wxWeakRef<wxDialog>> running;
    std::vector<wxWeakRef<wxWindow>> doomed;
};

Owners& owners() {
    static Owners o;
    return o;
}

bool inside(wxWindow* window, wxWindow* ancestor) {
    for (wxWindow* w = window; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

bool runs_inside(wxWindow* window) {
    const auto& running = owners().running;
    return std::any_of(running.begin(), running.end(),
                       [window](const wxWeakRef<wxDialog>& d) { return d && inside(d, window); });
}

bool owned_by_doomed(wxWindow* dialog) {
    const auto& doomed = owners().doomed;
    return std::any_of(doomed.begin(), doomed.end(),
                       [dialog](const wxWeakRef<wxWindow>& w) { return w && inside(dialog, w); });
}

// One step towards the doomed windows' end: those that own nothing running go now;
// for the rest the innermost loop is ended when it is theirs, and this runs again
// once it has unwound.
void carry_on() {
    auto& o = owners();
    std::vector<wxWindow*> free_now;
    std::erase_if(o.doomed, [&](const wxWeakRef<wxWindow>& w) {
        if (!w) return true;
        if (runs_inside(w)) return false;
        free_now.push_back(w);
        return true;
    });
    for (wxWindow* w : free_now) w->Destroy();
    if (o.doomed.empty() || o.running.empty()) return;
    wxDialog* top = o.running.back();
    if (top && owned_by_doomed(top) && top->IsModal()) top->EndModal(wxID_CANCEL);
}

// Sees every modal dialog of the process, the toolkit's own boxes and choosers too.
class ModalRuns : public wxModalDialogHook {
  public:
    ModalRuns() { Register(); }

  protected:
    int Enter(wxDialog* dialog) override {
        owners().running.emplace_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        auto& running = owners().running;
        auto it = std::find_if(running.rbegin(), running.rend(),
                               [dialog](const wxWeakRef<wxDialog>& d) { return d == dialog; });
        if (it != running.rend())
            running.erase(std::next(it).base());
        else if (!running.empty())
            running.pop_back();
        // Run from the loop this one was nested in, once its caller has done with it.
        if (!owners().doomed.empty() && wxTheApp) wxTheApp->CallAfter([] { carry_on(); });
    }
};

const ModalRuns modal_runs;

}  // namespace

bool owns_modal_dialog(wxWindow* window) { return window && runs_inside(window); }

void destroy_when_unowned(wxWindow* window) {
    if (!window) return;
    if (!runs_inside(window)) {
        window->Destroy();
        return;
    }
    auto& o = owners();
    if (std::none_of(o.doomed.begin(), o.doomed.end(),
                     [window](const wxWeakRef<wxWindow>& w) { return w == window; }))
        o.doomed.emplace_back(window);
    carry_on();
}

}  // namespace quilmo::shell
