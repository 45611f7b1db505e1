/*
 * Shows a notification-area icon by wrapping a toolkit icon object that owns the caller's spec.
 * The spec's entries become a fresh menu at each request, whether the toolkit opens it or
 * make_menu asks for it, so both paths give the same entries. Chosen actions are queued on the
 * application and not run inside the menu's event.
 */
#include "shell/tray_icon.h"

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/taskbar.h>

namespace quilmo::shell {

class TrayIcon::Icon : public wxTaskBarIcon {
  public:
    explicit Icon(TrayIconSpec spec) : spec_(std::move(spec)) {
        const wxBitmap image = wxArtProvider::GetBitmap(
            spec_.art_id.empty() ? wxString(wxART_EXECUTABLE_FILE) : wxString(spec_.art_id),
            wxART_OTHER, wxSize(16, 16));
        if (image.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(image);
            has_image_ = SetIcon(icon, wxString::FromUTF8(spec_.tooltip));
        }
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) {
            if (spec_.on_double_click) spec_.on_double_click();
        });
    }

    wxMenu* build_menu() {
        auto* menu = new wxMenu;
        for (const TrayMenuEntry& entry : spec_.menu) {
            if (entry.label.empty() && !entry.action) {
                menu->AppendSeparator();
                continue;
            }
            // An id of -1 lets the toolkit pick one, so the handler is bound to the item's real id
            // and not to entry.id.
            wxMenuItem* item = menu->Append(entry.id, wxString::FromUTF8(entry.label));
            // Run after the menu has closed: the action may destroy this icon.
            menu->Bind(
                wxEVT_MENU,
                [action = entry.action](wxCommandEvent&) {
                    if (action) wxTheApp->CallAfter(action);
                },
                item->GetId());
        }
        return menu;
    }

    bool has_image_ = false;

  protected:
    wxMenu* CreatePopupMenu() override { return build_menu(); }

  private:
    TrayIconSpec spec_;
};

TrayIcon::TrayIcon(TrayIconSpec spec) : icon_(new Icon(std::move(spec))) {}

TrayIcon::~TrayIcon() {
    // Takes the icon off the screen at once, as the deletion itself may come later.
    icon_->RemoveIcon();
    // Destroy waits for pending events of the icon before deleting it.
    icon_->Destroy();
}

bool TrayIcon::has_image() const { return icon_->has_image_; }

std::unique_ptr<wxMenu> TrayIcon::make_menu() {
    return std::unique_ptr<wxMenu>(icon_->build_menu());
}

}  // namespace quilmo::shell
