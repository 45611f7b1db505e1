/*
 * Shows a finished transcript in a dialog and carries one summary request from button press to
 * result. on_create_summary() sets the in-progress flag, starts the reminder timer and hands the
 * request to summary_. The outcome comes back to finish_summary() or finish_summary_error(), and
 * both stop the timer and clear the flag. Copying and saving go through two helpers that take the
 * text and the messages to speak, so transcript and summary follow the same path. Closing and
 * destruction both cancel summary_, because its callback uses the dialog.
 */
#include "mediacentre/dialogs/transcript_dialog.h"

#include <exception>

#include <quilmo/platform/accessibility.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/files.h"
#include "mediacentre/dialogs/dialog_common.h"
#include "mediacentre/engine/media_variant.h"
#include "mediacentre/engine/podcast_text.h"
#include "mediacentre/engine/transcription.h"
#include "mediacentre/engine/web_access.h"
#include "shell/clipboard.h"
#include "shell/form_builder.h"
#include "shell/help_text.h"
#include "shell/prompts.h"
#include "shell/scheduler.h"
#include "shell/speech.h"
#include "shell/wx_scheduler.h"

namespace quilmo::media {

namespace {

const char* const SUMMARY_TITLE = "Summary";

std::string purpose_text() {
    return shell::help_lines({
        "This dialog shows the podcast transcript.",
        "",
        "Use the Arrow keys in the Transcript edit field to review the transcript.",
        "Press Enter or Space on Create summary to produce a short summary of the transcript.",
        "Press Enter or Space on Copy transcript to copy the transcript to the clipboard.",
        "Press Enter or Space on Save transcript to save the transcript as a text file.",
        "Use the Arrow keys in the Summary edit field to review a created summary.",
        "Press Enter or Space on Copy summary to copy the summary to the clipboard.",
        "Press Enter or Space on Save summary to save the summary as a text file.",
        "Escape closes this window.",
    });
}

}  // namespace

// Looks back at the input, not the output, to see whether a LF already has its CR, so a second
// pass changes nothing. "a\nb\r\nc" becomes "a\r\nb\r\nc". A CR without a LF is copied as it is.
std::string with_crlf_line_breaks(const std::string& text) {
    std::string out;
    // Leaves room for one added CR per 16 bytes; text with shorter lines only makes the string
    // grow again.
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // The i == 0 test comes first so that text[i - 1] is never read before the start.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// An empty title is replaced here, so the field and the proposed file names both have something to
// show. The speaker and scheduler are plain pointers that the dialog does not own: they must
// outlive it.
PodcastTranscriptDialog::PodcastTranscriptDialog(wxWindow* parent, const std::string& episode_title,
                                                 const std::string& transcript_text,
                                                 const std::string& transcript_id,
                                                 shell::Speaker* speaker,
                                                 shell::Scheduler* scheduler)
    : wxDialog(parent, wxID_ANY, "Podcast Transcript", wxDefaultPosition, wxSize(1150, 760),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      episode_title_(episode_title.empty() ? "Podcast episode" : episode_title),
      transcript_text_(transcript_text),
      transcript_id_(transcript_id),
      speaker_(speaker),
      scheduler_(scheduler ? scheduler : &shell::ui_scheduler()) {
    shell::Form form(this);
    panel_ = form.panel();
    episode_field = form.text("Episode", episode_title_, wxTE_READONLY);
    transcript_field = form.multiline("Transcript", transcript_text_, -1,
                                      wxTE_READONLY | wxTE_RICH2 | wxHSCROLL, 1);
    summary_field = form.multiline("Summary", "", 220, wxTE_READONLY | wxTE_RICH2 | wxHSCROLL, 1);
    // Fetched right after the summary field is added, before another row can change which label is
    // the last.
    summary_label = form.last_label();
    status_text = form.note("Summary not created.");
    platform::set_accessible_name(status_text, "Summary status");
    // The indexes below follow the order of this list: a button inserted in the middle shifts each
    // one after it.
    const auto buttons = form.buttons({{wxID_ANY, "Create &summary", ""},
                                       {wxID_ANY, "&Copy transcript", ""},
                                       {wxID_ANY, "&Save transcript", ""},
                                       {wxID_ANY, "Copy summary", ""},
                                       {wxID_ANY, "Save summary", ""},
                                       {wxID_CANCEL, "&Close", ""}});
    create_summary_button = buttons[0];
    copy_transcript_button = buttons[1];
    save_transcript_button = buttons[2];
    copy_summary_button = buttons[3];
    save_summary_button = buttons[4];
    close_button = buttons[5];
    form.finish(purpose_text(), media_help());

    // The summary controls stay out of the tab order until finish_summary() shows them. They are
    // hidden before Layout() so that they take no space.
    for (wxWindow* hidden : std::initializer_list<wxWindow*>{
             summary_label, summary_field, copy_summary_button, save_summary_button})
        hidden->Hide();
    SetMinSize(wxSize(1000, 660));
    SetSize(1150, 760);
    Layout();
    CentreOnParent();
    SetEscapeId(wxID_CANCEL);

    create_summary_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_create_summary(); });
    copy_transcript_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        copy_text_to_clipboard(transcript_text_, "Transcript copied.",
                               "Could not copy transcript.");
    });
    save_transcript_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        save_text_to_file(transcript_text_, default_output_name("transcript"), "Transcript saved.",
                          "Could not save transcript.", "Podcast Transcript");
    });
    // summary_text_ is read at the click, not at binding, so the handler sees what
    // finish_summary() stored later.
    copy_summary_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        copy_text_to_clipboard(summary_text_, "Summary copied.", "Could not copy summary.");
    });
    save_summary_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        save_text_to_file(summary_text_, default_output_name("summary"), "Summary saved.",
                          "Could not save summary.", "Podcast Summary");
    });
    // Close, Escape and the window's close box all come here as the Cancel button.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_close(); }, wxID_CANCEL);

    // Focus starts on the first character of the transcript, so reading can begin at once with the
    // Arrow keys.
    transcript_field->SetFocus();
    transcript_field->SetInsertionPoint(0);
}

