/*
 * Gives each command name one window id and keeps the pairs in a static table, so a repeated name
 * gets the same id back.
 */
#include "mediacentre/mainwindow/shortcut_ids.h"

#include <map>
#include <string>

#include <wx/window.h>

namespace quilmo::media {

int shortcut_command_id(std::string_view name) {
    static std::map<std::string, int, std::less<>> ids = {{"ID_STOP", wxID_STOP}};
    const auto found = ids.find(name);
    if (found != ids.end()) return found->second;
    const int id = wxWindow::NewControlId();
    ids.emplace(std::string(name), id);
    return id;
}

}  // namespace quilmo::media
