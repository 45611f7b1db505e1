/*
 * Gives the tray icon its tooltip, double click and menu, tied to a window it does not own.
 */
#include "social/ui/tray_icon.h"

#include <wx/artprov.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "social/core/constants.h"
#include "social/core/services.h"

namespace quilmo::social {

QuilmoSocialTaskBarIcon::QuilmoSocialTaskBarIcon(wxTopLevelWindow* frame,
                                                 TimelineWindowServices& services) {
    // Turns null when the frame is destroyed, so a late click then does nothing.
    wxWeakRef<wxTopLevelWindow> weak(frame);
    // services is captured by reference and must live as long as the frame.
    auto restore = [weak, &services] {
        if (weak) services.restore_from_tray(true);
    };
    shell::TrayIconSpec spec;
    spec.tooltip = APP_NAME;
    spec.art_id = wxART_INFORMATION;
    spec.on_double_click = restore;
    spec.menu = {{"Restore", restore, wxID_OPEN},
                 {"", {}, -1},
                 {"Exit",
                  [weak] {
                      // true forces the close: the frame's close handler cannot veto it.
                      if (weak) weak->Close(true);
                  },
                  wxID_EXIT}};
    icon_ = std::make_unique<shell::TrayIcon>(std::move(spec));
}

}  // namespace quilmo::social
