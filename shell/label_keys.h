// Access keys of a window: a label's key (the letter marked with & in its text)
// moves the focus to the control it labels, and a check, for tests, that no two
// controls of one window share a key.
#pragma once

#include <string>
#include <vector>

class wxStaticText;
class wxString;
class wxWindow;

namespace quilmo::shell {

/// The access key of a label text, lower-cased: the character after a single &
/// ("&&" is a plain ampersand); 0 when the text has none.
wchar_t access_key_of(const wxString& label);

/// Makes the label's access key move the focus to `control` (a field, a choice, a
/// list) and tells the screen reader that the label labels it.
void link_label(wxStaticText* label, wxWindow* control);

/// The control whose label `label` is (link_label); nullptr when none.
wxWindow* labelled_control(wxWindow* label);

/// One line per access key that two or more shown controls of `window` share,
/// such as `Alt+D: "&Delete" and "&Details"`, menu titles counted; empty when each
/// key is the window's only one. Controls on different pages of one notebook
/// never meet, so they may share a key. With `live`, only the keys a press would
/// reach now count: a greyed control's key, or a label's over a greyed control,
/// is left out.
std::vector<std::string> shared_access_keys(wxWindow* window, bool live = false);

}  // namespace quilmo::shell
