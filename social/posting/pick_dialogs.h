// Three small dialogs of the post commands: one link or media address out of a
// post, a longer text to read, and one image attachment out of a post.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>
#include <nlohmann/json.hpp>

class wxListBox;
class wxTextCtrl;

namespace quilmo::social {

class LinkListDialog : public wxDialog {
  public:
    /// Each link as (text, address), in the order shown.
    LinkListDialog(wxWindow* parent, std::vector<std::pair<std::string, std::string>> links,
                   const std::string& title = "Links", const std::string& list_label = "Links",
                   const std::string& action_label = "&Open");
    std::optional<std::string> selected_url() const;
    /// The Play Media caller reads the chosen entry's position here.
    wxListBox* listbox = nullptr;

  private:
    std::vector<std::pair<std::string, std::string>> links_;
};

class TextViewDialog : public wxDialog {
  public:
    TextViewDialog(wxWindow* parent, const std::string& title, const std::string& label,
                   const std::string& text);
    wxTextCtrl* text_field() const { return text_; }

  private:
    wxTextCtrl* text_ = nullptr;
};

class ImageAttachmentDialog : public wxDialog {
  public:
    ImageAttachmentDialog(wxWindow* parent, std::vector<nlohmann::ordered_json> attachments);
    std::optional<nlohmann::ordered_json> selected_attachment() const;
    wxListBox* images_list() const { return list_; }

  private:
    std::vector<nlohmann::ordered_json> attachments_;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::social
