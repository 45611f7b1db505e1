// The Tools menu's date tools and text exports. The tools (today's date copied,
// the weekday of a date, the days between two dates and the date some days from
// today) change nothing in the diary; each answer is spoken and shown where it
// can be read again. The exports write the diary, a period or the tasks as text.
#include <algorithm>

#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/main_frame.h"
#include "diary/query_dialogs.h"
#include "diary/recurrence.h"
#include "diary/text_exports.h"
#include "diary/variant.h"
#include "shell/clipboard.h"
#include "shell/data_files.h"
#include "shell/prompts.h"

namespace quilmo::diary {

// Shared ending of the date tools: the answer is spoken before its message is shown, and focus on
// the list is asked for last.
void MainFrame::show_tool_answer(const std::string& message) {
    speak_status(message);
    show_read_only_message(this, message);
    schedule_list_focus();
}

// Gives nothing when the dialog is not confirmed, and the callers then stop without a message.
std::optional<Date> MainFrame::ask_tool_date(const std::string& title, const std::string& prompt) {
    DateQueryDialog dialog(this, title, prompt, date_format_, false, true, selected_date());
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.value();
}

void MainFrame::on_copy_today() {
    const std::string text = format_written_date(clock_.today(), date_format_, true);
    // The failure returns before the report below, so a copy that did not happen is never
    // announced as done.
    if (!shell::set_unicode_clipboard_text(text, quilmo_diary_variant().clipboard)) {
        show_diary_error(this, "The clipboard is not available right now.");
        return;
    }
    report("Today's date copied");
}

void MainFrame::on_what_day() {
    const auto chosen =
        ask_tool_date("What day is this?", "Type a date to hear the day it falls on.");
    if (chosen) show_tool_answer(friendly_date(*chosen));
}

void MainFrame::on_days_between() {
    const auto first =
        ask_tool_date("Get days from dates", "Type the first date, for example 24 May 2026.");
    if (!first) return;
    const auto second =
        ask_tool_date("Get days from dates", "Type the second date, for example 24 May 2026.");
    if (!second) return;
    // The earlier date goes first whichever order they were typed in, so the count cannot be
    // negative. The 1 takes in both ends: 24 May to 26 May is 2 days apart and gives 3, and the
    // same date twice gives 1.
    const long long count = days_between(std::min(*first, *second), std::max(*first, *second)) + 1;
    show_tool_answer(std::to_string(count) + " days inclusive of the start date and end date.");
}

void MainFrame::on_future_past() {
    // Stays empty when the dialog is cancelled, which is different from an offset of 0. The inner
    // block ends the dialog's life before an answer or an error is shown.
    std::optional<long long> offset;
    {
        DaysOffsetDialog dialog(this);
        if (dialog.ShowModal() == wxID_OK) offset = dialog.offset();
    }
    if (!offset) return;
    // Beyond years 1 to 9999 there is no date to name.
    const auto day = shift_days(clock_.today(), *offset);
    if (!day) {
        show_diary_error(this, "That date is out of range.");
        return;
    }
    show_tool_answer(friendly_date(*day));
}

}  // namespace quilmo::diary

namespace quilmo::diary {

// Common path of the text exports: choose a file, make the text, write it, report. The text comes
// as a function so that it is made after a file is chosen; cancelling costs nothing.
void MainFrame::export_text(const std::string& title, const std::string& file_name,
                            const std::function<std::string()>& content, const std::string& done) {
    shell::FileRequest request;
    request.title = title;
    request.file_name = file_name;
    request.wildcard = "Text files (*.txt)|*.txt";
    const auto path = shell::prompts().choose_save_file(this, request);
    if (!path) return;
    // Starts out as a failure, and becomes a success solely through the result of the write.
    shell::SaveResult saved = shell::SaveResult::failure(*path, "");
    // Making the text can throw as well as writing it. Both end as a failed SaveResult, so there
    // is one place below that tells the user.
    try {
        // Uses unbounded_file() in place of the size limit that the diary's own data file has.
        saved = shell::write_data_file(*path, text_export_file_bytes(content()),
                                       shell::unbounded_file());
    } catch (const std::exception& error) {
        saved = shell::SaveResult::failure(*path, error.what());
    }
    if (!saved) {
        show_diary_error(this, "The diary could not be exported as text.\n\n" + saved.reason());
        set_status_message("Diary could not be exported as text");
        speak_status("Diary could not be exported as text");
        return;
    }
    report(done);
}

// The exports call this inside their content functions, so the day and the display settings are
// those in force when the text is made, after the file dialog has closed.
TextExportOptions MainFrame::text_export_options() const {
    return TextExportOptions{time_display(), date_format_, clock_.today()};
}

// The function passed in runs before export_text returns, so it reads the store's list as it
// stands at the time of writing.
void MainFrame::on_export_whole_text() {
    export_text(
        "Export whole diary as text", "QuilmoDiary Export.txt",
        [this] { return text_export_content(store_.appointments(), text_export_options()); },
        "Diary exported as text");
}

void MainFrame::on_export_day_text() {
    // Taken once and captured by value, so the file name and the text speak of the same day. It
    // serves as both ends of the period.
    const Date day = selected_date();
    export_text(
        "Export selected day as text", "QuilmoDiary Day Export " + iso_date(day) + ".txt",
        [this, day] {
            return period_text_export_content("QuilmoDiary day export", friendly_date(day),
                                              store_.appointments(), day, day,
                                              text_export_options());
        },
        "Selected day exported as text");
}

void MainFrame::on_export_week_text() {
    // The range is fixed before the dialog opens. Its ends go into the name as ISO dates, which
    // hold no slashes that a file name could not carry.
    const auto [first, last] = selected_week_range();
    export_text(
        "Export selected week as text",
        "QuilmoDiary Week Export " + iso_date(first) + " to " + iso_date(last) + ".txt",
        [this, first, last] {
            return period_text_export_content("QuilmoDiary week export",
                                              week_range_label(first, last), store_.appointments(),
                                              first, last, text_export_options());
        },
        "Selected week exported as text");
}

void MainFrame::on_export_month_text() {
    const Date day = selected_date();
    const auto [first, last] = month_range(year_of(day), month_of(day));
    // The first seven characters of an ISO date are year and month: "2026-05-24" gives "2026-05".
    // The text itself covers the whole month, whichever of its days is selected.
    const std::string iso = iso_date(day);
    export_text(
        "Export selected month as text", "QuilmoDiary Month Export " + iso.substr(0, 7) + ".txt",
        [this, day, first, last] {
            return period_text_export_content(
                "QuilmoDiary month export",
                std::string(month_name(month_of(day))) + " " + std::to_string(year_of(day)),
                store_.appointments(), first, last, text_export_options());
        },
        "Selected month exported as text");
}

void MainFrame::on_export_tasks_text() {
    export_text(
        "Export tasks as text", "QuilmoDiary Tasks Export.txt",
        [this] { return tasks_text_export_content(store_.tasks(), text_export_options()); },
        "Tasks exported as text");
}

}  // namespace quilmo::diary
