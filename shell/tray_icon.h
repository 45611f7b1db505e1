// A program's icon in the notification area: its image, tooltip and a context
// menu built anew each time it opens, with the program's entries and handlers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxMenu;

namespace quilmo::shell {

/// An entry with neither label nor action is a separator.
struct TrayMenuEntry {
    std::string label;
    std::function<void()> action;
    int id = -1;  // the toolkit's command id (wxID_OPEN, wxID_EXIT); -1: any
};

struct TrayIconSpec {
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;
    /// A left double-click on the icon.
    std::function<void()> on_double_click;
    /// The stock art of the image ("" for the executable-file symbol; "wxART_INFORMATION" ...).
    std::string art_id;
};

class TrayIcon {
  public:
    /// Puts the icon (the toolkit's stock image for an executable file, 16 by 16)
    /// into the notification area; without that image nothing is shown.
    explicit TrayIcon(TrayIconSpec spec);
    /// Removes the icon from the notification area.
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    /// Whether an image was set (the icon shows where a notification area is).
    bool has_image() const;
    /// The context menu as it would open now (the caller owns it).
    std::unique_ptr<wxMenu> make_menu();

  private:
    class Icon;
    Icon* icon_;
};

}  // namespace quilmo::shell
