// The window the engine's start opens until QuilmoWord's main window exists: one
// document editor named "Document text" that documents and drafts handed over by
// a second start open in, the title saying which.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <wx/frame.h>

#include "word/engine/instance_server.h"
#include "word/engine/word_start.h"

class wxTextCtrl;

namespace quilmo::word {

class EngineHostFrame : public wxFrame, public InstanceRequestTarget {
  public:
    EngineHostFrame(shell::Speaker& speaker, const WordStartRequest& request,
                    std::uint16_t port = INSTANCE_IPC_PORT);
    ~EngineHostFrame() override;

    wxTextCtrl* editor() const { return editor_; }
    InstanceServer& instance_server() { return *server_; }
    const std::optional<std::string>& current_path() const { return current_path_; }

    /// Reads the file into the editor; an unreadable one is shown in an error box.
    void start_load_document(const std::string& path);
    /// A QuilmoSocial draft ({"token", "title", "text"}) into the editor.
    void open_quilmo_social_return_draft(const std::string& path);
    void update_title();

    void open_social_draft_from_existing_instance(const std::string& path_text) override;
    void open_file_from_existing_instance(const std::string& path_text) override;
    void activate_from_existing_instance() override;

  private:
    void announce(const std::string& message);
    void on_close(wxCloseEvent& event);

    shell::Speaker& speaker_;
    wxTextCtrl* editor_ = nullptr;
    std::unique_ptr<InstanceServer> server_;
    std::optional<std::string> current_path_;
    std::string title_name_;
};

}  // namespace quilmo::word
