// Save and Save As of a document tab: the backup first, DOCX through the writer
// or UTF-8 text with LF line ends and its formatted file, the suffix the chosen
// file type gives, the progress message while a Word document is written, and
// the error box, after which the document keeps its changed mark.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/scheduler.h"

class wxWindow;

namespace quilmo::shell {
class SaveReports;
}

namespace quilmo::word {

struct DocumentState;

struct SaveAsRequest {
    std::string start_folder;
    std::string default_filename;
    int filter_index = 0;
    /// The default format's key, for the simple file dialog.
    std::string default_format;
};

/// What Save and Save As need of the window whose document they save.
class DocumentSaveWindow {
  public:
    virtual ~DocumentSaveWindow() = default;
    virtual wxWindow* save_window() = 0;
    virtual DocumentState* active_document() = 0;
    virtual nlohmann::ordered_json& settings() = 0;
    virtual void announce(const std::string& message) = 0;
    virtual void start_progress_messages(const std::string& message) = 0;
    virtual void stop_progress_messages() = 0;
    virtual void update_title() = 0;
    /// Where a window tells a save's failure: a failure of the same file again is
    /// said short, not boxed. Nothing: every failure is boxed.
    virtual shell::SaveReports* save_reports() { return nullptr; }

    // The window's own steps around a save. A backup that fails is told, and the
    // save goes on without it.
    virtual void backup_existing_saved_document() {}
    virtual void remember_cursor_position() {}
    virtual void update_recent_files(const std::filesystem::path&) {}
    /// The program's own file dialog; nothing when the window has none, and the
    /// standard one is shown. An inner nothing is Cancel.
    virtual std::optional<std::optional<std::filesystem::path>> show_simple_save_dialog(
        const SaveAsRequest&) {
        return std::nullopt;
    }
    /// The standard save dialog: the path the type's suffix rule gives, nothing on
    /// Cancel.
    virtual std::optional<std::filesystem::path> show_save_dialog(const SaveAsRequest& request);
};

/// True when the document was saved (through Save As when it must be).
bool save_current_document(DocumentSaveWindow& window);
/// True when it was saved under the chosen path.
bool save_document_as(DocumentSaveWindow& window);

/// A message said again every 20 seconds until stopped.
class ProgressMessages {
  public:
    ProgressMessages(shell::Scheduler& scheduler, std::function<void(const std::string&)> announce);
    void start(const std::string& message);
    void stop();
    bool running() const { return !message_.empty(); }

  private:
    std::function<void(const std::string&)> announce_;
    std::unique_ptr<shell::OneShotTimer> timer_;
    std::string message_;
};

}  // namespace quilmo::word
