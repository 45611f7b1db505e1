// Options dialog test support: clicks, and a dialog that is shown and in front
// before keys are sent to it.
#pragma once

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>

#include "mediacentre/dialogs/tests/dialog_test_support.h"
#include "mediacentre/engine/shortcut_actions.h"

namespace quilmo::media::testing {

/// The list index of a visible action.
inline int action_index(std::string_view key) {
    const auto& actions = shortcut_actions();
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i].key == key) return static_cast<int>(i);
    return -1;
}

}  // namespace quilmo::media::testing
