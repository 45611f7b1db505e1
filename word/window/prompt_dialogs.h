// The small prompts of QuilmoWord's window: one line of text under a prompt, the line
// a Quilmo Point will be recognised by, several lines under a prompt, and a text to
// read. Each speaks its where-am-I line on Ctrl+Shift+I and shows its help on
// Ctrl+Alt+Z.
#pragma once

#include <string>

#include <wx/dialog.h>

#include "shell/where_am_i.h"

class wxTextCtrl;

namespace quilmo::word {

class TextEntryDialog : public wxDialog {
  public:
    TextEntryDialog(wxWindow* parent, const std::string& title, const std::string& prompt,
                    const std::string& value, shell::Announce announce);
    /// The field as typed (not trimmed).
    std::string value() const;

  private:
    wxTextCtrl* field_;
};

class QuilmoPointDialog : public wxDialog {
  public:
    QuilmoPointDialog(wxWindow* parent, int point_number, const std::string& line_text,
                      shell::Announce announce);
    /// The field without outer white space.
    std::string value() const;

  private:
    wxTextCtrl* field_;
};

class MultiLineTextEntryDialog : public wxDialog {
  public:
    MultiLineTextEntryDialog(wxWindow* parent, const std::string& title, const std::string& prompt,
                             const std::string& value, shell::Announce announce);
    /// The field as typed, lines separated by line feeds.
    std::string value() const;

  private:
    wxTextCtrl* field_;
};

class ReadOnlyTextDialog : public wxDialog {
  public:
    ReadOnlyTextDialog(wxWindow* parent, const std::string& title, const std::string& label,
                       const std::string& text, shell::Announce announce);
};

/// A help text written with " / " between its lines, as lines.
std::string help_text_lines(const std::string& text);

/// "<n> characters" counts code points of the field's whole text.
std::size_t field_character_count(const wxTextCtrl* field);

}  // namespace quilmo::word
