/*
 * Runs one episode's transcription at a time and reports on it until a transcript or an error is
 * shown. A request that passes the checks sets the in-progress flag, starts the reminder timer and
 * hands the title and address to a worker. Status words come back as posted calls that store a
 * message and show it on the status bar; the timer speaks from that stored message and restarts
 * itself while the flag is set. Both finish methods stop the timer and clear the flag and message,
 * after which a new run can start.
 */
#include "mediacentre/mainwindow/podcast_transcription_task.h"

#include <wx/textctrl.h>

#include "base/text.h"
#include "mediacentre/dialogs/transcript_dialog.h"
#include "mediacentre/engine/transcription.h"
#include "mediacentre/engine/web_access.h"
#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/podcast_episodes_task.h"
#include "shell/background_task.h"
#include "shell/diagnostics.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace transcription_parts {

// The starting and queued texts are also compared: podcast_transcription_spoken_progress
// recognises them by content, so the stored status must be set from these same constants.
const char* const TRANSCRIPTION_STARTING = "Transcription starting.";
const char* const TRANSCRIPTION_QUEUED = "Transcription queued.";
const char* const TRANSCRIPTION_STILL_RUNNING = "Transcription still in progress.";

// Counts code points, not bytes: next_code_point moves i past one whole character and the loop
// adds one. An "é" stored as two UTF-8 bytes counts as 1; an empty text gives 0.
std::size_t transcript_characters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) base::next_code_point(text, i);
    return count;
}

}  // namespace transcription_parts

// Only the comparison ignores case. "QUEUED" gives the queued message, while an unlisted word such
// as "Paused" is shown as it came: "Transcription status: Paused."
std::string podcast_transcription_progress_message(const std::string& status_word) {
    const std::string word = base::casefold(status_word);
    if (word == "queued") return transcription_parts::TRANSCRIPTION_QUEUED;
    if (word == "processing") return "Transcription in progress.";
    return "Transcription status: " + status_word + ".";
}

// Repeating that the job is starting or queued would say little about a wait, so these and an
// empty status become the still-running message. "Transcription in progress." passes through
// unchanged.
std::string podcast_transcription_spoken_progress(const std::string& progress_message) {
    if (progress_message.empty() ||
        progress_message == transcription_parts::TRANSCRIPTION_STARTING ||
        progress_message == transcription_parts::TRANSCRIPTION_QUEUED)
        return transcription_parts::TRANSCRIPTION_STILL_RUNNING;
    return progress_message;
}

PodcastTranscriptionTask::PodcastTranscriptionTask(MainFrame& frame, shell::Scheduler& scheduler)
    : frame_(frame),
      scheduler_(scheduler),
      podcast_transcription_timer_(scheduler.make_timer([this] {
          // The timer fires once for each start, so it is no longer running here. Clearing the
          // flag first keeps a stop inside the handler from stopping a timer that has already
          // fired.
          timer_running_ = false;
          on_podcast_transcription_timer();
      })),
      job_(std::make_unique<shell::BackgroundTask>(scheduler,
                                                   shell::BackgroundTask::OnCancel::Abandon)) {
    frame.transcribe_episode_button->Bind(wxEVT_BUTTON,
                                          [this](wxCommandEvent&) { on_transcribe_episode(); });
}

// Late results of a job still running when the window goes are dropped.
PodcastTranscriptionTask::~PodcastTranscriptionTask() { job_->cancel(); }

// Without a timer object the job still runs, only without spoken reports.
void PodcastTranscriptionTask::start_timer() {
    if (!podcast_transcription_timer_) return;
    podcast_transcription_timer_->start(shell::Milliseconds(PODCAST_TRANSCRIPTION_PROGRESS_MS));
    timer_running_ = true;
}

// May be called repeatedly: the timer is stopped only if it was started and has not fired since.
void PodcastTranscriptionTask::stop_podcast_transcription_timer() {
    if (podcast_transcription_timer_ && timer_running_) podcast_transcription_timer_->stop();
    timer_running_ = false;
}

