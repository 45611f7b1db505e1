/*
 * Builds three dialogs with shell::Form and reads the user's choice back from two of them. The
 * list dialogs keep the items they were given beside a list box filled in the same order, so the
 * selected row number is also the index into the stored items; selection() takes that step for
 * both. The third shows read-only text and has no result beyond being closed. The selection is
 * read from the live list box, so callers must ask for it before the dialog is destroyed.
 */
#include "social/posting/pick_dialogs.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "base/json.h"
#include "base/text.h"
#include "shell/form_builder.h"
#include "social/ui/activation.h"
#include "social/variant.h"

namespace quilmo::social {

using shell::wx;

namespace {

// OK on a double click, as on the default button.
void double_click_ends(wxDialog* dialog, wxListBox* list) {
    // The captured pointer stays good because the list is destroyed together with its dialog.
    list->Bind(wxEVT_LISTBOX_DCLICK,
               [dialog](wxCommandEvent&) { shell::end_dialog(dialog, wxID_OK); });
}

// Gives the selected row as an index, or nothing without a selection. count is the number of items
// behind the list, so a returned index can be used on them directly.
std::optional<std::size_t> selection(const wxListBox* list, std::size_t count) {
    const int at = list->GetSelection();
    if (at == wxNOT_FOUND || std::size_t(at) >= count) return std::nullopt;
    return std::size_t(at);
}

}  // namespace

LinkListDialog::LinkListDialog(wxWindow* parent,
                               std::vector<std::pair<std::string, std::string>> links,
                               const std::string& title, const std::string& list_label,
                               const std::string& action_label)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      links_(std::move(links)) {
    std::vector<std::string> rows;
    // Reads links_, since the parameter was moved from above. A link whose text is its own address
    // would otherwise be read out twice; one with the text "Site" shows as "Site: " and the
    // address.
    for (const auto& [text, address] : links_)
        rows.push_back(text == address ? address : text + ": " + address);
    shell::Form form(this);
    listbox = form.list(list_label, rows, 200, 1);
    // An empty list has no row 0 to select; selected_url then gives nullopt.
    if (!rows.empty()) listbox->SetSelection(0);
    const auto buttons = form.buttons({{wxID_OK, action_label, ""}, {wxID_CANCEL, "&Cancel", ""}});
    buttons[0]->SetDefault();
    form.finish("Choose an address in the list and press Enter.",
                quilmo_social_variant().context_help);
    double_click_ends(this, listbox);
    Fit();
    SetSize(650, 350);
    // Comes after the final size, on which the centre depends.
    CentreOnParent();
    focus_when_shown(this, listbox);
}

std::optional<std::string> LinkListDialog::selected_url() const {
    const auto at = selection(listbox, links_.size());
    if (!at) return std::nullopt;
    // Goes by position, not by the row's words, so two rows that read alike still give their own
    // addresses.
    return links_[*at].second;
}

TextViewDialog::TextViewDialog(wxWindow* parent, const std::string& title, const std::string& label,
                               const std::string& text)
    : wxDialog(parent, wxID_ANY, wx(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    shell::Form form(this);
    text_ = form.multiline(label, text, 240, wxTE_READONLY, 1);
    const auto buttons = form.buttons({{wxID_CLOSE, "&Close", ""}});
    buttons[0]->SetDefault();
    form.finish("Read the text with the Arrow keys; Escape or Close closes it.",
                quilmo_social_variant().context_help);
    // Escape goes to a Cancel button by default, and this dialog has none.
    SetEscapeId(wxID_CLOSE);
    buttons[0]->Bind(wxEVT_BUTTON,
                     [this](wxCommandEvent&) { shell::end_dialog(this, wxID_CLOSE); });
    SetSize(650, 420);
    CentreOnParent();
    focus_when_shown(this, text_);
}

ImageAttachmentDialog::ImageAttachmentDialog(wxWindow* parent,
                                             std::vector<nlohmann::ordered_json> attachments)
    : wxDialog(parent, wxID_ANY, "Images", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      attachments_(std::move(attachments)) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        const std::string description =
            base::python_strip(base::json_string(attachments_[i], "description"));
        // Numbers count all images from 1, described or not: if the first has a description and
        // the second has none, the second is "Image 2". A description of spaces counts as none.
        rows.push_back(description.empty() ? "Image " + std::to_string(i + 1) : description);
    }
    shell::Form form(this);
    list_ = form.list("Images", rows, 160, 1);
    if (!rows.empty()) list_->SetSelection(0);
    const auto buttons = form.buttons({{wxID_OK, "&OK", ""}, {wxID_CANCEL, "&Cancel", ""}});
    buttons[0]->SetDefault();
    form.finish("Choose an image in the list and press Enter.",
                quilmo_social_variant().context_help);
    double_click_ends(this, list_);
    SetSize(560, 320);
    CentreOnParent();
    focus_when_shown(this, list_);
}

std::optional<nlohmann::ordered_json> ImageAttachmentDialog::selected_attachment() const {
    const auto at = selection(list_, attachments_.size());
    if (!at) return std::nullopt;
    // Returned as a copy, so it stays valid after the dialog is gone.
    return attachments_[*at];
}

}  // namespace quilmo::social
