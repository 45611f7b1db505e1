// Chapters made from a cloud transcript for a podcast episode: suggested ones,
// asked for and kept per episode, and summary ones, started at once and not kept.
// The job runs on a thread of its own and hands its result to the UI thread; a
// result arriving after the window is gone is dropped with its task.
#include <chrono>

#include "mediacentre/engine/suggested_chapters.h"
#include "mediacentre/engine/transcription.h"
#include "mediacentre/player/player_frame.h"
#include "shell/background_task.h"
#include "shell/diagnostics.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace suggested_chapters_detail {

// Seconds as a fraction-carrying number. It is the default for suggested_chapter_clock, which is
// used only to take the difference between two readings.
double system_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Carries the outcome from the worker to the UI thread. With ok set, the list and transcript id
// count, and the list may still be empty; without it, only the error does.
struct ChapterJobResult {
    bool ok = false;
    std::vector<Chapter> chapters;
    std::string transcript_id;
    std::string error;
};

}  // namespace suggested_chapters_detail

// Empty for anything but a podcast, which keeps stored suggestions from being looked up or matched
// for radio and audio files.
std::optional<std::string> PlayerFrame::suggested_chapter_cache_key() const {
    if (!station || media_kind(*station) != MediaKind::Podcast) return std::nullopt;
    return current_media_key();
}

// Called by play_station once the file itself has given no chapters. Without a key or a stored
// list it leaves chapters and the flag as they are.
void PlayerFrame::load_cached_suggested_chapters() {
    const auto key = suggested_chapter_cache_key();
    if (!key) return;
    auto cached = load_suggested_chapter_cache(main_frame.user_data(), *key);
    if (cached.empty()) return;
    shell::diagnostics().write_suggested_chapter_diagnostic(
        "loaded from cache: key=" + *key + "; count=" + std::to_string(cached.size()));
    chapters = std::move(cached);
    chapters_are_suggested = true;
}

// True only if the list was stored and the settings were then saved. Without a key, or when the
// store refuses, the settings are not saved.
bool PlayerFrame::save_suggested_chapters(const std::optional<std::string>& key,
                                          const std::vector<Chapter>& list) {
    if (!key || !store_suggested_chapter_cache(main_frame.user_data(), *key, list)) return false;
    return main_frame.try_save_settings();
}

bool PlayerFrame::can_compute_suggested_chapters() const {
    if (!station || media_kind(*station) != MediaKind::Podcast) return false;
    return suggested_chapters_source_usable(current_podcast_source_url());
}

// The running test comes before the question, so the user is not asked about a job that could not
// start. A "no" ends here without a message.
void PlayerFrame::offer_suggested_chapters() {
    if (!player) return report("No file loaded.");
    if (suggested_chapter_generation_running)
        return report("Suggested chapters are already being created.");
    if (!can_compute_suggested_chapters()) return report("No chapters found.");
    if (!shell::ask_yes_no(this,
                           "No embedded chapters were found. Do you want Quilmo to try to create "
                           "suggested chapters from a transcript?\n\nThis may take a few minutes. "
                           "The suggested chapters are approximate and will not be written to the "
                           "audio file.",
                           "Suggested Chapters"))
        return;
    start_suggested_chapter_generation();
}

void PlayerFrame::start_suggested_chapter_generation() {
    start_chapter_job(SUGGESTED_MODE, current_podcast_source_url(), suggested_chapter_cache_key());
}

// Unlike offer_suggested_chapters this asks nothing: once the tests pass, the job starts.
void PlayerFrame::on_experimental_summary_chapters() {
    if (!player) return report("No file loaded.");
    if (suggested_chapter_generation_running) return report("Chapter creation is already running.");
    if (!can_compute_suggested_chapters())
        return report("Summary chapters are only available for podcast episodes.");
    start_summary_chapter_generation();
}

void PlayerFrame::start_summary_chapter_generation() {
    start_chapter_job(SUMMARY_MODE, current_podcast_source_url(), current_media_key());
}

// Shared by both kinds. The mode does not reach the worker; it picks the texts and, on return,
// which pair of handlers gets the result. The running flag is not tested here, so callers must do
// that first.
void PlayerFrame::start_chapter_job(const std::string& mode, const std::string& url,
                                    const std::optional<std::string>& cache_key) {
    using suggested_chapters_detail::ChapterJobResult;
    const bool summary = mode == SUMMARY_MODE;
    // Tested before any state is set, so a refusal leaves no running flag or timer behind.
    if (url.empty() || !cache_key)
        return speaker.say(std::string(summary ? "Summary" : "Suggested") +
                           " chapters are only available for podcast episodes.");
    // The key is fixed now and travels with the job, as the user may be playing something else
    // when the result arrives.
    const std::string key = *cache_key;
    // A clock already set is kept; the same one must serve the start and the progress reports, or
    // the seconds told would mean nothing.
    if (!suggested_chapter_clock)
        suggested_chapter_clock = suggested_chapters_detail::system_seconds;
    suggested_chapter_generation_running = true;
    suggested_chapter_generation_mode = mode;
    suggested_chapter_started = suggested_chapter_clock();
    report("Creating " + mode + " chapters. This may take a few minutes.");
    if (!suggested_chapter_timer)
        suggested_chapter_timer = scheduler_.make_timer([this] { on_suggested_chapter_timer(); });
    if (suggested_chapter_timer)
        suggested_chapter_timer->start(shell::Milliseconds(PODCAST_TRANSCRIPTION_PROGRESS_MS));
    // A web request cannot be stopped: a window that goes away lets it finish alone.
    if (!suggested_chapter_task)
        suggested_chapter_task = std::make_unique<shell::BackgroundTask>(
            scheduler_, shell::BackgroundTask::OnCancel::Abandon);
    // The worker gets only a copy of the address. Its exceptions are turned into a result, so a
    // failure comes back by the same path as a success and the handlers below can clear the
    // running state.
    suggested_chapter_task->run(
        [url](const shell::TaskContext&) {
            ChapterJobResult result;
            try {
                auto [list, id] = create_summary_podcast_chapters(url);
                result.ok = true;
                result.chapters = std::move(list);
                result.transcript_id = std::move(id);
            } catch (const std::exception& error) {
                result.error = error.what();
            }
            return result;
        },
        [this, key, summary](ChapterJobResult result) {
            if (!result.ok)
                return summary ? on_summary_chapters_failed(result.error)
                               : on_suggested_chapters_failed(result.error);
            if (summary)
                on_summary_chapters_ready(key, result.chapters, result.transcript_id);
            else
                on_suggested_chapters_ready(key, result.chapters, result.transcript_id);
        });
}

