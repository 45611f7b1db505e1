// The Podcasts task's transcription of one episode by the cloud speech-to-text
// service: the job on a worker thread, its progress on the status bar and spoken
// every 15 seconds, and the transcript dialog at the end. One job at a time; it
// outlives the episode view it was started from.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quilmo::shell {
class BackgroundTask;
class OneShotTimer;
class Scheduler;
}  // namespace quilmo::shell

namespace quilmo::media {

class MainFrame;

/// The status bar's message for a service status word (compared ignoring case).
std::string podcast_transcription_progress_message(const std::string& status_word);
/// What the 15-second report says for a progress message.
std::string podcast_transcription_spoken_progress(const std::string& progress_message);

class PodcastTranscriptionTask {
  public:
    PodcastTranscriptionTask(MainFrame& frame, shell::Scheduler& scheduler);
    ~PodcastTranscriptionTask();

    bool podcast_transcription_in_progress = false;
    std::string podcast_transcription_status;
    std::string podcast_transcription_episode_title;

    void on_transcribe_episode();
    void on_podcast_transcription_status(const std::string& status_word);
    void on_podcast_transcription_timer();
    void stop_podcast_transcription_timer();
    void finish_podcast_transcription(const std::string& title, const std::string& transcript,
                                      const std::string& transcript_id);
    void finish_podcast_transcription_error(const std::string& reason);

    /// What one job ends with: the transcript and its id, or the reason it failed.
    struct Outcome {
        std::string title, transcript, transcript_id, error;
        bool ok = false;
    };
    /// The worker's body; `on_status` gets each status word on the worker thread.
    static Outcome run_podcast_transcription_worker(
        const std::string& title, const std::string& audio_url,
        const std::function<void(const std::string&)>& on_status);

  private:
    void start_timer();

    MainFrame& frame_;
    shell::Scheduler& scheduler_;
    std::unique_ptr<shell::OneShotTimer> podcast_transcription_timer_;
    bool timer_running_ = false;
    std::unique_ptr<shell::BackgroundTask> job_;
};

}  // namespace quilmo::media
