// FileQuestions: one window where the user uploads a document and then asks
// questions about it, reading each answer in the same window; the exchange can be
// copied or saved. The document client runs on worker threads; what it made on the
// service is deleted, off the window's thread, when the document is replaced,
// cleared or the window closes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloudtools/cloud_tool_frame.h"
#include "cloudtools/file_questions_client.h"
#include "shell/background_task.h"

class wxGauge;

namespace quilmo::cloudtools {

inline constexpr const char* FILE_QUESTIONS_TITLE = "File Questions";
inline constexpr const char* FILE_QUESTIONS_SETTINGS_FILE =
    R"(C:\QuilmoData\QuilmoApps\FileQuestions\file_questions_settings.json)";

/// Clean-ups on the kit's workers, which closing waits for (at most the requests'
/// own time-out); one still running when the window goes is let finish alone.
class CleanupRunner {
  public:
    explicit CleanupRunner(shell::Scheduler& scheduler) : scheduler_(scheduler) {}
    void run(std::function<void()> work);
    /// True when every clean-up ended within `limit`.
    bool wait(std::chrono::milliseconds limit);

  private:
    struct State {
        std::mutex m;
        std::condition_variable done;
        int running = 0;
    };
    shell::Scheduler& scheduler_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<std::unique_ptr<shell::BackgroundTask>> tasks_;
};

class FileQuestionsFrame : public CloudToolFrame {
  public:
    FileQuestionsFrame(shell::Speaker& speaker, shell::Scheduler& scheduler,
                       std::string base_url = "");
    ~FileQuestionsFrame() override;

    void on_browse();
    void on_upload();
    void on_ask();
    void on_cancel() override;
    void on_copy_answer();
    void on_save_answer();
    void on_clear();
    std::string get_context_help_text() const;
    std::string build_exchange_text() const;

    void on_upload_progress(std::uint64_t sent, std::uint64_t total);
    void on_upload_complete(const file_questions::UploadedDocument& document);
    void on_answer_ready(const std::string& question, const std::string& answer);
    /// An answer as it arrives: the latest question's ends the wait.
    void on_answer(int serial, const std::string& question, const std::string& answer);
    void on_operation_cancelled();
    void report_error(const std::string& message);

    bool in_question_stage() const { return question_stage_; }
    wxButton* upload_button() const { return upload_; }
    wxButton* ask_button() const { return ask_; }
    wxButton* save_button() const { return save_; }
    wxButton* clear_button() const { return clear_; }
    wxTextCtrl* question_field() const { return question_; }
    wxTextCtrl* answer_field() const { return answer_; }
    wxStaticText* document_text() const { return document_; }
    const std::optional<file_questions::UploadedDocument>& current_document() const {
        return document_state_;
    }
    /// Tests: the key file read at each request, and the polling's clock.
    void set_access_ini(std::filesystem::path path) { access_ini_ = std::move(path); }
    void set_client_clock(file_questions::OpenAIClient::Clock clock,
                          file_questions::OpenAIClient::Sleep sleep) {
        clock_ = std::move(clock);
        sleep_ = std::move(sleep);
    }
    /// Waits for the clean-ups started so far.
    bool wait_for_cleanups(std::chrono::milliseconds limit) { return cleanups_.wait(limit); }

  private:
    void build();
    void set_busy_state(bool busy) override;
    void show_question_stage(bool question);
    void cleanup_current_document();
    void cleanup_document(const file_questions::UploadedDocument& document);
    // What an upload made, until the window takes it. Once the window no longer waits
    // for it (closed, or a newer upload begun), the upload's worker deletes it itself.
    struct UploadHandover {
        std::mutex m;
        bool let_go = false;
        std::optional<file_questions::UploadedDocument> made;
    };
    void take_upload(const std::shared_ptr<UploadHandover>& handover);
    void let_go_of_upload();
    void on_close_window(wxCloseEvent& event);
    std::optional<std::string> read_key();
    file_questions::OpenAIClient client(const std::string& key) const;

    std::string base_url_;
    std::filesystem::path access_ini_;
    file_questions::OpenAIClient::Clock clock_;
    file_questions::OpenAIClient::Sleep sleep_;
    std::shared_ptr<std::atomic<bool>> cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
    int spoken_quarter_ = -1;
    std::optional<file_questions::UploadedDocument> document_state_;
    std::string current_question_;
    int question_serial_ = 0;
    std::string access_key_;
    std::mutex cleanup_lock_;
    std::vector<std::pair<std::string, std::string>> history_;
    bool question_stage_ = false;
    std::vector<wxWindow*> file_group_;
    wxButton* upload_ = nullptr;
    wxButton* clear_ = nullptr;
    wxButton* exit_ = nullptr;
    wxButton* ask_ = nullptr;
    wxButton* copy_ = nullptr;
    wxButton* save_ = nullptr;
    wxStaticText* document_ = nullptr;
    wxTextCtrl* question_ = nullptr;
    wxTextCtrl* answer_ = nullptr;
    CleanupRunner cleanups_{scheduler_};
    std::shared_ptr<UploadHandover> upload_handover_;
    shell::BackgroundTask upload_job_;
    // Each question on a worker of its own, by its serial: a cancelled one still
    // delivers its answer, beside a newer one. Nothing is delivered once the window
    // has gone.
    std::map<int, std::unique_ptr<shell::BackgroundTask>> questions_;
};

}  // namespace quilmo::cloudtools
