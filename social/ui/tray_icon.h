// The notification-area icon of the main window while it is hidden there.
#pragma once

#include <memory>

#include "shell/tray_icon.h"

class wxTopLevelWindow;

namespace quilmo::social {

class TimelineWindowServices;

/// "Restore" (and a double click) restores the window, "Exit" closes it.
class QuilmoSocialTaskBarIcon {
  public:
    QuilmoSocialTaskBarIcon(wxTopLevelWindow* frame, TimelineWindowServices& services);
    shell::TrayIcon& icon() { return *icon_; }

  private:
    std::unique_ptr<shell::TrayIcon> icon_;
};

}  // namespace quilmo::social
