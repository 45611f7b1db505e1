// The window the engine's start opens until QuilmoWord's main window exists: one
// document editor named "Document text" in a tab record, that documents and
// drafts handed over by a second start open in, with Save (Ctrl+S) and Save As
// (Ctrl+Shift+S); the title says which document it shows and whether it changed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/frame.h>

#include <nlohmann/json.hpp>

#include "shell/background_task.h"
#include "shell/scheduler.h"
#include "word/engine/document_editor.h"
#include "word/engine/document_saving.h"
#include "word/engine/document_state.h"
#include "word/engine/instance_server.h"
#include "word/engine/word_start.h"

namespace quilmo::word {

/// A QuilmoSocial draft file's return token (trimmed), title (trimmed, "QuilmoSocial
/// Draft" when none) and text.
struct SocialDraft {
    std::string token, title, text;
};
/// Reads a draft; an unreadable one, or one without a token, is shown in an error
/// box and said, and gives nothing.
std::optional<SocialDraft> read_social_draft(wxWindow* parent, const std::string& path,
                                             const std::function<void(const std::string&)>& say);
/// A draft read by read_social_draft into the editor, without a path, unchanged.
void put_social_draft_into(DocumentEditor& editor, DocumentState& document,
                           const SocialDraft& draft);
/// A QuilmoSocial draft ({"token", "title", "text"}) into the editor, without a path.
bool load_social_draft_into(wxWindow* parent, DocumentEditor& editor, DocumentState& document,
                            const std::string& path,
                            const std::function<void(const std::string&)>& say);

class EngineHostFrame : public wxFrame, public InstanceRequestTarget, public DocumentSaveWindow {
  public:
    /// `scheduler`: where the window's timed messages and the reads' results run;
    /// the UI's event loop when none.
    EngineHostFrame(shell::Speaker& speaker, const WordStartRequest& request,
                    std::uint16_t port = INSTANCE_IPC_PORT, shell::Scheduler* scheduler = nullptr);
    ~EngineHostFrame() override;

    DocumentEditor* editor() const { return editor_; }
    DocumentState& document() { return document_; }
    InstanceServer& instance_server() { return *server_; }
    const std::optional<std::filesystem::path>& current_path() const { return document_.path; }

    /// Reads the document into the editor with its formatting, on a worker unless it
    /// is plain text (asking for a Braille file's mode); an unreadable one is shown
    /// in an error box. A new opening cancels the one under way.
    void start_load_document(const std::string& path);
    /// A QuilmoSocial draft ({"token", "title", "text"}) into the editor.
    void open_quilmo_social_return_draft(const std::string& path);

    void open_social_draft_from_existing_instance(const std::string& path_text) override;
    void open_file_from_existing_instance(const std::string& path_text) override;
    void activate_from_existing_instance() override;

    // The save road's window.
    wxWindow* save_window() override { return this; }
    DocumentState* active_document() override { return &document_; }
    nlohmann::ordered_json& settings() override { return settings_; }
    void announce(const std::string& message) override;
    void start_progress_messages(const std::string& message) override;
    void stop_progress_messages() override;
    void update_title() override;

    /// The key handler the editor calls: Ctrl+S and Ctrl+Shift+S; the rest goes on.
    void on_native_editor_key(NativeKeyEventAdapter& event);
    void on_native_editor_after_char(const std::string& kind);

  private:
    void on_close(wxCloseEvent& event);
    void finish_load_document(const std::filesystem::path& path, const std::string& raw_text);
    void load_document_failed(const std::filesystem::path& path, const std::string& message);

    shell::Speaker& speaker_;
    DocumentEditor* editor_ = nullptr;
    DocumentState document_{nullptr};
    nlohmann::ordered_json settings_ = nlohmann::ordered_json::object();
    shell::Scheduler& scheduler_;
    std::unique_ptr<ProgressMessages> progress_;
    std::unique_ptr<shell::BackgroundTask> load_;
    std::unique_ptr<InstanceServer> server_;
};

}  // namespace quilmo::word
