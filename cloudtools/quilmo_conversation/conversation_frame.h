// QuilmoConversation's window: one button starts and stops a live spoken
// conversation, a read-only transcript collects questions and answers, and Options
// chooses and previews the assistant's voice.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "cloudtools/cloud_tool_frame.h"
#include "cloudtools/quilmo_conversation/conversation_client.h"
#include "cloudtools/quilmo_conversation/realtime_session.h"
#include "shell/background_task.h"
#include "shell/variant.h"

class wxChoice;

namespace quilmo::cloudtools::conversation {

inline constexpr const char* APP_TITLE = "Quilmo Conversation";
inline constexpr const char* SETTINGS_FILE =
    R"(C:\QuilmoData\QuilmoApps\QuilmoConversation\settings.json)";
// Declared here and defined elsewhere, so code that runs during static initialisation in another
// source file must not read it: the order between files is not fixed.
extern const std::vector<std::string> VOICE_NAMES;

const shell::ShellVariant& conversation_variant();

class QuilmoConversationFrame;

// Holds a plain pointer back to the frame that opened it, so it must not outlive that frame. The
// accessors hand out its own controls, which stop being valid when the dialog is destroyed.
class OptionsDialog : public wxDialog {
  public:
    OptionsDialog(QuilmoConversationFrame* owner, const std::string& voice);
    std::string chosen_voice() const;
    wxChoice* voice_combo() const { return voice_; }
    wxButton* preview_button() const { return preview_; }
    wxButton* ok_button() const { return ok_; }
    std::string get_context_help() const;

  private:
    QuilmoConversationFrame* owner_;
    wxChoice* voice_ = nullptr;
    wxButton* preview_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
};

class QuilmoConversationFrame : public CloudToolFrame {
  public:
    /// `realtime_url` and `api_url` empty: the services' addresses.
    QuilmoConversationFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                            std::string realtime_url = "", std::string api_url = "");
    ~QuilmoConversationFrame() override;

    void toggle_live_conversation();
    void start_live_conversation();
    void stop_live_conversation();
    void interrupt_live_response();
    // Overridden to do nothing, so a call to the base class's cancel hook leaves a running
    // conversation alone.
    void on_cancel() override {}
    void on_copy_transcript();
    void on_clear();
    void on_options();
    void preview_voice(const std::string& voice);
    void play_voice_preview(const std::filesystem::path& path);
    void report_error(const std::string& message);
    std::string get_context_help() const;

    const std::string& voice() const { return voice_; }
    // False both without a session and with one that has ended. The connection thread clears the
    // running flag before its posted on_stopped reaches the window, so for a moment this can be
    // false while holds_session() is still true.
    bool live() const { return session_ && session_->running(); }
    bool holds_session() const { return session_ != nullptr; }
    wxButton* live_button() const { return live_; }
    wxButton* stop_audio_button() const { return stop_audio_; }
    wxButton* copy_button() const { return copy_; }
    wxTextCtrl* transcript() const { return transcript_; }
    // Gives a reference to the member, not a copy: a caller that keeps it sees later changes and
    // must not use it after the frame is gone.
    const std::optional<std::filesystem::path>& current_audio_path() const {
        return current_audio_path_;
    }
    void set_access_ini(std::filesystem::path p) { access_ini_ = std::move(p); }

  private:
    void build();
    void update_transcript();
    void cleanup_audio_file();
    std::string ensure_api_key();
    void on_key(wxKeyEvent& event);
    void on_close_window(wxCloseEvent& event);

    std::string realtime_url_, api_url_;
    std::filesystem::path access_ini_;
    std::string voice_;
    std::string api_key_;
    std::string pending_question_;
    std::vector<HistoryEntry> history_;
    // Resetting or replacing this pointer runs the session's destructor, which makes callbacks
    // already queued for the UI do nothing and then stops the connection.
    std::unique_ptr<RealtimeConversationSession> session_;
    // Members are destroyed in reverse order, so preview_task_, declared last, goes before this
    // player does.
    AudioPlayer audio_player_;
    std::optional<std::filesystem::path> current_audio_path_;
    // Shared, so a copy held elsewhere stays readable after the frame is destroyed, which a plain
    // bool member would not.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // wxWidgets destroys child controls with their parent window, so these pointers are not
    // deleted by hand.
    wxButton* live_ = nullptr;
    wxButton* stop_audio_ = nullptr;
    wxButton* copy_ = nullptr;
    wxButton* clear_ = nullptr;
    wxButton* options_ = nullptr;
    wxButton* exit_ = nullptr;
    wxTextCtrl* transcript_ = nullptr;
    OptionsDialog* options_dialog_ = nullptr;
    // A newer preview drops what an older one has not delivered.
    shell::BackgroundTask preview_task_{scheduler_, shell::BackgroundTask::OnCancel::Abandon};
};

}  // namespace quilmo::cloudtools::conversation
