// What the settings managers and editors share: the OK and Cancel row, the
// label of the focused button, the list keys and the help sentence of a button.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxListBox;
class wxTextCtrl;
class wxWindow;

namespace quilmo::shell {
class Form;
}

namespace quilmo::social {

/// The field's text as UTF-8.
std::string field_text(const wxTextCtrl* field);
/// "&OK" (the default) and "&Cancel" closing the form.
void ok_cancel_row(shell::Form& form);
/// The label of the button focused in `dialog`, without '&'; empty when the
/// focus is not on a button.
std::string focused_button_label(wxWindow* dialog);
/// "This is the <label> button in <place>. <sentence>" and, when given, `tail`.
std::string button_sentence(const std::string& label, const std::string& place,
                            const std::string& sentence, const std::string& tail = "");
/// Enter (also the keypad's) and Delete in the list call the handlers; other keys
/// go on as usual. A handler left empty lets its key through.
void bind_list_keys(wxListBox* list, std::function<void()> on_enter,
                    std::function<void()> on_delete);
/// The row a refill of `count` rows focuses for a wanted `selection` (wxNOT_FOUND
/// or below: the first): moved into range, nothing for an empty list.
std::optional<size_t> row_in_range(int selection, size_t count);

}  // namespace quilmo::social