// The three checks come before any state changes, so a refused request leaves the title and status
// of a running job as they were.
void PodcastTranscriptionTask::on_transcribe_episode() {
    const auto episode = frame_.episodes->get_selected_episode();
    if (!episode) {
        frame_.speaker.say("No episode selected.");
        return;
    }
    if (podcast_transcription_in_progress) {
        frame_.speaker.say("Transcription is already in progress.");
        return;
    }
    if (episode->audio_url.empty()) {
        frame_.speaker.say("No episode audio URL available.");
        return;
    }
    podcast_transcription_in_progress = true;
    podcast_transcription_status = transcription_parts::TRANSCRIPTION_STARTING;
    podcast_transcription_episode_title =
        episode->title.empty() ? std::string("Podcast episode") : episode->title;
    const std::string title = podcast_transcription_episode_title;
    frame_.SetStatusText(wxString::FromUTF8("Transcribing " + title + "."));
    frame_.speaker.say("Transcription started.");
    frame_.episode_notes_text->SetFocus();
    frame_.episode_notes_text->SetInsertionPoint(0);
    start_timer();
    shell::write_diagnostic("Podcast transcription started: title=" + title +
                            "; url=" + episode->audio_url);
    // Title and address are copied in, so selecting another episode does not affect the job. The
    // status callback may hold task by reference because the worker body returns before this
    // closure ends.
    job_->start([this, title, url = episode->audio_url](const shell::TaskContext& task) {
        Outcome outcome =
            run_podcast_transcription_worker(title, url, [this, &task](const std::string& word) {
                task.post([this, word] { on_podcast_transcription_status(word); });
            });
        task.post([this, outcome = std::move(outcome)] {
            if (outcome.ok)
                finish_podcast_transcription(outcome.title, outcome.transcript,
                                             outcome.transcript_id);
            else
                finish_podcast_transcription_error(outcome.error);
        });
    });
}

// Turns an exception into a value, so that success and failure travel back the same way. The ok
// flag is set last and stays false if anything before it throws; error then holds the reason. The
// method uses no members, which lets it run on the worker.
PodcastTranscriptionTask::Outcome PodcastTranscriptionTask::run_podcast_transcription_worker(
    const std::string& title, const std::string& audio_url,
    const std::function<void(const std::string&)>& on_status) {
    Outcome outcome;
    outcome.title = title;
    try {
        auto [transcript, id] = transcribe_podcast_episode_url(audio_url, on_status);
        outcome.transcript = std::move(transcript);
        outcome.transcript_id = std::move(id);
        outcome.ok = true;
    } catch (const std::exception& error) {
        outcome.error = describe_url_error(error);
    }
    return outcome;
}

// Nothing is spoken here; the timer's next report picks up the stored message.
void PodcastTranscriptionTask::on_podcast_transcription_status(const std::string& status_word) {
    podcast_transcription_status = podcast_transcription_progress_message(status_word);
    frame_.SetStatusText(wxString::FromUTF8(podcast_transcription_status));
}

// Each report has to start the timer again, since it fires only once. If the run has ended by the
// time it fires, nothing is said and the chain stops.
void PodcastTranscriptionTask::on_podcast_transcription_timer() {
    if (!podcast_transcription_in_progress) {
        stop_podcast_transcription_timer();
        return;
    }
    frame_.speaker.say(podcast_transcription_spoken_progress(podcast_transcription_status));
    start_timer();
}

// The flag is cleared before ShowModal, which returns only when the dialog closes. Cleared
// afterwards, the task would count as busy for as long as the transcript is being read.
void PodcastTranscriptionTask::finish_podcast_transcription(const std::string& title,
                                                            const std::string& transcript,
                                                            const std::string& transcript_id) {
    stop_podcast_transcription_timer();
    podcast_transcription_in_progress = false;
    podcast_transcription_status.clear();
    frame_.SetStatusText("Transcript ready.");
    shell::write_diagnostic(
        "Podcast transcription completed: title=" + title + "; transcript_id=" + transcript_id +
        "; characters=" + std::to_string(transcription_parts::transcript_characters(transcript)));
    frame_.speaker.say("Transcription complete.");
    auto* dialog = new PodcastTranscriptDialog(&frame_, title, transcript, transcript_id,
                                               &frame_.speaker, &scheduler_);
    dialog->ShowModal();
    dialog->Destroy();
}

// Resets the same state as a successful end, and does so before the error is shown.
void PodcastTranscriptionTask::finish_podcast_transcription_error(const std::string& reason) {
    stop_podcast_transcription_timer();
    podcast_transcription_in_progress = false;
    podcast_transcription_status.clear();
    frame_.SetStatusText("Transcription failed.");
    shell::write_diagnostic("Podcast transcription failed: " + reason, true);
    frame_.show_error("Could not transcribe episode. " + reason);
}

}  // namespace quilmo::media
