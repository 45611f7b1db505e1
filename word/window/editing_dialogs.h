// The dialogs of QuilmoWord's search, Sort Lines and Font commands. They only
// collect what the user chooses; the main window searches, sorts and formats.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "shell/scheduler.h"
#include "shell/where_am_i.h"
#include "word/engine/document_state.h"

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxRadioBox;
class wxSpinCtrl;
class wxStaticBox;
class wxTextCtrl;

namespace quilmo::word {

/// Find or Find Backward: the recent searches above the Find text field.
class FindDialog : public wxDialog {
  public:
    FindDialog(wxWindow* parent, const std::string& title, const std::string& find_text = "",
               const std::vector<std::string>& history = {}, shell::Announce announce = nullptr);
    /// The history entry taken, else the Find text field exactly as typed.
    std::string value() const;

    wxListBox* history_list() const { return history_; }
    wxTextCtrl* find_field() const { return field_; }

  private:
    void take_history_row();
    std::string where_am_i() const;
    wxListBox* history_ = nullptr;
    wxTextCtrl* field_ = nullptr;
    std::string chosen_;
    std::string title_;
    shell::Announce announce_;
};

/// Find and Replace: the find text and its replacement, then Replace All.
class FindReplaceDialog : public wxDialog {
  public:
    FindReplaceDialog(wxWindow* parent, const std::string& find_text = "",
                      shell::Announce announce = nullptr);
    /// (find text, replacement) exactly as typed.
    std::pair<std::string, std::string> values() const;

    wxTextCtrl* find_field() const { return find_; }
    wxTextCtrl* replace_field() const { return replace_; }

  private:
    wxTextCtrl* find_ = nullptr;
    wxTextCtrl* replace_ = nullptr;
};

/// Sort Lines: what to sort by and in which direction.
class SortLinesDialog : public wxDialog {
  public:
    explicit SortLinesDialog(wxWindow* parent, shell::Announce announce = nullptr);
    /// "alphabetical", "whole_number" or "date".
    std::string sort_mode() const;
    /// Whether the second order (Z to A, Descending) is chosen.
    bool descending() const;

    wxChoice* sort_by() const { return sort_by_; }
    wxRadioBox* order_box() const { return order_; }

  private:
    void relabel_orders();
    wxChoice* sort_by_ = nullptr;
    wxRadioBox* order_ = nullptr;
};

/// The installed fonts' face names as the Font dialog lists them: no empty names,
/// none beginning with "@", in plain character order; four common faces when the
/// system gives none.
std::vector<std::string> font_dialog_faces(std::vector<std::string> system_faces);
/// The row of the first face at or after `selected` (the first row without one),
/// going round the list once, whose case-folded name begins with `prefix`.
std::optional<std::size_t> font_search_match(const std::vector<std::string>& faces,
                                             const std::string& prefix,
                                             std::optional<std::size_t> selected);

inline constexpr shell::Milliseconds FONT_SEARCH_PAUSE{900};
inline constexpr int FONT_MIN_POINT_SIZE = 6;
inline constexpr int FONT_MAX_POINT_SIZE = 96;

/// Font: face, size, style and underline for the selection or new text, or saved as
/// the default font (the Apply result, `default_requested()` true).
class FormattingDialog : public wxDialog {
  public:
    /// The size is held within 6 and 96; a style other than the four shows Regular.
    FormattingDialog(wxWindow* parent, const std::string& face_name = "", int point_size = 12,
                     const std::string& font_style = "Regular", bool underlined = false,
                     shell::Announce announce = nullptr, shell::Scheduler* scheduler = nullptr,
                     std::vector<std::string> system_faces = {});
    FontValues values() const;
    bool default_requested() const { return default_requested_; }

    /// A key in the font list: true when the typed search took it.
    bool font_list_key(char32_t character, int key_code, bool ctrl, bool alt);
    const std::string& typed_text() const { return typed_; }

    wxListBox* font_list() const { return fonts_; }
    wxSpinCtrl* size_field() const { return size_; }
    wxChoice* style_list() const { return styles_; }
    wxCheckBox* underline_box() const { return underline_; }
    wxWindow* default_button() const { return default_button_; }

  private:
    std::string where_am_i() const;
    std::vector<std::string> faces_;
    std::vector<std::string> folded_faces_;
    wxListBox* fonts_ = nullptr;
    wxSpinCtrl* size_ = nullptr;
    wxChoice* styles_ = nullptr;
    wxCheckBox* underline_ = nullptr;
    wxWindow* default_button_ = nullptr;
    bool default_requested_ = false;
    std::string typed_;
    std::unique_ptr<shell::OneShotTimer> typed_timer_;
};

}  // namespace quilmo::word