// Covers a dialog destroyed without on_close(). The summary callback and the timer callback both
// hold this, so both are let go before the members are destroyed.
PodcastTranscriptDialog::~PodcastTranscriptDialog() {
    summary_.cancel();
    progress_timer_.reset();
}

// Without a speaker the dialog is silent; the status line and error boxes still work.
void PodcastTranscriptDialog::say(const std::string& text) {
    if (speaker_) speaker_->say(text);
}

// The panel is laid out again because the new text may need a different width. finish_summary()
// also relies on this to place the controls it has just shown.
void PodcastTranscriptDialog::set_status(const std::string& text) {
    status_text->SetLabel(wxString::FromUTF8(text));
    panel_->Layout();
}

// Only the title goes through safe_filename(), so the suffix must already be fit for a file name.
std::string PodcastTranscriptDialog::default_output_name(const std::string& suffix) const {
    return safe_filename(episode_title_) + " " + suffix + ".txt";
}

void PodcastTranscriptDialog::copy_text_to_clipboard(const std::string& text,
                                                     const std::string& success,
                                                     const std::string& failure) {
    say(shell::set_unicode_clipboard_text(text, media_centre_variant().clipboard) ? success
                                                                                  : failure);
}

// Leaving the file prompt without a path ends quietly, with neither message spoken. A failed write
// shows the details in a box, speaks the short message and returns before success is announced.
void PodcastTranscriptDialog::save_text_to_file(const std::string& text,
                                                const std::string& proposed_name,
                                                const std::string& success,
                                                const std::string& failure,
                                                const std::string& title) {
    shell::FileRequest request;
    request.title = title;
    request.file_name = proposed_name;
    request.wildcard = TEXT_FILE_WILDCARD;
    const std::optional<std::string> path = shell::prompts().choose_save_file(this, request);
    if (!path) return;
    try {
        // Line breaks are converted only on the way to the file; the clipboard is handed the text
        // unchanged.
        base::atomic_write_file(*path, with_crlf_line_breaks(text));
    } catch (const std::exception& error) {
        shell::show_error_box(this, failure + " " + error.what(), "Error");
        say(failure);
        return;
    }
    say(success);
}

