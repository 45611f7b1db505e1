#include "spellcheck/options_dialog.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <quilmo/platform/accessibility.h>

#include "shell/context_help.h"
#include "shell/data_location.h"
#include "spellcheck/variant.h"

namespace quilmo::spellcheck {

namespace {

const shell::DataLocationVariant& location_variant() {
  return spellcheck_variant().data_location;
}

wxString to_wx(const std::filesystem::path& path) { return wxString::FromUTF8(path.string()); }

}  // namespace

OptionsDialog::OptionsDialog(wxWindow* parent, const std::filesystem::path& data_folder,
                             const std::string& language)
    : wxDialog(parent, wxID_ANY, "Options"), data_folder_(data_folder) {
  using platform::set_accessible_name;
  auto* column = new wxBoxSizer(wxVERTICAL);

  column->Add(new wxStaticText(this, wxID_ANY, "Dictionary"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  wxArrayString choices;
  choices.Add("en_GB");
  choices.Add("en_US");
  dictionary_ = new wxComboBox(this, wxID_ANY, wxString::FromUTF8(language), wxDefaultPosition,
                               wxDefaultSize, choices, wxCB_READONLY);
  dictionary_->SetStringSelection(wxString::FromUTF8(language));
  set_accessible_name(dictionary_, "Dictionary");
  column->Add(dictionary_, 0, wxEXPAND | wxALL, 8);

  column->Add(new wxStaticText(this, wxID_ANY, "Data location"), 0, wxLEFT | wxRIGHT, 8);
  auto* location_row = new wxBoxSizer(wxHORIZONTAL);
  location_ = new wxTextCtrl(this, wxID_ANY, to_wx(data_folder), wxDefaultPosition, wxDefaultSize,
                             wxTE_PROCESS_ENTER);
  set_accessible_name(location_, "Data location");
  browse_ = new wxButton(this, wxID_ANY, "&Browse");
  set_accessible_name(browse_, "Browse");
  location_row->Add(location_, 1, wxALIGN_CENTER_VERTICAL);
  location_row->Add(browse_, 0, wxLEFT, 8);
  column->Add(location_row, 0, wxEXPAND | wxALL, 8);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  restore_ = new wxButton(this, wxID_ANY, "&Restore to Location Default");
  set_accessible_name(restore_, "Restore to Location Default");
  ok_ = new wxButton(this, wxID_OK, "OK");
  set_accessible_name(ok_, "OK");
  cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
  set_accessible_name(cancel_, "Cancel");
  bottom->Add(restore_);
  bottom->AddStretchSpacer();
  bottom->Add(ok_);
  bottom->Add(cancel_, 0, wxLEFT, 8);
  column->Add(bottom, 0, wxEXPAND | wxALL, 8);

  SetSizerAndFit(column);
  SetMinSize(wxSize(std::max(560, GetSize().GetWidth()), GetSize().GetHeight()));
  SetSize(GetMinSize());
  ok_->SetDefault();
  SetEscapeId(wxID_CANCEL);

  browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
  restore_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_restore_default(); });

  wxAcceleratorEntry entries[] = {shell::context_help_accelerator_entry()};
  SetAcceleratorTable(wxAcceleratorTable(1, entries));
  shell::bind_context_help(this, [this] { return context_help_text(); },
                           spellcheck_variant().context_help);
}

void OptionsDialog::on_browse() {
  wxDirDialog chooser(this, "Choose data location base folder", location_->GetValue());
  if (chooser.ShowModal() != wxID_OK) return;
  location_->SetValue(chooser.GetPath());
  location_->SetFocus();
}

void OptionsDialog::on_restore_default() {
  location_->SetValue(to_wx(shell::default_data_folder(location_variant())));
  location_->SetFocus();
}

std::filesystem::path OptionsDialog::selected_folder() const {
  const auto& v = location_variant();
  std::filesystem::path cleaned = shell::clean_typed_path(v, location_->GetValue().utf8_string());
  if (shell::same_path(cleaned, shell::default_data_folder(v))) return shell::default_data_folder(v);
  return shell::resolve_final_data_folder(v, cleaned);
}

std::string OptionsDialog::selected_language() const {
  return dictionary_->GetValue().utf8_string();
}

std::string OptionsDialog::context_help_text() const {
  wxWindow* focus = wxWindow::FindFocus();
  auto within = [focus](wxWindow* control) {
    for (wxWindow* w = focus; w; w = w->GetParent())
      if (w == control) return true;
    return false;
  };
  if (within(dictionary_))
    return "This is the Dictionary combo box. Use Up Arrow and Down Arrow to choose UK English or "
           "US English. The selected dictionary is remembered for future spell checks.";
  if (within(location_))
    return "This is the Data location edit field. Type the base folder where writable data should "
           "be stored. Paths copied from File Explorer with quotation marks are accepted. The app "
           "creates or uses a QuilmoData\\QuilmoSpellCheck folder under the chosen location.";
  if (within(browse_))
    return "This is the Browse button. Press Enter or Space to choose a base folder with the "
           "standard Windows folder browser. The Windows folder browser has its own keyboard "
           "behaviour.";
  if (within(restore_))
    return "This is the Restore to Location Default button. Press Enter or Space to set the data "
           "location back to the normal Quilmo default. When you press OK, current data is copied "
           "back if needed.";
  if (within(ok_))
    return "This is the OK button. Press Enter or Space to save these options. If the data "
           "location has changed, you will be asked to confirm before the change is applied.";
  if (within(cancel_))
    return "This is the Cancel button. Press Enter or Space to close Options without saving "
           "changes.";
  return "This is the Options dialog. Use Tab and Shift+Tab to move through the dictionary, data "
         "location, Browse, Restore to Location Default, OK, and Cancel controls. Press Escape to "
         "close Options.";
}

}  // namespace quilmo::spellcheck
