// The player's Add MP3 Chapter dialog: a title and a precise time for a new
// chapter, with a short preview of the point and quarter-second nudges.
#pragma once

#include <optional>
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

namespace quilmo::media {

/// What the player window offers the chapter dialog: play briefly from a point
/// and return to where it was.
class ChapterPreviewer {
  public:
    virtual ~ChapterPreviewer() = default;
    virtual void preview_mp3_chapter_position(long long position_ms) = 0;
};

class AddMP3ChapterDialog : public wxDialog {
  public:
    static constexpr long long NUDGE_MS = 250;

    /// The preview is the parent's when the parent is a ChapterPreviewer.
    AddMP3ChapterDialog(wxWindow* parent, long long initial_position_ms = 0);

    /// The Time position text as whole milliseconds; no value when it is no time.
    std::optional<long long> position_ms() const;
    void set_position_ms(long long position_ms);

    wxTextCtrl* title_field() const { return title_; }
    wxTextCtrl* time_field() const { return time_; }
    wxButton* preview_button() const { return preview_; }
    wxButton* earlier_button() const { return earlier_; }
    wxButton* later_button() const { return later_; }

    void nudge(long long step_ms);
    void on_preview();

  private:
    void update_nudge_controls();
    void report_invalid_time();

    ChapterPreviewer* previewer_ = nullptr;
    wxTextCtrl* title_ = nullptr;
    wxTextCtrl* time_ = nullptr;
    wxButton* preview_ = nullptr;
    wxButton* earlier_ = nullptr;
    wxButton* later_ = nullptr;
};

}  // namespace quilmo::media