// Tells how long the job has run and starts the timer again for the next report. Once no job is
// running it stops instead.
void PlayerFrame::on_suggested_chapter_timer() {
    if (!suggested_chapter_generation_running) return stop_suggested_chapter_timer();
    const double clock = suggested_chapter_clock ? suggested_chapter_clock() : 0.0;
    // The cast drops the fraction: a start at 100.0 and a clock at 160.9 give 60 seconds.
    const auto seconds = static_cast<long long>(clock - suggested_chapter_started);
    speaker.say(suggested_chapter_progress_text(suggested_chapter_generation_mode, seconds));
    if (suggested_chapter_timer)
        suggested_chapter_timer->start(shell::Milliseconds(PODCAST_TRANSCRIPTION_PROGRESS_MS));
}

void PlayerFrame::stop_suggested_chapter_timer() {
    if (suggested_chapter_timer) suggested_chapter_timer->stop();
}

// Replaces the whole list. The old index pointed into the list that is gone, so it goes back to
// -1, and the title is set to the plain item name again. An empty list also clears the suggested
// flag.
void PlayerFrame::apply_suggested_chapters(const std::vector<Chapter>& list) {
    chapters = list;
    chapters_are_suggested = !list.empty();
    current_chapter_index = -1;
    update_control_visibility();
    set_player_title(last_window_title);
}

void PlayerFrame::on_suggested_chapters_ready(const std::string& key,
                                              const std::vector<Chapter>& list,
                                              const std::string& transcript_id) {
    // Kept for the episode it was made for, whatever plays now.
    if (!list.empty()) save_suggested_chapters(key, list);
    // An empty key, as when radio plays now, equals no string, so the result is then not applied
    // to the window.
    finish_chapter_job(SUGGESTED_MODE, suggested_chapter_cache_key() == key, list, transcript_id);
}

void PlayerFrame::on_summary_chapters_ready(const std::string& key,
                                            const std::vector<Chapter>& list,
                                            const std::string& transcript_id) {
    // The list is not stored: it lasts as long as the chapters in the window, and if another item
    // plays by now it is announced but not shown.
    finish_chapter_job(SUMMARY_MODE, current_media_key() == key, list, transcript_id);
}

// The common end of a job that returned without an error, even with an empty list. The running
// state is cleared first, so the user can start another job and no progress report follows the
// result.
void PlayerFrame::finish_chapter_job(const std::string& mode, bool current,
                                     const std::vector<Chapter>& list,
                                     const std::string& transcript_id) {
    stop_suggested_chapter_timer();
    suggested_chapter_generation_running = false;
    suggested_chapter_generation_mode.clear();
    if (current) apply_suggested_chapters(list);
    if (list.empty()) {
        report("Could not create " + mode + " chapters.");
        shell::diagnostics().write_suggested_chapter_diagnostic(
            "empty " + mode + " result: transcript_id=" + transcript_id);
        return;
    }
    report(std::to_string(list.size()) + " " + mode + " chapters created.");
    // Queued rather than called, so that the chapter list opens after this result handler has
    // returned.
    if (current) after(0, [this] { on_chapter_list(); });
}

void PlayerFrame::on_suggested_chapters_failed(const std::string& error) {
    chapter_job_failed(SUGGESTED_MODE, "Suggested Chapters", error);
}

void PlayerFrame::on_summary_chapters_failed(const std::string& error) {
    chapter_job_failed(SUMMARY_MODE, "Summary Chapters", error);
}

// The timer and flags are cleared before the box opens. Events still run while it is up, and a
// timer left on would go on speaking progress for a job that has ended.
void PlayerFrame::chapter_job_failed(const std::string& mode, const std::string& title,
                                     const std::string& error) {
    stop_suggested_chapter_timer();
    suggested_chapter_generation_running = false;
    suggested_chapter_generation_mode.clear();
    shell::diagnostics().write_suggested_chapter_diagnostic(mode + " failed: " + error);
    const std::string sentence = "Could not create " + mode + " chapters.";
    // The user hears the short sentence; the error text itself appears in the box and in the log.
    speaker.say(sentence);
    shell::show_error_box(this, sentence + "\n\n" + error, title);
}

}  // namespace quilmo::media