// Both refusals come before any state changes: a press during a running request only speaks, and a
// transcript without an id gets an error box. After that the controls and the timer are prepared
// first and the worker starts last.
void PodcastTranscriptDialog::on_create_summary() {
    if (summary_in_progress_) {
        say("Summary is already in progress.");
        return;
    }
    if (transcript_id_.empty()) {
        shell::show_error_box(this, "A summary cannot be created for this transcript.",
                              SUMMARY_TITLE);
        say("Summary unavailable.");
        return;
    }
    // Must be set before the timer starts, since on_summary_timer() ends the reminders when it
    // finds the flag clear.
    summary_in_progress_ = true;
    create_summary_button->Disable();
    set_status("Creating summary.");
    say("Summary started.");
    // The button just disabled cannot keep the keyboard focus, so it moves to the transcript,
    // which can be read during the wait.
    transcript_field->SetFocus();
    transcript_field->SetInsertionPoint(0);
    // Made on the first request and kept, so a retry after a failure starts the same timer again.
    if (!progress_timer_) progress_timer_ = scheduler_->make_timer([this] { on_summary_timer(); });
    if (progress_timer_)
        progress_timer_->start(shell::Milliseconds(PODCAST_TRANSCRIPTION_PROGRESS_MS));
    run_summary_worker();
}

// The first lambda works on its own copy of the id and does not touch the dialog; the second takes
// the outcome and updates the controls.
void PodcastTranscriptDialog::run_summary_worker() {
    // A slow service must not keep the dialog (or the program) from closing: the
    // request is let go on Close, and its outcome then reaches nobody.
    struct Outcome {
        // Decides what text holds: the summary when false, the error message when true.
        bool failed = false;
        std::string text;
    };
    summary_.run(
        [id = transcript_id_](const shell::TaskContext&) {
            Outcome outcome;
            // Exceptions become an Outcome here, so that failure reaches the dialog by the same
            // route as success.
            try {
                outcome.text = summarize_assemblyai_transcript(id);
            } catch (const std::exception& error) {
                outcome = {true, describe_url_error(error)};
            } catch (...) {
                outcome = {true, "Unknown error."};
            }
            return outcome;
        },
        [this](const Outcome& outcome) {
            if (outcome.failed)
                finish_summary_error(outcome.text);
            else
                finish_summary(outcome.text);
        });
}

// The timer fires once per start, so each reminder arms the next one. The pointer needs no null
// test because this runs only from that timer.
void PodcastTranscriptDialog::on_summary_timer() {
    if (!summary_in_progress_) return;  // not restarted: the reminders end
    say("Summary still in progress.");
    progress_timer_->start(shell::Milliseconds(PODCAST_TRANSCRIPTION_PROGRESS_MS));
}

// The controls are shown before SetFocus(), since a hidden field cannot take the focus. The create
// button is hidden rather than enabled again, so a dialog makes at most one successful summary.
void PodcastTranscriptDialog::finish_summary(const std::string& text) {
    if (progress_timer_) progress_timer_->stop();
    summary_in_progress_ = false;
    // The cleaned text is stored once, and the field, the copy button and the save button all use
    // it.
    summary_text_ = clean_podcast_summary_text(text);
    summary_field->SetValue(wxString::FromUTF8(summary_text_));
    summary_field->SetInsertionPoint(0);
    for (wxWindow* shown : std::initializer_list<wxWindow*>{
             summary_label, summary_field, copy_summary_button, save_summary_button})
        shown->Show();
    create_summary_button->Hide();
    set_status("Summary ready.");
    summary_field->SetFocus();
    say("Summary ready.");
}

// Enables the button again so that the user can retry. The timer is stopped before the error box
// opens, so no reminder is spoken over it.
void PodcastTranscriptDialog::finish_summary_error(const std::string& message) {
    if (progress_timer_) progress_timer_->stop();
    summary_in_progress_ = false;
    create_summary_button->Enable();
    set_status("Summary failed.");
    shell::show_error_box(this, "Could not create summary. " + message, SUMMARY_TITLE);
    say("Could not create summary.");
}

// The timer is null until a summary has been requested, hence the test.
void PodcastTranscriptDialog::on_close() {
    if (progress_timer_) progress_timer_->stop();
    summary_.cancel();
    shell::end_dialog(this, wxID_CANCEL);
}

}  // namespace quilmo::media
