// The two Braille dialogs and the Export as Braille command: how a .brf or .brl
// file is opened (print text or cells), and the code, format and line length an
// export is written in.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <wx/dialog.h>

#include "shell/where_am_i.h"
#include "word/engine/braille_export.h"

class wxChoice;
class wxRadioBox;
class wxSpinCtrl;

namespace quilmo::word {

class BrailleOpenDialog : public wxDialog {
  public:
    BrailleOpenDialog(wxWindow* parent, shell::Announce announce);
    /// "cells" for the second choice, else "print".
    std::string selected_mode() const;
    wxRadioBox* mode_box() const { return modes_; }

  private:
    wxRadioBox* modes_ = nullptr;
};

class BrailleExportDialog : public wxDialog {
  public:
    BrailleExportDialog(wxWindow* parent, shell::Announce announce);
    const BrailleCode& selected_code() const;
    const BrailleEncoding& selected_encoding() const;
    int selected_line_length() const;
    BrailleExportChoice choice() const;
    wxChoice* code_list() const { return codes_; }
    wxChoice* format_list() const { return formats_; }
    wxSpinCtrl* line_length_field() const { return length_; }

  private:
    wxChoice* codes_ = nullptr;
    wxChoice* formats_ = nullptr;
    wxSpinCtrl* length_ = nullptr;
};

/// What Export as Braille needs of the window it runs in.
struct BrailleExportRequest {
    wxWindow* parent = nullptr;
    std::string text;
    std::optional<std::filesystem::path> path;
    std::string suggested_filename;
    shell::Announce announce;
    /// The export dialog; nothing on Cancel. Shows BrailleExportDialog when unset.
    std::function<std::optional<BrailleExportChoice>(wxWindow*)> ask_choice;
};

/// The command: the dialog, the save chooser, a question before a file that the
/// suffix change names is replaced, the file, and what is said. True when written.
bool export_braille(const BrailleExportRequest& request);

/// The mode chosen for opening a Braille file; nothing on Cancel.
std::optional<std::string> ask_braille_open_mode(wxWindow* parent, shell::Announce announce);

}  // namespace quilmo::word
