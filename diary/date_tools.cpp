// The Tools menu's date tools: today's date copied, the weekday of a date, the
// days between two dates and the date some days from today. They change nothing
// in the diary; each answer is spoken and shown where it can be read again.
#include <algorithm>

#include "diary/dates.h"
#include "diary/diary_shell.h"
#include "diary/main_frame.h"
#include "diary/query_dialogs.h"
#include "diary/variant.h"
#include "shell/clipboard.h"

namespace quilmo::diary {

void MainFrame::show_tool_answer(const std::string& message) {
    speak_status(message);
    show_read_only_message(this, message);
    schedule_list_focus();
}

std::optional<Date> MainFrame::ask_tool_date(const std::string& title, const std::string& prompt) {
    DateQueryDialog dialog(this, title, prompt, date_format_, false, true, selected_date());
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.value();
}

void MainFrame::on_copy_today() {
    const std::string text = format_written_date(clock_.today(), date_format_, true);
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
    const long long count = days_between(std::min(*first, *second), std::max(*first, *second)) + 1;
    show_tool_answer(std::to_string(count) + " days inclusive of the start date and end date.");
}

void MainFrame::on_future_past() {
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
