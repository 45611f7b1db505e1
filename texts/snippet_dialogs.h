// The manager's dialogs: a snippet's properties, the sound it plays, a line of
// text asked for, moving a snippet to a category and managing the categories,
// a clipboard entry's properties and the Quilmo Clip slot.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "texts/records.h"

class wxButton;
class wxCheckBox;
class wxComboBox;
class wxDataViewListCtrl;
class wxListBox;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::texts {

class DataStore;

/// The snippet's fields as checked; `error` holds the refusal when they cannot be stored.
struct CheckedText {
    std::optional<QuilmoText> item;
    std::string error;
};

/// Creates a snippet or changes every property of one. OK checks the fields and
/// keeps the dialog open with a refusal, so nothing typed is lost.
class QuilmoTextPropertiesDialog : public wxDialog {
  public:
    QuilmoTextPropertiesDialog(wxWindow* parent, const DataStore& store, const std::string& title,
                               const std::optional<QuilmoText>& item,
                               const std::string& proposed_category = {},
                               const std::string& proposed_text = {});

    /// The record the fields make, or the first refusal; changes nothing stored.
    CheckedText item_from_values() const;
    /// The record accepted by OK.
    const QuilmoText& accepted() const { return accepted_; }

    wxTextCtrl* name_field() const { return name_; }
    wxTextCtrl* abbreviation_field() const { return abbreviation_; }
    wxTextCtrl* text_field() const { return text_; }
    wxComboBox* category_field() const { return category_; }
    wxCheckBox* enabled_box() const { return enabled_; }
    wxCheckBox* case_box() const { return case_sensitive_; }
    wxCheckBox* speak_box() const { return speak_; }
    wxCheckBox* play_sound_box() const { return play_sound_; }
    wxTextCtrl* sound_field() const { return sound_; }
    wxRadioBox* what_to_say() const { return what_to_say_; }
    /// Works out which conditional controls show, then lays out again.
    void update_visibility();

  private:
    void on_ok();
    void on_choose_sound();
    void on_browse_sound();

    const DataStore& store_;
    std::optional<QuilmoText> item_;
    QuilmoText accepted_;
    wxTextCtrl* name_ = nullptr;
    wxTextCtrl* abbreviation_ = nullptr;
    wxTextCtrl* text_ = nullptr;
    wxComboBox* category_ = nullptr;
    wxCheckBox* enabled_ = nullptr;
    wxCheckBox* case_sensitive_ = nullptr;
    wxCheckBox* speak_ = nullptr;
    wxCheckBox* trailing_space_ = nullptr;
    wxRadioBox* what_to_say_ = nullptr;
    wxStaticText* sound_label_ = nullptr;
    wxCheckBox* play_sound_ = nullptr;
    wxTextCtrl* sound_ = nullptr;
    std::vector<wxButton*> sound_buttons_;
};

/// Picks a snippet's sound among "No sound" and the JAWS and Windows sounds.
class SoundChoiceDialog : public wxDialog {
  public:
    SoundChoiceDialog(wxWindow* parent, const std::string& current_path = {},
                      std::vector<std::pair<std::string, std::string>> sounds = {});
    const std::string& selected_path() const { return selected_path_; }
    wxListBox* list() const { return list_; }

  private:
    std::vector<std::pair<std::string, std::string>> sounds_;
    std::string selected_path_;
    wxListBox* list_ = nullptr;
};

/// One line of text asked for; `value` gives it trimmed.
class TextEntryDialog : public wxDialog {
  public:
    TextEntryDialog(wxWindow* parent, const std::string& title, const std::string& caption,
                    const std::string& value = {});
    std::string value() const;
    wxTextCtrl* field() const { return field_; }

