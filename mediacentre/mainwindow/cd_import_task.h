// The CD Import task over the main window's hidden panel: drives, reading a
// disc, the checked track list with its edits, and the import on a worker
// thread with spoken progress. The backend and the confirmation are swappable.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mediacentre/engine/cd_import.h"

namespace quilmo::shell {
class BackgroundTask;
class ProgressWindow;
class Scheduler;
}  // namespace quilmo::shell

namespace quilmo::media {

class MainFrame;

/// "Selected, 01. Title, Artist" or "Not selected, ...".
std::string cd_track_label(const CdTrack& track, bool checked);

class CdImportTask {
  public:
    CdImportTask(MainFrame& frame, shell::Scheduler& scheduler);
    ~CdImportTask();

    void on_cd_refresh(bool speak = true);
    void on_read_disc();
    void on_select_all(bool checked);
    void on_track_selected();
    void on_track_checked(int row);
    void on_track_field_changed();
    void on_browse();
    void on_import();
    /// Stops a running import (as Cancel or Escape in its progress window do): the
    /// track being made is removed, the whole ones stay.
    void on_cancel();

    /// The backend for the import method; tests put a stand-in here.
    std::function<std::unique_ptr<CDImportBackend>()> make_backend;
    /// The confirmation: the artist and album to use, nothing for Cancel.
    std::function<std::optional<std::pair<std::string, std::string>>(
        const std::string& artist, const std::string& album, int count)>
        confirm;

    std::vector<CdDrive> cd_drives;
    std::vector<CdTrack> cd_tracks;
    bool cd_importing = false;
    bool updating_cd_track_fields = false;

  private:
    void set_status(const std::string& text, bool speak);
    const CdDrive* selected_drive();
    void list_tracks(const std::vector<CdTrack>& reported, const std::string& album,
                     const std::string& album_artist);
    void load_track_fields();
    void relabel(int row);
    void enable_controls(bool on);
    void finish(CdImportResult result, const std::filesystem::path& album_folder);
    void fail(const std::string& error);
    void end_stopped(std::size_t imported);
    void show_progress(const std::string& message);
    void close_progress();

    MainFrame& frame_;
    shell::Scheduler& scheduler_;
    // Set by a cancel and as the window goes; the worker stops at its next check and
    // is joined, so its ffmpeg and partial files end with it.
    std::shared_ptr<std::atomic<bool>> stop_;
    std::size_t import_count_ = 0;
    std::size_t tracks_started_ = 0;
    shell::ProgressWindow* progress_ = nullptr;  // owned by the frame; destroyed at the end
    std::unique_ptr<shell::BackgroundTask> worker_;
};

}  // namespace quilmo::media
