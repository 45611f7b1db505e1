// The confirmation the CD Import task shows before an import starts: the artist
// and album that name the folder and tag the tracks, which the user may correct.
#pragma once

#include <string>
#include <utility>

#include <wx/dialog.h>

class wxTextCtrl;

namespace quilmo::media {

class CDImportConfirmDialog : public wxDialog {
  public:
    CDImportConfirmDialog(wxWindow* parent, const std::string& artist, const std::string& album,
                          int track_count);

    /// The artist and album with surrounding white space removed; the caller puts
    /// "Unknown Artist" or "Unknown Album" in place of an empty one.
    std::pair<std::string, std::string> values() const;

    wxTextCtrl* artist_text() const { return artist_; }
    wxTextCtrl* album_text() const { return album_; }

  private:
    wxTextCtrl* artist_ = nullptr;
    wxTextCtrl* album_ = nullptr;
};

}  // namespace quilmo::media