  private:
    wxTextCtrl* field_ = nullptr;
};

/// Asks for one line of text with TextEntryDialog: nothing on Cancel. Tests replace it.
using AskText =
    std::function<std::optional<std::string>(wxWindow* parent, const std::string& title,
                                             const std::string& caption, const std::string& value)>;
std::optional<std::string> ask_with_text_entry(wxWindow* parent, const std::string& title,
                                               const std::string& caption,
                                               const std::string& value);

inline constexpr const char* UNCATEGORISED = "Uncategorised";

/// The category to move a snippet to; empty for none.
class MoveToCategoryDialog : public wxDialog {
  public:
    MoveToCategoryDialog(wxWindow* parent, const std::vector<std::string>& categories,
                         const std::string& current = {});
    std::string category() const;
    wxComboBox* field() const { return combo_; }

  private:
    wxComboBox* combo_ = nullptr;
};

/// Adds, renames and deletes categories. Deletions reach the store as they are
/// confirmed; additions and renames only through Done.
class ManageCategoriesDialog : public wxDialog {
  public:
    /// `after_delete` runs after each deletion reached the store (the window's refresh).
    ManageCategoriesDialog(wxWindow* parent, DataStore& store,
                           std::function<void()> after_delete = {}, AskText ask = {});

    const std::vector<std::string>& categories() const { return categories_; }
    /// Folded opening name to the latest name, for categories that existed at the opening.
    const std::map<std::string, std::string>& renames() const { return renames_; }
    wxDataViewListCtrl* list() const { return list_; }

    void on_add();
    void on_rename();
    void on_delete();

  private:
    void populate(std::optional<size_t> select);
    std::optional<size_t> selected() const;

    DataStore& store_;
    std::function<void()> after_delete_;
    AskText ask_;
    std::vector<std::string> categories_;
    // Each listed name's opening name, empty for one added in this run.
    std::map<std::string, std::string> opening_of_;
    std::map<std::string, std::string> renames_;
    wxDataViewListCtrl* list_ = nullptr;
};

/// How an entry's link or path opens (tests replace it); true when it opened.
struct EntryOpeners {
    std::function<bool(const std::string& url)> open_link;
    std::function<bool(const std::string& path)> open_path_default;
    std::function<bool(const std::string& path)> open_in_file_manager;
};
EntryOpeners desktop_openers();

/// Shows a clipboard entry with its copy time, edits and saves its text, and
/// opens the web address or existing file or folder it names.
class ClipboardEntryPropertiesDialog : public wxDialog {
  public:
    ClipboardEntryPropertiesDialog(wxWindow* parent, DataStore& store, ClipboardHistoryEntry entry,
                                   bool edit = false, EntryOpeners openers = desktop_openers());

    const std::optional<ClipboardHistoryEntry>& saved_entry() const { return saved_; }
    const std::string& link() const { return link_; }
    const std::string& path() const { return path_; }
    wxButton* open_button() const { return open_; }
    wxTextCtrl* text_field() const { return text_; }

    void enter_edit_mode();
    void on_save();
    void on_open();

  private:
    void work_out_targets(const std::string& text);

    DataStore& store_;
    ClipboardHistoryEntry entry_;
    EntryOpeners openers_;
    std::optional<ClipboardHistoryEntry> saved_;
    std::string link_, path_;
    wxTextCtrl* text_ = nullptr;
    wxButton* open_ = nullptr;
    wxButton* edit_ = nullptr;
    wxButton* save_ = nullptr;
};

/// The script of each Quilmo Clip, 1 to 12.
const std::vector<std::string>& quilmo_clip_scripts();

/// Picks one of the twelve Quilmo Clips.
class QuilmoClipSlotDialog : public wxDialog {
  public:
    explicit QuilmoClipSlotDialog(wxWindow* parent);
    const std::string& script_name() const { return script_; }
    /// The chosen clip's number, 1 to 12.
    int slot() const { return slot_; }
    wxListBox* list() const { return list_; }

  private:
    void choose();
    std::string script_;
    int slot_ = 0;
    wxListBox* list_ = nullptr;
};

}  // namespace quilmo::texts
