// The main window's part of the recording schedules: the 15 s timer over the
// check loop with real recorders, and the list dialog over the stored schedules.
#include <filesystem>

#include <quilmo/platform/paths.h>
#include <nlohmann/json.hpp>

#include "mediacentre/mainwindow/main_frame.h"
#include "mediacentre/mainwindow/record_manual.h"
#include "mediacentre/mainwindow/schedule_dialogs.h"
#include "mediacentre/mainwindow/schedule_rules.h"
#include "shell/scheduler.h"
#include "shell/speech.h"

namespace quilmo::media {

namespace {

/// The stored favourites with a name and a stream address, as stations.
std::vector<Station> schedule_favourites(const UserData& settings) {
    // Starts empty and stays so when the favourites are missing or are not an array, so the dialog
    // then simply has no favourite stations to offer.
    std::vector<Station> out;
    const auto list = settings.find("favourites");
    if (list == settings.end() || !list->is_array()) return out;
    for (const auto& item : *list) {
        if (!item.is_object()) continue;
        // The favourite's keys are renamed to those of a schedule, so both kinds of record are
        // read the same way: text is trimmed, an empty category becomes "Favourites" and an empty
        // source "Quilmo".
        const Station station =
            schedule_station_from_item(UserData{{"station_name", item.value("name", "")},
                                                {"station_category", item.value("category", "")},
                                                {"stream_url", item.value("stream_url", "")},
                                                {"source", item.value("source", "")}});
        if (!station.name.empty() && !station.stream_url.empty()) out.push_back(station);
    }
    return out;
}

}  // namespace

// Builds the loop before the timer that drives it. The callbacks capture this and the loop works
// on user_data by reference, so the frame and its settings must outlive the loop.
void MainFrame::start_schedule_timer() {
    ScheduleLoopHost host;
    host.start_recorder = start_stream_recorder;
    host.finalise = finalise_recorded_files;
    host.now = local_now;
    host.status = [this](const std::string& text) { SetStatusText(wxString::FromUTF8(text)); };
    host.speak = [this](const std::string& text) { speaker.say(text); };
    host.error = [this](const std::string& text) { show_error(text); };
    host.save = [this] { save_settings(); };
    host.call_later = [this](std::chrono::milliseconds delay, std::function<void()> fn) {
        call_later(static_cast<int>(delay.count()), std::move(fn));
    };
    schedule_loop = std::make_unique<RecordingScheduleLoop>(user_data, std::move(host));
    schedule_timer = scheduler_.make_timer([this] {
        on_schedule_timer();
        // Started again only after the check has returned, so the time a check takes is not part
        // of the wait for the next one.
        if (schedule_timer) schedule_timer->start(shell::Milliseconds(SCHEDULE_CHECK_INTERVAL_MS));
    });
    if (schedule_timer) schedule_timer->start(shell::Milliseconds(SCHEDULE_CHECK_INTERVAL_MS));
}

void MainFrame::on_schedule_timer() {
    if (!schedule_loop) return;
    // An exception ends here, so the timer handler that called this still goes on to start the
    // next interval.
    try {
        schedule_loop->check_recording_schedules();
    } catch (const std::exception& error) {
        show_error(error.what());
    }
}

void MainFrame::stop_scheduled_recordings() {
    // The timer goes first, so that no further check starts a recording once the active ones have
    // been ended.
    if (schedule_timer) schedule_timer->stop();
    if (schedule_loop) schedule_loop->stop_all();
}

void MainFrame::on_recording_schedules() {
    // A missing list, or one of the wrong type, is replaced by an empty array, so the dialog is
    // always given an array.
    if (!user_data.contains("recording_schedules") || !user_data["recording_schedules"].is_array())
        user_data["recording_schedules"] = UserData::array();
    std::set<std::string> running;
    if (schedule_loop)
        for (const auto& id : schedule_loop->running_ids()) running.insert(id);
    std::string folder = platform::known_folder(platform::KnownFolder::Music).string();
    if (const auto f = user_data.find("recording_folder"); f != user_data.end() && f->is_string())
        folder = f->get<std::string>();
    RecordingSchedulesDialog dialog(this, schedule_favourites(user_data),
                                    user_data["recording_schedules"], folder, running, &speaker,
                                    scheduler_);
    // The result is not looked at: the dialog's list is taken back however it was closed.
    dialog.ShowModal();
    // The loop refers to this same object, so its next check works from the edited list without
    // being told.
    user_data["recording_schedules"] = dialog.schedules;
    // When the save fails, neither success message is given, but the edited list stays in
    // user_data.
    if (!save_settings()) return;
    SetStatusText(
        wxString::FromUTF8(std::to_string(dialog.schedules.size()) + " recording schedules."));
    speaker.say("Recording schedules saved.");
}

}  // namespace quilmo::media
