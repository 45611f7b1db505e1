// QuilmoMusicRecognition's one window: the playback device that carries the music,
// Recognize (Enter from any control), the spoken status, the results page opened
// in the browser and the JAWS watch that closes the window when JAWS has gone.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/frame.h>

#include "cloudtools/quilmo_music_recognition/recognition_capture.h"
#include "cloudtools/quilmo_music_recognition/recognition_client.h"
#include "shell/background_task.h"
#include "shell/screen_reader_watch.h"

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace quilmo::shell {
class Speaker;
}

namespace quilmo::cloudtools::music {

inline constexpr const char* TITLE = "Quilmo Music Recognition";

/// Where the recognition service is and its token; the token stored is never shown
/// (an empty token field keeps it).
class ServiceSettingsDialog : public wxDialog {
  public:
    ServiceSettingsDialog(wxWindow* parent, const ServiceSettings& current);
    std::string address() const { return address_; }
    std::string token() const { return token_; }
    wxTextCtrl* address_field() const { return address_field_; }
    wxTextCtrl* token_field() const { return token_field_; }
    wxButton* ok_button() const { return ok_; }

  private:
    void confirm();
    bool has_token_;
    std::string address_, token_;
    wxTextCtrl* address_field_ = nullptr;
    wxTextCtrl* token_field_ = nullptr;
    wxButton* ok_ = nullptr;
};

class RecognitionFrame : public wxFrame {
  public:
    /// `curl` empty: our own HTTPS client. `jaws_check` empty: whether JAWS runs.
    RecognitionFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                     std::filesystem::path curl, shell::ScreenReaderWatch::Check jaws_check = {});
    ~RecognitionFrame() override;

    void load_sources();
    void on_refresh();
    void on_recognize();
    void on_open_results();
    void on_service_settings();
    void finish_success(const Json& answer, const std::filesystem::path& page);
    void finish_error(const std::string& message);
    void set_status(const std::string& text, bool speak = true);
    std::string get_context_help_text() const;

    std::string status_text() const;
    bool busy() const { return busy_; }
    wxChoice* source_list() const { return choice_; }
    wxButton* recognize_button() const { return recognize_; }
    wxButton* refresh_button() const { return refresh_; }
    wxButton* open_button() const { return open_; }
    wxButton* settings_button() const { return settings_; }
    wxButton* close_button() const { return close_; }
    shell::ScreenReaderWatch& jaws_watch() { return watch_; }
    const std::optional<std::filesystem::path>& last_results_path() const {
        return last_results_path_;
    }
    /// Tests: a shorter sample, and the waits between polls.
    void set_record_duration(std::chrono::milliseconds d) { record_duration_ = d; }
    void set_poll_sleep(RecognitionClient::Sleep sleep) { poll_sleep_ = std::move(sleep); }

  private:
    void build();
    void set_busy(bool busy);
    void on_close_window(wxCloseEvent& event);
    void on_jaws_gone();

    shell::Speaker& speaker_;
    shell::Scheduler& scheduler_;
    std::filesystem::path curl_;
    std::vector<AudioSource> sources_;
    std::optional<std::filesystem::path> last_results_path_;
    bool busy_ = false;
    bool force_exit_ = false;
    std::chrono::milliseconds record_duration_{std::chrono::seconds(RECORD_SECONDS)};
    RecognitionClient::Sleep poll_sleep_;
    wxStaticText* status_ = nullptr;
    wxChoice* choice_ = nullptr;
    wxButton* recognize_ = nullptr;
    wxButton* refresh_ = nullptr;
    wxButton* open_ = nullptr;
    wxButton* settings_ = nullptr;
    wxButton* close_ = nullptr;
    shell::ScreenReaderWatch watch_;
    shell::BackgroundTask worker_;
};

/// The program's record: the JAWS guard, the watch at 30 s and two misses, speech
/// without interrupt that falls back to an information box, its help window.
const shell::ShellVariant& music_recognition_variant();

}  // namespace quilmo::cloudtools::music
